#pragma once

// Waits, in real time, for another thread to make a condition true: the bound
// only stops a broken test from hanging; a passing test never reaches it.

#include <chrono>
#include <thread>

namespace qeltest {

template <class Condition>
bool Eventually(Condition condition, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace qeltest
