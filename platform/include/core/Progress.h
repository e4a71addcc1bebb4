#pragma once

// The engine's progress bar ("thermometer") and busy indicator.

#include <cstdint>

// Shows `text` with the progress current / total. True when the user asked to
// cancel (then the caller stops).
bool DisplayTherm(const char* text, int32_t current, int32_t total, bool flag);

// Shows (show = true) or hides the busy indicator; `delay` and `flag` are
// passed on to the host as given.
void DisplayWait(bool show, int32_t delay, bool flag);
