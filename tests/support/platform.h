#pragma once

// What the test support asks of the operating system beyond the declarations
// of env.h and temp_dir.h, one definition per platform (platform_posix.cpp,
// platform_win32.cpp).
namespace zelktest {

// This process's id, for unique names.
unsigned long processId();

}  // namespace zelktest
