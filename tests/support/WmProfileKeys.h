#pragma once

// The export dialog's keys of a Windows Media custom profile, as the tests and
// the example host give them: an audio object "Audio1" (codec 1, format 1 of
// the stand-in: 128 kbps stereo; language menu 1) and a video object "Video1"
// (codec 0, the raster and rate given, pixel aspect menu 2; language menu 2).

#include <cstdint>
#include <string>
#include <utility>

#include "engine/IExportSetting.h"

namespace qeltest {

inline void SetWmCustomProfile(IExportSetting& s, int16_t width, int16_t height, double fps,
                               int32_t videoPasses = 1) {
    s.SetInt("WM_ProfObjectsCount", 2);
    s.SetText("WM_ProfObjectEntry1", "Audio1");
    s.SetText("WM_ProfObjectEntry2", "Video1");
    for (const auto& [key, value] : {std::pair{"WM_ProfObjType", 1},
                                     {"WM_A_UncompCBox", 0},
                                     {"WM_A_FormatMenu", 1},
                                     {"WM_A_CodecMenu", 1},
                                     {"WM_A_VBRCBox", 0},
                                     {"WM_A_PassesMenu", 1},
                                     {"WM_A_LangMenu", 1},
                                     {"WM_A_SMPTEStrmCBox", 0}})
        s.SetInt(std::string("Audio1") + key, value);
    s.SetText("Audio1WM_A_BufWinIE", "3");
    for (const auto& [key, value] : {std::pair{"WM_ProfObjType", 2},
                                     {"WM_V_CodecMenu", 0},
                                     {"WM_V_WidthIE", int32_t(width)},
                                     {"WM_V_HeightIE", int32_t(height)},
                                     {"WM_V_BitRateIE", 500},
                                     {"WM_V_QualityIE", 80},
                                     {"WM_V_VBRCBox", 0},
                                     {"WM_V_PassesMenu", videoPasses},
                                     {"WM_V_ProgInterMenu", 1},
                                     {"WM_V_PixelARMenu", 2},
                                     {"WM_V_LangMenu", 2}})
        s.SetInt(std::string("Video1") + key, value);
    s.SetDouble("Video1WM_V_FPSIE", fps);
    s.SetText("Video1WM_V_BufWinIE", "5");
    s.SetText("Video1WM_V_KeyframeIE", "3");
}

}  // namespace qeltest
