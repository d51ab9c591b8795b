#include "logger/nested_records.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "platform/signal_handler.h"

namespace zelk::detail {

namespace {

// The window open on this thread (null while none is, or while the one
// open is taken), and the thread's signal mask as its first window found
// it. Plain and trivial, so that a signal handler may read it.
struct ThreadWindows {
    DumpWindow* open;
    bool maskKnown;
    platform::SignalMask mask;
};
thread_local ThreadWindows tWindows{};

}  // namespace

DumpWindow::DumpWindow(const ZelkLogger* logger, NestedRecords* records)
{
    if (records == nullptr) return;
    mChain[0] = logger;
    mDepth = 1;
    mRecords = records;
    open();
}

void DumpWindow::open()
{
    ThreadWindows& thread = tWindows;  // one look-up of the thread's slot
    if (!thread.maskKnown) thread.maskKnown = platform::readSignalMask(thread.mask);
    mSlot = &thread.open;
    mPrevious = *mSlot;
    mOpen = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *mSlot = this;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

DumpWindow::DumpWindow(DumpWindow& outer, const ZelkLogger* logger)
{
    std::copy(outer.mChain, outer.mChain + outer.mDepth, mChain);
    mChain[outer.mDepth] = logger;  // take() leaves room for one more
    mDepth = outer.mDepth + 1;
    mRecords = outer.mRecords;
    open();
}

DumpWindow::~DumpWindow()
{
    if (!mOpen) return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *mSlot = mPrevious;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool DumpWindow::holds(const ZelkLogger* logger) const
{
    return std::find(mChain, mChain + mDepth, logger) != mChain + mDepth;
}

DumpWindow* DumpWindow::take(const ZelkLogger* logger)
{
    ThreadWindows& thread = tWindows;
    DumpWindow* const window = thread.open;
    if (window == nullptr) return nullptr;
    // Closed first: a handler that comes from here on finds no window.
    thread.open = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (window->holds(logger) || window->mDepth >= kDeepest ||
        (thread.maskKnown && platform::moreSignalsBlockedThan(thread.mask))) {
        window->giveBack();
        return nullptr;
    }
    return window;
}

void DumpWindow::giveBack()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *mSlot = this;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

std::size_t DumpWindow::reserve()
{
    mRecords->records().emplace_back();
    return mRecords->records().size() - 1;
}

void DumpWindow::keep(std::size_t place, NestedRecord record) { mRecords->records()[place] = std::move(record); }

namespace {

// The nested builds that wait for a call lock now, in every thread.
struct Waits {
    std::mutex lock;
    // Each: a build's window (what its thread holds) and what it waits for.
    std::vector<std::pair<const DumpWindow*, const ZelkLogger*>> edges;
};

Waits& waits()
{
    // Never destroyed: a thread may still log while the process exits.
    static Waits* const all = new Waits();
    return *all;
}

bool inChain(const DumpWindow& window, const ZelkLogger* logger)
{
    return std::find(window.chain(), window.chain() + window.depth(), logger) != window.chain() + window.depth();
}

}  // namespace

NestedWait::NestedWait(const DumpWindow& window, const ZelkLogger* wanted) : mWindow(window), mWanted(wanted)
{
    Waits& all = waits();
    std::lock_guard<std::mutex> guard(all.lock);
    // Follow who holds what this one wants, and what that one waits for:
    // back at a logger this thread holds is a circle.
    const ZelkLogger* target = wanted;
    for (std::size_t step = 0; step <= all.edges.size(); ++step) {
        const auto holder = std::find_if(all.edges.begin(), all.edges.end(),
                                         [&](const auto& edge) { return inChain(*edge.first, target); });
        if (holder == all.edges.end()) break;
        target = holder->second;
        if (inChain(window, target)) return;  // refused
    }
    all.edges.emplace_back(&window, wanted);
    mRegistered = true;
    mAdmitted = true;
}

NestedWait::~NestedWait() { done(); }

void NestedWait::done()
{
    if (!mRegistered) return;
    Waits& all = waits();
    std::lock_guard<std::mutex> guard(all.lock);
    const auto edge = std::find(all.edges.begin(), all.edges.end(), std::make_pair(&mWindow, mWanted));
    if (edge != all.edges.end()) all.edges.erase(edge);
    mRegistered = false;
}

}  // namespace zelk::detail
