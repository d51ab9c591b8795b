#pragma once

// The lock that every writer of a log file takes on the open file for each
// record, and that `zelklog rotate` takes to keep writers out while it moves
// the file: LockFileEx, exclusive, on one byte far past any end a log
// reaches, so that it keeps other lockers out without making the file's data
// unwritable. Any handle can take it, one opened for reading too. Windows
// only.

#include <windows.h>

namespace zelkutil::detail {

enum class WriterLockTry { Locked, Busy, Failed };

inline OVERLAPPED writerLockRegion()
{
    OVERLAPPED region{};
    region.Offset = 0xFFFFFFFEu;
    region.OffsetHigh = 0x7FFFFFFFu;
    return region;
}

// One try for the writers' lock on file: taken, held by another, or impossible.
inline WriterLockTry tryWriterLock(HANDLE file)
{
    OVERLAPPED region = writerLockRegion();
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region)) {
        return WriterLockTry::Locked;
    }
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? WriterLockTry::Busy : WriterLockTry::Failed;
}

inline void releaseWriterLock(HANDLE file)
{
    OVERLAPPED region = writerLockRegion();
    UnlockFileEx(file, 0, 1, 0, &region);
}

}  // namespace zelkutil::detail
