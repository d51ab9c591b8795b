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

#include "stress/soak_size.h"
#include "support/tagged_records.h"
#include "support/child_process.h"
#include "support/sample_table.h"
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

const zelktest::SoakSize kSize = zelktest::soakSize();
const int kSoakWriters = kSize.writers;
const int kSoakRecords = kSize.records / kRecordDivisor;
constexpr int kSurvivors = 4;
constexpr int kVictims = 4;
const int kSurvivorRecords = kSize.survivorRecords / kRecordDivisor;
// A victim never runs out of records before it is killed.
constexpr int kVictimRecords = 100000000;

// A log call that waited for a dead writer's lock would run out the whole
// ten-second time-out. Half of it is far above any wait for a live holder,
// also on a loaded two-core machine or under a sanitizer, and still below it.
constexpr long long kLongestFairWaitUs = 5000000;

// Logs records first .. first+count-1 of writer; the longest call, in
// microseconds, goes into longest.
void logTagged(ZelkLogger& logger, int writer, int first, int count, long long& longest)
{
    for (int sequence = first; sequence < first + count; ++sequence) {
        const ZelkErrorBase record = zelktest::taggedRecord(writer, sequence);
        const auto begin = Clock::now();
        logger.log(record);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
        longest = std::max<long long>(longest, took);
    }
}

// args: log file, writer number, record count. Says "ready" when its logger
// is built, starts when told "go", and ends with "done <longest log call in
// microseconds>".
ZELK_CHILD_ROLE(stressWriter)
{
    const int writer = std::stoi(args.at(1));
    const int count = std::stoi(args.at(2));
    ZelkLogger logger{TStr(args.at(0).c_str())};
    logger.startLogging();
    zelktest::tellParent("ready");
    if (!zelktest::awaitParent("go")) return 2;
    long long longest = 0;
    logTagged(logger, writer, 0, count, longest);
    zelktest::tellParent("done " + std::to_string(longest));
    return 0;
}

// args: log file, writer number, record count. Logs the first half of its
// records, says "half" and logs the rest when told "more", so that the
// test knows it writes after every kill.
ZELK_CHILD_ROLE(survivingWriter)
{
    const int writer = std::stoi(args.at(1));
    const int count = std::stoi(args.at(2));
    ZelkLogger logger{TStr(args.at(0).c_str())};
    logger.startLogging();
    zelktest::tellParent("ready");
    if (!zelktest::awaitParent("go")) return 2;
    long long longest = 0;
    logTagged(logger, writer, 0, count / 2, longest);
    zelktest::tellParent("half");
    if (!zelktest::awaitParent("more")) return 2;
    logTagged(logger, writer, count / 2, count - count / 2, longest);
    zelktest::tellParent("done " + std::to_string(longest));
    return 0;
}

// args: log file, writer number. Logs until it is killed; says "logging"
// once its first record is in the file.
ZELK_CHILD_ROLE(victimWriter)
{
    const int writer = std::stoi(args.at(1));
    ZelkLogger logger{TStr(args.at(0).c_str())};
    logger.startLogging();
    zelktest::tellParent("ready");
    if (!zelktest::awaitParent("go")) return 2;
    logger.log(zelktest::taggedRecord(writer, 0));
    zelktest::tellParent("logging");
    for (int sequence = 1;; ++sequence) logger.log(zelktest::taggedRecord(writer, sequence));
}

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zelktest::writeFile(dir.file("ZelkErrorCodes.xml"), zelktest::coreErrorTableXml()));
    }

    // Starts `count` writers in role, numbered from `first`, with the
    // record count `records` (none when negative).
    void startWriters(const char* role, int first, int count, int records)
    {
        for (int w = first; w < first + count; ++w) {
            std::vector<std::string> args = {logPath, std::to_string(w)};
            if (records >= 0) args.push_back(std::to_string(records));
            writers.push_back(std::make_unique<zelktest::ChildProcess>());
            ASSERT_TRUE(writers.back()->start(role, args));
        }
    }

    // Waits for the line `expected` from writer index.
    void expectLine(std::size_t index, const std::string& expected)
    {
        std::string line;
        ASSERT_TRUE(writers[index]->readLine(line, 300000)) << "writer " << index << " said nothing";
        ASSERT_EQ(line, expected) << "writer " << index;
    }

    // All writers built their loggers: then they all start at once.
    void startAll()
    {
        for (std::size_t i = 0; i < writers.size(); ++i) expectLine(i, "ready");
        for (auto& child : writers) ASSERT_TRUE(child->tell("go"));
    }

    // Waits for writer `index` to finish; its longest log call in microseconds.
    long long awaitDone(std::size_t index)
    {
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
    std::vector<std::unique_ptr<zelktest::ChildProcess>> writers;
};

// The lines (each with its line end) of a log of writer 0's records
// `sequences`, written by the library.
std::vector<std::string> loggedLines(const std::string& path, std::initializer_list<int> sequences)
{
    {
        ZelkLogger logger{TStr(path.c_str())};
        logger.startLogging();
        for (int sequence : sequences) logger.log(zelktest::taggedRecord(0, sequence));
    }
    const std::string bytes = zelktest::readFile(path);
    const std::string end = zelktest::storedLineEnd();
    std::vector<std::string> lines;
    for (std::size_t start = 0, at; (at = bytes.find(end, start)) != std::string::npos; start = at + end.size()) {
        lines.push_back(bytes.substr(start, at + end.size() - start));
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to)
{
    std::string bytes;
    for (std::size_t i = from; i < to; ++i) bytes += lines[i];
    return bytes;
}

// The checker itself must see what the soak looks for: lost and repeated
// records, lines of two records mixed, a dead writer's fragment that was
// ended with a line end (allowed) and one that the next record was glued to
// (a line with bytes of two records).
TEST_F(SoakTest, CheckerTellsFragmentsFromDamage)
{
    const std::string path = dir.file("checked.log");
    const std::vector<std::string> lines = loggedLines(path, {0, 1, 1, 3});
    ASSERT_EQ(lines.size(), 28u);
    const std::string end = zelktest::storedLineEnd();

    const zelktest::LogCheck clean = zelktest::checkLog(path);
    EXPECT_TRUE(clean.problems.empty());
    EXPECT_TRUE(clean.partials.empty());
    EXPECT_EQ(clean.sequences.at(0), (std::vector<int>{0, 1, 1, 3}));
    EXPECT_EQ(zelktest::sequenceProblems(clean, 0, 4, true).size(), 1u) << "1 twice, 2 missing";
    EXPECT_EQ(zelktest::sequenceProblems(clean, 0, 10, false).size(), 1u) << "not a prefix";
    EXPECT_EQ(zelktest::sequenceProblems(clean, 0, 2, false).size(), 2u) << "more than logged";

    // The strict form for logs that no dying writer touched.
    const auto strict = [](const std::string& bytes, int records) {
        return zelktest::taggedRecordProblems(bytes, zelktest::RecordSize::Short, 1, records);
    };
    EXPECT_TRUE(strict(joined(lines, 0, 14), 2).empty());
    EXPECT_EQ(strict(joined(lines, 0, 28), 4).size(), 2u) << "1 twice, 2 missing";
    EXPECT_EQ(strict(joined(lines, 0, 14) + lines[0] + lines[1], 2).size(), 1u) << "an unfinished record";
    EXPECT_EQ(strict(joined(lines, 0, 14), 3).size(), 2u) << "2 missing, one record short";

    // Records 0 and 1 whole, then what a writer killed in its next record
    // leaves, then one more whole record.
    const std::string head = joined(lines, 0, 14);
    const std::string next = joined(lines, 14, 21);
    const std::string header = lines[0].substr(0, lines[0].find('\t'));
    const std::string cutEntry = lines[1].substr(0, header.size() + 8);  // "<header>\tCompute"
    std::vector<std::string> swapped = lines;
    std::swap(swapped[12], swapped[26]);  // the VendorError lines of records 1 and 3
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t problems;
        std::size_t partials;
        std::size_t partialLines;  // whole lines of the first partial record
        bool cut;
    };
    const bool crlf = end.size() == 2;
    const std::vector<Case> cases = {
        {"two whole lines, then the next record", head + lines[0] + lines[1] + next, 0, 1, 2, false},
        {"cut inside an entry, then ended", head + lines[0] + cutEntry + end + next, 0, 1, 1, true},
        {"cut inside a later header, then ended", head + lines[0] + header.substr(0, 7) + end + next, 0, 1, 1, true},
        {"cut inside the first header, then ended", head + header.substr(0, 12) + end + next, 0, 1, 0, true},
        {"cut inside the line end, then ended", head + lines[0] + lines[1].substr(0, lines[1].size() - 1) + end + next,
         0, 1, crlf ? 1u : 2u, crlf},
        // The next record's first line glued to the fragment: that line holds
        // bytes of two records, and the other six lines start no record.
        {"next record glued to the fragment", head + lines[0] + cutEntry + next, 1 + 6, 1, 1, false},
        // Records 1 and 3 read as their first three lines, then four lines of nothing.
        {"lines of two records swapped", joined(swapped, 0, swapped.size()), 8, 2, 3, false},
        {"the file ends inside a line", head + lines[0].substr(0, 10), 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(zelktest::writeFile(path, c.bytes));
        const zelktest::LogCheck check = zelktest::checkLog(path);
        EXPECT_EQ(check.problems.size(), c.problems) << (check.problems.empty() ? "" : check.problems.front());
        ASSERT_EQ(check.partials.size(), c.partials);
        if (c.partials == 0) continue;
        const zelktest::PartialRecord& partial = check.partials[0];
        EXPECT_EQ(partial.firstLine, c.partials == 1 ? 14u : 7u);
        EXPECT_EQ(partial.lines, c.partialLines);
        EXPECT_EQ(partial.cut, c.cut);
        EXPECT_EQ(partial.writers, std::vector<int>{0});
        // The record after writer 0's last whole one.
        if (partial.lines > 0) {
            EXPECT_EQ(partial.sequence, static_cast<int>(check.sequences.at(0).size()));
        }
    }
}

// If the lock let two writers in at once, lines would interleave; if a record
// went out in pieces, or a writer lost or repeated one, the sequences show it.
TEST_F(SoakTest, ManyProcessesKeepEveryRecordWholeAndInOrder)
{
    startWriters("stressWriter", 0, kSoakWriters, kSoakRecords);
    startAll();
    for (std::size_t i = 0; i < writers.size(); ++i) awaitDone(i);

    const zelktest::LogCheck check = zelktest::checkLog(logPath);
    EXPECT_TRUE(check.problems.empty()) << check.problems.size() << " problems, first: " << check.problems.front();
    EXPECT_TRUE(check.partials.empty());
    EXPECT_EQ(check.records, static_cast<std::size_t>(kSoakWriters * kSoakRecords));
    for (int w = 0; w < kSoakWriters; ++w) {
        for (const std::string& problem : zelktest::sequenceProblems(check, w, kSoakRecords, true)) {
            ADD_FAILURE() << problem;
        }
    }
}

// Writers killed at random moments while they wait, write or hold the lock.
// The kernel may stop a write part way when its writer is killed, so a
// killed writer's last record may be left as any prefix of itself, down to
// part of a line; the next record must still start on a line of its own.
// The survivors' records are all there, whole, once and in order; none of
// them waits anywhere near the lock's time-out behind a dead writer.
TEST_F(SoakTest, KilledWritersLoseOnlyTheirUnfinishedRecord)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    startWriters("survivingWriter", 0, kSurvivors, kSurvivorRecords);
    startWriters("victimWriter", kSurvivors, kVictims, -1);
    startAll();

    // Each victim is killed at a random moment after its first record, while
    // the survivors log their first half.
    std::uniform_int_distribution<int> pause(0, 100);
    for (int v = 0; v < kVictims; ++v) {
        expectLine(kSurvivors + v, "logging");
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        ASSERT_TRUE(writers[kSurvivors + v]->kill());
        EXPECT_TRUE(writers[kSurvivors + v]->wait(60000).has_value());
    }
    // Whatever the victims left, the survivors write after it.
    for (int s = 0; s < kSurvivors; ++s) expectLine(s, "half");
    for (int s = 0; s < kSurvivors; ++s) ASSERT_TRUE(writers[s]->tell("more"));
    long long longest = 0;
    for (int s = 0; s < kSurvivors; ++s) longest = std::max(longest, awaitDone(s));

    const zelktest::LogCheck check = zelktest::checkLog(logPath);
    EXPECT_TRUE(check.problems.empty()) << check.problems.size() << " problems, first: " << check.problems.front();
    for (int w = 0; w < kSurvivors; ++w) {
        for (const std::string& problem : zelktest::sequenceProblems(check, w, kSurvivorRecords, true)) {
            ADD_FAILURE() << problem;
        }
    }
    std::size_t victimRecords = 0;
    for (int w = kSurvivors; w < kSurvivors + kVictims; ++w) {
        for (const std::string& problem : zelktest::sequenceProblems(check, w, kVictimRecords, false)) {
            ADD_FAILURE() << problem;
        }
        const auto found = check.sequences.find(w);
        victimRecords += found == check.sequences.end() ? 0 : found->second.size();
        EXPECT_TRUE(found != check.sequences.end()) << "writer " << w << " said its first record was in";
    }
    std::map<int, int> partialsOf;
    for (const zelktest::PartialRecord& partial : check.partials) {
        SCOPED_TRACE("partial record at line " + std::to_string(partial.firstLine + 1));
        // Cut inside its first header, it may start several writers' headers;
        // one of them must be a victim's.
        EXPECT_TRUE(std::any_of(partial.writers.begin(), partial.writers.end(), [](int w) { return w >= kSurvivors; }))
            << "a survivor's record";
        if (partial.writers.size() != 1) continue;
        const int writer = partial.writers[0];
        ++partialsOf[writer];
        // The record after its last whole one, and nothing of it after this.
        const std::string header =
            std::find_if(check.writerOfHeader.begin(), check.writerOfHeader.end(), [&](const auto& entry) {
                return entry.second == writer;
            })->first;
        EXPECT_LT(check.lastLineOfHeader.at(header), partial.firstLine) << "the writer went on after it";
    }
    for (const auto& [writer, count] : partialsOf) EXPECT_EQ(count, 1) << "writer " << writer;
    std::cout << "records of the killed writers: " << victimRecords << ", partial records: " << check.partials.size()
              << "\n";
    EXPECT_LT(longest, kLongestFairWaitUs) << "longest log call of a survivor, in microseconds";
    std::cout << "longest log call of a survivor: " << longest << " us\n";
}

}  // namespace
