#pragma once

// The stand-in clock shared by the Windows shims and the threads library (see
// qelsim/Clock.h for its rules). Internal to the stand-in layer.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <thread>

namespace winsim {

// Microseconds since load, plus the time pauses skipped.
uint64_t NowMicros();
double Scale();
void Skip(uint64_t micros);

void RecordSleep(uint32_t milliseconds);
void RecordSemaPause(int64_t micros);

// A pause of the calling thread on the stand-in clock.
void Pause(uint64_t micros);

// Waits on condition with lock held until ready() holds: at once answer when
// micros is 0, without limit when it is nullopt, else at most micros on the
// stand-in clock. Answers ready().
template <class Lock, class Ready>
bool WaitFor(std::condition_variable& condition, Lock& lock, std::optional<uint64_t> micros,
             Ready ready) {
    if (ready()) return true;
    if (!micros) {
        condition.wait(lock, ready);
        return true;
    }
    if (*micros == 0) return false;
    const double scale = Scale();
    if (scale <= 0) {
        // Let the threads that could signal run once before answering.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
        if (ready()) return true;
        Skip(*micros);
        return false;
    }
    const auto real = static_cast<uint64_t>(static_cast<double>(*micros) * scale);
    if (condition.wait_for(lock, std::chrono::microseconds(real), ready)) return true;
    if (real < *micros) Skip(*micros - real);
    return false;
}

}  // namespace winsim
