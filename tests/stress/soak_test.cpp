// Many processes logging to one file at once, some of them killed at random
// moments. Every line is read back: records stay whole and contiguous, none
// is lost or repeated, and no writer waits anywhere near the lock time-out
// behind one that died.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zelk/loggers.h>

#include "stress/stress_log.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sanitizer builds run the same writers with fewer records, so that the
// binary stays within seconds.
#if defined(__SANITIZE_THREAD__)
constexpr int kRecordDivisor = 20;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kRecordDivisor = 5;
#else
constexpr int kRecordDivisor = 1;
#endif

#if defined(_WIN32)
// Every writer is a Windows program started under Wine: fewer, shorter writers.
constexpr int kSoakWriters = 8;
constexpr int kSoakRecords = 1000;
constexpr int kSurvivors = 4;
constexpr int kVictims = 4;
constexpr int kSurvivorRecords = 500;
#else
constexpr int kSoakWriters = 16;
constexpr int kSoakRecords = 5000 / kRecordDivisor;
constexpr int kSurvivors = 4;
constexpr int kVictims = 4;
constexpr int kSurvivorRecords = 3000 / kRecordDivisor;
#endif
#if defined(_WIN32)
// The C runtime's append mode moves to the end before every line, which
// writes out what the stream holds: each line reaches the file in a write of
// its own, whole, and a writer killed inside a record leaves its first lines.
constexpr bool kRecordReachesFileWhole = false;
#else
// A record smaller than the stream's buffer reaches the file in one write
// when the stream is closed: a killed writer leaves all of it or nothing.
constexpr bool kRecordReachesFileWhole = true;
#endif

// A victim never runs out of records before it is killed.
constexpr int kVictimRecords = 100000000;

bool awaitFile(const std::string& path, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!zelktest::fileExists(path)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// args: log file, writer number, record count, start file. Says "ready" when
// its logger is built, starts when the start file appears, and ends with
// "done <longest log call in microseconds>".
ZELK_CHILD_ROLE(stressWriter) {
    const int writer = std::stoi(args.at(1));
    const int count = std::stoi(args.at(2));
    ZelkLogger logger{TStr(args.at(0).c_str())};
    logger.startLogging();
    zelktest::tellParent("ready");
    if (!awaitFile(args.at(3), 60000)) return 2;
    long long longest = 0;
    for (int sequence = 0; sequence < count; ++sequence) {
        const ZelkErrorBase record = zelkstress::taggedRecord(writer, sequence);
        const auto begin = Clock::now();
        logger.log(record);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
        longest = std::max<long long>(longest, took);
    }
    zelktest::tellParent("done " + std::to_string(longest));
    return 0;
}

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zelktest::writeFile(dir.file("ZelkErrorCodes.xml"), zelkstress::coreTableXml()));
    }

    // Starts `count` writers numbered from `first`, each logging `records`.
    void startWriters(int first, int count, int records) {
        for (int w = first; w < first + count; ++w) {
            writers.push_back(std::make_unique<zelktest::ChildProcess>());
            ASSERT_TRUE(writers.back()->start(
                "stressWriter", {logPath, std::to_string(w), std::to_string(records), startPath}));
        }
    }

    void awaitReady() {
        for (auto& child : writers) {
            std::string line;
            ASSERT_TRUE(child->readLine(line, 60000));
            ASSERT_EQ(line, "ready");
        }
    }

    // Waits for writer `index` to finish; its longest log call in microseconds.
    long long awaitDone(std::size_t index) {
        std::string line;
        EXPECT_TRUE(writers[index]->readLine(line, 300000)) << "writer " << index << " did not finish";
        EXPECT_EQ(line.rfind("done ", 0), 0u) << line;
        const auto code = writers[index]->wait(60000);
        EXPECT_TRUE(code.has_value() && *code == 0) << "writer " << index;
        return line.size() > 5 ? std::stoll(line.substr(5)) : -1;
    }

    zelktest::TempDir dir;
    zelktest::ScopedEnv dataDir{"ZELK_DATA_DIR", dir.path()};
    zelktest::ScopedEnv lockDir{"ZELK_LOCK_DIR", dir.path()};
    std::string logPath = dir.file("soak.log");
    std::string startPath = dir.file("start");
    std::vector<std::unique_ptr<zelktest::ChildProcess>> writers;
};

// The checker itself must see what the soak looks for: two records whose
// lines interleave, a torn last line, a lost and a repeated record.
TEST_F(SoakTest, CheckerSeesInterleavedTornLostAndRepeatedRecords) {
    const std::string path = dir.file("checked.log");
    {
        ZelkLogger logger{TStr(path.c_str())};
        logger.startLogging();
        for (int sequence : {0, 1, 1, 3}) logger.log(zelkstress::taggedRecord(0, sequence));
    }
    const zelkstress::LogCheck clean = zelkstress::checkLog(path);
    EXPECT_TRUE(clean.problems.empty());
    EXPECT_EQ(clean.sequences.at(0), (std::vector<int>{0, 1, 1, 3}));
    EXPECT_FALSE(zelkstress::sequenceProblems(clean, 0, 4, true).empty()) << "1 twice and 2 missing";
    EXPECT_FALSE(zelkstress::sequenceProblems(clean, 0, 10, false).empty()) << "not a prefix";
    EXPECT_TRUE(zelkstress::sequenceProblems(clean, 0, 10, false).size() == 1);

    // Swap two lines between the first two records, and cut the last line.
    std::string bytes = zelktest::readFile(path);
    std::vector<std::string> lines;
    for (std::size_t start = 0, at; (at = bytes.find('\n', start)) != std::string::npos; start = at + 1) {
        lines.push_back(bytes.substr(start, at + 1 - start));
    }
    ASSERT_EQ(lines.size(), 28u);
    std::swap(lines[5], lines[12]);
    lines.back().resize(lines.back().size() / 2);
    bytes.clear();
    for (const std::string& line : lines) bytes += line;
    ASSERT_TRUE(zelktest::writeFile(path, bytes));
    const zelkstress::LogCheck broken = zelkstress::checkLog(path);
    EXPECT_EQ(broken.records, 1u) << "only the third record is still whole";
    EXPECT_EQ(broken.problems.size(), 3u) << "two mixed records and the torn line";
    ASSERT_EQ(broken.partials.size(), 1u) << "the last record's whole lines";
    EXPECT_EQ(broken.partials[0].lines, 6u);
}

// If the lock let two writers in at once, lines would interleave; if a record
// went out in pieces, or a writer lost or repeated one, the sequences show it.
TEST_F(SoakTest, ManyProcessesKeepEveryRecordWholeAndInOrder) {
    startWriters(0, kSoakWriters, kSoakRecords);
    awaitReady();
    ASSERT_TRUE(zelktest::writeFile(startPath, "go"));
    for (std::size_t i = 0; i < writers.size(); ++i) awaitDone(i);

    const zelkstress::LogCheck check = zelkstress::checkLog(logPath);
    EXPECT_TRUE(check.problems.empty()) << check.problems.size() << " problems, first: " << check.problems.front();
    EXPECT_TRUE(check.partials.empty());
    EXPECT_EQ(check.records, static_cast<std::size_t>(kSoakWriters * kSoakRecords));
    for (int w = 0; w < kSoakWriters; ++w) {
        for (const std::string& problem : zelkstress::sequenceProblems(check, w, kSoakRecords, true)) {
            ADD_FAILURE() << problem;
        }
    }
}

// A writer killed while it waits, writes or holds the lock loses at most its
// unfinished record: on Linux that record is there whole or not at all; on
// Windows its first lines may be there (kRecordReachesFileWhole), each line
// whole and nothing of it after them. The others finish all their records,
// untouched, and never wait out the ten-second time-out.
TEST_F(SoakTest, KilledWritersLoseOnlyTheirUnfinishedRecord) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    startWriters(0, kSurvivors, kSurvivorRecords);
    startWriters(kSurvivors, kVictims, kVictimRecords);
    awaitReady();
    ASSERT_TRUE(zelktest::writeFile(startPath, "go"));

    std::uniform_int_distribution<int> pause(5, 150);
    for (int v = 0; v < kVictims; ++v) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        ASSERT_TRUE(writers[kSurvivors + v]->kill());
        EXPECT_TRUE(writers[kSurvivors + v]->wait(10000).has_value());
    }
    long long longest = 0;
    for (int s = 0; s < kSurvivors; ++s) longest = std::max(longest, awaitDone(s));

    const zelkstress::LogCheck check = zelkstress::checkLog(logPath);
    EXPECT_TRUE(check.problems.empty()) << check.problems.size() << " problems, first: " << check.problems.front();
    for (int w = 0; w < kSurvivors; ++w) {
        for (const std::string& problem : zelkstress::sequenceProblems(check, w, kSurvivorRecords, true)) {
            ADD_FAILURE() << problem;
        }
    }
    std::size_t victimRecords = 0;
    for (int w = kSurvivors; w < kSurvivors + kVictims; ++w) {
        for (const std::string& problem : zelkstress::sequenceProblems(check, w, kVictimRecords, false)) {
            ADD_FAILURE() << problem;
        }
        const auto found = check.sequences.find(w);
        victimRecords += found == check.sequences.end() ? 0 : found->second.size();
    }
    for (const zelkstress::PartialRecord& partial : check.partials) {
        SCOPED_TRACE("partial record at line " + std::to_string(partial.firstLine + 1));
        EXPECT_FALSE(kRecordReachesFileWhole);
        const auto owner = check.writerOfHeader.find(partial.header);
        EXPECT_TRUE(owner == check.writerOfHeader.end() || owner->second >= kSurvivors) << "a survivor's record";
        const auto last = check.lastLineOfHeader.find(partial.header);
        EXPECT_TRUE(last == check.lastLineOfHeader.end() || last->second < partial.firstLine)
            << "the writer went on after it";
        EXPECT_EQ(std::count_if(check.partials.begin(), check.partials.end(),
                                [&](const zelkstress::PartialRecord& other) { return other.header == partial.header; }),
                  1);
    }
    // Killed only after they had been logging side by side with the others.
    EXPECT_GT(victimRecords, 0u);
    std::cout << "records of the killed writers: " << victimRecords << "\n";
    // The lock of a dead writer is free at once; a wait near 10 s would mean
    // a survivor ran into the time-out.
    EXPECT_LT(longest, 2000000) << "longest log call of a survivor, in microseconds";
    std::cout << "longest log call of a survivor: " << longest << " us\n";
}

}  // namespace
