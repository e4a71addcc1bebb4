#pragma once

// The quality of the sample-rate converter of a movie export's play for the
// project's choice: 3 (best) for a relative quality of 3 or more, 5 for 2,
// else 7; 7 without an audio project setting, whose validity is checked first.

#include <cstdint>

#include "engine/AudioProjectSetting.h"

inline int32_t QTConverterQuality(AudioProjectSetting* setting) {
    if (setting == nullptr) return 7;
    AudioProjectSetting::CheckValidity(setting, "GetSRconvRelativeQualityLevel");
    const int32_t level = setting->GetSRconvRelativeQualityLevel();
    return level >= 3 ? 3 : level == 2 ? 5 : 7;
}
