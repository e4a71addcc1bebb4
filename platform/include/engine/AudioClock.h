#pragma once

// The engine's audio clocks: the sample rates a project's audio runs at, as
// the engine numbers them. Each rate has its pulled-down (x 1000/1001) and
// pulled-up (x 1001/1000) clock beside it.

#include <cstdint>

enum audioClock_t : int32_t {
    kAudioClock_None = 0,
    kAudioClock_8000 = 4,
    kAudioClock_11025 = 11,
    kAudioClock_16000 = 18,
    kAudioClock_22050 = 25,
    kAudioClock_32000 = 32,
    kAudioClock_44100 = 39,
    kAudioClock_47952 = 45,  // 48 kHz pulled down
    kAudioClock_48000 = 46,
    kAudioClock_48048 = 47,  // 48 kHz pulled up
    kAudioClock_88200 = 53,
    kAudioClock_96000 = 60,
};

// Samples per second of the clock (0 for an unknown clock).
double AudioClockToClockRate(audioClock_t clock);
int32_t AudioClockToIntRate(audioClock_t clock);
// The clock of that rate (to within half a sample per second);
// kAudioClock_None when the engine has none.
audioClock_t ClockRateToAudioClock(double rate);
// A pulled clock's unpulled rate; any other clock unchanged.
audioClock_t AudioClockToNonPulldownAudioClock(audioClock_t clock);
