#pragma once

// Control of the codec components' stand-in (the MPEG-1 Layer II codec over
// twolame): what the codec was opened with. Reset before every test. Failures
// are scripted through the plug-in host: a missing component with
// ScriptNuxCall(NuxCall::CreateComponent, ...), a failing codec with
// NuxCall::CodecOpen and NuxCall::CodecEncode.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelsim {

struct CodecFormatRecord {
    std::vector<uint32_t> settings;
    uint32_t sampleRateFlags = 0;
    uint32_t channelFlags = 0;
    std::map<std::string, uint32_t> attributes;  // by NUXUIDToString of the id
};

struct CodecOpenRecord {
    CodecFormatRecord input;
    CodecFormatRecord output;
};

// The formats of the last Open since the reset.
std::optional<CodecOpenRecord> LastCodecOpen();

}  // namespace qelsim
