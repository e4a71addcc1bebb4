#pragma once

// Opening and closing of the engine's progress bar around a run of
// DisplayTherm calls (core/Progress.h).

// Opens the bar anew (its position back at the start).
void UIstatReset();
// Closes the bar.
void UIstatClose();
