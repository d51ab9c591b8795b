#pragma once

// How much the soak tests do on this platform, before the sanitizer builds
// divide the record counts. One definition per platform
// (support/platform/soak_size_posix.cpp, soak_size_win32.cpp).

namespace zelktest {

struct SoakSize {
    int writers;          // writers of the soak that all finish
    int records;          // records each of them logs
    int survivorRecords;  // records of each writer that outlives the killed ones
};

SoakSize soakSize();

}  // namespace zelktest
