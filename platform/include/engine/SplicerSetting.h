#pragma once

// The base of the export settings with which the engine encodes, or splices
// already encoded, long-GOP pictures for a strategy that asks for a splicer
// (VideoExportStrategyIntf::NeedSplicer).

#include <cstdint>

class SplicerSetting {
public:
    virtual ~SplicerSetting() = default;
    // The compression the engine is to produce.
    virtual uint32_t GetVCID() const = 0;
};
