// The log file's system calls, as they are.

#include "platform/file_calls.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zelk::platform {

int logFileOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t logFileWrite(int fd, const iovec* pieces, int count) { return ::writev(fd, pieces, count); }

int logFileClose(int fd) { return ::close(fd); }

}  // namespace zelk::platform
