#pragma once

// The lock that every writer of a log file takes on the open file for each
// record, and that `zelklog rotate` takes to keep writers out while it moves
// the file: an exclusive open-file-description lock (F_OFD_SETLK, F_WRLCK)
// on one byte far past any end a log reaches, the byte Windows writers lock.
//
// A write lock needs a descriptor open for writing, so someone who may only
// read the log cannot take it, and an flock on the file (the usual way to
// hold a file, through any descriptor) does not conflict with it. What a
// reader can still do is an fcntl read lock over that byte. The lock belongs
// to the open file description: a forked child that shares it shares the
// lock, so it is given back before the descriptor is closed.
//
// Where the system has no OFD locks, flock stands in. POSIX only.

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace zelkutil::detail {

enum class WriterLockTry { Locked, Busy, Failed };

// The byte locked: far behind any record, as on Windows.
constexpr off_t kWriterLockOffset = 0x7FFFFFFFFFFFFFFEll;

#if defined(F_OFD_SETLK)
inline int writerLockCall(int fd, short type)
{
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = kWriterLockOffset;
    region.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &region);
}

// One try for the writers' lock on fd: taken, held by another, or
// impossible (fd not open for writing, say).
inline WriterLockTry tryWriterLock(int fd)
{
    for (;;) {
        if (writerLockCall(fd, F_WRLCK) == 0) return WriterLockTry::Locked;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EACCES ? WriterLockTry::Busy : WriterLockTry::Failed;
    }
}

inline void releaseWriterLock(int fd) { writerLockCall(fd, F_UNLCK); }
#else
inline WriterLockTry tryWriterLock(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return WriterLockTry::Locked;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? WriterLockTry::Busy : WriterLockTry::Failed;
    }
}

inline void releaseWriterLock(int fd) { ::flock(fd, LOCK_UN); }
#endif

}  // namespace zelkutil::detail
