#pragma once

// Test control of the feature toggles: a table of key -> on/off that both
// FTF_GetToggle and FTF_GetDynamicToggle answer from (unset keys are off),
// and the count of reads per key.

#include "StandIn.h"  // a stand-in header: not for module code

#include <string>

namespace qelsim {

void SetToggle(const std::string& key, bool on);
// Reads of this key through either function since the last reset.
int ToggleReads(const std::string& key);

}  // namespace qelsim
