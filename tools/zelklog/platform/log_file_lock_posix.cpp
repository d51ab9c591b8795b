/*
 * Holds an exclusive flock through a descriptor opened for that purpose, and renames, removes and
 * looks up files by path. lock() stores the descriptor as soon as it is open, so that each later
 * failure can leave through unlock(), which closes it. mLocked is set only once flock has
 * succeeded.
 */
#include "platform/log_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zelklog::platform {

LogFileLock::~LogFileLock() { unlock(); }

bool LogFileLock::lock(const std::string& utf8Path, long timeoutMs, std::string& error)
{
    // A second call gives up the earlier lock first; its descriptor would otherwise be lost.
    unlock();
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    mHandle = fd;
    // Polled, as the library's writers poll: a blocking flock has no time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // Taken before unlock(), whose system calls may change errno.
            error = std::strerror(errno);
            unlock();
            return false;
        }
        // Checked after a failed try, so a time-out of 0 still makes one attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "its lock was not given up within " + std::to_string(timeoutMs) + " ms";
            unlock();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    mLocked = true;
    return true;
}

void LogFileLock::unlock()
{
    if (mHandle < 0) return;
    if (mLocked) ::flock(static_cast<int>(mHandle), LOCK_UN);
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

}  // namespace zelklog::platform
