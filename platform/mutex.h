#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

// std::mutex with the lock annotations clang needs to check GUARDED_BY members
// (the standard library's own mutex carries none).
class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

    // Waits on `condition` with this mutex held on entry and on return, as
    // std::condition_variable::wait does. Callers loop on their own test of
    // the guarded state; the wakeup may be spurious.
    void Wait(std::condition_variable& condition) REQUIRES(this) {
        std::unique_lock<std::mutex> held(m_mutex, std::adopt_lock);
        condition.wait(held);
        held.release();  // still locked: the caller's guard unlocks it
    }

private:
    std::mutex m_mutex;
};

// Holds a Mutex for its own lifetime, like std::lock_guard.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() RELEASE() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};
