#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logger/table_fixture.h"
#include "support/mutex_holder.h"
#include "support/tagged_records.h"
#include "support/log_lines.h"
#include "support/env.h"
#include "support/temp_dir.h"

using zelktest::MutexHolder;
using zelktest::readLines;
// Records larger than any buffer: only the locks keep them whole.
constexpr auto kSpansWrites = zelktest::RecordSize::SpansWrites;

namespace {

class LoggerThreadsTest : public zelktest::TableFixture<> {
protected:
    // Loggers are made here, on the test's thread: the environment is not
    // touched while the writers run.
    std::vector<std::unique_ptr<ZelkLogger>> makeLoggers(const std::vector<std::string>& paths)
    {
        std::vector<std::unique_ptr<ZelkLogger>> loggers;
        for (const auto& path : paths) {
            loggers.push_back(std::make_unique<ZelkLogger>(TStr(path.c_str())));
            loggers.back()->startLogging();
        }
        return loggers;
    }
};


// Threads with loggers of their own, all on one file: every record whole,
// together and exactly once.
TEST_F(LoggerThreadsTest, ThreadsLoggingToOneFileKeepRecordsWhole)
{
    constexpr int kWriters = 4;
    constexpr int kRecords = 12;
    const std::string path = mDir.file("shared.log");
    auto loggers = makeLoggers(std::vector<std::string>(kWriters, path));

    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            ++ready;
            while (ready.load() < kWriters) std::this_thread::yield();
            for (int s = 0; s < kRecords; ++s) loggers[w]->log(zelktest::taggedRecord(w, s, kSpansWrites));
        });
    }
    for (auto& thread : threads) thread.join();

    const auto problems = zelktest::taggedRecordProblems(zelktest::readFile(path), kSpansWrites, kWriters, kRecords);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// Files of the same name in different folders share one mutex: a writer
// waits while another holds "run.log.Mutex", whichever folder it writes to.
TEST_F(LoggerThreadsTest, SameFileNameInOtherFolderWaitsForHolder)
{
    const std::string ours = mDir.file("run.log");
    auto loggers = makeLoggers({ours});

    MutexHolder holder("run.log.Mutex");
    ASSERT_TRUE(holder.held());
    // The holder marks its file just before it lets go; a logger that did not
    // wait would have written before the mark. The pauses only give such a
    // logger time to write first: a slow machine makes the test weaker, never
    // wrong.
    std::atomic<long long> markedAt{0};
    holder.onRelease([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        markedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    });

    std::atomic<long long> loggedAt{0};
    std::thread writer([&] {
        loggers[0]->log(zelktest::taggedRecord(0, 0, kSpansWrites));
        loggedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.letGo();
    writer.join();

    EXPECT_GT(loggedAt.load(), markedAt.load());
    EXPECT_TRUE(zelktest::taggedRecordProblems(zelktest::readFile(ours), kSpansWrites, 1, 1).empty());
}

// Another name's holder does not hold this logger up.
TEST_F(LoggerThreadsTest, OtherNamesDoNotWait)
{
    auto loggers = makeLoggers({mDir.file("free.log")});
    MutexHolder holder("held-by-another.log.Mutex");
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    loggers[0]->log(zelktest::taggedRecord(0, 0, kSpansWrites));
    // Waiting for the other name's holder would take the ten-second
    // time-out; half of it leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(readLines(mDir.file("free.log")).size(), 7u);
}

// Many threads asking for the shared loggers at once all get the same ones.
TEST_F(LoggerThreadsTest, FirstUseOfSharedLoggersFromManyThreads)
{
    ZelkLogger::close();
    constexpr int kThreads = 8;
    std::vector<ZelkLogger*> shared(kThreads), managed(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            shared[i] = ZelkLogger::instance();
            managed[i] = ZelkLogger::instance_m();
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(shared[i], ZelkLogger::instance());
        EXPECT_EQ(managed[i], ZelkLogger::instance_m());
    }
    ZelkLogger::close();
}

}  // namespace

namespace {

// A record that asks its logger for the file name from its dump: the
// logger's lock is taken again by the thread that holds it.
class AskingRecord : public ZelkDebugLog {
public:
    AskingRecord() : ZelkDebugLog(Zelk::Tavrin, TStr("asked")) {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        mAsked = logger->getLogFileName();
        ZelkDebugLog::dumpTechSupport(logger);
    }
    mutable TStr mAsked;
};

}  // namespace

// Sixteen threads share one logger, taking turns inside it: every record
// whole, exactly once and in each thread's order, also while the lock is
// handed from thread to thread in turn; and a record's dump may call the
// logger again.
TEST_F(LoggerThreadsTest, ThreadsSharingOneLoggerTakeTurns)
{
    constexpr int kWriters = 16;
    constexpr int kRecords = 400;
    const std::string path = mDir.file("turns.log");
    ZelkLogger logger(TStr(path.c_str()));
    logger.startLogging();
    std::vector<std::vector<ZelkErrorBase>> records(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        for (int s = 0; s < kRecords; ++s) records[w].push_back(zelktest::taggedRecord(w, s));
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            ++ready;
            while (ready.load() < kWriters) std::this_thread::yield();
            for (const ZelkErrorBase& record : records[w]) logger.log(record);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(zelktest::taggedRecordProblems(zelktest::readFile(path), zelktest::RecordSize::Short, kWriters,
                                               kRecords)
                    .empty());

    AskingRecord asking;
    logger.log(asking);
    EXPECT_EQ(asking.mAsked, TStr(path.c_str()));
}
