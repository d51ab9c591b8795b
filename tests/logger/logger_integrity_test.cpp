// What keeps every good record whole: a line a dead writer left unfinished
// is ended before the next record, no text can break a line, threads that
// share one logger take turns, and writers of one file exclude each other
// even where the named mutex cannot be used.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logger/table_fixture.h"
#include "logger/lock_squatter.h"
#include "support/tagged_records.h"
#include "support/log_lines.h"
#include "support/env.h"
#include "support/temp_dir.h"

using zelktest::header;
using zelktest::readLines;
using zelktest::SystemInfoProbe;
// Records larger than any buffer: only the locks keep them whole.
constexpr auto kSpansWrites = zelktest::RecordSize::SpansWrites;

namespace {

class LoggerIntegrityTest : public zelktest::TableFixture<> {
protected:
    std::string path(const char* name) const { return mDir.file(name); }

    // The seven lines of the README's example record under logger's header.
    std::vector<std::string> exampleLines(const ZelkLogger& logger, const std::string& description) const
    {
        const std::string h = header(logger) + "\t";
        return {h + "Reason=Fatal error",
                h + "ComputerName=" + SystemInfoProbe::hostName(),
                h + "OS=" + SystemInfoProbe::platformOS(),
                h + "File=install.cmd,Line=42",
                h + "VendorID=1 [Core]",
                h + "VendorError=12 [Disk full] [" + description + "]",
                h + "Core=2.5.1"};
    }

    static ZelkErrorBase exampleRecord(const char* description)
    {
        return ZelkErrorBase(Zelk::ZelkOrva, 12, TStr("C:\\setup\\install.cmd"), 42, TStr("2.5.1"), TStr(description));
    }

    // Writers on threads, each through a logger of its own, of records larger
    // than any buffer: only the locks keep them from interleaving.
    std::vector<std::string> writeConcurrently(const std::string& file, int writers, int recordsEach)
    {
        std::vector<std::unique_ptr<ZelkLogger>> loggers;
        for (int w = 0; w < writers; ++w) {
            loggers.push_back(std::make_unique<ZelkLogger>(TStr(file.c_str())));
            loggers.back()->startLogging();
        }
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back([&, w] {
                for (int s = 0; s < recordsEach; ++s) loggers[w]->log(zelktest::taggedRecord(w, s, kSpansWrites));
            });
        }
        for (auto& thread : threads) thread.join();
        return zelktest::taggedRecordProblems(zelktest::readFile(file), kSpansWrites, writers, recordsEach);
    }
};

// A log that ends inside a line, as a writer killed mid-write leaves it: the
// fragment stays as it is, and the next record starts on a line of its own.
TEST_F(LoggerIntegrityTest, RecordAfterATornLineStartsOnALineOfItsOwn)
{
    const std::string log = path("torn.log");
    const std::string fragment = "2026/12/23 12:00:00 4242\tReason=Fat";
    ASSERT_TRUE(zelktest::writeFile(log, fragment));
    ZelkLogger logger(TStr(log.c_str()));
    logger.startLogging();
    logger.log(exampleRecord("copying the program files"));
    logger.log(exampleRecord("again"));

    std::vector<std::string> expected{fragment};
    for (const auto& line : exampleLines(logger, "copying the program files")) expected.push_back(line);
    for (const auto& line : exampleLines(logger, "again")) expected.push_back(line);
    EXPECT_EQ(readLines(log), expected);
    const std::string bytes = zelktest::readFile(log);
    EXPECT_EQ(bytes.compare(0, fragment.size(), fragment), 0) << "the fragment's bytes changed";
}

// A line break inside a text is written as a visible escape: a description
// cannot forge a record, nor a debug message a line.
TEST_F(LoggerIntegrityTest, NoTextCanForgeALine)
{
    const std::string log = path("forged.log");
    ZelkLogger logger(TStr(log.c_str()));
    logger.startLogging();
    const std::string forged = "d1\n2026/12/23 12:00:00 1\tReason=Forged\r\n";
    logger.log(exampleRecord(forged.c_str()));
    logger.log(ZelkDebugLog(Zelk::Tavrin, TStr("one\ntwo\rthree")));

    std::vector<std::string> expected = exampleLines(logger, "d1\\n2026/12/23 12:00:00 1\tReason=Forged\\r\\n");
    expected.push_back(header(logger) + " [Tavrin] one\\ntwo\\rthree ");
    EXPECT_EQ(readLines(log), expected);
}

// Records of a megabyte land whole, as the short ones do: a long text
// without line breaks (which goes to the file from where the record holds
// it), one with line breaks (escaped), a long file name and version beside a
// long description, and a debug message; each twice, the second time after
// the first has left its buffers behind.
TEST_F(LoggerIntegrityTest, MegabyteRecordsLandWhole)
{
    const std::string megabyte(1024 * 1024, 'm');
    std::string withBreaks = megabyte;
    for (std::size_t at = 1000; at < withBreaks.size(); at += 100000) withBreaks[at] = '\n';
    std::string escaped;  // as the log shows withBreaks
    for (const char c : withBreaks) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    const std::string log = path("megabyte.log");
    ZelkLogger logger(TStr(log.c_str()));
    logger.startLogging();
    const std::string h = header(logger) + "\t";
    std::vector<std::string> expected;
    for (int round = 0; round < 2; ++round) {
        logger.log(exampleRecord(megabyte.c_str()));
        for (const std::string& line : exampleLines(logger, megabyte)) expected.push_back(line);
        logger.log(exampleRecord(withBreaks.c_str()));
        for (const std::string& line : exampleLines(logger, escaped)) expected.push_back(line);
        const ZelkErrorBase longFields(Zelk::ZelkOrva, 12, TStr(("C:\\src\\" + megabyte).c_str()), 42,
                                       TStr(megabyte.c_str()), TStr(megabyte.c_str()));
        logger.log(longFields);
        std::vector<std::string> lines = exampleLines(logger, megabyte);
        lines[3] = h + "File=" + megabyte + ",Line=42";
        lines[6] = h + "Core=" + megabyte;
        for (const std::string& line : lines) expected.push_back(line);
        logger.log(ZelkDebugLog(Zelk::Tavrin, TStr(megabyte.c_str())));
        expected.push_back(header(logger) + " [Tavrin] " + megabyte + " ");
    }
    const std::vector<std::string> lines = readLines(log);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i] == expected[i]) << "line " << i << " differs (" << lines[i].size() << " bytes, "
                                             << expected[i].size() << " expected)";
    }
}

// One logger object shared by threads, each also beginning sections: every
// record lands once and whole, and nothing crashes or hangs.
TEST_F(LoggerIntegrityTest, ThreadsSharingOneLoggerTakeTurns)
{
    constexpr int kThreads = 4;
    constexpr int kRecords = 40;
    const std::string log = path("shared.log");
    ZelkLogger logger(TStr(log.c_str()));
    logger.startLogging();
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w) {
        threads.emplace_back([&, w] {
            for (int s = 0; s < kRecords; ++s) {
                if (s % 8 == 0) logger.startLogging();
                logger.log(zelktest::taggedRecord(w, s, kSpansWrites));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto problems = zelktest::taggedRecordProblems(zelktest::readFile(log), kSpansWrites, kThreads, kRecords);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// The shared logger behind instance(), offered to simple programs, likewise.
TEST_F(LoggerIntegrityTest, SharedInstanceServesTwoThreads)
{
    constexpr int kRecords = 60;
    const std::string log = path("instance.log");
    ZelkLogger* shared = ZelkLogger::instance();
    shared->setLogFileName(TStr(log.c_str()));
    shared->startLogging();
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([w] {
            for (int s = 0; s < kRecords; ++s) ZelkLogger::instance()->log(zelktest::taggedRecord(w, s, kSpansWrites));
        });
    }
    for (auto& thread : threads) thread.join();
    ZelkLogger::close();
    const auto problems = zelktest::taggedRecordProblems(zelktest::readFile(log), kSpansWrites, 2, kRecords);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// Where the named mutex cannot be used, writers of the same file still
// exclude each other: through a lock on the log file itself.
TEST_F(LoggerIntegrityTest, UnusableNamedLockStillExcludesWritersOfTheFile)
{
    for (const std::string& kind : zelktest::lockSquatKinds()) {
        SCOPED_TRACE(kind);
        zelktest::TempDir folder;
        const std::string name = "squat-" + std::to_string(std::hash<std::string>{}(kind)) + ".log";
        const TStr mutexName((name + ".Mutex").c_str());
        const auto squat = zelktest::squatLock(kind, name, folder.path());
        ASSERT_NE(squat, nullptr) << "could not spoil the lock";
        // The lock really is unusable, and the diagnosis says so.
        ZelkMutex named;
        EXPECT_FALSE(named.create(mutexName));
        EXPECT_FALSE(ZelkUtil::namedMutexProblem(mutexName).isEmpty());

        const auto problems = writeConcurrently(folder.file(name), 4, 12);
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    }
    EXPECT_TRUE(ZelkUtil::namedMutexProblem(TStr("unspoiled.log.Mutex")).isEmpty());
}

}  // namespace
