#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logger/table_fixture.h"
#include "support/tagged_records.h"
#include "support/log_lines.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/temp_dir.h"
#include "logger/logging_roles.h"

using zelktest::readLines;
// Large records, which the child role logs as well.
constexpr auto kSpansWrites = zelktest::RecordSize::SpansWrites;

namespace {

class LoggerProcessesTest : public zelktest::TableFixture<> {};

// Processes and the parent writing one file at once: every record whole,
// together and exactly once.
TEST_F(LoggerProcessesTest, ProcessesLoggingToOneFileKeepRecordsWhole)
{
    constexpr int kChildren = 3;
    constexpr int kRecords = 12;
    const std::string path = mDir.file("shared.log");

    std::vector<std::unique_ptr<zelktest::ChildProcess>> children;
    ASSERT_TRUE(zelktest::startTaggedWriters(children, std::vector<std::string>(kChildren, path), kRecords));
    ZelkLogger parent(TStr(path.c_str()));
    parent.startLogging();
    for (auto& child : children) ASSERT_TRUE(child->tell("go"));
    for (int s = 0; s < kRecords; ++s) parent.log(zelktest::taggedRecord(kChildren, s, kSpansWrites));
    for (auto& child : children) EXPECT_EQ(child->wait(60000), 0);

    const auto problems =
        zelktest::taggedRecordProblems(zelktest::readFile(path), kSpansWrites, kChildren + 1, kRecords);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// A child logging to b/x.log holds the mutex a logger of a/x.log needs: the
// parent's record is written only after the child's record is complete. The
// child leaves the lock 700 ms after the parent's writer started, which only
// gives that writer the chance to wait; a slower machine makes the test
// weaker, never wrong (it fails only past the ten-second time-out).
TEST_F(LoggerProcessesTest, SameFileNameInOtherFoldersExcludeEachOther)
{
    zelktest::TempDir childDir;
    const std::string marker = mDir.file("child-done");
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("lingerInsideLog", {childDir.file("x.log"), marker}));
    std::string line;
    ASSERT_TRUE(child.readLine(line, 20000));
    ASSERT_EQ(line, "inside");

    ZelkLogger parent(TStr(mDir.file("x.log").c_str()));
    parent.startLogging();
    const zelktest::MarkerProbe probe(marker);
    std::thread writer([&] { parent.log(probe); });
    // The child holds the lock until told; the pause is the parent's writer's
    // chance to write while it should be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(child.tell("leave"));
    writer.join();
    EXPECT_TRUE(probe.markerSeen);
    EXPECT_EQ(child.wait(20000), 0);
    EXPECT_EQ(readLines(mDir.file("x.log")).size(), 1u);
    EXPECT_EQ(readLines(childDir.file("x.log")).size(), 1u);
}

// A process killed inside log() leaves no stuck lock: the next writer gets
// it long before the ten-second time-out.
TEST_F(LoggerProcessesTest, KilledHolderDoesNotStallNextWriter)
{
    const std::string path = mDir.file("killed.log");
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("lingerInsideLog", {path, ""}));
    std::string line;
    ASSERT_TRUE(child.readLine(line, 20000));
    ASSERT_EQ(line, "inside");
    ASSERT_TRUE(child.kill());
    ASSERT_TRUE(child.wait(20000).has_value());

    ZelkLogger next(TStr(path.c_str()));
    next.startLogging();
    const auto start = std::chrono::steady_clock::now();
    next.log(zelktest::taggedRecord(0, 0, kSpansWrites));
    // Half the ten-second time-out: a wait for the dead holder's lock would
    // run all of it; a free lock takes milliseconds even on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // Whatever the killed child left, the next record is whole at the end.
    const auto lines = readLines(path);
    ASSERT_GE(lines.size(), 7u);
    std::string last;
    for (auto line = lines.end() - 7; line != lines.end(); ++line) last += *line + zelktest::storedLineEnd();
    EXPECT_TRUE(zelktest::taggedRecordProblems(last, kSpansWrites, 1, 1).empty());
}

}  // namespace
