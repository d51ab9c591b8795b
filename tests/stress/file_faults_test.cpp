// The Nth open, write or close of the log file fails, on every platform:
// this program links the library's objects with file calls that fail on
// demand (support/failing_file_calls.h) instead of the real ones. A record
// whose file call fails may be lost in part or whole; the logger still
// comes back at once, gives the lock back, leaves nothing open, and every
// other record stays whole, starting on a line of its own.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zelk/loggers.h>

#include "stress/fault_fixture.h"
#include "support/failing_file_calls.h"

namespace {

using zelktest::FileCall;
using zelktest::Landed;
using zelktest::RecordSize;

class FileFaultsTest : public zelktest::FaultsTest {
protected:
    // Logs one tagged record of writer 0; returns how long it took, in ms.
    static long long logRecord(ZelkLogger& logger, int sequence, RecordSize size)
    {
        const ZelkErrorBase record = zelktest::taggedRecord(0, sequence, size);
        const auto begin = Clock::now();
        logger.log(record);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    }

    // What logging from `before` on added must be records `sequences`, whole,
    // and nothing else. When the log ended inside a line (a write that a
    // failure cut short), the next record must first have ended that line.
    static void expectWholeRecordsAfter(const std::string& before, const std::string& after, RecordSize size,
                                        const std::vector<int>& sequences)
    {
        ASSERT_EQ(after.compare(0, before.size(), before), 0) << "the log changed before its end";
        std::string added = after.substr(before.size());
        if (!before.empty() && before.back() != '\n') {
            const std::string end = zelktest::storedLineEnd();
            ASSERT_EQ(added.compare(0, end.size(), end), 0) << "a record continues a line cut short";
            added.erase(0, end.size());
        }
        zelktest::LogCheck check = zelktest::checkLogText(added, size);
        EXPECT_TRUE(check.problems.empty()) << check.problems.front();
        EXPECT_TRUE(check.partials.empty());
        EXPECT_EQ(check.sequences[0], sequences);
    }

    zelktest::FileCallFaults faults;
};

// A refused open drops the record, and the mutex is free at once.
TEST_F(FileFaultsTest, FailedOpenDropsTheRecordAndReleasesTheLock)
{
    const std::string path = dir.file("open.log");
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();
    logRecord(logger, 0, RecordSize::Short);
    const std::string before = zelktest::readFile(path);

    zelktest::resetFileCalls();
    zelktest::failNth(FileCall::open, 1);
    EXPECT_LT(logRecord(logger, 1, RecordSize::Short), kPromptMs);
    EXPECT_EQ(zelktest::failedFileCalls(), 1);
    EXPECT_EQ(zelktest::readFile(path), before);
    EXPECT_TRUE(mutexIsFree("open.log.Mutex"));

    logRecord(logger, 2, RecordSize::Short);
    expectWholeRecordsAfter(before, zelktest::readFile(path), RecordSize::Short, {2});
    EXPECT_EQ(zelktest::checkLog(path).sequences[0], (std::vector<int>{0, 2}));
}

enum class Which { first, last };

struct CallFault {
    const char* fault;
    RecordSize size;
    FileCall call;
    Which which;  // of the record's calls of that kind
    Landed landed;
};

// Each would catch a logger that glues its next record to what the failed one
// left, rewrites what was there, or keeps the file or the lock.
const CallFault kCallFaults[] = {
    {"write of a short record refused", RecordSize::Short, FileCall::write, Which::first, Landed::nothing},
    {"write of a short record cut short", RecordSize::Short, FileCall::write, Which::last, Landed::half},
    {"write of a large record refused", RecordSize::SpansWrites, FileCall::write, Which::first, Landed::nothing},
    {"write of a large record cut short", RecordSize::SpansWrites, FileCall::write, Which::first, Landed::half},
    {"close after a short record", RecordSize::Short, FileCall::close, Which::first, Landed::nothing},
    {"close after a large record", RecordSize::SpansWrites, FileCall::close, Which::first, Landed::nothing},
};

TEST_F(FileFaultsTest, FailedWriteOrCloseLeavesEveryOtherRecordWhole)
{
    int file = 0;
    for (const CallFault& row : kCallFaults) {
        SCOPED_TRACE(row.fault);
        const std::string name = "call-" + std::to_string(file++) + ".log";
        const std::string path = dir.file(name);
        ZelkLogger logger{TStr(path.c_str())};
        logger.startLogging();

        // Record 0 shows how many calls of the kind a record of this size makes.
        zelktest::resetFileCalls();
        logRecord(logger, 0, row.size);
        const int callsPerRecord = zelktest::fileCalls(row.call);
        ASSERT_GE(callsPerRecord, 1);
        if (row.call == FileCall::write) {
            ASSERT_EQ(callsPerRecord, 1) << "a record leaves in one write, whatever its size";
        }
        const std::string clean = zelktest::readFile(path);

        zelktest::resetFileCalls();
        zelktest::failNth(row.call, row.which == Which::first ? 1 : callsPerRecord, row.landed);
        EXPECT_LT(logRecord(logger, 1, row.size), kPromptMs);
        EXPECT_EQ(zelktest::failedFileCalls(), 1);
        EXPECT_TRUE(mutexIsFree(name + ".Mutex"));
        const std::string failed = zelktest::readFile(path);
        zelktest::resetFileCalls();

        logRecord(logger, 2, row.size);
        logRecord(logger, 3, row.size);
        const std::string after = zelktest::readFile(path);
        ASSERT_EQ(failed.compare(0, clean.size(), clean), 0) << "the failed record changed what was there";
        expectWholeRecordsAfter(failed, after, row.size, {2, 3});
        // Whatever the failed record left, the whole file holds the others
        // whole and in order.
        std::vector<int> others = zelktest::checkLogText(after, row.size).sequences[0];
        others.erase(std::remove(others.begin(), others.end(), 1), others.end());
        EXPECT_EQ(others, (std::vector<int>{0, 2, 3}));
    }
}

// A log stream whose close fails is gone all the same: more records than a
// process has descriptors by default (1024) or the C runtime has streams
// (512) go through failing closes, and the next record still lands. The
// fixture checks that the process holds as many descriptors as before.
TEST_F(FileFaultsTest, FailingClosesLeakNothing)
{
    constexpr int kRecords = 1100;
    const std::string path = dir.file("closes.log");
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();

    zelktest::resetFileCalls();
    zelktest::failFrom(FileCall::close, 1);
    for (int sequence = 0; sequence < kRecords; ++sequence) logRecord(logger, sequence, RecordSize::Short);
    EXPECT_EQ(zelktest::failedFileCalls(), kRecords);
    EXPECT_TRUE(mutexIsFree("closes.log.Mutex"));
    const std::string before = zelktest::readFile(path);

    zelktest::resetFileCalls();
    logRecord(logger, kRecords, RecordSize::Short);
    EXPECT_EQ(zelktest::fileCalls(FileCall::open), 1);
    expectWholeRecordsAfter(before, zelktest::readFile(path), RecordSize::Short, {kRecords});
}

}  // namespace
