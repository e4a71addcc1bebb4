#pragma once

// The progress bar with a UTF-16 text, and the engine's tick counter that
// paces its refreshes.

#include <cstdint>

// As DisplayTherm (core/Progress.h): true when the user asked to cancel.
bool DisplayThermUTF16(const char16_t* text, int32_t current, int32_t total, bool flag);

// The engine's tick counter: 60 ticks a second of the host's clock.
uint32_t NvGetTicks();
