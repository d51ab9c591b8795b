// The log and the error-code table in broken places: a file that cannot be
// written, a folder that goes away, a missing or changing table. The library
// answers with a dropped record or an empty lookup; it never crashes, never
// waits where no lock is held, never leaves a descriptor or handle open and
// never keeps the lock after a failed record.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zelk/loggers.h>

#include "stress/fault_fixture.h"

namespace {

using zelktest::entriesOf;
using zelktest::FaultsTest;

TEST_F(FaultsTest, UnwritableLogFileDropsTheRecord)
{
    const std::string path = dir.file("readonly.log");
    ASSERT_TRUE(zelktest::writeFile(path, "kept\n"));
    zelktest::Unwritable guard(path);
    if (!guard.done()) GTEST_SKIP() << "cannot make a file unwritable here";
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();
    EXPECT_LT(timedLog(logger, 0), kPromptMs);
    EXPECT_EQ(zelktest::readFile(path), "kept\n");
    EXPECT_TRUE(mutexIsFree("readonly.log.Mutex"));
}

// The file is opened for each record, so the logger follows the folder: gone,
// the record is dropped (no folder is made); back, the next record lands.
TEST_F(FaultsTest, FolderThatDisappearsBetweenRecords)
{
    const std::string folder = dir.file("sub");
    // A name of its own: on Windows the mutex is named after the file
    // alone, for the whole session, and other tests run beside this one.
    const std::string path = folder + zelktest::separator() + "vanishing-folder.log";
    const auto folderPath = std::filesystem::u8path(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folderPath));
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();
    timedLog(logger, 0);
    ASSERT_EQ(entriesOf(path).size(), 7u);

    std::filesystem::remove_all(folderPath);
    EXPECT_LT(timedLog(logger, 1), kPromptMs);
    EXPECT_FALSE(zelktest::fileExists(folder));
    EXPECT_TRUE(mutexIsFree("vanishing-folder.log.Mutex"));

    ASSERT_TRUE(std::filesystem::create_directory(folderPath));
    timedLog(logger, 2);
    const zelktest::LogCheck check = zelktest::checkLog(path);
    EXPECT_TRUE(check.problems.empty());
    EXPECT_EQ(check.sequences.at(0), std::vector<int>{2});
}

// Without its table a logger still writes the record, only without names:
// the component and the code stay bare and the version line is left out.
// None of these places may crash the constructor.
TEST_F(FaultsTest, DataDirectoryWithoutUsableTable)
{
    const std::string empty = dir.file("empty");
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(empty)));
    const std::string tableIsFolder = dir.file("folder");
    ASSERT_TRUE(std::filesystem::create_directories(
        std::filesystem::u8path(tableIsFolder + zelktest::separator() + "ZelkErrorCodes.xml")));
    const std::string tableIsGarbage = dir.file("garbage");
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(tableIsGarbage)));
    ASSERT_TRUE(zelktest::writeFile(tableIsGarbage + zelktest::separator() + "ZelkErrorCodes.xml",
                                    "<ERRORTABLES><TABLE VENDORID="));

    int sequence = 0;
    for (const std::string& dataDirectory :
         {empty, dir.file("missing"), dir.file("ZelkErrorCodes.xml"), tableIsFolder, tableIsGarbage}) {
        SCOPED_TRACE(dataDirectory);
        zelktest::ScopedEnv setting("ZELK_DATA_DIR", dataDirectory);
        const std::string path = dir.file("bare-" + std::to_string(sequence) + ".log");
        ZelkLogger logger{TStr(path.c_str())};
        EXPECT_TRUE(logger.errorTable().GetVendorName(1).isEmpty());
        logger.startLogging();
        timedLog(logger, sequence);
        const std::vector<std::string> lines = entriesOf(path);
        ASSERT_EQ(lines.size(), 6u);
        const std::string tag = "w0-s" + std::to_string(sequence);
        EXPECT_EQ(lines[4], "VendorID=1");
        EXPECT_EQ(lines[5], "VendorError=12 [" + tag + "]");
        ++sequence;
    }
}

// The table is read once: a file changed on disk does not reach a logger
// until it loads again, and a broken file then leaves it without names
// rather than with half a table.
TEST_F(FaultsTest, TableChangedOnDiskWhileALoggerHoldsIt)
{
    const std::string table = dir.file("ZelkErrorCodes.xml");
    const std::string path = dir.file("changing.log");
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();

    ASSERT_TRUE(
        zelktest::writeFile(table, "<ERRORTABLES><TABLE VENDORID=\"1\"><NAME>Other</NAME></TABLE></ERRORTABLES>"));
    timedLog(logger, 0);
    EXPECT_EQ(entriesOf(path).at(4), "VendorID=1 [Core]");

    ASSERT_TRUE(zelktest::writeFile(table, "<ERRORTABLES><TABLE VENDORID=\"1\"><NA"));
    EXPECT_FALSE(logger.errorTable().Load());
    timedLog(logger, 1);
    EXPECT_EQ(entriesOf(path).at(7 + 4), "VendorID=1");

    ASSERT_TRUE(
        zelktest::writeFile(table, "<ERRORTABLES><TABLE VENDORID=\"1\"><NAME>Other</NAME></TABLE></ERRORTABLES>"));
    EXPECT_TRUE(logger.errorTable().Load());
    timedLog(logger, 2);
    const std::vector<std::string> lines = entriesOf(path);
    ASSERT_EQ(lines.size(), 7u + 6u + 7u);
    EXPECT_EQ(lines[13 + 4], "VendorID=1 [Other]");
    EXPECT_EQ(lines[13 + 6], "Other=2.5.1");
}

}  // namespace
