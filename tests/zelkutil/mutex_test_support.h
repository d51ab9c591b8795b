#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "support/env.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace zelktest {

// A mutex name no other test (nor another run at the same time) uses; kernel
// mutexes on Windows are shared by every process of the wine server.
inline std::string uniqueMutexName(const std::string& what)
{
    static std::atomic<int> counter{0};
    return "zelktest-" + std::to_string(processId()) + "-" + std::to_string(counter++) + "-" + what + ".Mutex";
}

inline long elapsedMs(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Every test gets a lock directory of its own (used off Windows); child
// processes inherit the setting.
class LockDirTest : public ::testing::Test {
protected:
    TempDir lockDir;
    ScopedEnv lockDirSetting{"ZELK_LOCK_DIR", lockDir.path()};
};

}  // namespace zelktest
