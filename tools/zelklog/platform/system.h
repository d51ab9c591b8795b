#pragma once

// platform/: the seams to the operating system (files, text encodings,
// signals, change watches, locks), one definition per platform; the only
// place for system headers and platform differences. It includes nothing
// of the tool's other folders.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// What the tool needs of the operating system, one definition per platform
// (system_posix.cpp, system_win32.cpp).
namespace zelklog::platform {

// The command line as UTF-8, program name first. Windows takes the UTF-16
// command line, as argv there is in the ANSI code page.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Standard output and error take UTF-8 bytes as they are.
void prepareConsole();

// The library writes debug and performance lines in the C runtime's locale:
// choose UTF-8 where the runtime offers it, otherwise the user's locale.
void selectLogLocale();

// Whether every character of the text has a form in that locale.
bool localeCanEncode(const std::string& utf8);

// The locale's name, for messages.
std::string localeName();

// A log line that is not UTF-8, converted from the encoding that field lines
// of this platform's programs most likely have: the ANSI code page on
// Windows. Elsewhere the bytes stay as they are.
std::string legacyLineToUtf8(std::string bytes);

// Sets a variable in this process's environment, where the library's getenv
// looks. Nothing outside this process changes.
void setEnvironmentVariable(const char* name, const char* value);

// A log path as the product family's programs spell it, so that the mutex,
// which is named after the text behind the last separator, is the same.
std::string nativeLogPath(const std::string& utf8);

// When a file of this many bytes would pass this process's file size limit
// (ulimit -f), that limit in words; else empty (always on Windows).
std::string fileSizeLimitText(std::uintmax_t bytes);

// The separator the library puts between a folder and a file name.
const char* pathSeparator();

// Where the named mutexes of the loggers live, as the utility library says.
std::string lockLocationDescription();

// What tells one file from another at one path: a renamed-away log and its
// successor differ in id; a truncated one shrinks.
struct FileIdentity {
    bool exists = false;
    std::uint64_t volume = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;

    bool sameFile(const FileIdentity& other) const
    {
        return exists && other.exists && volume == other.volume && id == other.id;
    }
};

// The identity of what is at the path now; exists is false when nothing is.
FileIdentity pathIdentity(const std::string& utf8Path);

// A name in a folder, with when it was last written (a larger value is
// later; only comparisons mean anything).
struct FolderEntry {
    std::string name;  // UTF-8
    std::int64_t modified = 0;
};

// What a folder holds ("." and ".." left out); empty when it cannot be read.
std::vector<FolderEntry> folderEntries(const std::string& utf8Folder);

// The folder part of a path, separator included ("" for a bare name), and
// the name behind it.
std::string folderPartOf(const std::string& utf8Path);

// A file (or standard input) open for reading, shared with writers, and on
// Windows with renames and deletes too, so that a log can be rotated while
// it is read. Closed by the destructor.
class InputFile {
public:
    // False, with the system's reason in error, when the file cannot be opened.
    bool open(const std::string& utf8Path, std::string& error);
    void openStandardInput();
    ~InputFile();
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Bytes read into buffer; 0 at the end (for now, when a file may still
    // grow); -1 with the system's reason in error (a folder, a device that
    // failed). A pipe or terminal is waited on for a short moment only:
    // kNothingYet says that nothing came in that time.
    long read(char* buffer, std::size_t size, std::string& error);
    static constexpr long kNothingYet = -2;
    // A regular file, which can grow, be truncated and be rotated; not a pipe.
    bool isRegular() const { return mRegular; }
    // Starts again at the first byte (after a truncation).
    bool rewind();
    // Moves the read position to this byte of a regular file.
    bool seek(std::uint64_t offset);
    // Reads size bytes at offset without moving the read position; false
    // when fewer are there.
    bool readAt(std::uint64_t offset, char* buffer, std::size_t size);
    FileIdentity identity() const;
    bool isOpen() const { return mHandle != kClosed; }

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t mHandle = kClosed;  // a descriptor, or a HANDLE on Windows
    bool mOwned = false;              // standard input is not closed
    bool mRegular = false;
};

// Creates (or empties) a file for writing and gives its C runtime
// descriptor (for zlib's gzdopen); -1 with the reason in error.
int openForWriting(const std::string& utf8Path, std::string& error);

// SIGINT and SIGTERM (Ctrl-C, Ctrl-Break and closing the console on Windows)
// only set a flag, so that a long read can end cleanly.
void installStopHandler();
bool stopRequested();

// How many threads this process may run at once (the processors it may
// use); at least 1.
unsigned processorsAvailable();

// The name of this machine, for records that carry none.
std::string hostName();

// The local calendar time of a moment; false when the system has none.
bool localCalendar(std::time_t moment, std::tm& out);

// Whether the system's time zone database has a zone of this name
// (Europe/Berlin); why not in reason. Windows gives programs no such
// database: false there.
bool namedZoneExists(const std::string& name, std::string& reason);
// Makes that zone this process's local zone, as the TZ variable does; to be
// called before other threads read times.
bool useNamedZone(const std::string& name, std::string& reason);

// Whether standard input is a terminal (a console on Windows), which a
// command reads only when told to.
bool standardInputIsTerminal();

// The text of the last system error (errno, or GetLastError on Windows).
std::string lastErrorText();

// Whether the last failed write failed because the reader of a pipe or
// socket went away.
bool lastErrorIsBrokenPipe();

// Whether standard output is a pipe or socket whose reader has gone, seen
// without writing (a follower that waits notices so and ends). False where
// the platform cannot tell.
bool outputClosed();

// Whether a log could be created in this folder (or, when it does not exist
// yet, in the nearest folder above it that does); why not in reason.
bool folderWritable(const std::string& utf8Folder, std::string& reason);

}  // namespace zelklog::platform
