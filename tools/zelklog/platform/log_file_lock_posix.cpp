#include "platform/log_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <zelkutil_internal/lock_poll.h>
#include <zelkutil_internal/writer_lock_posix.h>

namespace zelklog::platform {

LogFileLock::~LogFileLock() { unlock(); }

bool LogFileLock::lock(const std::string& utf8Path, long timeoutMs, std::string& error)
{
    unlock();
    // The writers' lock needs a descriptor open for writing.
    int fd = ::open(utf8Path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EACCES) fd = ::open(utf8Path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    mHandle = fd;
    using namespace zelkutil::detail;
    const auto attempt = [fd] {
        const WriterLockTry got = tryWriterLock(fd);
        return got == WriterLockTry::Locked ? 1 : got == WriterLockTry::Busy ? 0 : -1;
    };
    errno = 0;
    const bool locked = pollLock(attempt, false,
                                 LockClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0L)), false);
    if (!locked) {
        error = errno != 0 && errno != EAGAIN && errno != EACCES
                    ? std::string(std::strerror(errno))
                    : "its lock was not given up within " + std::to_string(timeoutMs) + " ms";
        unlock();
        return false;
    }
    mLocked = true;
    return true;
}

void LogFileLock::unlock()
{
    if (mHandle < 0) return;
    // Given back before the close: the lock belongs to the open file.
    if (mLocked) zelkutil::detail::releaseWriterLock(static_cast<int>(mHandle));
    ::close(static_cast<int>(mHandle));
    mHandle = -1;
    mLocked = false;
}

bool renameReplacing(const std::string& from, const std::string& to, std::string& error)
{
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

bool removeFile(const std::string& utf8Path, std::string& error)
{
    // A file that is already gone counts as removed.
    if (::unlink(utf8Path.c_str()) == 0 || errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
}

bool fileExists(const std::string& utf8Path)
{
    struct stat info {};
    // lstat does not follow links: a symbolic link counts even when its target is missing.
    return ::lstat(utf8Path.c_str(), &info) == 0;
}

bool truncateFile(const std::string& utf8Path, std::string& error)
{
    if (::truncate(utf8Path.c_str(), 0) == 0) return true;
    error = std::strerror(errno);
    return false;
}

}  // namespace zelklog::platform
