// The test support's operating-system calls on POSIX systems.

#include <cstdlib>

#include <climits>

#include <unistd.h>

#include "support/env.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace zelktest {

void setEnv(const std::string& name, const std::optional<std::string>& value)
{
    // No value removes the variable, whereas an empty string leaves it set and empty.
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

const char* separator() { return "/"; }

const char* storedLineEnd() { return "\n"; }

std::string programBeside(const std::string& name)
{
    char self[PATH_MAX];
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return name;
    const std::string path(self, static_cast<std::size_t>(length));
    // The slash is kept: a program at /opt/t/run asked for "child" gives /opt/t/child.
    return path.substr(0, path.rfind('/') + 1) + name;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace zelktest
