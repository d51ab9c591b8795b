// The tool's operating-system needs on Linux and other POSIX systems.

#include "platform/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cwchar>

#include <zelkutil/zelkutil.h>

namespace zelklog::platform {

// The arguments are copied byte for byte, with no check that they are UTF-8.
std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void prepareConsole() {}

void selectLogLocale()
{
    // Only LC_CTYPE changes, so the forms of numbers and dates stay as they were. setlocale gives
    // null and changes nothing when the runtime lacks the name, and only then is the second call
    // made.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}

bool localeCanEncode(const std::string& utf8)
{
    const std::u32string text = TStr(utf8.c_str()).toUtf32();
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (char32_t c : text) {
        // wcrtomb follows the current LC_CTYPE locale, so the answer is about the log's locale
        // only after selectLogLocale has run. One character without a form decides it; empty text
        // passes.
        if (std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) == static_cast<std::size_t>(-1)) {
            return false;
        }
    }
    return true;
}

std::string localeName()
{
    // A null name asks for the current locale without changing it.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name != nullptr ? name : "unknown";
}

std::string legacyLineToUtf8(std::string bytes) { return bytes; }

void setEnvironmentVariable(const char* name, const char* value) { ::setenv(name, value, 1); }

std::string nativeLogPath(const std::string& utf8) { return utf8; }

const char* pathSeparator() { return "/"; }

std::string fileSizeLimitText(std::uintmax_t bytes)
{
    rlimit limit{};
    // A limit that cannot be read counts as none. Reaching the limit is still allowed: with a
    // limit of 1000, 1000 bytes give an empty text and 1001 give the message.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || bytes <= limit.rlim_cur) return {};
    return "the file size limit (ulimit -f) is " + std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) +
           " bytes";
}

std::string lockLocationDescription()
{
    TStr whyNone;
    const TStr folder = ZelkUtil::namedMutexLocation(&whyNone);
    if (folder.isEmpty()) {
        return "none: " + whyNone.utf8() + ": each record locks its log file itself instead";
    }
    TStr example = ZelkUtil::namedMutexObjectName(TStr("ZelkDebug.log.Mutex"));
    example = example.popString(TStr("/"));
    return folder.utf8() + " (lock files zelk-<log file name>.Mutex, e.g. " + example.utf8() + ")";
}

namespace {

// A type that a signal handler may write. It is never set back to 0, so a stop once asked for
// stays in force.
volatile std::sig_atomic_t gStop = 0;

extern "C" void onStopSignal(int) { gStop = 1; }

// Device and inode are kept together, as an inode number is unique only within its file system.
FileIdentity identityOf(const struct stat& info)
{
    FileIdentity identity;
    identity.exists = true;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.id = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    return identity;
}

}  // namespace

// This and lastErrorIsBrokenPipe read errno as it stands, so call them before anything else that
// may change it.
std::string lastErrorText() { return std::strerror(errno); }

bool lastErrorIsBrokenPipe() { return errno == EPIPE; }

bool outputClosed()
{
    struct stat info {};
    // A regular file or a terminal has no reader that could go away, so the answer is false.
    if (::fstat(STDOUT_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return false;
    // A pipe whose reader closed it reports POLLERR on its writing end.
    struct pollfd out {};
    out.fd = STDOUT_FILENO;
    out.events = 0;
    // The time-out of 0 makes this a look, not a wait.
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

bool folderWritable(const std::string& utf8Folder, std::string& reason)
{
    std::string folder = utf8Folder;
    // Climbs one folder at a time until one exists: for /srv/a/b with only /srv there, it tries
    // /srv/a/b, /srv/a and then /srv. A relative path with no slash left ends at the current
    // folder, and one directly below the root ends at the root.
    while (::access(folder.c_str(), F_OK) != 0) {
        const std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            folder = slash == 0 ? "/" : ".";
            break;
        }
        folder.erase(slash);
    }
    // Creating a file in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
    reason = folder + ": " + lastErrorText();
    return false;
}

FileIdentity pathIdentity(const std::string& utf8Path)
{
    struct stat info {};
    // stat follows links, so a link gives the identity of its target. Any failure, such as a
    // folder that may not be searched, reads as nothing there.
    if (::stat(utf8Path.c_str(), &info) != 0) return {};
    return identityOf(info);
}

std::vector<FolderEntry> folderEntries(const std::string& utf8Folder)
{
    std::vector<FolderEntry> entries;
    DIR* folder = ::opendir(utf8Folder.empty() ? "." : utf8Folder.c_str());
    if (folder == nullptr) return entries;
    while (const struct dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry found;
        found.name = name;
        struct stat info {};
        if (::fstatat(::dirfd(folder), entry->d_name, &info, 0) == 0) {
            found.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
        entries.push_back(std::move(found));
    }
    ::closedir(folder);
    return entries;
}

std::string folderPartOf(const std::string& utf8Path)
{
    const std::size_t slash = utf8Path.find_last_of('/');
    return slash == std::string::npos ? std::string() : utf8Path.substr(0, slash + 1);
}

bool InputFile::open(const std::string& utf8Path, std::string& error)
{
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open; reads
    // then block as usual once it is cleared.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = lastErrorText();
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    mHandle = fd;
    mOwned = true;
    struct stat info {};
    // If fstat fails, the file counts as not regular, and read() then polls it like a pipe.
    mRegular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    return true;
}

void InputFile::openStandardInput()
{
    mHandle = STDIN_FILENO;
    mOwned = false;
    struct stat info {};
    mRegular = ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode);
}

InputFile::~InputFile()
{
    if (mOwned && mHandle != kClosed) ::close(static_cast<int>(mHandle));
}

long InputFile::read(char* buffer, std::size_t size, std::string& error)
{
    if (!mRegular) {
        struct pollfd ready {};
        ready.fd = static_cast<int>(mHandle);
        ready.events = POLLIN;
        // At most 100 ms, so that the caller regains control even while a pipe stays silent.
        const int count = ::poll(&ready, 1, 100);
        if (count == 0) return kNothingYet;
        // A signal without a stop request means only that nothing came yet. A stop, or any other
        // failure of poll, is reported as the end.
        if (count < 0) return errno == EINTR && !gStop ? kNothingYet : 0;
    }
    while (true) {
        const ssize_t got = ::read(static_cast<int>(mHandle), buffer, size);
        if (got >= 0) return static_cast<long>(got);
        // A stop request interrupts a blocked read: report it as the end.
        if (errno == EINTR) {
            if (gStop) return 0;
            continue;
        }
        error = lastErrorText();
        return -1;
    }
}

bool InputFile::rewind() { return ::lseek(static_cast<int>(mHandle), 0, SEEK_SET) == 0; }

bool InputFile::seek(std::uint64_t offset)
{
    // A position past the end is accepted too; a read there gives 0 bytes.
    return ::lseek(static_cast<int>(mHandle), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // pread may give less than was asked, so the loop goes on behind what it has: of 100 bytes
        // with 60 read, it next asks for 40 at offset + 60.
        const ssize_t got =
            ::pread(static_cast<int>(mHandle), buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // The file ended early or the read failed; buffer may already be partly filled.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

FileIdentity InputFile::identity() const
{
    struct stat info {};
    // Asks the descriptor, not the path, so the answer stays with the opened file after a rename.
    // Comparing it with pathIdentity shows whether the path now leads to another file.
    if (::fstat(static_cast<int>(mHandle), &info) != 0) return {};
    return identityOf(info);
}

int openForWriting(const std::string& utf8Path, std::string& error)
{
    // The mode applies only to a file created here, narrowed by the umask; an existing one keeps
    // its own. The caller must close the descriptor.
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (fd < 0) error = lastErrorText();
    return fd;
}

void installStopHandler()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns with EINTR
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A reader of our output that goes away (head, a closed pipe) ends us
    // through the failed write instead of a signal.
    ::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() { return gStop != 0; }

std::string hostName()
{
    char name[256] = {};
    // One byte less than the array is offered, so the last zero still ends a name that was cut.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// localtime_r fills the caller's struct instead of a shared one, so threads do not overwrite each
// other's result.
bool localCalendar(std::time_t moment, std::tm& out) { return ::localtime_r(&moment, &out) != nullptr; }

namespace {

// The file of a zone in the database the C library reads (TZDIR, or its
// default folder); empty, with the reason, when there is none. Names are
// relative paths of letters, digits and _+-. only: nothing outside the
// folder is opened.
std::string zoneFile(const std::string& name, std::string& reason)
{
    const char* const folderVariable = std::getenv("TZDIR");
    const std::string folder =
        folderVariable != nullptr && *folderVariable != '\0' ? folderVariable : "/usr/share/zoneinfo";
    bool plain = !name.empty() && name.front() != '/' && name.back() != '/';
    for (const char c : name) {
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '+' || c == '-' || c == '.' || c == '/');
    }
    if (!plain || ("/" + name + "/").find("/.") != std::string::npos) {
        reason = "'" + name + "' is not a zone name like Europe/Berlin, UTC or an offset like +01:00";
        return {};
    }
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    char magic[4] = {};
    struct stat info {};
    const bool zone = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::read(fd, magic, sizeof magic) == static_cast<ssize_t>(sizeof magic) &&
                      std::memcmp(magic, "TZif", sizeof magic) == 0;
    if (fd >= 0) ::close(fd);
    if (!zone) {
        reason = "no zone '" + name + "' in the time zone database " + folder;
        return {};
    }
    return path;
}

}  // namespace

bool namedZoneExists(const std::string& name, std::string& reason) { return !zoneFile(name, reason).empty(); }

bool useNamedZone(const std::string& name, std::string& reason)
{
    const std::string path = zoneFile(name, reason);
    if (path.empty()) return false;
    // ":" and a path: the C library reads that file, and no other.
    ::setenv("TZ", (":" + path).c_str(), 1);
    ::tzset();
    return true;
}

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

unsigned processorsAvailable()
{
    // The affinity mask, not the machine's count: taskset and container
    // limits narrow it.
    cpu_set_t set;
    CPU_ZERO(&set);
    // This can fail when the kernel's mask is larger than cpu_set_t; one thread is then the
    // answer.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace zelklog::platform
