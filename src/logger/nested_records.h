#pragma once

// Records that a record's dump logs to other loggers. The dump runs while
// its logger holds the named mutex and the lock on its file; a record for
// another logger that took that logger's locks there could wait for a lock
// that a process waiting for ours holds (A's dump for file X logs to Y
// while B's dump for Y logs to X), or for our own lock (another logger of
// the same file). So such a record is built during the dump into a buffer
// of its own, and written once the outer record has given back its locks:
// after it, and whole. No lock of one file is ever waited for while a lock
// of another is held.

#include <string>
#include <vector>

#include <zelkutil/zelkutil.h>

class ZelkLogger;

namespace zelk::detail {

struct NestedRecord {
    TStr path;           // the log file
    std::string header;  // the section header of its logger (the section is begun)
    std::string bytes;   // the record's lines as the file stores them
};

// The records kept during one outermost log call.
class NestedRecords {
public:
    NestedRecords() = default;
    NestedRecords(const NestedRecords&) = delete;
    NestedRecords& operator=(const NestedRecords&) = delete;

    bool empty() const { return mRecords.empty(); }
    std::vector<NestedRecord>& records() { return mRecords; }

private:
    std::vector<NestedRecord> mRecords;
};

// Open on this thread while a record dumps itself: a log call on another
// logger made from inside the dump may then build its record and keep it.
class DumpWindow {
public:
    // Opens the window for a record of logger. Without records (null), no
    // window opens.
    DumpWindow(const ZelkLogger* logger, NestedRecords* records);
    // A window for the dump of a nested record of logger: records that it
    // logs elsewhere are kept with the outer ones, in the order they come.
    DumpWindow(DumpWindow& outer, const ZelkLogger* logger);
    ~DumpWindow();
    DumpWindow(const DumpWindow&) = delete;
    DumpWindow& operator=(const DumpWindow&) = delete;

    // The window that a nested log call on logger may build its record in,
    // taken (closed) until giveBack. Null when the call must be dropped, as
    // before: no window is open (the call is not from a dump, or comes from
    // a signal handler that interrupted the library itself), a signal
    // handler interrupted the dump, logger is one whose record is being
    // written or built on this thread (re-entered), or the builds nest too
    // deep.
    static DumpWindow* take(const ZelkLogger* logger);
    void giveBack();

    // A place for a record whose build begins now, before the records
    // that its own dump logs: it is written before them. Filled with keep;
    // one left empty is skipped.
    std::size_t reserve();
    void keep(std::size_t place, NestedRecord record);

    // The loggers whose call locks this thread holds while in this window.
    const ZelkLogger* const* chain() const { return mChain; }
    int depth() const { return mDepth; }

private:
    static constexpr int kDeepest = 8;
    void open();
    bool holds(const ZelkLogger* logger) const;

    const ZelkLogger* mChain[kDeepest] = {};
    int mDepth = 0;
    NestedRecords* mRecords = nullptr;
    DumpWindow* mPrevious = nullptr;
    DumpWindow** mSlot = nullptr;  // this thread's open window
    bool mOpen = false;
};

// A nested build's wait for its logger's call lock, which another thread
// may hold. Two threads whose dumps each log to the other's logger would
// wait for each other for ever; the wait that would close such a circle is
// refused (its record dropped), so that the circle never closes.
class NestedWait {
public:
    NestedWait(const DumpWindow& window, const ZelkLogger* wanted);
    ~NestedWait();
    NestedWait(const NestedWait&) = delete;
    NestedWait& operator=(const NestedWait&) = delete;

    bool admitted() const { return mAdmitted; }
    // The lock is held now: this thread waits no more.
    void done();

private:
    const DumpWindow& mWindow;
    const ZelkLogger* mWanted;
    bool mAdmitted = false;
    bool mRegistered = false;
};

}  // namespace zelk::detail
