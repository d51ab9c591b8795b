// zelklog takes the same locks as the applications: while this process
// holds the mutex of a log's name, the tool's record waits; while a writer
// holds the log file's own lock, rotate waits.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zelk/loggers.h>
#include <zelk/records.h>
#include <zelkutil/zelkutil.h>

#include "logger/lock_squatter.h"
#include "platform/log_file_lock.h"
#include "rotate/log_rotation.h"
#include "tool_fixture.h"
#include "tool_runner.h"

namespace {

// The way a script on Windows may spell a path: the mutex is named after the
// text behind the last backslash, so the tool must not name it after the
// whole text.
std::string withForwardSlashes(std::string path)
{
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace

TEST_F(ToolTest, RecordWaitsForTheMutexOfTheLogsName)
{
    // Names of their own in this file: on Windows a mutex is named after the
    // log's file name alone, for the whole session, and other tests run beside.
    const std::string log = path("waits-for-its-name.log");
    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(TStr("waits-for-its-name.log.Mutex")));
    ASSERT_TRUE(mutex.wait(1000));

    zelktest::ToolRun run({"error", "--log", withForwardSlashes(log), "--vendor", "1", "--status", "12"});
    // Long enough for the tool to start and reach the lock, also under an
    // emulator; far below the library's ten-second time-out.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(zelktest::readFile(log), "") << "written while the mutex was held";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(mutex.release());

    const zelktest::ToolResult result = run.wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(logLines(log).size(), 6u);
}

// rotate --gzip compresses after it gave back the named mutex and the log
// file's lock: while a rotated file waits to be compressed, both can be
// taken and a writer writes its record at once.
TEST_F(ToolTest, RotateCompressesWithBothLocksGivenBack)
{
    const std::string log = path("rotated.log");
    ASSERT_EQ(zelktest::runTool({"error", "--log", log, "--vendor", "1", "--status", "1"}).exitCode, 0);
    ASSERT_EQ(zelktest::runTool({"rotate", log}).exitCode, 0);
    ASSERT_EQ(zelktest::runTool({"error", "--log", log, "--vendor", "1", "--status", "2"}).exitCode, 0);

    zelklog::RotationPlan plan;
    plan.log = log;
    plan.gzip = true;
    std::vector<std::string> compressed;
    plan.beforeCompressing = [&](const std::string& plain) {
        compressed.push_back(plain);
        // From another thread: the mutex is recursive for its owner.
        bool mutexFree = false;
        std::thread([&mutexFree] {
            ZelkMutex mutex;
            mutexFree = mutex.create(TStr("rotated.log.Mutex")) && mutex.wait(0);
            if (mutexFree) mutex.release();
        }).join();
        EXPECT_TRUE(mutexFree) << "the named mutex is still held";
        // The lock was taken on the file that is LOG.1 now.
        zelklog::platform::LogFileLock fileLock;
        std::string error;
        EXPECT_TRUE(fileLock.lock(log + ".1", 0, error)) << "the file's lock is still held: " << error;
        fileLock.unlock();
        const zelktest::ToolResult writer =
            zelktest::runTool({"error", "--log", log, "--vendor", "1", "--status", "3"});
        EXPECT_EQ(writer.exitCode, 0) << writer.err;
        EXPECT_EQ(writer.err, "");
    };
    std::string message, notes;
    ASSERT_EQ(zelklog::rotateLog(plan, message, notes), 0) << message;
    EXPECT_EQ(compressed, std::vector<std::string>{log + ".2"});
    EXPECT_TRUE(zelktest::readFile(log + ".2").empty()) << "LOG.2 was not compressed";
    EXPECT_FALSE(zelktest::readFile(log + ".2.gz").empty());
    EXPECT_EQ(logLines(log).size(), 6u) << "the writer's record";
}

namespace {

// A record whose dump waits until it is let go: its writer holds the
// record's locks meanwhile.
class HeldRecord : public ZelkDebugLog {
public:
    HeldRecord() : ZelkDebugLog(Zelk::Tavrin, TStr("held")) {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        ZelkDebugLog::dumpTechSupport(logger);
        std::unique_lock<std::mutex> guard(mLock);
        mInside = true;
        mChanged.notify_all();
        mChanged.wait(guard, [this] { return mLetGo; });
    }
    void awaitInside() const
    {
        std::unique_lock<std::mutex> guard(mLock);
        mChanged.wait(guard, [this] { return mInside; });
    }
    void letGo() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        mLetGo = true;
        mChanged.notify_all();
    }

private:
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    mutable bool mInside = false;
    mutable bool mLetGo = false;
};

}  // namespace

// With the named mutex unusable for everyone, only the lock on the file
// keeps `zelklog rotate` and the writers apart: rotate waits while a writer
// is inside a record, and then moves the whole record away with the file,
// or (--copytruncate) copies it whole and empties the log.
TEST_F(ToolTest, RotateWaitsForTheWritersLockOnTheFile)
{
    for (const bool copyTruncate : {false, true}) {
        SCOPED_TRACE(copyTruncate ? "--copytruncate" : "by rename");
        const std::string name = copyTruncate ? "rotate-waits-copied.log" : "rotate-waits-renamed.log";
        const std::string log = path(name);
        const std::string squatFolder = path("squat-" + name);
        std::filesystem::create_directory(std::filesystem::u8path(squatFolder));
        const std::unique_ptr<zelktest::LockSquat> squat =
            zelktest::squatLock(zelktest::lockSquatKinds().front(), name, squatFolder);
        ASSERT_NE(squat, nullptr);
        ZelkLogger writer(TStr(log.c_str()));
        writer.startLogging();
        writer.log(ZelkDebugLog(Zelk::Tavrin, TStr("first")));

        HeldRecord record;
        std::thread inside([&] { writer.log(record); });
        record.awaitInside();
        zelktest::ToolRun rotate(copyTruncate ? std::vector<std::string>{"rotate", "--copytruncate", log}
                                              : std::vector<std::string>{"rotate", log});
        // Long enough for the tool to start and reach the lock, also under an
        // emulator; far below the ten-second time-out.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        bool moved = false;
        while (!moved && std::chrono::steady_clock::now() < until) {
            moved = !std::filesystem::exists(std::filesystem::u8path(log)) ||
                    std::filesystem::exists(std::filesystem::u8path(log + ".1"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        record.letGo();
        inside.join();
        const zelktest::ToolResult result = rotate.wait();
        EXPECT_FALSE(moved) << "rotated while a writer held the file";
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::vector<std::string> lines = logLines(log + ".1");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("first"), std::string::npos);
        EXPECT_NE(lines[1].find("held"), std::string::npos);
        if (copyTruncate) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(log)));
            EXPECT_EQ(zelktest::readFile(log), "") << "the log was not emptied";
        }
    }
}
