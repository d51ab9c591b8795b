// Log file stream on POSIX systems.
//
// The file is opened with open(O_APPEND), not fopen("a+"): the kernel places
// every write() at the current end atomically, so no seek is needed before a
// line (glibc's fseek on an "a+" stream costs a flush, two fstat calls, an
// lseek and a read of the last block). The descriptor is wrapped in a stream
// of our own (fopencookie) rather than fdopen's, which would check it with an
// fcntl(F_GETFL) per open: the stream only writes and closes the descriptor.
// Each stream gets a 64 KiB buffer, so a record's lines normally leave in one
// write() when the stream is closed; a closed stream and its buffer serve the
// next open.
//
// A write() is not all or nothing against its writer's death or a full disk,
// so a log may end inside a line. The open reads the file's last byte (one
// pread) and starts the stream with a line end when it is not one; that is
// why the file is opened for reading as well when the system allows it.
//
// A forked child inherits the parent's streams with whatever a thread of the
// parent had buffered of a record. The child must never write that (the
// parent will), so a fork handler empties the buffers of every open log
// stream in the child; its exit then has nothing of them to flush.

#include "platform/platform.h"
#include "platform/file_calls.h"
#include "zelkutil_internal/flock_poll.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace zelk::platform {
namespace {

constexpr std::size_t kStreamBufferSize = 64 * 1024;

class OpenStreams;
OpenStreams& openStreams();

// Every log stream is registered here, in a slot that holds the stream, its
// 64 KiB buffer (handed to setvbuf, so it must outlive the stream), its
// descriptor and whether it holds a lock on its file. The slot is the
// stream's cookie: the stream writes to the slot's descriptor.
//
// A closed stream keeps its slot, its FILE and its buffer for the next open
// (a few at most): the descriptor is closed and the next one is put in its
// place, so that a record costs no FILE and no buffer to allocate, set up
// and free. The slot closed last waits as the spare, taken by the next open
// without the table's lock; a close finds its slot without the lock too, so
// that a writer that opens and closes its file for every record takes no
// lock in the steady state. The table is never destroyed: a writer may
// still close its stream while the library's static objects are torn down.
class OpenStreams {
public:
    OpenStreams()
    {
        ::pthread_atfork([] { openStreams().mMutex.lock(); },
                         [] { openStreams().mMutex.unlock(); },
                         [] { openStreams().discardInChild(); });
    }

    // A stream over fd, which it then owns (also when it fails: null).
    FILE* open(int fd, bool locked)
    {
        if (Slot* spare = mSpare.exchange(nullptr, std::memory_order_acquire)) {
            spare->fd = fd;
            spare->locked = locked;
            return spare->stream;
        }
        std::unique_lock<std::mutex> lock(mMutex);
        Slot* kept = nullptr;   // free, with a stream
        Slot* empty = nullptr;  // free, without one
        for (Slot& candidate : mSlots) {
            if (candidate.inUse) continue;
            if (candidate.stream != nullptr) {
                kept = &candidate;
                break;
            }
            if (empty == nullptr) empty = &candidate;
        }
        if (kept != nullptr) {
            --mKept;
            kept->inUse = true;
            kept->fd = fd;
            kept->locked = locked;
            return kept->stream;
        }
        Slot* slot = empty;
        if (slot == nullptr) {
            try {
                mSlots.emplace_back();
            } catch (const std::bad_alloc&) {
                logFileClose(fd);
                return nullptr;
            }
            slot = &mSlots.back();
        }
        slot->inUse = true;
        slot->fd = fd;
        slot->locked = locked;
        lock.unlock();

        // A new stream, set up outside the lock; only this thread uses the slot.
        cookie_io_functions_t functions{};
        functions.write = writeToSlot;
        functions.close = closeSlotDescriptor;
        // Append mode: the stream never seeks, the descriptor's own mode
        // places the bytes.
        FILE* stream = ::fopencookie(slot, "a", functions);
        if (stream != nullptr) {
            // Without memory for the large buffer the stream keeps glibc's own.
            std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBufferSize]);
            if (buffer && std::setvbuf(stream, buffer.get(), _IOFBF, kStreamBufferSize) == 0) {
                slot->buffer = std::move(buffer);
            }
        }
        lock.lock();
        if (stream == nullptr) {
            logFileClose(fd);
            slot->fd = -1;
            slot->inUse = false;
            slot->locked = false;
            return nullptr;
        }
        slot->stream = stream;
        remember(*slot);
        return stream;
    }

    // Writes out what the stream holds, unlocks the file if it locked it and
    // closes the descriptor; the stream is kept for the next open, or closed
    // when enough are kept. A stream that was not registered is just closed.
    void close(FILE* stream)
    {
        Slot* slot = known(stream);
        if (slot == nullptr) {
            std::lock_guard<std::mutex> lock(mMutex);
            for (Slot& candidate : mSlots) {
                if (candidate.inUse && candidate.stream == stream) {
                    slot = &candidate;
                    break;
                }
            }
        }
        if (slot == nullptr) {
            std::fclose(stream);
            return;
        }
        writeBuffered(*slot, stream);
        // What a failed write left in the buffer goes, as fclose drops it.
        ::__fpurge(stream);
        ::clearerr_unlocked(stream);
        // LOCK_UN before close, so that a descriptor a forked child still
        // holds does not keep the lock.
        if (slot->locked) ::flock(slot->fd, LOCK_UN);
        logFileClose(slot->fd);
        slot->fd = -1;
        slot->locked = false;

        // The spare for the next open; the one it displaces goes back.
        slot = mSpare.exchange(slot, std::memory_order_acq_rel);
        if (slot != nullptr) giveBack(*slot);
    }

private:
    static constexpr std::size_t kStreamsKept = 4;
    static constexpr std::size_t kKnownStreams = 16;

    struct Slot {
        FILE* stream = nullptr;  // kept while the slot is free, when set
        int fd = -1;             // the descriptor the stream writes to, while in use
        std::unique_ptr<char[]> buffer;
        bool inUse = false;
        bool locked = false;
    };

    // The stream's writes go to the slot's descriptor whole, as a file
    // stream's would: a short write goes on, an error stops them.
    static ssize_t writeToSlot(void* cookie, const char* bytes, std::size_t size)
    {
        const int fd = static_cast<Slot*>(cookie)->fd;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t put = logFileWrite(fd, bytes + done, size - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
            done += static_cast<std::size_t>(put);
        }
        return static_cast<ssize_t>(done);
    }

    // What fflush would write out: the put area's bytes, through the same
    // write function, without the stream lock and the four calls inside
    // glibc that lead there. The caller empties the buffer afterwards.
    static void writeBuffered(Slot& slot, FILE* stream)
    {
        const char* const start = stream->_IO_write_base;
        const char* const end = stream->_IO_write_ptr;
        if (start != nullptr && end > start) writeToSlot(&slot, start, static_cast<std::size_t>(end - start));
    }

    // Closing a stream closes its descriptor, if it still has one.
    static int closeSlotDescriptor(void* cookie)
    {
        Slot& slot = *static_cast<Slot*>(cookie);
        if (slot.fd < 0) return 0;
        const int fd = slot.fd;
        slot.fd = -1;
        return logFileClose(fd);
    }

    // In a forked child, right after fork: the child has only the forking
    // thread, and any record another thread was writing belongs to the
    // parent. Its bytes are dropped unwritten, without touching the stream's
    // lock (its owner does not exist here).
    void discardInChild()
    {
        for (Slot& slot : mSlots) {
            if (slot.inUse && slot.stream != nullptr) ::__fpurge(slot.stream);
        }
        mMutex.unlock();
    }

    // A closed slot, its descriptor closed and its buffer empty, returned to
    // the table (kept, or its stream closed) once its stream is not needed.
    void giveBack(Slot& slot)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        slot.inUse = false;
        if (mKept < kStreamsKept) {
            ++mKept;
            return;
        }
        // Enough kept: this one goes, its slot stays for the next stream.
        slot.inUse = true;
        forget(slot.stream);
        lock.unlock();
        std::fclose(slot.stream);  // its descriptor is closed already
        std::unique_ptr<char[]> buffer = std::move(slot.buffer);
        lock.lock();
        slot.stream = nullptr;
        slot.inUse = false;
    }

    // Streams and their slots, so that a close finds its slot without the
    // lock. Written under the lock when a stream is made or closed for good;
    // a live stream matches only its own entry. Streams beyond the entries
    // are found by the locked search.
    struct Known {
        std::atomic<FILE*> stream{nullptr};
        std::atomic<Slot*> slot{nullptr};
    };

    void remember(Slot& slot)
    {
        for (Known& entry : mKnown) {
            if (entry.stream.load(std::memory_order_relaxed) != nullptr) continue;
            entry.slot.store(&slot, std::memory_order_relaxed);
            entry.stream.store(slot.stream, std::memory_order_release);
            return;
        }
    }

    void forget(FILE* stream)
    {
        for (Known& entry : mKnown) {
            if (entry.stream.load(std::memory_order_relaxed) == stream) {
                entry.stream.store(nullptr, std::memory_order_release);
                return;
            }
        }
    }

    Slot* known(FILE* stream) const
    {
        if (stream == nullptr) return nullptr;
        for (const Known& entry : mKnown) {
            if (entry.stream.load(std::memory_order_acquire) == stream) {
                return entry.slot.load(std::memory_order_relaxed);
            }
        }
        return nullptr;
    }

    std::mutex mMutex;
    std::deque<Slot> mSlots;  // a deque: slots stay in place as it grows
    std::size_t mKept = 0;    // free slots with a stream
    // The slot closed last, with its stream, for the next open without the
    // lock. It counts as in use, so the locked search passes it by.
    std::atomic<Slot*> mSpare{nullptr};
    Known mKnown[kKnownStreams];
};

OpenStreams& openStreams()
{
    static OpenStreams* const streams = new OpenStreams;
    return *streams;
}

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
bool endsInsideLine(int fd, off_t size)
{
    if (size <= 0) return false;
    char last = '\n';
    ssize_t got;
    do {
        got = ::pread(fd, &last, 1, size - 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 && last != '\n';
}

}  // namespace

FILE* openLogStream(const TStr& path, const LogOpenOptions& options)
{
    if (path.isRepaired()) return nullptr;  // its bytes would name another file
    const char* native = path.toUtf8();
    if (native == nullptr || *native == '\0') return nullptr;

    // O_NONBLOCK: an open that would wait (a FIFO without a reader) fails at
    // once instead; O_RDWR on a FIFO succeeds and is refused below.
    int fd;
    if (options.truncate) {
        fd = openNonBlocking(native, O_WRONLY | O_TRUNC);
    } else {
        fd = openNonBlocking(native, O_RDWR | O_APPEND);
        if (fd < 0 && errno == EACCES) fd = openNonBlocking(native, O_WRONLY | O_APPEND);
    }
    if (fd < 0) return nullptr;

    struct stat info;  // filled by the fstat
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
        logFileClose(fd);
        return nullptr;
    }
    if (S_ISCHR(info.st_mode)) {
        // A terminal or /dev/null: writes should wait as they normally would.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
            logFileClose(fd);
            return nullptr;
        }
    }

    const bool locked = options.lockFile && S_ISREG(info.st_mode) && lockWithTimeout(fd, options.lockTimeoutMs);
    // Under a lock taken just now the size may have moved since the fstat.
    if (locked && ::fstat(fd, &info) != 0) info.st_size = 0;
    const bool tornTail = options.endTornLine && !options.truncate && S_ISREG(info.st_mode) && endsInsideLine(fd, info.st_size);

    FILE* stream = openStreams().open(fd, locked);  // on failure, closes fd (and drops the lock)
    if (stream == nullptr) return nullptr;
    // Into the buffer: it leaves with the record's first line.
    if (tornTail) std::fputc('\n', stream);
    return stream;
}

bool putUtf8Line(FILE* stream, const char* utf8, std::size_t size)
{
    if (stream == nullptr || utf8 == nullptr) return false;
    // No move to the end: O_APPEND puts every write there. The line is
    // written as fputs would, without measuring it again, and unlocked: a
    // stream belongs to one writer object, used by one thread at a time.
    // While the line fits in what is left of the buffer's put area, it is
    // copied there directly, as glibc's own putc_unlocked does with these
    // fields, without fwrite's way through the stream's function table; the
    // first line of a stream, a line that fills the buffer and any stream
    // that is not fully buffered go through fwrite.
    char* const at = stream->_IO_write_ptr;
    if (at != nullptr && static_cast<std::size_t>(stream->_IO_write_end - at) >= size) {
        std::memcpy(at, utf8, size);
        stream->_IO_write_ptr = at + size;
        return true;
    }
    return ::fwrite_unlocked(utf8, 1, size, stream) == size;
}

bool putFieldLine(FILE* stream, const char* utf8, std::size_t size)
{
    // Field lines are UTF-8 like every other line here, whatever the C
    // runtime's locale: a conversion to the locale could only lose text.
    return putUtf8Line(stream, utf8, size);
}

void closeLogStream(FILE* stream)
{
    if (stream == nullptr) return;
    openStreams().close(stream);
}

}  // namespace zelk::platform
