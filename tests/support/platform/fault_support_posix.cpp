/*
 * Counts the process's open descriptors and takes write access to a path away while an Unwritable
 * lives. Its constructor sets the immutable flag as root and changes mode bits as any other user.
 * The destructor asks geteuid again to choose what to undo, so the effective user must not change
 * in between.
 */
#include "stress/fault_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelktest {

namespace {

bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The other flags read above are kept, because FS_IOC_SETFLAGS replaces the whole set.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

long openHandles()
{
    long count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] != '.') ++count;
        }
        ::closedir(fds);
    }
    // With 0, 1 and 2 open the loop counts 4 and the result is 3; if /proc cannot be opened it is
    // -1.
    return count - 1;  // the directory stream itself
}

Unwritable::Unwritable(std::string path) : mPath(std::move(path))
{
    if (::geteuid() == 0) {
        // Root writes through mode bits; the immutable flag stops it.
        mDone = setImmutable(mPath, true);
        return;
    }
    struct stat info {};
    if (::stat(mPath.c_str(), &info) != 0) return;
    mSaved = info.st_mode & 07777;
    mDone = ::chmod(mPath.c_str(), S_ISDIR(info.st_mode) ? 0555 : 0444) == 0;
}

Unwritable::~Unwritable()
{
    if (!mDone) return;
    if (::geteuid() == 0) {
        setImmutable(mPath, false);
    } else {
        ::chmod(mPath.c_str(), static_cast<mode_t>(mSaved));
    }
}

}  // namespace zelktest
