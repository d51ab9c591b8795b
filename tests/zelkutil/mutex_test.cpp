#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mutex_test_support.h"
#include "support/child_process.h"
#include "support/mutex_holder.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;
using zelktest::elapsedMs;
using zelktest::uniqueMutexName;

// Upper bounds on waits that must end long before the ten-second lock
// time-out (a promptly freed lock, a timed wait that gives up) but that a
// loaded two-core machine or a sanitizer build may stretch far beyond their
// usual milliseconds: half the time-out tells the two apart.
constexpr long kPromptMs = 5000;

// Holds the mutex until told "release", saying "locked" once it has it.
ZELK_CHILD_ROLE(holdLock)
{
    ZelkMutex mutex;
    if (!mutex.create(args.at(0).c_str()) || !mutex.wait(10000)) return 2;
    zelktest::tellParent("locked");
    if (!zelktest::awaitParent("release")) return 4;
    return mutex.release() ? 0 : 3;
}

// Exit code 0 when the mutex was obtained within args[1] ms, 1 when not.
ZELK_CHILD_ROLE(tryLock)
{
    ZelkMutex mutex;
    if (!mutex.create(args.at(0).c_str())) return 2;
    if (!mutex.wait(std::stol(args.at(1)))) return 1;
    mutex.release();
    return 0;
}

// Writes args[3] begin/end pairs to file args[1] under the mutex, tagged args[2].
ZELK_CHILD_ROLE(lockedRecords)
{
    const std::string& file = args.at(1);
    const std::string& tag = args.at(2);
    const int count = std::stoi(args.at(3));
    for (int i = 0; i < count; ++i) {
        ZelkMutex mutex;
        if (!mutex.create(args.at(0).c_str()) || !mutex.wait(10000)) return 2;
        for (const char* mark : {"B", "E"}) {
            std::FILE* out = std::fopen(file.c_str(), "ab");
            if (out == nullptr) return 3;
            std::fprintf(out, "%s %s %d\n", mark, tag.c_str(), i);
            std::fclose(out);
            std::this_thread::sleep_for(200us);
        }
        mutex.release();
    }
    return 0;
}

namespace {

class MutexTest : public zelktest::LockDirTest {};

// Takes the mutex on a thread of its own with a fresh object.
bool otherThreadGets(const std::string& name, long timeoutMs)
{
    bool got = false;
    std::thread([&] {
        ZelkMutex other;
        got = other.create(name.c_str()) && other.wait(timeoutMs);
        if (got) other.release();
    }).join();
    return got;
}

bool otherProcessGets(const std::string& name)
{
    zelktest::ChildProcess child;
    return child.start("tryLock", {name, "0"}) && child.wait(60000) == 0;
}

TEST_F(MutexTest, ThreadsWithTheirOwnObjectsExcludeEachOther)
{
    const std::string name = uniqueMutexName("threads");
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};
    long counter = 0;  // deliberately unsynchronised but for the mutex
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i) {
                ZelkMutex mutex;  // one object per record, as the logger does
                if (!mutex.create(name.c_str()) || !mutex.wait(10000)) {
                    ++failures;
                    continue;
                }
                if (inside.fetch_add(1) != 0) ++overlaps;
                ++counter;
                inside.fetch_sub(1);
                if (!mutex.release()) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, 6 * 150);
}

// As on Windows, a thread that holds the name may take it again through any
// object; each level needs its own release, and only the owner may release.
TEST_F(MutexTest, OwnershipIsRecursivePerThread)
{
    const std::string name = uniqueMutexName("recursive");
    auto first = std::make_unique<ZelkMutex>();
    ZelkMutex second;
    ASSERT_TRUE(first->create(name.c_str()));
    ASSERT_TRUE(second.create(name.c_str()));
    EXPECT_FALSE(first->release()) << "nothing owned yet";

    ASSERT_TRUE(first->wait(0));
    EXPECT_TRUE(first->wait(0));
    EXPECT_TRUE(second.wait(0)) << "the owning thread must not wait for itself";
    EXPECT_FALSE(otherThreadGets(name, 50));

    bool releasedElsewhere = true;
    std::thread([&] { releasedElsewhere = second.release(); }).join();
    EXPECT_FALSE(releasedElsewhere) << "a thread that does not own it cannot release it";

    EXPECT_TRUE(first->release());
    EXPECT_FALSE(otherThreadGets(name, 50)) << "two levels are still owned";
    // The object that took the lock goes away with a level left: that level
    // goes, the one held through the other object stays.
    first.reset();
    EXPECT_FALSE(otherThreadGets(name, 50)) << "the second object still owns a level";
    EXPECT_FALSE(otherProcessGets(name)) << "the lock must outlive the descriptor that took it";
    EXPECT_TRUE(second.release());
    EXPECT_FALSE(second.release());
    EXPECT_TRUE(otherThreadGets(name, 1000));
    EXPECT_TRUE(otherProcessGets(name));
}

// One object taken and given back in turns: each release frees the name for
// other processes at once, and the same object can take it again after it.
TEST_F(MutexTest, OneObjectTakesTheNameInTurns)
{
    const std::string name = uniqueMutexName("turns");
    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(name.c_str()));
    for (int turn = 0; turn < 3; ++turn) {
        ASSERT_TRUE(mutex.wait(0)) << "turn " << turn;
        EXPECT_FALSE(otherProcessGets(name)) << "turn " << turn;
        ASSERT_TRUE(mutex.release()) << "turn " << turn;
        EXPECT_FALSE(mutex.release()) << "turn " << turn;
        EXPECT_TRUE(otherProcessGets(name)) << "turn " << turn;
    }
}

TEST_F(MutexTest, DestructorReleasesWhatTheObjectOwns)
{
    const std::string name = uniqueMutexName("destructor");
    {
        ZelkMutex mutex;
        ASSERT_TRUE(mutex.create(name.c_str()));
        ASSERT_TRUE(mutex.wait(0));
        ASSERT_TRUE(mutex.wait(0));
    }
    EXPECT_TRUE(otherThreadGets(name, 1000));
}

TEST_F(MutexTest, LongestTimeoutOnAFreeMutexReturnsAtOnce)
{
    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(uniqueMutexName("longest").c_str()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(mutex.wait(LONG_MAX));
    EXPECT_TRUE(mutex.wait(-1));
    EXPECT_LT(elapsedMs(start), kPromptMs);
    EXPECT_TRUE(mutex.release());
    EXPECT_TRUE(mutex.release());
}

TEST_F(MutexTest, WaitWithoutCreateFails)
{
    ZelkMutex mutex;
    EXPECT_FALSE(mutex.wait(0));
    EXPECT_FALSE(mutex.release());
    EXPECT_FALSE(mutex.create(""));
    EXPECT_FALSE(mutex.wait(0));
}

TEST_F(MutexTest, TimedWaitGivesUpWhileAnotherThreadHolds)
{
    const std::string name = uniqueMutexName("thread-timeout");
    std::atomic<bool> holding{false};
    std::atomic<bool> letGo{false};
    std::thread holder([&] {
        ZelkMutex mutex;
        if (!mutex.create(name.c_str()) || !mutex.wait(10000)) return;
        holding = true;
        while (!letGo) std::this_thread::sleep_for(1ms);
        mutex.release();
    });
    while (!holding) std::this_thread::sleep_for(1ms);

    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(name.c_str()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mutex.wait(300));
    const long waited = elapsedMs(start);
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 300 + kPromptMs);

    letGo = true;
    EXPECT_TRUE(mutex.wait(10000));
    EXPECT_TRUE(mutex.release());
    holder.join();
}

TEST_F(MutexTest, ProcessesExcludeEachOther)
{
    const std::string name = uniqueMutexName("processes");
    const std::string file = lockDir.file("records.txt");
    constexpr int kChildren = 4;
    constexpr int kRecords = 40;
    std::vector<std::unique_ptr<zelktest::ChildProcess>> children;
    for (int c = 0; c < kChildren; ++c) {
        children.push_back(std::make_unique<zelktest::ChildProcess>());
        ASSERT_TRUE(
            children.back()->start("lockedRecords", {name, file, "w" + std::to_string(c), std::to_string(kRecords)}));
    }
    for (auto& child : children) EXPECT_EQ(child->wait(120000), 0);

    // Every begin must be followed at once by its own end.
    std::istringstream in(zelktest::readFile(file));
    std::map<std::string, int> perWriter;
    std::string begin;
    std::string end;
    int pairs = 0;
    while (std::getline(in, begin)) {
        ASSERT_TRUE(std::getline(in, end)) << "unfinished record " << begin;
        ASSERT_EQ(begin.substr(0, 2), "B ") << begin;
        ASSERT_EQ(end, "E " + begin.substr(2)) << "interleaved records";
        ++perWriter[begin.substr(2, begin.find(' ', 2) - 2)];
        ++pairs;
    }
    EXPECT_EQ(pairs, kChildren * kRecords);
    for (const auto& writer : perWriter) EXPECT_EQ(writer.second, kRecords) << writer.first;
}

TEST_F(MutexTest, TimedWaitGivesUpWhileAnotherProcessHolds)
{
    const std::string name = uniqueMutexName("process-timeout");
    zelktest::ChildProcess holder;
    ASSERT_TRUE(holder.start("holdLock", {name}));
    std::string line;
    ASSERT_TRUE(holder.readLine(line, 60000));
    ASSERT_EQ(line, "locked");

    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(name.c_str()));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mutex.wait(400));
    const long waited = elapsedMs(start);
    EXPECT_GE(waited, 390);
    EXPECT_LT(waited, 400 + kPromptMs);

    ASSERT_TRUE(holder.tell("release"));
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(mutex.wait(10000)) << "the holder was told to let go";
    EXPECT_LT(elapsedMs(start), kPromptMs);
    EXPECT_TRUE(mutex.release());
    EXPECT_EQ(holder.wait(60000), 0);
}

// A holder that dies gives the mutex up at once: the next wait must not run
// out its time-out.
TEST_F(MutexTest, KilledHolderReleasesAtOnce)
{
    const std::string name = uniqueMutexName("killed");
    zelktest::ChildProcess holder;
    ASSERT_TRUE(holder.start("holdLock", {name}));
    std::string line;
    ASSERT_TRUE(holder.readLine(line, 60000));
    ASSERT_EQ(line, "locked");

    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(name.c_str()));
    EXPECT_FALSE(mutex.wait(0));
    ASSERT_TRUE(holder.kill());
    ASSERT_TRUE(holder.wait(60000).has_value());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(mutex.wait(10000));
    EXPECT_LT(elapsedMs(start), kPromptMs);
    EXPECT_TRUE(mutex.release());
}

TEST_F(MutexTest, OpenUsesOnlyAMutexThatExists)
{
    const std::string name = uniqueMutexName("open");
    ZelkMutex opened;
    EXPECT_FALSE(opened.open(name.c_str()));
    EXPECT_FALSE(opened.wait(0));

    ZelkMutex creator;
    ASSERT_TRUE(creator.create(name.c_str()));
    ASSERT_TRUE(opened.open(name.c_str()));
    ASSERT_TRUE(creator.wait(0));
    bool got = true;
    std::thread([&] { got = opened.wait(50); }).join();
    EXPECT_FALSE(got) << "the opened object names the same mutex";
    EXPECT_TRUE(creator.release());
    EXPECT_TRUE(opened.wait(1000));
    EXPECT_TRUE(opened.release());
}

// Any text may name a mutex (it comes from a log file's name): names that
// differ must name different mutexes, and each must work.
TEST_F(MutexTest, AwkwardNamesWorkAndStayDistinct)
{
    const std::string tag = uniqueMutexName("names");
    const std::vector<std::string> names = {
        tag + "dir\\file.log.Mutex",       tag + "dir%5Cfile.log.Mutex", tag + "dir/file.log.Mutex",
        tag + "dir%2Ffile.log.Mutex",      tag + "caf\xC3\xA9.Mutex",    tag + std::string(400, 'x') + "1",
        tag + std::string(400, 'x') + "2",
    };
    std::vector<std::unique_ptr<ZelkMutex>> held;
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 80));
        held.push_back(std::make_unique<ZelkMutex>());
        ASSERT_TRUE(held.back()->create(name.c_str()));
        // Checked from another thread: this thread owns the earlier names.
        EXPECT_TRUE(otherThreadGets(name, 0)) << "collides with an earlier name";
        ASSERT_TRUE(held.back()->wait(0));
        EXPECT_FALSE(otherThreadGets(name, 0));
    }
}

TEST(TStrThreads, SharedTextConvertsSafelyOnManyThreads)
{
    const TStr shared(
        "gr\xC3\xBC\xC3\x9F"
        " \xF0\x9F\x98\x80 and a text long enough to need the heap");
    const std::u16string expected(shared.toUtf16LE());
    const TStr fresh(shared);  // its cache is built by the threads below
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (std::u16string(fresh.toUtf16LE()) != expected) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

// A holder that outlasts one thread's whole wait is stuck: another thread
// whose wait began later then gives up after a brief try, instead of
// running its own time-out in full. Held by another process and by another
// thread of this one (off Windows, the first waiter then polls the lock
// file, or waits in-process).
TEST_F(MutexTest, WaitInProgressEndsSoonAfterAnotherThreadTimedOut)
{
    using Clock = std::chrono::steady_clock;
    constexpr long kTimeoutMs = 3000;
    constexpr auto kLaterStart = std::chrono::milliseconds(1500);
    for (const bool otherProcess : {true, false}) {
        SCOPED_TRACE(otherProcess ? "held by another process" : "held by another thread");
        const std::string name = uniqueMutexName("stuck-holder");
        zelktest::ChildProcess holderProcess;
        std::unique_ptr<zelktest::MutexHolder> holderThread;
        if (otherProcess) {
            ASSERT_TRUE(holderProcess.start("holdLock", {name}));
            std::string line;
            ASSERT_TRUE(holderProcess.readLine(line, 60000));
            ASSERT_EQ(line, "locked");
        } else {
            holderThread = std::make_unique<zelktest::MutexHolder>(name);
            ASSERT_TRUE(holderThread->held());
        }

        bool firstGot = true;
        Clock::time_point firstEnd;
        std::thread first([&] {
            ZelkMutex mutex;
            firstGot = mutex.create(name.c_str()) && mutex.wait(kTimeoutMs);
            firstEnd = Clock::now();
            if (firstGot) mutex.release();
        });
        // Only staggers the two waits: were they to start together, they
        // would end together all the same.
        std::this_thread::sleep_for(kLaterStart);
        ZelkMutex mutex;
        ASSERT_TRUE(mutex.create(name.c_str()));
        const bool secondGot = mutex.wait(kTimeoutMs);
        const Clock::time_point secondEnd = Clock::now();
        first.join();

        EXPECT_FALSE(firstGot);
        EXPECT_FALSE(secondGot);
        // Waiting its own time in full, the second would end 1.5 s after the first.
        EXPECT_LT(secondEnd - firstEnd, std::chrono::milliseconds(1000));
        if (otherProcess) {
            holderProcess.tell("release");
            EXPECT_EQ(holderProcess.wait(60000).value_or(-1), 0);
        }
    }
}

// A try that fails (a wait of 0 ms) shows only that the name was held at
// that moment: a wait of another thread goes on for its whole time.
TEST_F(MutexTest, FailedTryLeavesOtherWaitsTheirTime)
{
    using Clock = std::chrono::steady_clock;
    constexpr long kTimeoutMs = 1500;
    const std::string name = uniqueMutexName("held-while-tried");
    zelktest::MutexHolder holder(name);
    ASSERT_TRUE(holder.held());

    std::atomic<bool> waiting{false};
    bool got = true;
    long waitedMs = 0;
    std::thread waiter([&] {
        ZelkMutex mutex;
        if (!mutex.create(name.c_str())) return;
        const auto start = Clock::now();
        waiting = true;
        got = mutex.wait(kTimeoutMs);
        waitedMs = elapsedMs(start);
        if (got) mutex.release();
    });
    while (!waiting) std::this_thread::yield();
    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(name.c_str()));
    // Tries all through the first half of the other's wait.
    const auto triesEnd = Clock::now() + std::chrono::milliseconds(kTimeoutMs / 2);
    while (Clock::now() < triesEnd) {
        EXPECT_FALSE(mutex.wait(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waiter.join();

    EXPECT_FALSE(got);
    EXPECT_GE(waitedMs, kTimeoutMs - 100);  // the clocks' rounding, no more
}
