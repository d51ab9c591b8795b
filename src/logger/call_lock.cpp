#include "logger/call_lock.h"

#include <chrono>
#include <new>

#include "platform/fork_child.h"

namespace zelk::detail {

void lockRegistryForFork();
void unlockRegistryAfterFork();

namespace {

enum WaiterState : int { kQueued, kSpin, kGranted };

// How many of the first waiters keep running: the next owner, and the one
// after it, which then has a whole record's time to be scheduled.
constexpr int kRunningWaiters = 2;

// A running waiter gives up spinning after this: far longer than a record
// (tens of microseconds), far shorter than a holder that waits for a lock.
constexpr auto kLongestSpin = std::chrono::microseconds(300);

// The process's locks. Never destroyed: loggers may outlive static objects.
struct Registry {
    std::mutex mutex;
    CallLock* first = nullptr;
};

Registry& registry()
{
    static Registry* const locks = [] {
        auto* made = new Registry;
        platform::atFork(&lockRegistryForFork, &unlockRegistryAfterFork, &resetCallLocksInChild);
        return made;
    }();
    return *locks;
}

}  // namespace

void lockRegistryForFork() { registry().mutex.lock(); }
void unlockRegistryAfterFork() { registry().mutex.unlock(); }

struct CallLock::Waiter {
    std::condition_variable wake;
    std::thread::id self;
    Waiter* next = nullptr;
    std::atomic<int> state{kQueued};
    bool sleeping = false;  // under mGuard
};

CallLock::CallLock()
{
    Registry& locks = registry();
    std::lock_guard<std::mutex> guard(locks.mutex);
    mNext = locks.first;
    if (mNext != nullptr) mNext->mPrevious = this;
    locks.first = this;
}

CallLock::~CallLock()
{
    Registry& locks = registry();
    std::lock_guard<std::mutex> guard(locks.mutex);
    if (mPrevious != nullptr) {
        mPrevious->mNext = mNext;
    } else {
        locks.first = mNext;
    }
    if (mNext != nullptr) mNext->mPrevious = mPrevious;
}

void CallLock::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (mOwner.load(std::memory_order_relaxed) == self) {
        ++mDepth;
        return;
    }
    std::unique_lock<std::mutex> guard(mGuard);
    if (!mHeld) {
        mHeld = true;
        mDepth = 1;
        mOwner.store(self, std::memory_order_relaxed);
        return;
    }
    Waiter me;
    me.self = self;
    int ahead = 0;
    for (Waiter* waiter = mHead; waiter != nullptr && ahead < kRunningWaiters; waiter = waiter->next) ++ahead;
    if (ahead < kRunningWaiters) me.state.store(kSpin, std::memory_order_relaxed);
    if (mTail != nullptr) {
        mTail->next = &me;
    } else {
        mHead = &me;
    }
    mTail = &me;

    bool spin = true;
    for (;;) {
        const int state = me.state.load(std::memory_order_acquire);
        if (state == kGranted) return;  // the releaser made this thread the owner
        if (state == kSpin && spin) {
            guard.unlock();
            const auto giveUp = std::chrono::steady_clock::now() + kLongestSpin;
            for (unsigned round = 1;; ++round) {
                if (me.state.load(std::memory_order_acquire) == kGranted) return;
                if (round % 64 == 0) {
                    if (std::chrono::steady_clock::now() >= giveUp) break;
                    std::this_thread::yield();  // lets a preempted holder run
                }
            }
            guard.lock();
            spin = false;
            continue;
        }
        me.sleeping = true;
        me.wake.wait(guard);
        me.sleeping = false;
        spin = true;  // woken to run (or spuriously): spin again if asked to
    }
}

void CallLock::unlock()
{
    if (--mDepth > 0) return;
    std::lock_guard<std::mutex> guard(mGuard);
    Waiter* const next = mHead;
    if (next == nullptr) {
        mHeld = false;
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
        return;
    }
    mHead = next->next;
    if (mHead == nullptr) mTail = nullptr;
    // The next waiters are woken now, so that they run when their turn comes.
    int ahead = 0;
    for (Waiter* waiter = mHead; waiter != nullptr && ahead < kRunningWaiters; waiter = waiter->next, ++ahead) {
        if (waiter->state.load(std::memory_order_relaxed) == kQueued) {
            waiter->state.store(kSpin, std::memory_order_relaxed);
            if (waiter->sleeping) waiter->wake.notify_one();
        }
    }
    mDepth = 1;
    mOwner.store(next->self, std::memory_order_relaxed);
    // A spinning waiter may return (and its node go) as soon as it sees the
    // grant: the grant is the last touch of its node. A sleeping one needs
    // mGuard to return.
    const bool asleep = next->sleeping;
    next->state.store(kGranted, std::memory_order_release);
    if (asleep) next->wake.notify_one();
}

void CallLock::resetInChild()
{
    // Another thread of the parent may have held mGuard at the fork; no
    // thread but this one is left to use it.
    new (&mGuard) std::mutex;
    mHead = mTail = nullptr;  // the waiters were threads of the parent
    if (mHeld && mOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        mHeld = false;
        mDepth = 0;
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
        mAbandoned = true;
    }
}

void resetCallLocksInChild()
{
    Registry& locks = registry();
    for (CallLock* lock = locks.first; lock != nullptr; lock = lock->mNext) lock->resetInChild();
    locks.mutex.unlock();
}

}  // namespace zelk::detail
