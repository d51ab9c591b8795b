#pragma once

// What the test support asks of the operating system beyond the declarations
// of env.h and temp_dir.h, one definition per platform
// (platform/platform_posix.cpp, platform/platform_win32.cpp).

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace zelktest {

// The folder of this test binary (UTF-8, no trailing separator), where the
// build puts every program and the tests' fixtures.
std::string programFolder();

// The program `name` in that folder (".exe" is added on Windows).
std::string programBeside(const std::string& name);

// This process's id, for unique names.
unsigned long processId();

// The local calendar time of when.
std::tm localTime(std::time_t when);

// Whether a child process this one starts would inherit the descriptor
// (handle) under stream, which is open on path; nullopt when that cannot be
// found out.
std::optional<bool> inheritedByChildren(FILE* stream, const std::string& path);

// A file every write to which fails (/dev/full), or nullptr where the system
// has none (Windows).
const char* alwaysFullFile();

// Whether a process's end stops its other threads before the libraries'
// clean-up runs (Windows), so that a thread may die inside a record; on
// Linux they run on until the clean-up is done.
bool exitStopsOtherThreadsFirst();

}  // namespace zelktest
