// Log file stream on POSIX systems.
//
// The file is opened with open(O_APPEND) and wrapped with fdopen("a"), not
// fopen("a+"): the kernel places every write() at the current end atomically,
// so no seek is needed before a line (glibc's fseek on an "a+" stream costs a
// flush, two fstat calls, an lseek and a read of the last block), and the log
// needs no read permission. Each stream gets a 64 KiB buffer, so a record's
// lines normally leave in one write() when the stream is closed.

#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <utf8.h>

namespace zelk::platform {
namespace {

constexpr std::size_t kStreamBufferSize = 64 * 1024;

// Buffers handed to setvbuf must outlive their stream, so each stream's
// buffer is held in a slot here until the stream is closed. Freed buffers are
// kept for the next stream (a few at most), so that a record costs no 64 KiB
// allocation. The table is never destroyed: a writer may still close its
// stream while the library's static objects are torn down.
class StreamBuffers {
public:
    // Gives the stream a large buffer; on any failure it keeps glibc's own.
    void attach(FILE* stream)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        Slot* idle = nullptr;   // free, with a buffer
        Slot* empty = nullptr;  // free, without one
        for (Slot& candidate : mSlots) {
            if (candidate.busy) continue;
            if (candidate.buffer) {
                idle = &candidate;
                break;
            }
            if (empty == nullptr) empty = &candidate;
        }
        Slot* slot = idle != nullptr ? idle : empty;
        if (idle != nullptr) --mIdle;
        if (slot == nullptr) {
            try {
                mSlots.emplace_back();
            } catch (const std::bad_alloc&) {
                return;
            }
            slot = &mSlots.back();
        }
        if (!slot->buffer) slot->buffer.reset(new (std::nothrow) char[kStreamBufferSize]);
        if (!slot->buffer) return;
        if (std::setvbuf(stream, slot->buffer.get(), _IOFBF, kStreamBufferSize) != 0) {
            keepOrFree(*slot);
            return;
        }
        slot->busy = true;
        slot->stream = stream;
    }

    // Closes the stream, then frees its buffer for the next one. The slot is
    // found before the close: once closed, the same FILE* may be handed to
    // another thread's open.
    void close(FILE* stream)
    {
        Slot* slot = nullptr;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (Slot& candidate : mSlots) {
                if (candidate.busy && candidate.stream == stream) {
                    slot = &candidate;
                    slot->stream = nullptr;
                    break;
                }
            }
        }
        std::fclose(stream);
        if (slot == nullptr) return;
        std::lock_guard<std::mutex> lock(mMutex);
        slot->busy = false;
        keepOrFree(*slot);
    }

private:
    static constexpr std::size_t kIdleBuffersKept = 4;

    struct Slot {
        FILE* stream = nullptr;
        std::unique_ptr<char[]> buffer;
        bool busy = false;
    };

    // A slot whose buffer is no longer in use keeps it for the next stream
    // while few do; the caller holds the lock.
    void keepOrFree(Slot& slot)
    {
        if (mIdle < kIdleBuffersKept) {
            ++mIdle;
        } else {
            slot.buffer.reset();
        }
    }

    std::mutex mMutex;
    std::deque<Slot> mSlots;  // a deque: slots stay in place as it grows
    std::size_t mIdle = 0;    // slots with a buffer and no stream
};

StreamBuffers& streamBuffers()
{
    static StreamBuffers* const buffers = new StreamBuffers;
    return *buffers;
}

}  // namespace

FILE* openLogStream(const TStr& path, bool truncate)
{
    const char* native = path.toUtf8();
    if (native == nullptr || *native == '\0') return nullptr;

    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : O_APPEND);
    int fd;
    do {
        fd = ::open(native, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;

    FILE* stream = ::fdopen(fd, truncate ? "w" : "a");
    if (stream == nullptr) {
        ::close(fd);
        return nullptr;
    }
    streamBuffers().attach(stream);
    return stream;
}

bool seekToEnd(FILE* stream)
{
    // O_APPEND already puts every write at the end.
    return stream != nullptr;
}

bool putUtf8Line(FILE* stream, const char* utf8)
{
    if (stream == nullptr || utf8 == nullptr) return false;
    return std::fputs(utf8, stream) != EOF;
}

bool putLocaleLine(FILE* stream, const TStr& line)
{
    if (stream == nullptr) return false;

    // The whole line is converted before anything is written, so a character
    // the locale cannot encode leaves no partial line in the file. Its code
    // points end at the first U+0000, as a wide C string would. One
    // wcsrtombs call converts them all (with the shift back to the initial
    // state that ends a string in a stateful encoding): the same bytes as a
    // wcrtomb per character, at a fraction of the cost. The code points are
    // decoded straight from the text's UTF-8 (valid by construction); its
    // UTF-16 form would give the same ones.
    const std::string& text = line.utf8();
    std::wstring wide;
    wide.reserve(text.size());
    utf8::unchecked::utf8to32(text.begin(), std::find(text.begin(), text.end(), '\0'), std::back_inserter(wide));

    // Room for the longest form of every character and of the final shift
    // back; a conversion that still does not fit is measured and redone.
    std::string bytes((wide.size() + 1) * MB_CUR_MAX + 1, '\0');
    const wchar_t* source = wide.c_str();
    std::mbstate_t state{};
    std::size_t size = std::wcsrtombs(&bytes[0], &source, bytes.size(), &state);
    if (size == static_cast<std::size_t>(-1)) return false;
    if (source != nullptr) {
        source = wide.c_str();
        state = std::mbstate_t{};
        size = std::wcsrtombs(nullptr, &source, 0, &state);
        if (size == static_cast<std::size_t>(-1)) return false;
        bytes.assign(size + 1, '\0');
        source = wide.c_str();
        state = std::mbstate_t{};
        if (std::wcsrtombs(&bytes[0], &source, size + 1, &state) != size) return false;
    }
    bytes.resize(size);

    return std::fputs(bytes.c_str(), stream) != EOF;
}

void closeLogStream(FILE* stream)
{
    if (stream == nullptr) return;
    streamBuffers().close(stream);
}

}  // namespace zelk::platform
