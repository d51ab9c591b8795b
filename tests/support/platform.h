#pragma once

// What the test support asks of the operating system beyond the declarations
// of env.h and temp_dir.h, one definition per platform (platform_posix.cpp,
// platform_win32.cpp).
#include <string>

namespace zelktest {

// The program `name` in this test binary's folder, where the build puts
// every program (".exe" is added on Windows).
std::string programBeside(const std::string& name);

// This process's id, for unique names.
unsigned long processId();

}  // namespace zelktest
