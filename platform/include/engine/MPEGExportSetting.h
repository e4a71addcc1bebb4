#pragma once

// The engine's MPEG-2 export setting: which long-GOP MPEG-2 stream the
// engine's encoder makes for a strategy that asks for a splicer (HDV, XDCAM
// HD, RYD), and the process-wide options of the MPEG export.

#include <cstdint>

#include "core/Console.h"
#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"
#include "engine/SplicerSetting.h"
#include "engine/Timecode.h"

class VCInfo;

class MPEGExportSetting : public SplicerSetting {
public:
    // Options of every MPEG export of the process, set from the console.
    struct ExportOptions {
        bool verbose = false;          // trace the export on the console
        bool keepElementary = false;   // keep the .mpg/.mpa files after the multiplex
        bool splicing = true;          // splice source pictures where they fit
        bool observeVBV = true;        // keep the VBV constraint of the profile and level
        bool overrideQuality = false;  // the encoder's quality replaced by `quality`
        uint32_t quality = 0;
        bool sceneDetection = false;  // I pictures at scene changes (off: fixed GOPs)
    };
    static ExportOptions s_exportSetting;

    // HDV formats of SetParameters.
    static constexpr int32_t kHDV720p2997 = 1;
    static constexpr int32_t kHDV1080i25 = 2;
    static constexpr int32_t kHDV1080i2997 = 3;
    static constexpr int32_t kHDV720p50 = 4;
    static constexpr int32_t kHDV720p25 = 5;
    static constexpr int32_t kHDV720p5994 = 6;

    // vcid: the compression (XDCAM HD, RYD) or the HDV project code.
    MPEGExportSetting(uint32_t vcid, videoFormat_t videoFormat, ExactEditRate_t rate,
                      bool forceReencode);

    uint32_t GetVCID() const override { return m_vcid; }
    videoFormat_t GetVideoFormat() const { return m_videoFormat; }
    ExactEditRate_t GetEditRate() const { return m_rate; }
    bool ForceReencode() const { return m_forceReencode; }

    // Fixes the stream to one HDV format (k*HDV* above); any other type raises
    // the XError "CORE_INVALID_VALUE" and changes nothing.
    void SetParameters(int32_t hdvType);
    int32_t GetHDVType() const { return m_hdvType; }  // 0 until SetParameters

    // The time code of the first picture (GOP headers count from it).
    void SetStartingTimeCode(const timecode_t& timecode) { m_startTimecode = timecode; }
    const timecode_t& GetStartingTimeCode() const { return m_startTimecode; }

    // The coded pictures: width and lines of the whole frame (1080 for
    // 1080-line HD), field order 1 when field one is the top field (or the
    // frame progressive), 2 when it is the bottom one; 0 when the setting
    // names no stream the encoder can make.
    int16_t GetDestWidth() const;
    int16_t GetDestHeight() const;
    int16_t GetFieldOrder() const;

    // Bits per second of the video (the peak for a variable rate); 0 when the
    // setting names no stream the encoder can make.
    int32_t GetVideoBitRate() const;
    // Pictures from one I picture to the next; 0 as above.
    int32_t GetGOPLength() const;

    // profile_and_level_indication of an MPEG-2 sequence: profile as the
    // compression table codes it (kVCProfile_Main 4, kVCProfile_422 64), level
    // as MPEG-2 numbers it (4 high, 6 high-1440, 8 main). 0 for a pair that
    // does not exist.
    static uint8_t GetProfileLevelIdentification(int32_t profile, int32_t level);
    // The profile and level of the stream the encoder makes of a compression
    // of the table; 0 for one it does not make.
    static uint8_t GetProfileLevelIdentification(const VCInfo& compression);

    // Console command "MpegExportOptions": flips one option ("verbose",
    // "elementary", "splicing", "VBV") and prints its new state.
    static void MpegExportOptions(const ConsoleArgs& args);
    // Console command "StavroOptions" (Boolean overrideStavroQual, uint32
    // stavroQual, Boolean sceneDetection).
    static void StavroOptions(const ConsoleArgs& args);

private:
    uint32_t m_vcid;
    videoFormat_t m_videoFormat;
    ExactEditRate_t m_rate;
    bool m_forceReencode;
    int32_t m_hdvType = 0;
    timecode_t m_startTimecode{};
};
