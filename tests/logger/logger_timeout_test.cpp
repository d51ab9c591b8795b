/*
 * Times one log call while another thread owns the named mutex that guards its log file. The
 * holder thread reports through a condition variable whether it got that mutex, then sleeps until
 * `done` is set. The test waits for this report before it starts the clock, logs, and only then
 * releases and joins the holder. The flags are shared under a std::mutex of their own, separate
 * from the named one.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace {

// A holder that never lets go within the time-out: the logger waits its ten
// seconds, then writes anyway.
TEST(LoggerTimeoutTest, WritesAfterTheTimeOut)
{
    zelktest::TempDir dir;
    ZelkLogger logger(TStr(dir.file("late.log").c_str()));
    logger.startLogging();

    std::mutex lock;
    std::condition_variable changed;
    bool reported = false;
    bool held = false;
    bool done = false;
    std::thread holder([&] {
        ZelkMutex mutex;
        const bool owned = mutex.create(TStr("late.log.Mutex")) && mutex.wait(5000);
        std::unique_lock<std::mutex> guard(lock);
        held = owned;
        reported = true;
        changed.notify_all();
        changed.wait(guard, [&] { return done; });
        if (owned) mutex.release();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return reported; });
    }
    // FAIL() returns from the test, so the holder is released and joined first: destroying a
    // joinable std::thread would end the whole program.
    if (!held) {
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        changed.notify_all();
        holder.join();
        FAIL() << "the holder thread could not take late.log.Mutex";
    }

    const auto start = std::chrono::steady_clock::now();
    logger.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("late")));
    const auto waited = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    holder.join();

    EXPECT_GE(waited, std::chrono::milliseconds(9900));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(zelktest::readLines(dir.file("late.log")),
              std::vector<std::string>{zelktest::header(logger) + " [ZelkOrva] late "});
}

}  // namespace
