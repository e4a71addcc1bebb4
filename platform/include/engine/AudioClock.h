#pragma once

// The engine's audio clocks: the sample rates a project's audio runs at.

#include <cstdint>

enum audioClock_t : int32_t {
    kAudioClock_32000 = 32000,
    kAudioClock_44100 = 44100,
    kAudioClock_48000 = 48000,
    kAudioClock_96000 = 96000,
};

// Samples per second of the clock.
double AudioClockToClockRate(audioClock_t clock);
int32_t AudioClockToIntRate(audioClock_t clock);
