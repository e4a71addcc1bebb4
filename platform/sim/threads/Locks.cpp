/*
 * Wraps a mutex with an owner and a depth so that misuse by a thread is reported as a fault. Lock
 * and TryLock take the inner mutex and then call Enter; Unlock undoes both in reverse.
 */
#include "qelsim/Sim.h"
#include "threads/Mutex.h"

namespace Threads {

Mutex::Mutex(const char* name, int32_t recursive)
    : m_name(name != nullptr ? name : ""), m_recursive(recursive != 0) {}

void Mutex::Lock() {
    if (m_owner.load() == std::this_thread::get_id() && !m_recursive) {
        qelsim::ReportFault("the non-recursive mutex \"" + m_name +
                            "\" was locked again by its holder");
    }
    m_mutex.lock();
    Enter();
}

bool Mutex::TryLock() {
    // A held non-recursive mutex is not free, whoever asks.
    if (m_owner.load() == std::this_thread::get_id() && !m_recursive) return false;
    if (!m_mutex.try_lock()) return false;
    Enter();
    return true;
}

void Mutex::Enter() {
    // Runs with the inner mutex held. Only the first level stores the owner; a nested lock just
    // raises the depth to 2.
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id());
}

void Mutex::Unlock() {
    if (m_owner.load() != std::this_thread::get_id()) {
        qelsim::ReportFault("the mutex \"" + m_name +
                            "\" was unlocked by a thread that does not hold it");
        return;
    }
    // The owner is cleared before the inner mutex is released; done afterwards, it could wipe out
    // the id of the next holder.
    if (--m_depth == 0) m_owner.store(std::thread::id{});
    m_mutex.unlock();
}

}  // namespace Threads
