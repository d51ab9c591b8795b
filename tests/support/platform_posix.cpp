// The test support's operating-system calls on POSIX systems.

#include <cstdlib>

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

const char* separator() { return "/"; }

const char* storedLineEnd() { return "\n"; }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace zelktest
