// The log file's system calls for fault tests (support/failing_file_calls.h).

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/file_calls.h"
#include "support/failing_file_calls.h"

namespace {

// A write that landed half its bytes: the one after it fails, as on a disk
// that filled up during the first.
std::atomic<bool> diskFull{false};

}  // namespace

namespace zelk::platform {

using zelktest::FileCall;
using zelktest::Landed;

int logFileOpen(const char* path, int flags, mode_t mode) {
    Landed landed = Landed::nothing;
    if (zelktest::detail::failThisCall(FileCall::open, landed)) {
        errno = EIO;
        return -1;
    }
    return ::open(path, flags, mode);
}

ssize_t logFileWrite(int fd, const void* bytes, std::size_t size) {
    Landed landed = Landed::nothing;
    const bool fails = zelktest::detail::failThisCall(FileCall::write, landed);
    if (diskFull.exchange(false) || (fails && (landed == Landed::nothing || size < 2))) {
        errno = ENOSPC;
        return -1;
    }
    if (fails) {
        const ssize_t put = ::write(fd, bytes, size / 2);
        if (put > 0) diskFull = true;
        return put;
    }
    return ::write(fd, bytes, size);
}

int logFileClose(int fd) {
    Landed landed = Landed::nothing;
    if (zelktest::detail::failThisCall(FileCall::close, landed)) {
        ::close(fd);  // Linux frees the descriptor whatever close reports
        errno = EIO;
        return -1;
    }
    return ::close(fd);
}

}  // namespace zelk::platform
