#pragma once

// Private helpers of the stand-ins: a thread-safe list of observed calls and a
// thread-safe value, each returning to its initial state on qelsim::ResetAll().

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <mutex>
#include <utility>
#include <vector>

#include "qelsim/Sim.h"

namespace qelsim::detail {

template <class T>
class Recorder {
public:
    Recorder() : m_reset([this] { Clear(); }) {}

    void Add(T item) {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    std::vector<T> Snapshot() const {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    size_t Size() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_items;
    ResetRegistrar m_reset;  // last: registers once the members above exist
};

// A value that tests script; reads and writes are locked, and a reset brings
// back the initial value.
template <class T>
class Scripted {
public:
    explicit Scripted(T initial)
        : m_initial(initial), m_value(initial), m_reset([this] { Set(m_initial); }) {}

    T Get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void Set(T value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    // Runs f on the value under the lock and returns what f returns.
    template <class F>
    auto With(F&& f) {
        std::lock_guard lock(m_mutex);
        return f(m_value);
    }

private:
    const T m_initial;
    mutable std::mutex m_mutex;
    T m_value;
    ResetRegistrar m_reset;
};

}  // namespace qelsim::detail
