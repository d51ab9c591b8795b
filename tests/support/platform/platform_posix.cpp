// The test support's operating-system calls on POSIX systems.

#include <cstdlib>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/env.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace zelktest {

void setEnv(const std::string& name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

bool ownEnvironmentKeepsEmptyValues() { return true; }

const char* separator() { return "/"; }

const char* storedLineEnd() { return "\n"; }

std::string programFolder()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return ".";
    const std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

std::string programBeside(const std::string& name) { return programFolder() + "/" + name; }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

std::tm localTime(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

std::optional<bool> inheritedByChildren(FILE*, const std::string& path)
{
    // The stream need not be a descriptor stream (fileno may not know it):
    // the descriptor is the one open on the same file.
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return std::nullopt;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat open {};
        if (::fstat(fd, &open) != 0 || open.st_dev != file.st_dev || open.st_ino != file.st_ino) continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags == -1) return std::nullopt;
        return (flags & FD_CLOEXEC) == 0;
    }
    return std::nullopt;  // no descriptor is open on path
}

const char* alwaysFullFile() { return "/dev/full"; }

bool exitStopsOtherThreadsFirst() { return false; }

}  // namespace zelktest
