// zelklog show and stats on logs that are large, damaged, compressed, piped
// or rotated: what is shown, what is counted, and the exit status.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "damaged_log.h"
#include "support/bench_log.h"
#include "support/child_process.h"
#include "support/child_process_internal.h"
#include "support/eventually.h"
#include "support/json_lines.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

using nlohmann::json;
using zelktest::eventually;
using zelktest::jsonLines;
using zelktest::runTool;
using zelktest::ToolResult;

namespace {

// Record n: two lines of one header, pid 800 + n % 3, status n.
std::string recordText(int n)
{
    char header[64];
    std::snprintf(header, sizeof header, "2024/03/07 14:%02d:%02d %d\t", n / 60 % 60, n % 60, 800 + n % 3);
    return std::string(header) + "Reason=Fatal error\n" + header + "VendorError=" + std::to_string(n) + " [step " +
           std::to_string(n) + "]\n";
}

std::string records(int from, int to)
{
    std::string text;
    for (int n = from; n <= to; ++n) text += recordText(n);
    return text;
}

std::vector<int> statuses(const std::vector<json>& objects)
{
    std::vector<int> values;
    for (const json& object : objects) {
        values.push_back(object["kind"] == "error" ? object["fields"]["status"].get<int>() : -1);
    }
    return values;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> values;
    for (int n = from; n <= to; ++n) values.push_back(n);
    return values;
}

// Started as a program whose standard output is a pipe (see the test that
// uses it): args are a file whose bytes go out first, a file to wait for, and
// a file whose bytes go out once it exists.
ZELK_CHILD_ROLE(pipeWriter)
{
    const auto send = [](const std::string& bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    };
    send(zelktest::readFile(args.at(0)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(std::filesystem::u8path(args.at(1)))) {
        if (std::chrono::steady_clock::now() > deadline) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    send(zelktest::readFile(args.at(2)));
    return 0;
}

}  // namespace

// A damaged gzip file is read as far as it goes, as zcat reads it, and the
// damage is reported with exit status 1; a whole one gives 0.
TEST_F(ToolTest, GzipDamageIsReportedAfterWhatCouldBeRead)
{
    const std::string whole = gzipped(records(1, 200));
    std::string badCheck = whole;
    badCheck[badCheck.size() - 8] = static_cast<char>(badCheck[badCheck.size() - 8] ^ 0xFF);
    const struct {
        const char* name;
        std::string bytes;
        int status;
        std::size_t fewestRecords;  // what must at least be shown
        const char* said;
    } cases[] = {
        {"whole", whole, 0, 200, ""},
        {"bad check value", badCheck, 1, 200, "damaged compressed data"},
        {"no trailer", whole.substr(0, whole.size() - 8), 1, 200, "cut short"},
        {"cut in half", whole.substr(0, whole.size() / 2), 1, 1, "cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("damaged.log.gz");
        ASSERT_TRUE(zelktest::writeFile(file, c.bytes));
        const ToolResult show = runTool({"show", "--json", file});
        EXPECT_EQ(show.exitCode, c.status) << show.err;
        EXPECT_NE(show.err.find(c.said), std::string::npos) << show.err;
        const std::vector<json> objects = jsonLines(show.out);
        EXPECT_GE(objects.size(), c.fewestRecords);
        const std::vector<int> shown = statuses(objects);
        const std::size_t whole = std::min(shown.size(), c.fewestRecords);
        EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(whole)),
                  range(1, static_cast<int>(whole)));
        const ToolResult stats = runTool({"stats", file});
        EXPECT_EQ(stats.exitCode, c.status) << stats.err;
    }
}

// Ten million line feeds in 10 KB of gzip: one block, not one object per line.
TEST_F(ToolTest, LinesWithoutHeaderAreOneBlock)
{
    const std::string file = path("blank.log.gz");
    ASSERT_TRUE(zelktest::writeFile(file, gzipped(recordText(1) + std::string(10'000'000, '\n') + recordText(2))));
    const ToolResult json = runTool({"show", "--json", file});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_LT(json.out.size(), 4096u);
    const std::vector<nlohmann::json> objects = jsonLines(json.out);
    ASSERT_EQ(statuses(objects), (std::vector<int>{1, -1, 2}));
    EXPECT_EQ(objects[1]["kind"], "unparsed");
    EXPECT_EQ(objects[1]["line"], 3);
    EXPECT_LE(objects[1]["text"].get<std::string>().size(), 256u);
    EXPECT_NE(objects[1]["damaged"][0].get<std::string>().find("(10000000 lines)"), std::string::npos)
        << objects[1].dump();
    EXPECT_NE(json.err.find("10000000 lines not parsed"), std::string::npos) << json.err;

    const ToolResult text = runTool({"show", file});
    EXPECT_LT(text.out.size(), 4096u);
    const ToolResult stats = runTool({"stats", "--json", file});
    EXPECT_EQ(nlohmann::json::parse(stats.out)["unparsed"], 10000000);
}

// A log large enough to be read in parts on several threads: text, JSON
// and counts, with and without a filter, are those of one reader (which
// reads the same log compressed, as gzip data is not cut); for a damaged
// log and for the clean one the reader benchmarks time.
TEST_F(ToolTest, LargeLogReadInPartsShowsWhatOneReaderShows)
{
    const std::string benchLog = path("bench.log");
    const std::size_t benchRecords = zelktest::writeBenchLog(benchLog, std::size_t(4) << 20);
    ASSERT_GT(benchRecords, 0u);
    const struct {
        const char* name;
        std::string text;
    } logs[] = {{"damaged", zelktest::damagedLog(150000, 11)}, {"bench", zelktest::readFile(benchLog)}};
    // The objects name their file: left out of the comparison.
    const auto withoutFile = [](const std::string& out) {
        std::vector<json> objects = jsonLines(out);
        for (json& object : objects) object.erase("file");
        return objects;
    };
    const std::vector<std::vector<std::string>> commands = {
        {"show"}, {"show", "--json"}, {"show", "--grep", "Fatal", "--pid", "801"}, {"stats"}, {"stats", "--json"}};
    for (const auto& log : logs) {
        SCOPED_TRACE(log.name);
        ASSERT_GT(log.text.size(), std::size_t(3) << 20);
        const std::string plain = path("big.log");
        const std::string compressed = path("big.log.gz");
        ASSERT_TRUE(zelktest::writeFile(plain, log.text));
        ASSERT_TRUE(zelktest::writeFile(compressed, gzipped(log.text)));
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(command.back());
            std::vector<std::string> args = command;
            args.push_back(plain);
            const ToolResult parts = runTool(args);
            args.back() = compressed;
            const ToolResult one = runTool(args);
            ASSERT_EQ(parts.exitCode, 0) << parts.err;
            EXPECT_EQ(parts.exitCode, one.exitCode);
            EXPECT_EQ(parts.err, one.err);
            if (command.size() == 2 && command[0] == "show") {
                EXPECT_EQ(withoutFile(parts.out), withoutFile(one.out));
            } else {
                EXPECT_EQ(parts.out, one.out);
            }
        }
    }
    // What the benchmarks read is whole error records of the library's
    // shape, none damaged.
    const json summary = json::parse(runTool({"stats", "--json", benchLog}).out);
    EXPECT_EQ(summary["records"], benchRecords);
    EXPECT_EQ(summary["kinds"]["error"], benchRecords);
    EXPECT_EQ(summary["damaged"], 0);
    EXPECT_EQ(summary["unparsed"], 0);
}

// -n N reads the log from near its end: the same objects as the last N of a
// whole read, with and without a filter, for counts that need one stretch,
// several, or the whole file. The lines in front of the start are not
// counted: "line" is null then, and the whole read's number where the whole
// file was read.
TEST_F(ToolTest, LastRecordsAreThoseOfAWholeRead)
{
    const std::string log = path("long.log");
    ASSERT_TRUE(zelktest::writeFile(log, "not a log line\n" + records(1, 3000)));
    for (const std::vector<std::string>& filter : {std::vector<std::string>{}, {"--grep", "step 7"}}) {
        const ToolResult all = [&] {
            std::vector<std::string> args = {"show", "--json", log};
            args.insert(args.end(), filter.begin(), filter.end());
            return runTool(args);
        }();
        ASSERT_EQ(all.exitCode, 0) << all.err;
        const std::vector<json> every = jsonLines(all.out);
        for (const std::size_t n : {0u, 1u, 7u, 1000u, 2999u, 5000u}) {
            SCOPED_TRACE(std::to_string(n) + (filter.empty() ? "" : " " + filter[1]));
            std::vector<std::string> args = {"show", "--json", "-n", std::to_string(n), log};
            args.insert(args.end(), filter.begin(), filter.end());
            const ToolResult last = runTool(args);
            ASSERT_EQ(last.exitCode, 0) << last.err;
            const std::size_t kept = std::min(n, every.size());
            const std::vector<json> expected(every.end() - static_cast<std::ptrdiff_t>(kept), every.end());
            const std::vector<json> got = jsonLines(last.out);
            ASSERT_EQ(got.size(), expected.size());
            // One record from a 300 kB log: read from near its end. Every
            // record: the whole file, numbered.
            const bool numbered = kept == every.size() || (kept > 0 && !got.front()["line"].is_null());
            EXPECT_FALSE(numbered && n == 1 && filter.empty());
            for (std::size_t i = 0; i < got.size(); ++i) {
                json object = got[i];
                EXPECT_EQ(object["line"], numbered ? expected[i]["line"] : json(nullptr)) << i;
                object["line"] = expected[i]["line"];
                EXPECT_EQ(object, expected[i]) << i;
            }
            // The summary speaks of what was shown.
            std::size_t records = 0;
            for (const json& object : expected) records += object["kind"] != "unparsed";
            EXPECT_NE(last.err.find(std::to_string(records) + (records == 1 ? " record shown" : " records shown")),
                      std::string::npos)
                << last.err;
        }
    }
    // The text names no line either.
    const ToolResult text = runTool({"show", "-n", "1", log});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.rfind("2024/03/07 14:50:00  pid 800  error record\n", 0), 0u) << text.out;
}

// The summary counts what was printed: -n, filters and damaged records. It
// goes to standard error, behind nothing on standard output.
TEST_F(ToolTest, SummaryCountsWhatWasShown)
{
    const std::string log = path("counts.log");
    // Record 1 lacks its end (damaged, pid 801); 2 and 3 are whole.
    ASSERT_TRUE(
        zelktest::writeFile(log, "2024/03/07 14:00:01 801\tReason=Fatal error\n" + recordText(2) + recordText(3)));
    const struct {
        std::vector<std::string> args;
        std::string summary;
    } cases[] = {
        {{"-n", "2"}, "zelklog: 2 records shown, 0 damaged, 0 lines not parsed\n"},
        {{"-n", "1"}, "zelklog: 1 record shown, 0 damaged, 0 lines not parsed\n"},
        {{"--pid", "802"}, "zelklog: 1 record shown, 0 damaged, 0 lines not parsed\n"},
        {{}, "zelklog: 3 records shown, 1 damaged, 0 lines not parsed\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show", log};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        const ToolResult run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, c.summary);
        ASSERT_GE(run.out.size(), 2u);
        EXPECT_NE(run.out[0], '\n') << "a blank line before the first record";
        EXPECT_EQ(run.out.find("shown"), std::string::npos) << run.out;
        EXPECT_NE(run.out.substr(run.out.size() - 2), "\n\n") << "a blank line behind the last record";
    }
    const ToolResult one = runTool({"stats", "-n", "1", log});
    EXPECT_EQ(one.exitCode, 2) << "stats has no -n";
    const ToolResult stats = runTool({"stats", "--pid", "802", log});
    EXPECT_EQ(stats.out.rfind("1 record (1 error, 0 debug, 0 perf), 0 damaged, 0 lines not parsed\n", 0), 0u)
        << stats.out;
}

// A record whose writer stopped inside its last line, which the next writer
// ended for it: damaged in show, show --json and stats. The library ends a
// record with VendorError=STATUS, then " [description]" for each one there
// is (a description may hold brackets), then the version line when the
// component has a name and a version was given.
TEST_F(ToolTest, RecordsCutInTheirLastLineAreDamagedInEveryCommand)
{
    const struct {
        std::string vendorId;  // the VendorID value
        std::vector<std::string> last;  // the lines behind VendorID
        bool damaged;
    } cases[] = {
        {"1", {"VendorError=5 [Access den"}, true},
        {"1", {"VendorError=5 [Access denied] [by cal"}, true},
        {"1", {"VendorError=5 [disk [D:"}, true},
        {"1", {"VendorError=5 [disk [D:] fu"}, true},
        {"1", {"VendorError=5 ["}, true},
        {"1", {"VendorError=5 "}, true},
        {"1", {"VendorError="}, true},
        {"1", {"VendorErr"}, true},
        {"1 [Core]", {"VendorError=5 [Access denied]", "Core="}, true},
        // Whole: a code the table does not name has no brackets at all.
        {"1", {"VendorError=5"}, false},
        {"1", {"VendorError=123456"}, false},
        {"1", {"VendorError=5 [Access denied]"}, false},
        {"1", {"VendorError=5 [disk [D:] full]"}, false},
        {"1", {"VendorError=5 [Access denied] [disk [D:] full]"}, false},
        {"1", {"VendorError=5 [a]b]"}, false},
        {"1 [Core]", {"VendorError=5 [Access denied]"}, false},
        {"1 [Core]", {"VendorError=5 [Access denied]", "Core=2.1"}, false},
    };
    std::string text;
    std::size_t damaged = 0;
    int pid = 100;
    for (const auto& c : cases) {
        const std::string header = "2024/03/07 14:00:01 " + std::to_string(pid++) + "\t";
        text += header + "Reason=Fatal error\n" + header + "ComputerName=vm\n" + header + "VendorID=" + c.vendorId + "\n";
        for (const std::string& line : c.last) text += header + line + "\n";
        damaged += c.damaged;
    }
    // The last record is whole and followed by nothing: the cuts above are
    // each followed by another writer's record, as a kill leaves them.
    text += recordText(7);
    // A record not of the library's shape is not held to its end.
    text += "2024/03/07 14:00:02 99\tFoo=1\n2024/03/07 14:00:02 99\tVendorError=5 [Access den\n";
    const std::string log = path("cut.log");
    ASSERT_TRUE(zelktest::writeFile(log, text));
    const std::size_t records = std::size(cases) + 2;

    const ToolResult json = runTool({"show", "--json", log});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const std::vector<nlohmann::json> objects = jsonLines(json.out);
    ASSERT_EQ(objects.size(), records + 1) << json.out;  // "VendorErr" does not parse: a record of its own
    std::size_t at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last.back());
        const nlohmann::json& object = objects[at++];
        EXPECT_EQ(object.contains("damaged"), c.damaged) << object.dump();
        if (c.last.back() == "VendorErr") {
            EXPECT_TRUE(objects[at++].contains("damaged"));  // the line that does not parse
        }
    }
    EXPECT_FALSE(objects[at++].contains("damaged"));
    EXPECT_FALSE(objects[at].contains("damaged")) << objects[at].dump();

    const std::string counts = std::to_string(damaged + 1) + " damaged, 0 lines not parsed\n";
    const ToolResult show = runTool({"show", log});
    // The line that does not parse is damaged but no record.
    EXPECT_EQ(show.err, "zelklog: " + std::to_string(records) + " records shown, " + counts) << show.err;
    const ToolResult stats = runTool({"stats", log});
    EXPECT_EQ(stats.out.rfind(std::to_string(records) + " records (" + std::to_string(records) +
                                  " error, 0 debug, 0 perf), " + counts,
                              0),
              0u)
        << stats.out;
    const ToolResult statsJson = runTool({"stats", "--json", log});
    ASSERT_EQ(statsJson.exitCode, 0) << statsJson.err;
    EXPECT_EQ(nlohmann::json::parse(statsJson.out)["damaged"], damaged + 1);
}

// A kill loop as it leaves a log: each killed writer's record, written by
// the library, stops inside its VendorError description, and the next
// writer ends the line before its own whole record. Every cut record is
// damaged, and no whole one.
TEST_F(ToolTest, KilledWritersRecordsAreDamaged)
{
    const std::string written = path("written.log");
    ASSERT_EQ(runTool({"error", "--log", written, "--vendor", "1", "--status", "5", "--description", "Access denied"})
                  .exitCode,
              0);
    const std::string record = zelktest::readFile(written);
    const std::size_t open = record.rfind("VendorError=5 [");
    const std::size_t close = record.rfind(']');
    ASSERT_NE(open, std::string::npos) << record;
    ASSERT_NE(close, std::string::npos) << record;
    const std::size_t firstCut = open + std::string("VendorError=5 [").size();
    constexpr int kKills = 79;
    std::string text;
    for (int kill = 0; kill < kKills; ++kill) {
        // Cut after "[" up to just before "]".
        text += record.substr(0, firstCut + kill % (close - firstCut)) + "\n" + record;
    }
    const std::string log = path("killed.log");
    ASSERT_TRUE(zelktest::writeFile(log, text));
    const ToolResult stats = runTool({"stats", "--json", log});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    const nlohmann::json totals = nlohmann::json::parse(stats.out);
    EXPECT_EQ(totals["records"], 2 * kKills);
    EXPECT_EQ(totals["damaged"], kKills);
    const ToolResult show = runTool({"show", "--json", log});
    const std::vector<nlohmann::json> objects = jsonLines(show.out);
    ASSERT_EQ(objects.size(), 2u * kKills);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].contains("damaged"), i % 2 == 0) << objects[i].dump();
    }
}

// A code the table lacks is named by nothing, in stats as in show: the
// bracket is the caller's description.
TEST_F(ToolTest, StatsNamesCodesByTheTableOnly)
{
    const std::string log = path("codes.log");
    ASSERT_TRUE(zelktest::writeFile(log,
                                    "2024/03/07 14:00:01 801\tReason=Fatal error\n"
                                    "2024/03/07 14:00:01 801\tVendorID=1 [Core]\n"
                                    "2024/03/07 14:00:01 801\tVendorError=4711 [while copying]\n"));
    const json summary = json::parse(runTool({"stats", "--json", log}).out);
    ASSERT_EQ(summary["codes"].size(), 1u);
    EXPECT_EQ(summary["codes"][0]["status"], 4711);
    EXPECT_EQ(summary["codes"][0]["status_text"], "");
    const std::vector<json> shown = jsonLines(runTool({"show", "--json", log}).out);
    EXPECT_EQ(shown.at(0)["fields"]["status_text"], "");
    EXPECT_EQ(shown.at(0)["fields"]["description"], "while copying");
}

// --grep: fixed text, -i, -E, and patterns that are refused.
TEST_F(ToolTest, GrepFindsFixedTextsAndPatterns)
{
    const std::string log = path("grep.log");
    ASSERT_TRUE(zelktest::writeFile(log, records(1, 30)));
    const struct {
        std::vector<std::string> args;
        int status;
        std::vector<int> shown;
    } cases[] = {
        {{"--grep", "step 2"}, 0, {2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
        {{"--grep", "STEP 3"}, 0, {}},
        {{"-i", "--grep", "STEP 3"}, 0, {3, 30}},
        {{"-E", "--grep", "^1[0-2] \\[step"}, 0, {10, 11, 12}},
        {{"-E", "-i", "--grep", "STEP (7|9)\\]$"}, 0, {7, 9}},
        {{"-E", "--grep", "(a*)*b"}, 0, {}},
        // grep -E's syntax: POSIX classes and counted repeats
        {{"-E", "--grep", "^[[:digit:]]+ \\[step"}, 0, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
        {{"-E", "--grep", "^[[:digit:]]{2} \\[step [[:alpha:]_]*2"}, 0, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
        {{"-E", "--grep", "(a)\\1"}, 2, {}},
        {{"-E", "--grep", "(unclosed"}, 2, {}},
        {{"--grep", std::string(100000, 'a')}, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show", "--json", log};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.back().substr(0, 40));
        const ToolResult run = runTool(args);
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(statuses(jsonLines(run.out)), c.shown);
        }
    }
}

// A pipe's records are shown as they come, not once the pipe ends.
TEST_F(ToolTest, StandardInputIsShownAsItComes)
{
    ASSERT_TRUE(zelktest::writeFile(path("first"), recordText(1)));
    ASSERT_TRUE(zelktest::writeFile(path("second"), recordText(2)));
    zelktest::ChildProcess writer;
    zelktest::ChildProcess reader;
    ASSERT_TRUE(writer.startProgramIntoPipe(
        zelktest::programBeside("zelklog_tool_test"),
        {zelktest::detail::kRoleFlag, "pipeWriter", "0:0", path("first"), path("go"), path("second")},
        path("writer.err")));
    ASSERT_TRUE(reader.startProgramReading(writer, zelktest::toolPath(), {"show", "--json", "-"}, path("reader.out"),
                                           path("reader.err")));
    // The writer holds the pipe open until told: the first record must show.
    ASSERT_TRUE(eventually([&] { return zelktest::readFile(path("reader.out")).find('\n') != std::string::npos; }))
        << zelktest::readFile(path("reader.err"));
    EXPECT_FALSE(reader.wait(0).has_value()) << "the reader ended before its input did";
    ASSERT_TRUE(zelktest::writeFile(path("go"), ""));
    EXPECT_EQ(writer.wait(60000), 0) << zelktest::readFile(path("writer.err"));
    EXPECT_EQ(reader.wait(60000), 0) << zelktest::readFile(path("reader.err"));
    EXPECT_EQ(statuses(jsonLines(zelktest::readFile(path("reader.out")))), (std::vector<int>{1, 2}));
}

// Rotation keeps --keep files, compresses the older ones with --gzip and
// loses no record; a missing log is nothing to do.
TEST_F(ToolTest, RotateShiftsKeepsAndCompresses)
{
    const std::string log = path("rot.log");
    EXPECT_EQ(runTool({"rotate", log}).exitCode, 0);
    for (int round = 1; round <= 4; ++round) {
        ASSERT_EQ(runTool({"error", "--log", log, "--vendor", "1", "--status", std::to_string(round)}).exitCode, 0);
        const ToolResult rotated = runTool({"rotate", "--keep", "3", "--gzip", log});
        ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
    }
    const auto exists = [](const std::string& file) { return std::filesystem::exists(std::filesystem::u8path(file)); };
    EXPECT_FALSE(exists(log));
    EXPECT_TRUE(exists(log + ".1"));
    EXPECT_FALSE(exists(log + ".2"));
    EXPECT_TRUE(exists(log + ".2.gz"));
    EXPECT_TRUE(exists(log + ".3.gz"));
    EXPECT_FALSE(exists(log + ".4.gz"));
    const ToolResult read = runTool({"show", "--json", log + ".3.gz", log + ".2.gz", log + ".1"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(statuses(jsonLines(read.out)), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(runTool({"rotate", "--keep", "0", log}).exitCode, 2);
}

// The debug log is not "on" when its folder cannot be written: its records
// would be dropped without a word.
TEST_F(ToolTest, WhereSaysWhenTheDebugLogCannotBeWritten)
{
    ASSERT_TRUE(zelktest::writeFile(path("plain-file"), ""));
    zelktest::ScopedEnv user("ZELK_USER_DATA_DIR", path("plain-file") + zelktest::separator() + "logs");
    zelktest::ScopedEnv debug("ZELK_DEBUG_MODE", std::string("1"));
    const ToolResult where = runTool({"where"});
    EXPECT_EQ(where.exitCode, 0) << where.err;
    EXPECT_NE(where.out.find("ZELK_DEBUG_MODE is set, but the folder cannot be written"), std::string::npos)
        << where.out;
}
