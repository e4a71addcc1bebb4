#pragma once

// The QuickTime wrapper library's knowledge of codec four-chars.

#include <cstdint>

class QTGeneralUtils {
public:
    // The host maker's own codecs (four-chars beginning "NV": 'NVup', 'NVrp',
    // 'NV1x', 'NVUI', ...), whose samples carry the engine's compression.
    static bool IsSupportedNerovaQTCodecType(uint32_t fourChar);
    // Codecs whose samples a movie can carry as they are: the maker codecs
    // and the standard ones of QuickTime ('raw ', 'jpeg', 'dvc ', 'apcn',
    // 'AVdn', ...).
    static bool IsSupportedQTCodecType(uint32_t fourChar);
    // NTSC DV ('dvc ', 'dv5n', 'dvsd'): a height of 486 lines becomes 480,
    // the lines DV stores. Other codecs and heights are left as they are.
    static void CheckAndOverrideDVHeight(uint32_t fourChar, int16_t* height);
    static void CheckAndOverrideDVHeight(uint32_t fourChar, int32_t* height);
    // The same for a raster known to be DV: 486 lines become 480.
    static void CheckAndForceDVHeight(int16_t* height);
    static void CheckAndForceDVHeight(int32_t* height);
};
