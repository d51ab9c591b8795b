#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Shared by the fuzz targets: a scratch folder per fuzzing process and a
// check that stops the run with a message (libFuzzer then saves the input).

namespace zelkfuzz {

// A folder under $TMPDIR made on first use and removed at exit.
const std::string& scratchDir();

std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

[[noreturn]] void fail(const char* what, const char* file, int line);

}  // namespace zelkfuzz

#define FUZZ_CHECK(condition)                                               \
    do {                                                                    \
        if (!(condition)) ::zelkfuzz::fail(#condition, __FILE__, __LINE__); \
    } while (0)
