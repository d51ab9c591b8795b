#pragma once

// The fixture of the fault tests: a folder with the error-code table, a lock
// folder, and a check that no test leaves a descriptor or handle open.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zelk/loggers.h>

#include "stress/fault_support.h"
#include "support/tagged_records.h"
#include "support/sample_table.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace zelktest {

// The entries of each line of a log (the text behind the header's tab).
inline std::vector<std::string> entriesOf(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string bytes = zelktest::readFile(path);
    const std::string end = zelktest::storedLineEnd();
    std::size_t start = 0;
    for (std::size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, start)) {
        const std::string line = bytes.substr(start, at - start);
        lines.push_back(line.substr(line.find('\t') + 1));
        start = at + end.size();
    }
    return lines;
}

class FaultsTest : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    // A failed record must come back without waiting for a lock: anything
    // near the ten-second time-out is a fault. Half of it stays clear of
    // what a loaded two-core machine or a sanitizer takes for one record.
    static constexpr long long kPromptMs = 5000;

    void SetUp() override
    {
        ASSERT_TRUE(zelktest::writeFile(dir.file("ZelkErrorCodes.xml"), coreErrorTableXml()));
        ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(lockPath)));
        handlesBefore = openHandles();
    }

    // Wine counts no handles (0); Linux and Windows do.
    void TearDown() override
    {
        ZelkUtil::closeKeptMutexFiles();  // kept on purpose, a few at most
        if (handlesBefore > 0) {
            EXPECT_EQ(openHandles(), handlesBefore) << "descriptors or handles left open";
        }
    }

    // Logs one tagged record and returns how long the call took, in ms.
    static long long timedLog(ZelkLogger& logger, int sequence)
    {
        const ZelkErrorBase record = taggedRecord(0, sequence);
        const auto begin = Clock::now();
        logger.log(record);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    }

    // True when another thread can take the mutex at once: the logger let go
    // of it. (The owning thread itself would get it again in any case.)
    static bool mutexIsFree(const std::string& name)
    {
        bool free = false;
        std::thread other([&] {
            ZelkMutex mutex;
            free = mutex.create(TStr(name.c_str())) && mutex.wait(0);
            if (free) mutex.release();
        });
        other.join();
        return free;
    }

    zelktest::TempDir dir;
    std::string lockPath = dir.file("locks");
    zelktest::ScopedEnv dataDir{"ZELK_DATA_DIR", dir.path()};
    zelktest::ScopedEnv lockDir{"ZELK_LOCK_DIR", lockPath};
    long handlesBefore = 0;
};

}  // namespace zelktest
