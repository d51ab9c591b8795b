// The log file's system calls for fault tests (support/failing_file_calls.h).

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_calls.h"
#include "support/failing_file_calls.h"

namespace zelk::platform {

using zelktest::FileCall;
using zelktest::Landed;

int logFileOpen(const char* path, int flags, mode_t mode)
{
    Landed landed = Landed::nothing;
    if (zelktest::detail::failThisCall(FileCall::open, landed)) {
        errno = EIO;
        return -1;
    }
    return ::open(path, flags, mode);
}

ssize_t logFileWrite(int fd, const iovec* pieces, int count)
{
    Landed landed = Landed::nothing;
    if (!zelktest::detail::failThisCall(FileCall::write, landed)) return ::writev(fd, pieces, count);
    std::size_t size = 0;
    for (int i = 0; i < count; ++i) size += pieces[i].iov_len;
    if (landed == Landed::half && size >= 2) {
        // A disk that fills up inside the call: a short count, and the
        // write of the rest fails.
        iovec half[64];
        int halfCount = 0;
        for (std::size_t left = size / 2; left > 0 && halfCount < count && halfCount < 64; ++halfCount) {
            half[halfCount] = pieces[halfCount];
            if (half[halfCount].iov_len > left) half[halfCount].iov_len = left;
            left -= half[halfCount].iov_len;
        }
        const ssize_t put = ::writev(fd, half, halfCount);
        if (put > 0) {
            zelktest::detail::failNextCall(FileCall::write);
            return put;
        }
    }
    errno = ENOSPC;
    return -1;
}

int logFileClose(int fd)
{
    Landed landed = Landed::nothing;
    if (zelktest::detail::failThisCall(FileCall::close, landed)) {
        ::close(fd);  // Linux frees the descriptor whatever close reports
        errno = EIO;
        return -1;
    }
    return ::close(fd);
}

}  // namespace zelk::platform
