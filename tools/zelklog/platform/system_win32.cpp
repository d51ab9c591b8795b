// The tool's operating-system needs on Windows.

#include "platform/system.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zelkutil/zelkutil.h>
#include <zelkutil_internal/wide_text.h>

namespace zelklog::platform {
namespace {

std::wstring toWide(const std::string& utf8)
{
    const TStr text(utf8.c_str());
    return zelkutil::detail::wideOf(text);
}

}  // namespace

// The parameters go unused: the process's own UTF-16 command line is split instead. A failed split
// gives an empty vector, without even the program name, so callers can't count on element 0.
std::vector<std::string> utf8Arguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(TStr(wide[i]).utf8());
    // The pointers and their strings are one block that this call frees, so the copies above must
    // be made first.
    LocalFree(wide);
    return arguments;
}

void prepareConsole()
{
    // Bytes pass unchanged (no CR added: JSON Lines stay one LF per line), and
    // a console shows them as UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

void selectLogLocale()
{
    // The universal C runtime knows a UTF-8 locale; msvcrt does not, and then
    // the user's ANSI code page is what the family's programs write too.
    if (std::setlocale(LC_CTYPE, ".UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}

// Asks the C runtime's current LC_CTYPE locale, so the answer fits the log output only once
// selectLogLocale has run. Empty text counts as encodable.
bool localeCanEncode(const std::string& utf8)
{
    const std::wstring text = toWide(utf8);
    char bytes[MB_LEN_MAX];
    for (wchar_t c : text) {
        if (std::wctomb(bytes, c) == -1) return false;
    }
    return true;
}

std::string localeName()
{
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name != nullptr ? name : "unknown";
}

std::string legacyLineToUtf8(std::string bytes)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return bytes;
    const int size = static_cast<int>(bytes.size());
    // This call only measures and the one below fills. As the length is passed explicitly, no
    // terminator is counted and wideSize is the exact number of UTF-16 units.
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (wideSize <= 0) return bytes;
    std::u16string wide(static_cast<std::size_t>(wideSize), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(&wide[0]), wideSize);
    return TStr::fromUtf16(wide.data(), wide.size()).utf8();
}

void setEnvironmentVariable(const char* name, const char* value)
{
    // Both the C runtime's copy (getenv) and the process's block.
    _putenv_s(name, value);
    SetEnvironmentVariableA(name, value);
}

std::string nativeLogPath(const std::string& utf8)
{
    std::string path = utf8;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

const char* pathSeparator() { return "\\"; }

std::string fileSizeLimitText(std::uintmax_t) { return {}; }

std::string lockLocationDescription()
{
    return "named kernel mutexes in the " + ZelkUtil::namedMutexLocation().utf8() + " namespace (e.g. " +
           ZelkUtil::namedMutexObjectName(TStr("ZelkDebug.log.Mutex")).utf8() + ")";
}

namespace {

// Windows runs the console handler on a thread of its own, hence the interlocked access here and
// in stopRequested. Once set to 1 it stays so.
volatile LONG gStop = 0;

// TRUE marks the event as handled, which keeps the default handler from ending the process on
// Ctrl+C. Stopping is then up to code that polls stopRequested, as InputFile::read does.
BOOL WINAPI onConsoleEvent(DWORD)
{
    InterlockedExchange(&gStop, 1);
    return TRUE;
}

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// A failed query gives a default FileIdentity. Volume and file index belong to the file and not to
// its path, so a renamed log keeps them.
FileIdentity identityOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return {};
    FileIdentity identity;
    identity.exists = true;
    identity.volume = info.dwVolumeSerialNumber;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 0x100000005.
    identity.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return identity;
}

// Shared with writers, renames and deletes: a log that is read can still be
// appended to and rotated.
HANDLE openShared(const std::string& utf8Path)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too, which InputFile::open needs to tell
    // them apart from other failures. The caller must close the handle.
    return CreateFileW(toWide(utf8Path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// Must directly follow the failed call, as another system call in between can replace the code.
std::string lastErrorText()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function wants the address of the pointer, hence the cast, and the
    // text is freed with LocalFree below. IGNORE_INSERTS is needed because messages can hold %1
    // and no arguments are passed.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        message = TStr(std::wstring(text, length).c_str()).utf8();
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
            message.pop_back();
        }
    }
    if (text != nullptr) LocalFree(text);
    if (message.empty()) message = "system error " + std::to_string(code);
    return message;
}

bool lastErrorIsBrokenPipe()
{
    const DWORD code = GetLastError();
    return code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || errno == EPIPE;
}

bool outputClosed()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_PIPE) return false;
    // A write of no bytes fails once the reading end is closed.
    DWORD written = 0;
    return !WriteFile(out, "", 0, &written, nullptr) &&
           (GetLastError() == ERROR_NO_DATA || GetLastError() == ERROR_BROKEN_PIPE);
}

bool folderWritable(const std::string& utf8Folder, std::string& reason)
{
    std::wstring folder = toWide(utf8Folder);
    // Climbs to the nearest existing parent: for C:\logs\new\sub with only C:\logs present, it
    // drops \sub, then \new, and probes C:\logs.
    while (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const std::size_t separator = folder.find_last_of(L"\\/");
        if (separator == std::wstring::npos || separator == 0) return true;
        folder.erase(separator);
    }
    // Access rights are only known by trying: a file that goes when closed.
    const std::wstring probe = folder + L"\\zelklog-where-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    // CREATE_NEW fails instead of opening a file that is already there, so no existing content is
    // overwritten.
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = TStr(folder.c_str()).utf8() + ": " + lastErrorText();
        return false;
    }
    CloseHandle(file);
    return true;
}

FileIdentity pathIdentity(const std::string& utf8Path)
{
    const HANDLE file = openShared(utf8Path);
    if (file == INVALID_HANDLE_VALUE) return {};
    const FileIdentity identity = identityOf(file);
    CloseHandle(file);
    return identity;
}

std::vector<FolderEntry> folderEntries(const std::string& utf8Folder)
{
    std::vector<FolderEntry> entries;
    std::wstring pattern = toWide(utf8Folder.empty() ? "." : utf8Folder);
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry;
        entry.name = TStr(name.c_str()).utf8();
        entry.modified =
            static_cast<std::int64_t>((static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                                      found.ftLastWriteTime.dwLowDateTime);
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

std::string folderPartOf(const std::string& utf8Path)
{
    // Both separators name folders on Windows, and a drive's colon ends one.
    const std::size_t separator = utf8Path.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : utf8Path.substr(0, separator + 1);
}

// The members are set only after the checks have passed, so a failed call leaves the object as it
// was and the cause in error.
bool InputFile::open(const std::string& utf8Path, std::string& error)
{
    const HANDLE file = openShared(utf8Path);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastErrorText();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        error = "Is a directory";
        return false;
    }
    mHandle = reinterpret_cast<std::intptr_t>(file);
    mOwned = true;
    mRegular = GetFileType(file) == FILE_TYPE_DISK;
    return true;
}

void InputFile::openStandardInput()
{
    _setmode(_fileno(stdin), _O_BINARY);
    mHandle = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE));
    // The handle belongs to the process, so the destructor must not close it.
    mOwned = false;
    mRegular = GetFileType(handleOf(mHandle)) == FILE_TYPE_DISK;
}

InputFile::~InputFile()
{
    if (mOwned && mHandle != kClosed) CloseHandle(handleOf(mHandle));
}

// Returns the number of bytes read, 0 at the end of input or on a stop request with nothing
// waiting, kNothingYet for an idle pipe, and -1 with error set when ReadFile fails. Fewer bytes
// than asked for is normal.
long InputFile::read(char* buffer, std::size_t size, std::string& error)
{
    if (!mRegular && GetFileType(handleOf(mHandle)) == FILE_TYPE_PIPE) {
        // Wait a moment for data, so that an idle pipe lets the reader
        // hand out the record it holds.
        DWORD available = 0;
        // Ten looks with 10 ms between them: an idle pipe holds the caller for about 100 ms, and a
        // stop request is noticed within one step.
        for (int i = 0; i < 10; ++i) {
            if (!PeekNamedPipe(handleOf(mHandle), nullptr, 0, nullptr, &available, nullptr)) {
                if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
                break;
            }
            if (available > 0 || stopRequested()) break;
            Sleep(10);
        }
        if (available == 0 && !stopRequested()) return kNothingYet;
        if (available == 0) return 0;
    }
    DWORD got = 0;
    // The cap keeps the count within both DWORD and long, which has 32 bits on Windows. A request
    // for 0x20000000 bytes reads at most 0x10000000, and the caller asks again for the rest.
    const DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    if (!ReadFile(handleOf(mHandle), buffer, want, &got, nullptr)) {
        // The writing end of a pipe was closed: that is its end.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        error = lastErrorText();
        return -1;
    }
    return static_cast<long>(got);
}

bool InputFile::rewind()
{
    LARGE_INTEGER zero{};
    return SetFilePointerEx(handleOf(mHandle), zero, nullptr, FILE_BEGIN) != 0;
}

bool InputFile::seek(std::uint64_t offset)
{
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handleOf(mHandle), at, nullptr, FILE_BEGIN) != 0;
}

bool InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    // A read at an offset moves a synchronous handle's position: put it back.
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(handleOf(mHandle), zero, &position, FILE_CURRENT)) return false;
    OVERLAPPED at{};
    // The offset is passed in two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read = ReadFile(handleOf(mHandle), buffer, static_cast<DWORD>(size), &got, &at) != 0;
    SetFilePointerEx(handleOf(mHandle), position, nullptr, FILE_BEGIN);
    // A short read, as when the range runs past the end of the file, counts as failure. The
    // position has been restored by then in either case.
    return read && got == size;
}

FileIdentity InputFile::identity() const { return identityOf(handleOf(mHandle)); }

// Creates the file or empties an existing one. Binary mode keeps LF from becoming CR LF, and
// _O_NOINHERIT keeps child processes from holding the file open. On failure the result is negative
// and error is set.
int openForWriting(const std::string& utf8Path, std::string& error)
{
    const int fd = _wopen(toWide(utf8Path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) error = std::strerror(errno);
    return fd;
}

void installStopHandler() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

// Exchanging 0 for 0 changes nothing, so this is an atomic read of the flag.
bool stopRequested() { return InterlockedCompareExchange(&gStop, 0, 0) != 0; }

std::string hostName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return {};
    return TStr(std::wstring(name, size).c_str()).utf8();
}

bool localCalendar(std::time_t moment, std::tm& out) { return localtime_s(&out, &moment) == 0; }

bool namedZoneExists(const std::string& name, std::string& reason)
{
    reason = "zone names such as '" + name +
             "' need a time zone database, which Windows does not give programs: use --utc or an offset "
             "like +01:00";
    return false;
}

bool useNamedZone(const std::string& name, std::string& reason) { return namedZoneExists(name, reason); }

bool standardInputIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Counts the processors this process may run on, which can be fewer than the machine has. A failed
// query or an empty mask gives 1, so the result is at least 1.
unsigned processorsAvailable()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    unsigned count = 0;
    // Each step clears the lowest set bit, so the loop runs once per processor: 1011 becomes 1010,
    // then 1000, then 0, which counts 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

}  // namespace zelklog::platform
