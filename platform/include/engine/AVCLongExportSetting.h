#pragma once

// The engine's AVC long-GOP export setting: which AVC stream the engine's
// encoder makes for a strategy that asks for a splicer (RYD).

#include <cstdint>

#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"
#include "engine/SplicerSetting.h"
#include "engine/Timecode.h"

class AVCLongExportSetting : public SplicerSetting {
public:
    AVCLongExportSetting(uint32_t vcid, videoFormat_t videoFormat, ExactEditRate_t rate)
        : m_vcid(vcid), m_videoFormat(videoFormat), m_rate(rate) {}

    uint32_t GetVCID() const override { return m_vcid; }
    videoFormat_t GetVideoFormat() const { return m_videoFormat; }
    ExactEditRate_t GetEditRate() const { return m_rate; }

    // The coded pictures, as MPEGExportSetting's.
    int16_t GetDestWidth() const;
    int16_t GetDestHeight() const;
    int16_t GetFieldOrder() const;

    void SetStartingTimeCode(const timecode_t& timecode) { m_startTimecode = timecode; }
    const timecode_t& GetStartingTimeCode() const { return m_startTimecode; }

private:
    uint32_t m_vcid;
    videoFormat_t m_videoFormat;
    ExactEditRate_t m_rate;
    timecode_t m_startTimecode{};
};
