// zelklog show --follow: records written while it runs arrive once each,
// through rotation by rename and by truncation, and a stop request ends it
// cleanly.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zelk/loggers.h>

#include "read/log_input.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/eventually.h"
#include "support/json_lines.h"
#include "support/tagged_records.h"
#include "tool_fixture.h"
#include "tool_runner.h"

using nlohmann::json;
using zelktest::eventually;
using zelktest::jsonLinesSoFar;
using zelktest::runTool;
using zelktest::ToolRun;

namespace {

// The status codes of the whole JSON lines printed so far.
std::vector<int> statusesShown(const std::string& out)
{
    std::vector<int> statuses;
    for (const json& object : jsonLinesSoFar(out)) statuses.push_back(object["fields"]["status"].get<int>());
    return statuses;
}

void writeRecords(const std::string& log, int from, int to)
{
    for (int status = from; status <= to; ++status) {
        ASSERT_EQ(runTool({"error", "--log", log, "--vendor", "1", "--status", std::to_string(status), "--description",
                           "step " + std::to_string(status) + ", of nine"})
                      .exitCode,
                  0);
    }
}

std::vector<int> range(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i <= to; ++i) values.push_back(i);
    return values;
}

// args: log file, writer number, record count. Says "ready" when its logger
// is built and logs its tagged records when told "go".
ZELK_CHILD_ROLE(taggedWriter)
{
    const int writer = std::stoi(args.at(1));
    const int count = std::stoi(args.at(2));
    ZelkLogger logger{TStr(args.at(0).c_str())};
    logger.startLogging();
    zelktest::tellParent("ready");
    if (!zelktest::awaitParent("go")) return 2;
    for (int sequence = 0; sequence < count; ++sequence) logger.log(zelktest::taggedRecord(writer, sequence));
    return 0;
}

// "w<writer>-s<sequence>" of each tagged record among the objects, in order.
std::vector<std::string> tagsOf(const std::vector<json>& objects)
{
    std::vector<std::string> tags;
    for (const json& object : objects) {
        if (object["kind"] != "error") {
            tags.push_back("(not a record: " + object.dump() + ")");
            continue;
        }
        tags.push_back(object["fields"]["description"].get<std::string>());
    }
    return tags;
}

// Sanitizer builds run the same writers with fewer records.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kRecordsPerWriter = 300;
#else
constexpr int kRecordsPerWriter = 1500;
#endif

}  // namespace

TEST_F(ToolTest, FollowSurvivesRotationAndTruncation)
{
    const std::string log = path("follow.log");
    const std::string rotated = path("follow.log.1");
    ToolRun follower({"show", "--follow", "--json", "-n", "all", log});
    const auto shown = [&follower] { return statusesShown(follower.outputSoFar()); };
    // It waits for the log that is not there yet.
    ASSERT_TRUE(eventually([&] { return follower.errorsSoFar().find("does not exist yet") != std::string::npos; }))
        << follower.errorsSoFar();

    writeRecords(log, 1, 3);
    ASSERT_TRUE(eventually([&] { return shown().size() >= 3; })) << follower.errorsSoFar();

    std::filesystem::rename(std::filesystem::u8path(log), std::filesystem::u8path(rotated));
    writeRecords(log, 4, 6);
    ASSERT_TRUE(eventually([&] { return shown().size() >= 6; })) << follower.errorsSoFar();
    EXPECT_NE(follower.errorsSoFar().find("has been replaced"), std::string::npos) << follower.errorsSoFar();

    std::filesystem::resize_file(std::filesystem::u8path(log), 0);
    // Writing only after it saw the truncation: a log that grows back past
    // the old size before the next look would be indistinguishable.
    ASSERT_TRUE(eventually([&] { return follower.errorsSoFar().find("truncated") != std::string::npos; }))
        << follower.errorsSoFar();
    writeRecords(log, 7, 9);
    ASSERT_TRUE(eventually([&] { return shown().size() >= 9; })) << follower.errorsSoFar();

    if (follower.interrupt()) {
        const zelktest::ToolResult end = follower.wait();
        EXPECT_EQ(end.exitCode, 0) << end.err;
        EXPECT_NE(end.err.find("9 records shown"), std::string::npos) << end.err;
        EXPECT_EQ(statusesShown(end.out), range(1, 9));
    } else {
        EXPECT_EQ(shown(), range(1, 9));
    }
}

void appendTo(const std::string& log, const std::string& bytes)
{
    std::ofstream out(std::filesystem::u8path(log), std::ios::binary | std::ios::app);
    out << bytes;
}

// An error record as the library writes it; version: with the component's
// version line (written only when the caller gives one).
std::string errorRecord(const std::string& reason, bool version)
{
    const std::string header = "2024/03/07 14:05:09 812\t";
    return header + "Reason=" + reason + "\n" + header + "ComputerName=WS-0417\n" + header + "OS=6.2.9200.\n" + header +
           "File=setup.cpp,Line=88\n" + header + "VendorID=1 [Core]\n" + header +
           "VendorError=12 [Disk full] [while saving]\n" + (version ? header + "Core=2.5.1\n" : std::string());
}

// The reasons of what a follower hands out before it first has nothing
// more: each record whose last line is in, of every shape, and not the
// line the data stops inside. Asked once, with no wait between the write
// and the ask, so nothing here depends on how long a quiet lasts.
std::vector<std::string> handedOut(zelklog::LogInput& input)
{
    std::vector<std::string> reasons;
    zelklog::LogRecord record;
    while (input.next(record, true) == zelklog::LogInput::Status::Record) {
        std::string reason = "(" + std::to_string(record.entries.size()) + " entries)";
        for (const zelklog::LogEntry& entry : record.entries) {
            if (entry.key == "Reason" || entry.key == "Message") reason = std::string(entry.value);
        }
        reasons.push_back(reason);
    }
    return reasons;
}

TEST_F(ToolTest, FollowerHandsOutEveryWholeRecordAtOnce)
{
    const std::string log = path("shapes.log");
    ASSERT_TRUE(zelktest::writeFile(log, errorRecord("with version", true) + errorRecord("without version", false)));
    zelklog::LogInput input(log);
    std::string message;
    ASSERT_TRUE(input.open(message)) << message;
    EXPECT_EQ(handedOut(input), (std::vector<std::string>{"with version", "without version"}));

    appendTo(log, errorRecord("written later", false) + "2024/03/07 14:05:10 812 [Core] cache rebuilt \n" +
                      "2024/03/07,14:05:10,812,6.2,WS-0417,1.0,1:2,3:4,[Core],5,\n");
    EXPECT_EQ(handedOut(input), (std::vector<std::string>{"written later", "cache rebuilt", "(7 entries)"}));

    // Data that stops inside a line: that line is not handed out until its
    // rest comes, and then as one line.
    const std::string cut = errorRecord("cut in two", false);
    appendTo(log, cut.substr(0, 40));
    EXPECT_EQ(handedOut(input), std::vector<std::string>{});
    appendTo(log, cut.substr(40));
    EXPECT_EQ(handedOut(input), std::vector<std::string>{"cut in two"});
}

// Started on a log that has records, it shows the last ten, then what comes.
TEST_F(ToolTest, FollowStartsWithTheLastTenRecords)
{
    const std::string log = path("tail.log");
    writeRecords(log, 1, 12);
    ToolRun follower({"show", "-f", "--json", log});
    ASSERT_TRUE(eventually([&] { return statusesShown(follower.outputSoFar()).size() >= 10; }));
    writeRecords(log, 13, 13);
    ASSERT_TRUE(eventually([&] { return statusesShown(follower.outputSoFar()).size() >= 11; }));
    if (follower.interrupt()) {
        const zelktest::ToolResult end = follower.wait();
        EXPECT_EQ(end.exitCode, 0) << end.err;
        EXPECT_EQ(statusesShown(end.out), range(3, 13));
    } else {
        EXPECT_EQ(statusesShown(follower.outputSoFar()), range(3, 13));
    }
}

// A two-line error record at 14:00:00 plus `second` seconds.
std::string stampedRecord(int second, int status)
{
    char header[64];
    std::snprintf(header, sizeof header, "2024/03/07 %02d:%02d:%02d 812\t", 14 + second / 3600, second / 60 % 60,
                  second % 60);
    return std::string(header) + "Reason=Fatal error\n" + header + "VendorError=" + std::to_string(status) + "\n";
}

// Following several logs, -n N is the last N records of each, as tail -F
// shows the last lines of each file, merged in time order; then whatever
// comes to any of them, a log created later too.
TEST_F(ToolTest, FollowingSeveralLogsStartsWithTheLastRecordsOfEach)
{
    // a: 3000 records two seconds apart, so long that it is read from near
    // its end; b: two, one before all of a's and one between a's last two.
    std::string longer;
    for (int n = 1; n <= 3000; ++n) longer += stampedRecord(2 * n, n);
    const struct {
        const char* lines;
        std::vector<int> first;  // the statuses shown before the new records
    } cases[] = {
        {"2", {10001, 2999, 10002, 3000}},
        {"1", {10002, 3000}},
        {"0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("-n ") + c.lines);
        const std::string a = path("a.log"), b = path("b.log"), later = path("later.log");
        std::filesystem::remove(std::filesystem::u8path(later));
        ASSERT_TRUE(zelktest::writeFile(a, longer));
        ASSERT_TRUE(zelktest::writeFile(b, stampedRecord(1, 10001) + stampedRecord(5999, 10002)));
        ToolRun follower({"show", "-f", "--json", "-n", c.lines, a, b, later});
        const auto count = [&follower] { return statusesShown(follower.outputSoFar()).size(); };
        // The start is printed once the logs are read as far as they went.
        ASSERT_TRUE(eventually([&] { return count() >= c.first.size(); })) << follower.errorsSoFar();
        // Then new records, until one is shown: with -n 0 nothing told when
        // the start was read, so those written before it are not shown.
        int next = 10003;
        ASSERT_TRUE(eventually([&] {
            if (count() > c.first.size()) return true;
            appendTo(b, stampedRecord(7000 + next - 10003, next));
            ++next;
            return false;
        })) << follower.errorsSoFar();
        const auto lastShown = [&follower](int status) {
            const std::vector<int> all = statusesShown(follower.outputSoFar());
            return !all.empty() && all.back() == status;
        };
        ASSERT_TRUE(eventually([&] { return lastShown(next - 1); })) << follower.errorsSoFar();
        ASSERT_TRUE(zelktest::writeFile(later, stampedRecord(9000, 20001)));
        ASSERT_TRUE(eventually([&] { return lastShown(20001); })) << follower.errorsSoFar();

        // The start, then the new records from the first one shown on.
        std::vector<int> expected = c.first;
        const std::vector<int> all = statusesShown(follower.outputSoFar());
        const int firstNew = all.at(c.first.size());
        if (!c.first.empty()) {
            EXPECT_EQ(firstNew, 10003);  // written after the start was shown
        }
        for (int status = firstNew; status < next; ++status) expected.push_back(status);
        expected.push_back(20001);
        const std::vector<json> shown = jsonLinesSoFar(follower.outputSoFar());
        EXPECT_EQ(statusesShown(follower.outputSoFar()), expected);
        for (const json& object : shown) {
            // The long log's records come from near its end: not numbered.
            if (object["file"] == a) {
                EXPECT_TRUE(object["line"].is_null()) << object.dump();
            } else {
                EXPECT_TRUE(object["line"].is_number()) << object.dump();
            }
        }
        if (follower.interrupt()) {
            const zelktest::ToolResult end = follower.wait();
            EXPECT_EQ(end.exitCode, 0) << end.err;
            EXPECT_EQ(statusesShown(end.out), expected);
        }
    }
}

// Truncated and written again at once, before the follower looks: the log
// grows back past the old read position, which only the bytes before that
// position give away. Every new record arrives, none is skipped, and no
// fragment of one shows up as a record of its own.
TEST_F(ToolTest, FollowSeesATruncationTheLogGrewBackOver)
{
    const std::string log = path("regrow.log");
    writeRecords(log, 1, 3);
    ToolRun follower({"show", "-f", "--json", "-n", "all", log});
    ASSERT_TRUE(eventually([&] { return statusesShown(follower.outputSoFar()).size() >= 3; }))
        << follower.errorsSoFar();
    std::filesystem::resize_file(std::filesystem::u8path(log), 0);
    writeRecords(log, 4, 8);
    ASSERT_TRUE(eventually([&] { return statusesShown(follower.outputSoFar()).size() >= 8; }))
        << follower.errorsSoFar();
    const std::vector<json> shown = jsonLinesSoFar(follower.outputSoFar());
    for (const json& object : shown) EXPECT_FALSE(object.contains("damaged")) << object.dump();
    EXPECT_EQ(statusesShown(follower.outputSoFar()), range(1, 8));
    EXPECT_NE(follower.errorsSoFar().find("truncated"), std::string::npos) << follower.errorsSoFar();
}

// show -f started before its log exists, stopped by the scheduler once it
// has said that it waits: the log appears and is rotated twice by rename
// before it looks again. It shows what each file it became holds, oldest
// first, and nothing of a rotated file that was there before it started.
TEST_F(ToolTest, FollowStartedBeforeTheLogReadsTheFilesItBecameFirst)
{
    for (const bool olderCopy : {false, true}) {
        SCOPED_TRACE(olderCopy ? "an older LOG.1 beside it" : "nothing beside it");
        const std::string log = path(olderCopy ? "late-beside.log" : "late.log");
        if (olderCopy) writeRecords(log + ".1", 100, 101);
        ToolRun follower({"show", "-f", "--json", "-n", "all", log});
        ASSERT_TRUE(eventually([&] { return follower.errorsSoFar().find("does not exist yet") != std::string::npos; }))
            << follower.errorsSoFar();
        if (!follower.pause()) GTEST_SKIP() << "a process cannot be stopped here";
        for (int from : {1, 4}) {
            writeRecords(log, from, from + 2);
            ASSERT_EQ(runTool({"rotate", log}).exitCode, 0);
        }
        writeRecords(log, 7, 8);
        ASSERT_TRUE(follower.resume());
        ASSERT_TRUE(eventually([&] { return statusesShown(follower.outputSoFar()).size() >= 8; }))
            << follower.errorsSoFar();
        EXPECT_EQ(statusesShown(follower.outputSoFar()), range(1, 8)) << follower.errorsSoFar();
    }
}

// How a soak rotates its log: always by rename, or by rename and by copy
// and truncate in turn.
enum class Rotations { ByRename, AlsoByCopyTruncate };

// Records each writer logs; ZELK_FOLLOW_SOAK_RECORDS sets more for a longer
// run by hand.
int recordsPerWriter()
{
    const std::optional<std::string> wanted = zelktest::getEnv("ZELK_FOLLOW_SOAK_RECORDS");
    return wanted ? std::stoi(*wanted) : kRecordsPerWriter;
}

// show -f, stopped by the scheduler once it has shown what the log held:
// records are written, the log is copied and emptied by `zelklog rotate
// --copytruncate`, and more are written, all before it runs again. It shows
// each once, in order: those only the copy holds first.
TEST_F(ToolTest, FollowReadsWhatOnlyTheCopyHolds)
{
    const std::string log = path("copied.log");
    writeRecords(log, 1, 3);
    ToolRun follower({"show", "-f", "--json", "-n", "all", log});
    const auto shown = [&follower] { return statusesShown(follower.outputSoFar()); };
    ASSERT_TRUE(eventually([&] { return shown().size() >= 3; })) << follower.errorsSoFar();
    if (!follower.pause()) GTEST_SKIP() << "a process cannot be stopped here";
    writeRecords(log, 4, 5);
    const zelktest::ToolResult rotated = runTool({"rotate", "--copytruncate", log});
    writeRecords(log, 6, 7);
    ASSERT_TRUE(follower.resume());
    ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
    ASSERT_TRUE(eventually([&] { return shown().size() >= 7; })) << follower.errorsSoFar();
    EXPECT_EQ(shown(), range(1, 7));
    EXPECT_NE(follower.errorsSoFar().find("reading the rest of the copy first"), std::string::npos)
        << follower.errorsSoFar();
}

// Four writers log while the log is rotated again and again by `zelklog
// rotate`, which holds the writers' locks: every record is in exactly one of
// the files, and the follower, which reads each rotated file to its end
// before the next (and the rest of each copy before the log it was copied
// from), shows each once and each writer's in order.
//
// A log that is written and then copied and emptied before the follower saw
// any of it cannot be told from one that was only written: with copies, this
// process logs a marker record after each rotation and lets the next copy
// come only once the follower has shown it, so that the follower has read
// some of the log it copies. Then the follower is stopped while the log is
// copied and emptied, and the writers, who go on, leave records that only
// the copy holds.
void rotateUnderLiveWriters(const std::string& log, Rotations kind)
{
    constexpr int kWriters = 4;
    const int perWriter = recordsPerWriter();
    ToolRun follower({"show", "-f", "--json", "-n", "all", log});
    ASSERT_TRUE(eventually([&] { return follower.errorsSoFar().find("does not exist yet") != std::string::npos; }))
        << follower.errorsSoFar();

    std::vector<std::unique_ptr<zelktest::ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<zelktest::ChildProcess>());
        ASSERT_TRUE(writers.back()->start("taggedWriter", {log, std::to_string(w), std::to_string(perWriter)}));
        std::string line;
        ASSERT_TRUE(writers.back()->readLine(line, 60000));
        ASSERT_EQ(line, "ready");
    }
    for (auto& writer : writers) ASSERT_TRUE(writer->tell("go"));
    // Rotations while they write, until every writer has ended (and a few
    // at least, however fast the writers are).
    int rotations = 0;
    int copies = 0;
    std::vector<std::optional<int>> ended(writers.size());
    const auto allEnded = [&] {
        bool all = true;
        for (std::size_t w = 0; w < writers.size(); ++w) {
            if (!ended[w]) ended[w] = writers[w]->wait(0);
            all = all && ended[w].has_value();
        }
        return all;
    };
    ZelkLogger markers{TStr(log.c_str())};
    markers.startLogging();
    int marked = 0;
    const auto markerShown = [&follower](int marker) {
        return follower.outputSoFar().find("\"w" + std::to_string(kWriters) + "-s" + std::to_string(marker) + "\"") !=
               std::string::npos;
    };
    while (!allEnded() || rotations < 6) {
        std::vector<std::string> args{"rotate", "--keep", "1000", log};
        const bool copy = kind == Rotations::AlsoByCopyTruncate && rotations % 2 == 1;
        if (copy) {
            ASSERT_TRUE(eventually([&] { return markerShown(marked - 1); })) << follower.errorsSoFar();
            args.insert(args.begin() + 1, "--copytruncate");
            ++copies;
        }
        const bool paused = copy && follower.pause();
        const zelktest::ToolResult rotated = runTool(args);
        if (paused) {
            ASSERT_TRUE(follower.resume());
        }
        ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
        ++rotations;
        if (kind == Rotations::AlsoByCopyTruncate) markers.log(zelktest::taggedRecord(kWriters, marked++));
    }
    for (const std::optional<int>& code : ended) EXPECT_EQ(code, 0);
    ::testing::Test::RecordProperty("rotations", rotations);
    ::testing::Test::RecordProperty("copies", copies);

    // Each record once among the files, oldest file first.
    std::vector<std::string> files;
    for (int k = rotations; k >= 1; --k) {
        if (std::filesystem::exists(std::filesystem::u8path(log + '.' + std::to_string(k)))) {
            files.push_back(log + '.' + std::to_string(k));
        }
    }
    if (std::filesystem::exists(std::filesystem::u8path(log))) files.push_back(log);
    std::map<std::string, int> stored;
    for (const std::string& file : files) {
        const zelktest::ToolResult read = runTool({"show", "--json", file});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        for (const std::string& tag : tagsOf(jsonLinesSoFar(read.out))) ++stored[tag];
    }
    const std::size_t total = static_cast<std::size_t>(kWriters * perWriter + marked);
    EXPECT_EQ(stored.size(), total);
    for (const auto& [tag, count] : stored) EXPECT_EQ(count, 1) << tag;

    // The follower: the same records, each once, each writer's in order.
    ASSERT_TRUE(eventually([&] { return jsonLinesSoFar(follower.outputSoFar()).size() >= total; }))
        << jsonLinesSoFar(follower.outputSoFar()).size() << " of " << total << "\n"
        << follower.errorsSoFar();
    const std::vector<std::string> followed = tagsOf(jsonLinesSoFar(follower.outputSoFar()));
    EXPECT_EQ(followed.size(), total) << follower.errorsSoFar();
    std::map<int, int> nextOf;
    for (const std::string& tag : followed) {
        int writer = -1, sequence = -1;
        ASSERT_EQ(std::sscanf(tag.c_str(), "w%d-s%d", &writer, &sequence), 2) << tag;
        ASSERT_EQ(sequence, nextOf[writer]) << "writer " << writer << "\n" << follower.errorsSoFar();
        nextOf[writer] = sequence + 1;
    }
    // Nothing was lost, so nothing is said to be.
    const std::string notes = follower.errorsSoFar();
    EXPECT_EQ(notes.find("lost"), std::string::npos) << notes;
    // How many copies held records the follower had not read when the log
    // was emptied (the writers are not paced, so no count is certain).
    int unreadCopies = 0;
    const std::string rest = "reading the rest of the copy first (";
    for (std::size_t at = notes.find(rest); at != std::string::npos; at = notes.find(rest, at + 1)) {
        if (notes.compare(at + rest.size(), 2, "0 ") != 0) ++unreadCopies;
    }
    ::testing::Test::RecordProperty("copies_with_unread_records", unreadCopies);
}

TEST_F(ToolTest, RotationUnderLiveWritersLosesNothing)
{
    rotateUnderLiveWriters(path("busy.log"), Rotations::ByRename);
}

TEST_F(ToolTest, CopyTruncateUnderLiveWritersLosesNothing)
{
    rotateUnderLiveWriters(path("copied.log"), Rotations::AlsoByCopyTruncate);
}

// A follower whose reader goes away ends at once, says nothing and exits
// with 0, as the end of a pipe is no failure of its own: while it
// waits for records (the end is seen without a write), and while it prints
// a log's records (the write fails).
TEST_F(ToolTest, FollowEndsQuietlyWhenItsOutputGoesAway)
{
    const std::string log = path("gone.log");
    writeRecords(log, 1, 1);
    for (const char* start : {"0", "all"}) {
        SCOPED_TRACE(start);
        if (std::string(start) == "all") {
            // More than a pipe holds, so that a write meets the closed end.
            std::string many;
            const std::string line = zelktest::readFile(log);
            while (many.size() < 1024 * 1024) many += line;
            ASSERT_TRUE(zelktest::writeFile(log, many));
        }
        zelktest::ChildProcess follower;
        zelktest::ChildProcess reader;
        ASSERT_TRUE(follower.startProgramIntoPipe(zelktest::toolPath(), {"show", "-f", "--json", "-n", start, log},
                                                  path("follower.err")));
        // A reader that reads nothing and ends at once, as `head -c 0` would.
        ASSERT_TRUE(reader.startProgramReading(follower, zelktest::toolPath(), {"lookup", "1"}, path("reader.out"),
                                               path("reader.err")));
        EXPECT_EQ(reader.wait(60000), 0);
        const std::optional<int> ended = follower.wait(60000);
        ASSERT_TRUE(ended.has_value()) << "the follower still runs after its reader went away";
        EXPECT_EQ(*ended, 0);
        EXPECT_EQ(zelktest::readFile(path("follower.err")), "");
    }
}
