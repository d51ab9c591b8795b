// The tool's operating-system needs on Linux and other POSIX systems.

#include "system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include <zelkutil/zelkutil.h>

namespace zelklog::sys {

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    // Copies the arguments byte for byte, without a check that they are UTF-8.
    return std::vector<std::string>(argv, argv + argc);
}

void prepareConsole() {}

void selectLogLocale()
{
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}

bool localeCanEncode(const std::string& utf8)
{
    // Going through UTF-32 hands wcrtomb one whole character at a time. The answer depends on the
    // locale in force, so selectLogLocale has to run first.
    const std::u32string text = TStr(utf8.c_str()).toUtf32();
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (char32_t c : text) {
        if (std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) == static_cast<std::size_t>(-1)) {
            return false;
        }
    }
    return true;
}

std::string localeName()
{
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name != nullptr ? name : "unknown";
}

std::string legacyLineToUtf8(std::string bytes) { return bytes; }

// The 1 makes setenv replace a value that is already there.
void setEnvironmentVariable(const char* name, const char* value) { ::setenv(name, value, 1); }

std::string nativeLogPath(const std::string& utf8) { return utf8; }

const char* pathSeparator() { return "/"; }

std::string lockLocationDescription()
{
    // The utility library's order: $ZELK_LOCK_DIR when set (and then only
    // that), else /run/lock, else /tmp.
    const auto usable = [](const char* path, int access) {
        struct stat info {};
        return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && ::access(path, access) == 0;
    };
    const char* const kUnlocked = ": each record locks its log file itself instead";
    const char* configured = std::getenv("ZELK_LOCK_DIR");
    std::string dir;
    // A variable that is set but empty counts as not set.
    if (configured != nullptr && *configured != '\0') {
        // Only search permission is asked of the configured folder, while the default ones below
        // must be writable too. If it fails the test, the answer is "none" and the defaults are
        // not tried.
        if (!usable(configured, X_OK)) {
            return std::string("none: ZELK_LOCK_DIR (") + configured + ") is not a usable folder" +
                   kUnlocked;
        }
        dir = configured;
    } else {
        // The order matters, as the first usable folder wins: /tmp is named only when /run/lock is
        // missing, not a folder, or lacks write or search permission for this process.
        for (const char* candidate : {"/run/lock", "/tmp"}) {
            if (usable(candidate, W_OK | X_OK)) {
                dir = candidate;
                break;
            }
        }
        if (dir.empty()) return std::string("none: neither /run/lock nor /tmp is usable") + kUnlocked;
    }
    return dir + " (lock files zelk-<log file name>.Mutex, e.g. zelk-ZelkDebug.log.Mutex)";
}

}  // namespace zelklog::sys
