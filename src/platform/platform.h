#pragma once

// The one seam between the library's logic and the operating system. Each
// function has a POSIX and a Windows definition (*_posix.cpp, *_win32.cpp);
// exactly one of each pair is compiled.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <zelkutil/zelkutil.h>

namespace zelk::platform {

// --- log file (file_*.cpp) ---

struct LogOpenOptions {
    bool truncate = false;  // cut to length zero instead of appending
    // When appending to a file whose last byte is not a line feed (a writer
    // died or a disk filled in the middle of a line), report it
    // (endsInsideLine), so that the writer starts with a line end and its
    // first line never continues the fragment. Only sound for a writer that
    // holds the file's lock: unlocked, it could see another writer's line
    // half-way.
    bool endTornLine = false;
    // Also take an exclusive lock on the file itself, waiting at most
    // lockTimeoutMs (then going on without it). The lock belongs to the file
    // whatever name reached it, so writers of one file exclude each other
    // however they spell it.
    bool lockFile = false;
    long lockTimeoutMs = 0;
    // When given: the wait for the file's lock is cut to lockBriefMs once
    // this differs from its value at the start of the wait (another thread
    // of the process timed out on the lock meanwhile).
    const std::atomic<unsigned>* lockCutShort = nullptr;
    long lockBriefMs = 0;
};

// The line end as a log file stores it: a line feed, or CR LF on Windows,
// as a text-mode stream stores it.
extern const std::string_view kStoredLineEnd;

// The log file that a record was written to, closed once the record's
// locks are given back: closing a file just written takes the kernel a
// while, which the next writer need not wait for. On Windows an open file
// keeps a rotation from renaming it, so LogFile::closeLater closes it at
// once there.
class LateClose {
public:
    LateClose() = default;
    ~LateClose();
    LateClose(const LateClose&) = delete;
    LateClose& operator=(const LateClose&) = delete;

private:
    friend class LogFile;
    int mDescriptor = -1;  // POSIX
};

// What the writes of one record need of their thread, set up once for the
// whole record, before its locks are taken: on POSIX, SIGXFSZ blocked, so
// that a write past the file size limit fails with EFBIG instead of ending
// the process (LogFile::write blocks it itself when no scope is open).
class RecordWriteScope {
public:
    RecordWriteScope();
    ~RecordWriteScope();
    RecordWriteScope(const RecordWriteScope&) = delete;
    RecordWriteScope& operator=(const RecordWriteScope&) = delete;
};

// One log file, opened and closed by its writer around each record or line
// and kept by it from one open to the next. The writer builds its bytes
// itself and hands them over whole: the stream stands for the open file but
// never buffers anything, so a forked child or an exit has nothing of it to
// flush. Not for use by several threads at once.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the file: appending (created when missing) or truncating. Never
    // blocks: a FIFO, a socket or any other file that is neither a regular
    // file nor a character device is refused. Not inherited by child
    // processes. False on failure; missing directories are not created; a
    // path that was built from malformed text is refused rather than
    // approximated.
    //
    // Where every user may create files (a sticky, world-writable folder
    // such as /tmp), a symbolic link that neither the caller nor the folder's
    // owner made is not followed, and a file that neither the caller nor
    // root owns is appended to but never emptied: such a name may have been
    // planted to make the caller write, or empty, a file of another's choice.
    bool open(const TStr& path, const LogOpenOptions& options);
    // Why an append would refuse this path, in words; empty when it would not.
    static TStr refusal(const TStr& path);
    // The open file's stream; null while closed.
    FILE* stream() const { return mOpen ? mStream : nullptr; }
    // Whether the open found the file ending inside a line (endTornLine).
    bool endsInsideLine() const { return mEndsInsideLine; }
    // Whether the file lock asked for (lockFile) was taken in time.
    bool isLocked() const { return mLocked; }
    // Whether the open waited for the file lock and ran out of time.
    bool lockTimedOut() const { return mLockTimedOut; }
    // Writes the bytes at the end of the file, with the texts inserted into
    // them (insert), in one system write where the system takes them whole.
    // False unless every byte landed (a full disk, a file size limit, an I/O
    // error). Lines come with their stored line ends (kStoredLineEnd)
    // already. The inserts are used up either way.
    bool write(const char* bytes, std::size_t size);
    // Puts a text into the next write's bytes at offset `at` of them,
    // without copying it here: a record's long text goes to the file
    // straight from where the record holds it. Offsets come in order; the
    // text must stay as it is until that write. False when no more fit
    // (kMostInserts): the writer then copies the text into its bytes.
    // POSIX gathers the pieces into one writev; Windows, whose WriteFile
    // takes one buffer, joins them into one (a copy) and writes that once,
    // so that a record still leaves in one call.
    bool insert(std::size_t at, const char* text, std::size_t size);
    // Forgets the inserts (a record that is not written after all).
    void dropInserts() { mInserts.clear(); }
    // Stands for an open file while a record is built without one: nothing
    // is opened, locked or written (write fails), and nothing is inserted
    // (the writer keeps every byte). close() ends it.
    void openForCapture()
    {
        close();
        mOpen = true;
        mCapturing = true;
    }
    bool isCapturing() const { return mCapturing; }
    static constexpr std::size_t kMostInserts = 64;
    // Unlocks the file if open locked it, then closes it.
    void close();
    // As close(), but the file itself closes when later goes (POSIX).
    void closeLater(LateClose& later);
    // In a forked child, for a file that a thread of the parent had open:
    // closes it without unlocking (the lock belongs to the open file, which
    // the parent shares and still writes under it).
    void abandon();

private:
    struct Insert {
        std::size_t at;
        const char* text;
        std::size_t size;
    };
    // Kept from write to write, so that their room is allocated once.
    std::vector<Insert> mInserts;
    FILE* mStream = nullptr;  // POSIX: made once and kept between opens
    int mDescriptor = -1;     // POSIX: the open file's descriptor
    bool mIsDisk = false;     // a regular (disk) file; on Windows a write first moves to its end
    bool mOpen = false;
    bool mCapturing = false;
    bool mLocked = false;
    bool mLockTimedOut = false;
    bool mEndsInsideLine = false;
    // The file as this object's last whole write left it (POSIX: device,
    // inode and size): while the next open finds it so, it ends with a line
    // end, and its last byte need not be read.
    unsigned long long mLeftDevice = 0;
    unsigned long long mLeftInode = 0;
    long long mLeftSize = -1;
    long long mOpenSize = -1;
};

// The same on every platform: only write() differs in how it takes them.
inline bool LogFile::insert(std::size_t at, const char* text, std::size_t size)
{
    if (size == 0) return true;
    if (mCapturing || mInserts.size() >= kMostInserts) return false;
    if (mInserts.capacity() == 0) mInserts.reserve(kMostInserts);
    mInserts.push_back(Insert{at, text, size});
    return true;
}

// The form a field line, given in UTF-8 with its line end, is stored in:
// POSIX keeps UTF-8 (false: nothing to change); Windows converts it to the C
// runtime locale's multibyte form, each character that the locale cannot
// encode becoming '?' (true, with the bytes in stored) unless it is ASCII.
bool storedFieldLine(std::string_view utf8, std::string& stored);
// True where storedFieldLine never changes a line.
extern const bool kFieldLinesStoredAsGiven;

// --- clock and process (clock_*.cpp) ---

struct LocalClock {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// One reading of the local (not universal) calendar clock.
LocalClock readLocalClock();

long currentProcessId();

// --- system information (sysinfo_*.cpp) ---

// The computer name. False when it cannot be read; name is then untouched.
bool readComputerName(TStr& name);

struct OsVersion {
    unsigned long major = 0;
    unsigned long minor = 0;
    unsigned long build = 0;
    TStr servicePack;  // no comma, tab or line end
};

// The operating system's version. False when it cannot be read.
bool readOsVersion(OsVersion& version);

}  // namespace zelk::platform
