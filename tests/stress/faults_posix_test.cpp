// Faults that only Linux can stage: a full device, unusable lock folders
// and a FIFO in place of the error-code table.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zelk/loggers.h>

#include "stress/fault_fixture.h"

namespace {

using zelktest::FaultsTest;

// A full device takes the record into the stream and refuses it when the
// stream is written out; the logger drops it quietly and gives the lock back.
TEST_F(FaultsTest, FullDeviceDropsTheRecordAndReleasesTheLock)
{
    ZelkLogger logger{TStr("/dev/full")};
    logger.startLogging();
    EXPECT_LT(timedLog(logger, 0), kPromptMs);
    EXPECT_TRUE(mutexIsFree("full.Mutex"));

    // A line reaches the device when it is written, and the refusal comes
    // back as false.
    ZelkDelimitedFile file{TStr("/dev/full")};
    file.updateCurrentSection(false);
    const std::string large(256 * 1024, 'x');
    EXPECT_FALSE(file.write(TStr("Large"), TStr(large.c_str())));
    file.close();
}

// Without a usable lock directory there is no lock: the record is written at
// once, unlocked, instead of waiting for a mutex that cannot exist.
TEST_F(FaultsTest, UnusableLockDirectoryWritesWithoutTheLock)
{
    const std::string plainFile = dir.file("plain");
    ASSERT_TRUE(zelktest::writeFile(plainFile, ""));
    const std::string unwritable = dir.file("unwritable-locks");
    ASSERT_TRUE(std::filesystem::create_directory(unwritable));
    zelktest::Unwritable guard(unwritable);

    std::vector<std::string> lockDirs = {dir.file("missing"), plainFile};
    if (guard.done()) lockDirs.push_back(unwritable);
    int sequence = 0;
    for (const std::string& lockDirectory : lockDirs) {
        SCOPED_TRACE(lockDirectory);
        zelktest::ScopedEnv setting("ZELK_LOCK_DIR", lockDirectory);
        const std::string path = dir.file("unlocked.log");
        ZelkLogger logger{TStr(path.c_str())};
        logger.startLogging();
        EXPECT_LT(timedLog(logger, sequence), kPromptMs);
        const zelktest::LogCheck check = zelktest::checkLog(path);
        EXPECT_TRUE(check.problems.empty());
        ASSERT_FALSE(check.sequences.at(0).empty());
        EXPECT_EQ(check.sequences.at(0).back(), sequence);
        ++sequence;
    }
    EXPECT_TRUE(std::filesystem::is_empty(unwritable));
}

// A FIFO in place of the table would block a plain read for ever; the
// logger must come back at once, without names.
TEST_F(FaultsTest, TableThatIsAFifoDoesNotHangTheLogger)
{
    const std::string folder = dir.file("fifo");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(::mkfifo((folder + "/ZelkErrorCodes.xml").c_str(), 0600), 0);
    zelktest::ScopedEnv setting("ZELK_DATA_DIR", folder);
    const auto begin = Clock::now();
    ZelkLogger logger{TStr(dir.file("fifo.log").c_str())};
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count(), kPromptMs);
    EXPECT_TRUE(logger.errorTable().GetVendorName(1).isEmpty());
}

}  // namespace
