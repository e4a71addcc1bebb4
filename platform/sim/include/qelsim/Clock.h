#pragma once

// Control of the stand-in clock behind every timed pause and wait of the
// Windows shims (Sleep, timed WaitForSingleObject) and the threads library
// (timed Sema::Decrement, timed thread-message waits), and behind the clocks
// they answer (GetTickCount, Threads::TimeAPI).
//
// The clock is real monotonic time plus the time that pauses skipped. With a
// scale s a pause of t really lasts t × s; when it runs out, the clock is moved
// on by the t × (1 − s) it did not wait, so callers measuring their own pauses
// see the whole t elapse. Scale 0 does not wait at all: the thread yields once
// and the wait answers at once (a waited-for object that is already signalled
// is still taken). With several threads pausing at once the skips add up: the
// clock may run ahead of each thread's own view, but it never goes back.
//
// A process starts on real time (scale 1). qelsim::ResetAll (before every
// test) sets scale 0, so tests never really sleep; a test that needs real
// pauses sets a scale itself.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <vector>

namespace qelsim {

void SetSleepScale(double scale);  // negative counts as 0
double SleepScale();

// Moves the clock on without waiting.
void AdvanceClock(uint64_t milliseconds);

// Pauses asked for since the last reset, in order: Sleep's milliseconds, and
// the time-outs of the threads library's timed semaphore decrements in
// microseconds. Each record keeps its first kMaxRecordedPauses entries and
// counts the rest.
constexpr size_t kMaxRecordedPauses = 4096;
std::vector<uint32_t> RecordedSleeps();
uint64_t SleepCount();
std::vector<int64_t> RecordedSemaPauses();
uint64_t SemaPauseCount();

}  // namespace qelsim
