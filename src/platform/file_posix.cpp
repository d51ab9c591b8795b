// Log file on POSIX systems.
//
// The file is opened with open(O_APPEND): the kernel places every write() at
// the current end atomically, so no seek is needed. The writer hands over
// whole records and lines, each in one write(); nothing is buffered here.
//
// The stream that stands for the open file is a stream of our own
// (fopencookie) over the descriptor, unbuffered, made once per LogFile and
// kept between opens: it never holds bytes, so a forked child, an exit or a
// crash has nothing of it to flush.
//
// A write() is not all or nothing against its writer's death or a full disk,
// so a log may end inside a line. The open reads the file's last byte (one
// pread) when asked to, which is why the file is opened for reading as well
// when the system allows it.

#include "platform/platform.h"
#include "platform/file_calls.h"
#include "zelkutil_internal/flock_poll.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace zelk::platform {

const std::string_view kStoredLineEnd = "\n";

namespace {

int openNonBlocking(const char* path, int flags)
{
    int fd;
    do {
        fd = logFileOpen(path, flags | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The timed wait of the file's own lock, as the named mutex waits.
bool lockWithTimeout(int fd, long timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0L));
    return zelkutil::detail::pollFlock(fd, false, deadline);
}

// True when the regular file of size bytes ends inside a line. A file that
// cannot be read (opened write-only) is taken to end well: nothing to see.
bool fileEndsInsideLine(int fd, off_t size)
{
    if (size <= 0) return false;
    char last = '\n';
    ssize_t got;
    do {
        got = ::pread(fd, &last, 1, size - 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 && last != '\n';
}

// Keeps SIGXFSZ blocked for this thread while it lives, so that a write past
// the file size limit fails with EFBIG instead of ending the process. The
// signal such a write raised is taken before the caller's mask comes back;
// a caller that blocks SIGXFSZ itself keeps it pending, as its own writes
// would.
class FileSizeSignalBlock {
public:
    FileSizeSignalBlock()
    {
        sigemptyset(&mSignal);
        sigaddset(&mSignal, SIGXFSZ);
        mRestore = ::pthread_sigmask(SIG_BLOCK, &mSignal, &mCallerMask) == 0;
    }
    ~FileSizeSignalBlock()
    {
        if (mRestore) ::pthread_sigmask(SIG_SETMASK, &mCallerMask, nullptr);
    }
    FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
    FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

    // After a write failed with EFBIG.
    void takeRaisedSignal()
    {
        if (!mRestore || sigismember(&mCallerMask, SIGXFSZ) == 1) return;
        const timespec noWait{};
        while (::sigtimedwait(&mSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t mSignal;
    sigset_t mCallerMask;
    bool mRestore = false;
};

// The stream's own operations: bytes written through it go to the file
// whole, and closing it leaves the descriptor to LogFile::close.
ssize_t writeThroughStream(void* file, const char* bytes, std::size_t size)
{
    return static_cast<LogFile*>(file)->write(bytes, size) ? static_cast<ssize_t>(size) : -1;
}

int closeStream(void*) { return 0; }

FILE* newStream(LogFile& file)
{
    cookie_io_functions_t functions{};
    functions.write = writeThroughStream;
    functions.close = closeStream;
    FILE* stream = ::fopencookie(&file, "a", functions);
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace

LogFile::~LogFile()
{
    close();
    if (mStream != nullptr) std::fclose(mStream);
}

bool LogFile::open(const TStr& path, const LogOpenOptions& options)
{
    close();
    mEndsInsideLine = false;
    if (path.isRepaired()) return false;  // its bytes would name another file
    const char* native = path.toUtf8();
    if (native == nullptr || *native == '\0') return false;
    if (mStream == nullptr && (mStream = newStream(*this)) == nullptr) return false;

    // O_NONBLOCK: an open that would wait (a FIFO without a reader) fails at
    // once instead; O_RDWR on a FIFO succeeds and is refused below.
    int fd;
    if (options.truncate) {
        fd = openNonBlocking(native, O_WRONLY | O_TRUNC);
    } else {
        fd = openNonBlocking(native, O_RDWR | O_APPEND);
        if (fd < 0 && errno == EACCES) fd = openNonBlocking(native, O_WRONLY | O_APPEND);
    }
    if (fd < 0) return false;

    struct stat info;  // filled by the fstat
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
        logFileClose(fd);
        return false;
    }
    if (S_ISCHR(info.st_mode)) {
        // A terminal or /dev/null: writes should wait as they normally would.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
            logFileClose(fd);
            return false;
        }
    }

    mLocked = options.lockFile && S_ISREG(info.st_mode) && lockWithTimeout(fd, options.lockTimeoutMs);
    // Under a lock taken just now the size may have moved since the fstat.
    if (mLocked && ::fstat(fd, &info) != 0) info.st_size = 0;
    mEndsInsideLine =
        options.endTornLine && !options.truncate && S_ISREG(info.st_mode) && fileEndsInsideLine(fd, info.st_size);
    mDescriptor = fd;
    mOpen = true;
    return true;
}

bool LogFile::write(const char* bytes, std::size_t size)
{
    if (!mOpen) return false;
    FileSizeSignalBlock fileSizeSignal;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = logFileWrite(mDescriptor, bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put < 0 && errno == EFBIG) fileSizeSignal.takeRaisedSignal();
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void LogFile::close()
{
    if (!mOpen) return;
    // LOCK_UN before close, so that a descriptor a forked child still holds
    // does not keep the lock.
    if (mLocked) ::flock(mDescriptor, LOCK_UN);
    logFileClose(mDescriptor);
    mDescriptor = -1;
    mOpen = false;
    mLocked = false;
}

bool storedFieldLine(std::string_view /*utf8*/, std::string& /*stored*/)
{
    // Field lines are UTF-8 like every other line here, whatever the C
    // runtime's locale: a conversion to the locale could only lose text.
    return false;
}

}  // namespace zelk::platform
