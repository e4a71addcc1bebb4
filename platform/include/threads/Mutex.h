#pragma once

// Locks of the threads library and their scoped tenure.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Threads {

class Lockable {
public:
    virtual ~Lockable() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool TryLock() = 0;
};

// A named lock. A recursive mutex (recursive nonzero) may be locked again by
// the thread that holds it, and is free once unlocked as often. Locking a
// non-recursive one again from its holder would deadlock on the host: here it
// is reported as a fault and taken recursively.
class Mutex : public Lockable {
public:
    explicit Mutex(const char* name = nullptr, int32_t recursive = 1);
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() override;
    void Unlock() override;
    bool TryLock() override;

    const std::string& GetName() const { return m_name; }

private:
    void Enter();

    std::string m_name;
    bool m_recursive;
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int32_t m_depth = 0;  // changed only by the holder
};

// The lock that objects shared between threads keep for their fields:
// recursive, unnamed.
class TSLockMechanism : public Mutex {
public:
    TSLockMechanism() : Mutex("TSLockMechanism", 1) {}
};

// Holds a lock for its lifetime.
class MutexTenure {
public:
    explicit MutexTenure(Lockable& lock) : m_lock(lock) { m_lock.Lock(); }
    ~MutexTenure() { m_lock.Unlock(); }
    MutexTenure(const MutexTenure&) = delete;
    MutexTenure& operator=(const MutexTenure&) = delete;

private:
    Lockable& m_lock;
};

}  // namespace Threads
