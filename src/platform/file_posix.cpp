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
#include "zelkutil_internal/lock_poll.h"
#include "zelkutil_internal/writer_lock_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace zelk::platform {

const std::string_view kStoredLineEnd = "\n";
const bool kFieldLinesStoredAsGiven = true;

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = logFileOpen(path, flags | kOpenFlags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Read and write access where the system allows it (the last byte is read
// to find a torn line), else write access alone.
int openForAccess(const char* path, int access, int extra)
{
    if (access == O_WRONLY) return openRetrying(path, O_WRONLY | extra, 0666);
    const int fd = openRetrying(path, O_RDWR | extra, 0666);
    if (fd >= 0 || errno != EACCES) return fd;
    return openRetrying(path, O_WRONLY | extra, 0666);
}

// Whether the folder of path lets every user create files in it, each
// keeping only their own (sticky and world-writable, as /tmp); its owner
// then.
bool inSharedStickyFolder(const char* path, uid_t* owner = nullptr)
{
    const char* const slash = std::strrchr(path, '/');
    const std::string folder = slash == nullptr ? std::string(".")
                               : slash == path  ? std::string("/")
                                                : std::string(path, slash);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & S_ISVTX) == 0 ||
        (info.st_mode & S_IWOTH) == 0) {
        return false;
    }
    if (owner != nullptr) *owner = info.st_uid;
    return true;
}

// A file that neither the caller nor root owns, in a shared sticky folder:
// appending to it is what a shared log is for, emptying it is not.
bool isForeignInSharedFolder(const char* path, const struct stat& info)
{
    return info.st_uid != ::geteuid() && info.st_uid != 0 && inSharedStickyFolder(path);
}

// A symbolic link in a shared sticky folder that someone else may have
// planted: owned by neither the caller nor the folder's owner (the rule of
// fs.protected_symlinks, kept also where the system has it switched off).
bool isPlantedLink(const char* path)
{
    uid_t folderOwner = 0;
    if (!inSharedStickyFolder(path, &folderOwner)) return false;
    struct stat link;
    if (::lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    return link.st_uid != ::geteuid() && link.st_uid != folderOwner;
}

// A regular file reached by its own name (no symbolic link on the way) that
// has other names too, in a shared sticky folder: anyone there may have made
// that name for a file of someone else's (fs.protected_hardlinks keeps them
// from it, where it is on), and the writer cannot tell such a name from one
// of its own. Lock files with more than one link are refused alike.
bool isSharedHardLink(const char* path, const struct stat& info)
{
    if (!S_ISREG(info.st_mode) || info.st_nlink <= 1) return false;
    struct stat name;
    if (::lstat(path, &name) != 0 || name.st_dev != info.st_dev || name.st_ino != info.st_ino) return false;
    return inSharedStickyFolder(path);
}

enum class Opened { file, refusedLink, failed };

// Opens an existing file without O_CREAT (which fs.protected_regular
// refuses on another user's file in a sticky folder even where plain
// opening is allowed), creates a missing one with O_EXCL, and follows a
// symbolic link only outside shared sticky folders.
Opened openLogFile(const char* path, int access, int extra, int& fd)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        fd = openForAccess(path, access, extra | O_NOFOLLOW);
        if (fd >= 0) return Opened::file;
        if (errno == ENOENT) {
            fd = openForAccess(path, access, extra | O_NOFOLLOW | O_CREAT | O_EXCL);
            if (fd >= 0) return Opened::file;
            if (errno == EEXIST) continue;  // made by another writer just now
            return Opened::failed;
        }
        if (errno != ELOOP) return Opened::failed;
        // A symbolic link.
        if (isPlantedLink(path)) {
            errno = EPERM;
            return Opened::refusedLink;
        }
        fd = openForAccess(path, access, extra | O_CREAT);
        return fd >= 0 ? Opened::file : Opened::failed;
    }
    return Opened::failed;
}

// The timed wait of the writers' lock, as the named mutex waits.
bool lockWithTimeout(int fd, const LogOpenOptions& options)
{
    using namespace zelkutil::detail;
    const auto deadline = LockClock::now() + std::chrono::milliseconds(std::max(options.lockTimeoutMs, 0L));
    const auto attempt = [fd] {
        const WriterLockTry got = tryWriterLock(fd);
        return got == WriterLockTry::Locked ? 1 : got == WriterLockTry::Busy ? 0 : -1;
    };
    return pollLock(attempt, false, deadline, true, LockPollTimes(),
                    WaitCut::from(options.lockCutShort, std::chrono::milliseconds(options.lockBriefMs)));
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
// would. Within an outer block of the thread (a record's RecordWriteScope)
// it changes nothing and leaves the signal to the outer one.
class FileSizeSignalBlock {
public:
    FileSizeSignalBlock()
    {
        if (tOuter != nullptr) {
            mOuter = tOuter;
            return;
        }
        sigemptyset(&mSignal);
        sigaddset(&mSignal, SIGXFSZ);
        mRestore = ::pthread_sigmask(SIG_BLOCK, &mSignal, &mCallerMask) == 0;
        tOuter = this;
    }
    ~FileSizeSignalBlock()
    {
        if (mOuter != nullptr) return;
        tOuter = nullptr;
        if (mRestore) ::pthread_sigmask(SIG_SETMASK, &mCallerMask, nullptr);
    }
    FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
    FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

    // After a write failed with EFBIG.
    void takeRaisedSignal()
    {
        if (mOuter != nullptr) return mOuter->takeRaisedSignal();
        if (!mRestore || sigismember(&mCallerMask, SIGXFSZ) == 1) return;
        const timespec noWait{};
        while (::sigtimedwait(&mSignal, nullptr, &noWait) < 0 && errno == EINTR) {}
    }

private:
    static thread_local FileSizeSignalBlock* tOuter;
    FileSizeSignalBlock* mOuter = nullptr;
    sigset_t mSignal;
    sigset_t mCallerMask;
    bool mRestore = false;
};

thread_local FileSizeSignalBlock* FileSizeSignalBlock::tOuter = nullptr;

// The record's block, made before the scope's object so that it can be
// held by value in a type the header does not show.
thread_local std::optional<FileSizeSignalBlock> tRecordBlock;
thread_local int tRecordScopes = 0;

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

RecordWriteScope::RecordWriteScope()
{
    // A record written from a signal handler inside another on this thread
    // uses the outer one's block.
    if (tRecordScopes++ == 0) tRecordBlock.emplace();
}

RecordWriteScope::~RecordWriteScope()
{
    if (--tRecordScopes == 0) tRecordBlock.reset();
}

LateClose::~LateClose()
{
    if (mDescriptor >= 0) logFileClose(mDescriptor);
}

LogFile::~LogFile()
{
    close();
    if (mStream != nullptr) std::fclose(mStream);
}

bool LogFile::open(const TStr& path, const LogOpenOptions& options)
{
    close();
    mEndsInsideLine = false;
    mLockTimedOut = false;
    if (path.isRepaired()) return false;  // its bytes would name another file
    const char* native = path.toUtf8();
    if (native == nullptr || *native == '\0') return false;
    if (mStream == nullptr && (mStream = newStream(*this)) == nullptr) return false;

    // O_NONBLOCK: an open that would wait (a FIFO without a reader) fails at
    // once instead; O_RDWR on a FIFO succeeds and is refused below. A file to
    // be emptied is cut only once it has passed the checks.
    int fd = -1;
    if (openLogFile(native, options.truncate ? O_WRONLY : O_RDWR, options.truncate ? 0 : O_APPEND, fd) !=
        Opened::file) {
        return false;
    }

    // The file's own lock first, when asked for, so that what the fstat
    // sees of the file (its size above all) is what the lock protects.
    // Only a regular file waits for it: a device such as /dev/null is
    // shared by every program, and a lock on it keeps no record apart.
    using zelkutil::detail::WriterLockTry;
    WriterLockTry lock = WriterLockTry::Failed;
    if (options.lockFile) lock = zelkutil::detail::tryWriterLock(fd);
    struct stat info;  // filled by the fstat
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) ||
        (options.truncate && S_ISREG(info.st_mode) && isForeignInSharedFolder(native, info)) ||
        isSharedHardLink(native, info)) {
        logFileClose(fd);
        return false;
    }
    if (lock == WriterLockTry::Locked && !S_ISREG(info.st_mode)) {
        zelkutil::detail::releaseWriterLock(fd);
        lock = WriterLockTry::Failed;
    }
    if (lock == WriterLockTry::Busy && S_ISREG(info.st_mode)) {
        if (lockWithTimeout(fd, options)) {
            lock = WriterLockTry::Locked;
            // Taken after a wait: the size has likely moved since the fstat.
            if (::fstat(fd, &info) != 0) info.st_size = 0;
        } else {
            mLockTimedOut = true;
        }
    }
    mLocked = lock == WriterLockTry::Locked;
    if (S_ISCHR(info.st_mode)) {
        // A terminal or /dev/null: writes should wait as they normally would.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
            logFileClose(fd);
            return false;
        }
    }
    if (options.truncate && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
        logFileClose(fd);
        return false;
    }

    mOpenSize = -1;
    if (options.endTornLine && !options.truncate && S_ISREG(info.st_mode)) {
        // A file just as this object's last whole write left it ends with
        // that write's line end.
        const bool asLeft = static_cast<unsigned long long>(info.st_dev) == mLeftDevice &&
                            static_cast<unsigned long long>(info.st_ino) == mLeftInode &&
                            static_cast<long long>(info.st_size) == mLeftSize;
        mEndsInsideLine = !asLeft && fileEndsInsideLine(fd, info.st_size);
        mLeftDevice = static_cast<unsigned long long>(info.st_dev);
        mLeftInode = static_cast<unsigned long long>(info.st_ino);
        mOpenSize = static_cast<long long>(info.st_size);
    }
    mLeftSize = -1;
    mIsDisk = S_ISREG(info.st_mode);
    mDescriptor = fd;
    mOpen = true;
    return true;
}

TStr LogFile::refusal(const TStr& path)
{
    const char* native = path.toUtf8();
    if (path.isRepaired() || native == nullptr) return TStr("the path is not valid text");
    if (isPlantedLink(native)) {
        return TStr("it is a symbolic link that another user made, in a folder where every user may create files");
    }
    struct stat info;
    if (::stat(native, &info) != 0) return TStr();
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return TStr("it is a FIFO or socket, not a file");
    if (isSharedHardLink(native, info)) {
        return TStr("it has more than one hard link, in a folder where every user may create files");
    }
    return TStr();
}

bool LogFile::write(const char* bytes, std::size_t size)
{
    // The bytes cut at the inserts, each insert between its two parts: one
    // gathered write, with no copy of the inserted texts.
    iovec pieces[2 * kMostInserts + 1];
    int count = 0;
    std::size_t from = 0;
    std::size_t total = size;
    if (!mInserts.empty()) {
        for (const Insert& insert : mInserts) {
            if (insert.at > from) pieces[count++] = iovec{const_cast<char*>(bytes + from), insert.at - from};
            pieces[count++] = iovec{const_cast<char*>(insert.text), insert.size};
            from = insert.at;
            total += insert.size;
        }
        mInserts.clear();
    }
    if (size > from) pieces[count++] = iovec{const_cast<char*>(bytes + from), size - from};
    if (!mOpen || mCapturing) return false;
    if (count == 0) return true;
    const iovec& lastPiece = pieces[count - 1];
    const bool endsWithLineEnd = static_cast<const char*>(lastPiece.iov_base)[lastPiece.iov_len - 1] == '\n';

    FileSizeSignalBlock fileSizeSignal;
    int next = 0;
    while (next < count) {
        const ssize_t put = logFileWrite(mDescriptor, pieces + next, count - next);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put < 0 && errno == EFBIG) fileSizeSignal.takeRaisedSignal();
            return false;
        }
        // A short write: on from the first byte that did not land.
        std::size_t landed = static_cast<std::size_t>(put);
        while (next < count && landed >= pieces[next].iov_len) landed -= pieces[next++].iov_len;
        if (landed != 0) {
            pieces[next].iov_base = static_cast<char*>(pieces[next].iov_base) + landed;
            pieces[next].iov_len -= landed;
        }
    }
    // Under the lock, the file now ends with these bytes.
    if (mIsDisk && mLocked && mOpenSize >= 0 && endsWithLineEnd) {
        mLeftSize = mOpenSize + static_cast<long long>(total);
        mOpenSize = mLeftSize;
    }
    return true;
}

void LogFile::close()
{
    LateClose now;  // closes the descriptor on the way out
    closeLater(now);
}

void LogFile::closeLater(LateClose& later)
{
    mInserts.clear();
    if (mCapturing) {
        mCapturing = false;
        mOpen = false;
        return;
    }
    if (!mOpen) return;
    // Unlocked before close, so that a descriptor a forked child still holds
    // (the same open file description) does not keep the lock.
    if (mLocked) zelkutil::detail::releaseWriterLock(mDescriptor);
    if (later.mDescriptor >= 0) logFileClose(later.mDescriptor);
    later.mDescriptor = mDescriptor;
    mDescriptor = -1;
    mOpen = false;
    mLocked = false;
}

void LogFile::abandon()
{
    mInserts.clear();  // texts of a record the parent's thread was building
    if (mCapturing) {
        mCapturing = false;
        mOpen = false;
        return;
    }
    if (!mOpen) return;
    logFileClose(mDescriptor);
    mDescriptor = -1;
    mOpen = false;
    mLocked = false;
    mLeftSize = -1;
}

bool storedFieldLine(std::string_view /*utf8*/, std::string& /*stored*/)
{
    // Field lines are UTF-8 like every other line here, whatever the C
    // runtime's locale: a conversion to the locale could only lose text.
    return false;
}

}  // namespace zelk::platform
