// A holder that keeps a record's locks past the time-out.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logger/reader_lock.h"
#include "support/log_lines.h"
#include "support/mutex_holder.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

using zelktest::MutexHolder;

// Both locks of a record are held for longer than the time-out: the named
// mutex by a stuck writer, the lock on the file by a reader (the most a
// reader can do). Records start at once from six threads, four sharing one
// logger and two with loggers of their own. The ten seconds are one budget:
// for both locks of a record together, and for the process (the threads that
// come later, or wait meanwhile, try briefly). A record after that tries
// briefly too. Every record is written.
TEST(LoggerTimeoutTest, StuckHolderCostsOneBudget)
{
    zelktest::TempDir dir;
    const std::string log = dir.file("late.log");
    ZelkLogger shared(TStr(log.c_str()));
    shared.startLogging();
    shared.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("before")));  // the file exists, unlocked
    MutexHolder holder("late.log.Mutex");
    ASSERT_TRUE(holder.held()) << "the holder thread could not take late.log.Mutex";
    const std::unique_ptr<zelktest::ReaderLock> reader = zelktest::holdAsReader(log);
    ASSERT_NE(reader, nullptr);

    ZelkLogger own[2] = {ZelkLogger(TStr(log.c_str())), ZelkLogger(TStr(log.c_str()))};
    for (ZelkLogger& logger : own) logger.startLogging();
    const auto start = Clock::now();
    std::vector<Clock::duration> took(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        ZelkLogger* logger = t < 4 ? &shared : &own[t - 4];
        threads.emplace_back([logger, t, &took] {
            const auto begin = Clock::now();
            logger->log(ZelkDebugLog(Zelk::ZelkOrva, TStr(("late " + std::to_string(t)).c_str())));
            took[static_cast<std::size_t>(t)] = Clock::now() - begin;
        });
    }
    for (std::thread& thread : threads) thread.join();
    const auto all = Clock::now() - start;
    const auto laterBegin = Clock::now();
    shared.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("later")));
    const auto later = Clock::now() - laterBegin;

    // Someone waited the whole time-out, no record more than once the budget
    // (before: ten seconds for each lock), and the threads together not much
    // more than one budget (before: ten seconds each behind the shared
    // logger). The bounds leave room for a loaded machine.
    Clock::duration longest{};
    for (const auto& one : took) longest = std::max(longest, one);
    EXPECT_GE(longest, std::chrono::milliseconds(9900));
    EXPECT_LT(longest, std::chrono::milliseconds(15000));
    EXPECT_LT(all, std::chrono::milliseconds(15000));
    EXPECT_LT(later, std::chrono::milliseconds(3000));

    const std::vector<std::string> lines = zelktest::readLines(log);
    EXPECT_EQ(lines.size(), 8u);
    for (const std::string& text : {std::string("before"), std::string("later"), std::string("late 0"),
                                    std::string("late 3"), std::string("late 5")}) {
        // Each logger has a section header of its own.
        const std::string end = " [ZelkOrva] " + text + " ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&end](const std::string& line) {
                                    return line.size() >= end.size() &&
                                           line.compare(line.size() - end.size(), end.size(), end) == 0;
                                }),
                  1)
            << text;
    }
}

}  // namespace
