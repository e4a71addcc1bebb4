#pragma once

// The feature-toggle library: a key ("/Tessary/ACESpipeline") to a yes/no
// answer. Read a toggle at every point of use; never cache the answer.

bool FTF_GetToggle(const char* key);
bool FTF_GetDynamicToggle(const char* key);
