#pragma once

// The lock that serialises the calls on one logger object between threads.
//
// A free lock goes to whoever comes first, which keeps records flowing: a
// lock handed to a thread that is asleep stays idle until the thread runs,
// and on a busy logger that costs more than the record itself. But a thread
// that has waited 400 microseconds turns the lock over to first come, first
// served: each release then hands it to the longest waiter, and wakes the
// two after it, so that they run (spinning) when their turn comes. When
// the queue has caught up, the lock is free for all again. So no call waits
// behind more than one round of the others.
//
// Recursive for its owner: a record's dump may call the logger's other
// members. A forked child has only the forking thread: in it, every lock
// that another thread held or waited for is free again.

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
    void take(std::thread::id self);

    std::mutex mGuard;  // guards what follows, never held for long
    std::atomic<bool> mHeld{false};  // written under mGuard, read by spinners
    bool mInTurns = false;           // handed over in turn, not to the first comer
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
