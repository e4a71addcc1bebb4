/*
 * Converts audio clocks to sample rates and back, and leads pulled clocks to the clock they derive
 * from. The round trip also shows that no two of the listed clocks share a rate, since one of them
 * would then come back as the other.
 */
#include <gtest/gtest.h>

#include "engine/AudioClock.h"

namespace {

TEST(AudioClock, RatesAndClocksConvertBothWaysAndPulledClocksUnpullToTheirRate) {
    for (audioClock_t clock :
         {kAudioClock_8000, kAudioClock_11025, kAudioClock_16000, kAudioClock_22050,
          kAudioClock_32000, kAudioClock_44100, kAudioClock_47952, kAudioClock_48000,
          kAudioClock_48048, kAudioClock_88200, kAudioClock_96000}) {
        EXPECT_EQ(ClockRateToAudioClock(AudioClockToClockRate(clock)), clock) << clock;
    }
    EXPECT_EQ(AudioClockToIntRate(kAudioClock_48000), 48000);
    EXPECT_EQ(AudioClockToIntRate(kAudioClock_47952), 47952);
    EXPECT_EQ(ClockRateToAudioClock(47952.0), kAudioClock_47952);
    // A rate without a clock gives kAudioClock_None, not the nearest clock.
    EXPECT_EQ(ClockRateToAudioClock(24000.0), kAudioClock_None);
    EXPECT_EQ(AudioClockToNonPulldownAudioClock(kAudioClock_47952), kAudioClock_48000);
    EXPECT_EQ(AudioClockToNonPulldownAudioClock(kAudioClock_48048), kAudioClock_48000);
    EXPECT_EQ(AudioClockToNonPulldownAudioClock(kAudioClock_44100), kAudioClock_44100);
}

}  // namespace
