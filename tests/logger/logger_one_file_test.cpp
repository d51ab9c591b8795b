// One file reached under several names is still one file: its writers take
// turns through the lock on the file itself, whatever name each used (so
// whatever named mutex each took), and a name whose lock a stuck process
// holds costs one time-out, not one per record.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logger/table_fixture.h"
#include "logger/file_spellings.h"
#include "logger/logging_roles.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/log_lines.h"
#include "support/sample_table.h"
#include "support/tagged_records.h"
#include "support/temp_dir.h"

namespace {

constexpr auto kSpansWrites = zelktest::RecordSize::SpansWrites;

// args: mutex name. Holds the named mutex until told "leave".
ZELK_CHILD_ROLE(holdNamedMutex)
{
    ZelkMutex mutex;
    if (!mutex.create(TStr(args.at(0).c_str())) || !mutex.wait(-1)) return 2;
    zelktest::tellParent("held");
    zelktest::awaitParent("leave");
    mutex.release();
    return 0;
}

class LoggerOneFileTest : public zelktest::TableFixture<> {};

// Two processes for each spelling of one file, with records larger than any
// buffer: every record whole, together and exactly once.
TEST_F(LoggerOneFileTest, ProcessesThroughEverySpellingKeepRecordsWhole)
{
    const auto spellings = zelktest::spellingsOfOneFile(mDir.path(), "app.log");
    ASSERT_GE(spellings.size(), 2u);
    constexpr int kRecords = 10;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < 2 * spellings.size(); ++i) paths.push_back(spellings[i % spellings.size()]);
    std::vector<std::unique_ptr<zelktest::ChildProcess>> children;
    ASSERT_TRUE(zelktest::startTaggedWriters(children, paths, kRecords));
    for (auto& child : children) ASSERT_TRUE(child->tell("go"));
    for (auto& child : children) EXPECT_EQ(child->wait(120000), 0);
    zelktest::taggedRecord(0, 0);  // this process's computer name and OS text, for the check

    const auto problems = zelktest::taggedRecordProblems(zelktest::readFile(spellings.front()), kSpansWrites,
                                                         static_cast<int>(children.size()), kRecords);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// A writer inside a record through one spelling keeps a writer of another
// spelling (another named mutex) out until it is done. The child leaves 700
// ms after the parent's writer started, which only gives that writer the
// chance to write too early; a slower machine makes the test weaker, never
// wrong.
TEST_F(LoggerOneFileTest, WriterOfAnotherSpellingWaitsForTheFile)
{
    const auto spellings = zelktest::spellingsOfOneFile(mDir.path(), "wait.log");
    ASSERT_GE(spellings.size(), 2u);
    const std::string marker = mDir.file("child-done");
    for (std::size_t other = 1; other < spellings.size(); ++other) {
        SCOPED_TRACE(spellings[other]);
        zelktest::ChildProcess child;
        ASSERT_TRUE(child.start("lingerInsideLog", {spellings[other], marker}));
        std::string line;
        ASSERT_TRUE(child.readLine(line, 20000));
        ASSERT_EQ(line, "inside");
        ZelkLogger parent(TStr(spellings.front().c_str()));
        parent.startLogging();
        const zelktest::MarkerProbe probe(marker);
        std::thread writer([&] { parent.log(probe); });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_TRUE(child.tell("leave"));
        writer.join();
        EXPECT_TRUE(probe.markerSeen);
        EXPECT_EQ(child.wait(20000), 0);
        std::remove(marker.c_str());
    }
    EXPECT_EQ(zelktest::readLines(spellings.front()).size(), 2 * (spellings.size() - 1));
}

// The same with threads of one process, a logger each.
TEST_F(LoggerOneFileTest, ThreadsThroughEverySpellingKeepRecordsWhole)
{
    const auto spellings = zelktest::spellingsOfOneFile(mDir.path(), "threads.log");
    ASSERT_GE(spellings.size(), 2u);
    const int kRecords = 10;
    const int writers = static_cast<int>(2 * spellings.size());
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        const std::string spelling = spellings[static_cast<std::size_t>(w) % spellings.size()];
        threads.emplace_back([spelling, w, kRecords] {
            ZelkLogger logger(TStr(spelling.c_str()));
            logger.startLogging();
            for (int s = 0; s < kRecords; ++s)
                logger.log(zelktest::taggedRecord(w, s, zelktest::RecordSize::SpansWrites));
        });
    }
    for (auto& thread : threads) thread.join();

    const zelktest::LogCheck check =
        zelktest::checkLogText(zelktest::readFile(spellings.front()), kSpansWrites, zelktest::Headers::Shared);
    EXPECT_TRUE(check.problems.empty()) << check.problems.size() << " problems, first: " << check.problems.front();
    EXPECT_TRUE(check.partials.empty());
    for (int w = 0; w < writers; ++w) {
        const auto problems = zelktest::sequenceProblems(check, w, kRecords, true);
        EXPECT_TRUE(problems.empty()) << "writer " << w << ": " << problems.front();
    }
}

// Another process holds the log's named mutex and never lets go: the first
// record waits the time-out, the next ones only briefly, and all land whole.
// Once the holder leaves, the full wait comes back (the name is free again).
TEST_F(LoggerOneFileTest, StuckNamedMutexCostsOneTimeOut)
{
    const std::string path = mDir.file("stuck.log");
    zelktest::ChildProcess holder;
    ASSERT_TRUE(holder.start("holdNamedMutex", {"stuck.log.Mutex"}));
    std::string line;
    ASSERT_TRUE(holder.readLine(line, 20000));
    ASSERT_EQ(line, "held");

    ZelkLogger logger(TStr(path.c_str()));
    logger.startLogging();
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> took;
    for (int s = 0; s < 4; ++s) {
        const auto start = Clock::now();
        logger.log(zelktest::taggedRecord(0, s, kSpansWrites));
        took.push_back(Clock::now() - start);
    }
    EXPECT_TRUE(holder.tell("leave"));
    EXPECT_EQ(holder.wait(20000), 0);
    logger.log(zelktest::taggedRecord(0, 4, kSpansWrites));

    // The first waited out the ten seconds (less a margin for clock reads);
    // the others did not: half of it is far beyond a brief try on any machine.
    EXPECT_GE(took[0], std::chrono::milliseconds(9500));
    for (std::size_t i = 1; i < took.size(); ++i) EXPECT_LT(took[i], std::chrono::seconds(5)) << "record " << i;
    const auto problems = zelktest::taggedRecordProblems(zelktest::readFile(path), kSpansWrites, 1, 5);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

}  // namespace
