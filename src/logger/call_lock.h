#pragma once

// The lock that serialises the calls on one logger object between threads.
//
// First come, first served: a thread that finds the lock held queues, and
// each release hands the lock to the longest waiter. A lock handed to a
// thread that is asleep stays idle until the thread is scheduled, which on a
// busy logger costs more than the record itself, so the first waiters in the
// queue keep running (they spin, briefly) and a release wakes the next ones
// early, while the holder still writes. A waiter that spins longer than a
// record normally takes (a holder stuck in a lock wait) goes to sleep.
//
// Recursive for its owner: a record's dump may call the logger's other
// members. A forked child has only the forking thread: in it, every lock
// that another thread held or waited for is free again (resetInChild).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelk::detail {

// In a forked child: every lock free again, but those the forking thread holds.
void resetCallLocksInChild();

class CallLock {
public:
    CallLock();
    ~CallLock();
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;

    void lock();
    void unlock();

    // True once after a fork took the lock away from a thread of the parent
    // (which left whatever it guarded half-done); for the new owner.
    bool takeAbandoned()
    {
        const bool abandoned = mAbandoned;
        mAbandoned = false;
        return abandoned;
    }

private:
    struct Waiter;
    friend void resetCallLocksInChild();
    void resetInChild();

    std::mutex mGuard;  // guards what follows, never held for long
    bool mHeld = false;
    long mDepth = 0;  // the owner's levels; only the owner touches it while held
    Waiter* mHead = nullptr;
    Waiter* mTail = nullptr;
    bool mAbandoned = false;
    std::atomic<std::thread::id> mOwner{};
    // Every lock of the process, for a forked child to reset.
    CallLock* mPrevious = nullptr;
    CallLock* mNext = nullptr;
};

// Holds one CallLock for a scope.
class CallLockScope {
public:
    explicit CallLockScope(CallLock& lock) : mLock(lock) { mLock.lock(); }
    ~CallLockScope() { mLock.unlock(); }
    CallLockScope(const CallLockScope&) = delete;
    CallLockScope& operator=(const CallLockScope&) = delete;

private:
    CallLock& mLock;
};

}  // namespace zelk::detail
