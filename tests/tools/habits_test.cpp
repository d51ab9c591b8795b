// zelklog show and stats as a shell user expects them after grep, jq and
// tail: standard input when no FILE is named, a quiet end when the reader
// of the output goes away, the summary on standard error (-q: none), times
// as epoch seconds and with fractions, codes in number order, and the zone
// the log was written in.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/json_lines.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

using nlohmann::json;
using zelktest::jsonLines;
using zelktest::runTool;
using zelktest::ToolResult;

namespace {

// Three records of pid 812: at 14:05:09.250, 14:05:09.750 and 14:05:10,
// statuses 1, 2 and 3. 2024-03-07 14:05:09 UTC is @1709820309.
const char* const kLog =
    "2024/03/07 14:05:09:250 812\tReason=Fatal error\n"
    "2024/03/07 14:05:09:250 812\tVendorError=1\n"
    "2024/03/07 14:05:09:750 812\tReason=Fatal error\n"
    "2024/03/07 14:05:09:750 812\tVendorError=2\n"
    "2024/03/07 14:05:10 812\tReason=Fatal error\n"
    "2024/03/07 14:05:10 812\tVendorError=3\n";

std::vector<int> statuses(const std::string& out)
{
    std::vector<int> found;
    for (const json& object : jsonLines(out)) found.push_back(object["fields"]["status"].get<int>());
    return found;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args) text += arg + ' ';
    return text;
}

}  // namespace

// No FILE: standard input, when it is no terminal (a file, a pipe, the null
// device), as grep and jq read it. The terminal case is Linux's
// (tool_posix_test.cpp).
TEST_F(ToolTest, StandardInputIsReadWhenNoFileIsNamed)
{
    const std::string log = path("app.log");
    const std::string empty = path("empty.log");
    ASSERT_TRUE(zelktest::writeFile(log, kLog));
    ASSERT_TRUE(zelktest::writeFile(empty, ""));
    const struct {
        std::string input;  // empty: the null device
        std::vector<std::string> args;
        std::vector<int> shown;
    } cases[] = {
        {log, {"show", "--json"}, {1, 2, 3}},
        {log, {"show", "--json", "-n", "1"}, {3}},
        {log, {"show", "--json", "--pid", "812", "--status", "2"}, {2}},
        {empty, {"show", "--json"}, {}},
        {"", {"show", "--json"}, {}},
        {"", {"show", "--json", "-f", "-n", "all"}, {}},  // the end of input ends a follower
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args) + "< " + (c.input.empty() ? "null device" : c.input));
        const ToolResult run = c.input.empty() ? runTool(c.args) : zelktest::runToolReading(c.input, c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(statuses(run.out), c.shown);
        for (const json& object : jsonLines(run.out)) EXPECT_EQ(object["file"], "-");
    }

    ToolResult run = zelktest::runToolReading(log, {"show"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("2024/03/07 14:05:09:250  pid 812  error record, lines 1-2\n", 0), 0u) << run.out;
    run = zelktest::runToolReading(log, {"stats", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["records"], 3);
    run = zelktest::runToolReading(log, {"stats"});
    EXPECT_EQ(run.out.rfind("3 records (3 error, 0 debug, 0 perf)", 0), 0u) << run.out;

    // A pipe: here another zelklog's text, which holds no log line (exit
    // status 3), read to its end.
    zelktest::ChildProcess writer;
    zelktest::ChildProcess reader;
    ASSERT_TRUE(writer.startProgramIntoPipe(zelktest::toolPath(), {"show", "-q", log}, path("writer.err")));
    ASSERT_TRUE(reader.startProgramReading(writer, zelktest::toolPath(), {"show", "--json"}, path("reader.out"),
                                           path("reader.err")));
    EXPECT_EQ(writer.wait(60000), 0) << zelktest::readFile(path("writer.err"));
    EXPECT_EQ(reader.wait(60000), 3) << zelktest::readFile(path("reader.err"));
    const std::vector<json> piped = jsonLines(zelktest::readFile(path("reader.out")));
    ASSERT_EQ(piped.size(), 1u);
    EXPECT_EQ(piped[0]["file"], "-");
    EXPECT_EQ(piped[0]["text"].get<std::string>().rfind("2024/03/07 14:05:09:250  pid 812  error record", 0), 0u)
        << piped[0];
}

// `zelklog show app.log | head`: the reader goes away while the output is
// written. That ends the command at once, silently and with status 0, not
// with the status of a log that cannot be read. Each output here is larger
// than a pipe holds, so that a write meets the closed end.
TEST_F(ToolTest, ReaderThatGoesAwayEndsTheCommandQuietly)
{
    const std::string log = path("many.log");
    std::string text;
    for (int n = 0; n < 6000; ++n) {
        // A host of its own per record, so that stats' output is large too.
        const std::string header = "2024/03/07 14:05:09 " + std::to_string(800 + n) + "\t";
        text += header + "Reason=Fatal error\n" + header + "ComputerName=host-" + std::to_string(n) +
                std::string(200, 'x') + "\n" + header + "VendorError=" + std::to_string(n) + "\n";
    }
    ASSERT_TRUE(zelktest::writeFile(log, text));
    const std::vector<std::vector<std::string>> commands = {
        {"show"}, {"show", "--json"}, {"show", "-n", "all"}, {"stats"}, {"stats", "--json"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(joined(command));
        zelktest::ChildProcess writer;
        zelktest::ChildProcess reader;
        ASSERT_TRUE(writer.startProgramIntoPipe(zelktest::toolPath(), with(command, {log}), path("writer.err")));
        // A reader that reads nothing and ends at once, as `head -c 0` would.
        ASSERT_TRUE(reader.startProgramReading(writer, zelktest::toolPath(), {"lookup", "1"}, path("reader.out"),
                                               path("reader.err")));
        EXPECT_EQ(reader.wait(60000), 0);
        EXPECT_EQ(writer.wait(60000), 0);
        EXPECT_EQ(zelktest::readFile(path("writer.err")), "");
    }
}

// The summary is no record: on standard error whatever the output's form,
// and -q drops it. Standard output then holds only records.
TEST_F(ToolTest, SummaryGoesToStandardErrorAndQuietDropsIt)
{
    const std::string log = path("app.log");
    ASSERT_TRUE(zelktest::writeFile(log, kLog + std::string("not a log line\n")));
    const std::string summary = "zelklog: 3 records shown, 0 damaged, 1 line not parsed\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"show", log}, summary},
        {{"show", "--json", log}, summary},
        {{"show", "-n", "2", log}, "zelklog: 1 record shown, 0 damaged, 1 line not parsed\n"},
        {{"show", "-f", "-n", "all"}, "zelklog: 0 records shown, 0 damaged, 0 lines not parsed\n"},  // null device
        {{"show", "-q", log}, ""},
        {{"show", "--quiet", "--json", log}, ""},
        {{"show", "-q", "-f", "-n", "all"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolResult run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out.find("shown"), std::string::npos) << run.out;
    }
    // The text ends with its last block, the JSON with its last object.
    const std::string text = runTool({"show", log}).out;
    const std::string last = "\n\nline 7, not parsed: not a log line\n";
    ASSERT_GE(text.size(), last.size()) << text;
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(jsonLines(runTool({"show", "--json", log}).out).back()["kind"], "unparsed");
}

// --since and --until take seconds since 1970 (@EPOCH) and fractions of a
// second. A time with a fraction is exact to the millisecond (rounded
// towards the inside of the range); one without takes in its whole second.
// @EPOCH is a moment: which wall time it is depends on the log's zone.
TEST_F(ToolTest, TimesTakeEpochSecondsAndFractions)
{
    const std::string log = path("app.log");
    ASSERT_TRUE(zelktest::writeFile(log, kLog));
    const struct {
        std::vector<std::string> args;
        std::vector<int> shown;
    } cases[] = {
        {{"--since", "2024-03-07 14:05:09.5"}, {2, 3}},
        {{"--since", "2024/03/07 14:05:09.25"}, {1, 2, 3}},
        {{"--since", "2024-03-07T14:05:09.2501"}, {2, 3}},
        {{"--since", "2024-03-07 14:05:09.750000001"}, {3}},
        {{"--until", "2024-03-07 14:05:09.75"}, {1, 2}},
        {{"--until", "2024-03-07 14:05:09.7499"}, {1}},
        {{"--until", "2024-03-07T14:05:09"}, {1, 2}},  // the whole second
        {{"--until", "2024-03-07T14:05:09.0"}, {}},    // its first millisecond only
        {{"--utc", "--since", "@1709820309.5"}, {2, 3}},
        {{"--utc", "--since", "@1709820309.25"}, {1, 2, 3}},
        {{"--utc", "--until", "@1709820309"}, {1, 2}},
        {{"--utc", "--until", "@1709820309.000"}, {}},
        {{"--utc", "--since", "@1709820310"}, {3}},
        // The same moment an hour later on the writer's clock, an hour earlier.
        {{"--tz", "+01:00", "--until", "@1709820309"}, {1, 2, 3}},
        {{"--tz", "+01:00", "--since", "@1709820309"}, {}},
        {{"--tz", "-01:00", "--since", "@1709820309"}, {1, 2, 3}},
        {{"--tz", "-01:00", "--until", "@1709820309.75"}, {}},
        {{"--tz", "UTC+01:00", "--since", "@1709816709.75"}, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolResult run = runTool(with(with({"show", "--json"}, c.args), {log}));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(statuses(run.out), c.shown);
        const ToolResult stats = runTool(with(with({"stats", "--json"}, c.args), {log}));
        EXPECT_EQ(stats.exitCode, 0) << stats.err;
        EXPECT_EQ(json::parse(stats.out)["records"], c.shown.size());
    }
}

// JSON ts carries the offset of the zone the log was written in, as --utc
// or --tz name it, whatever zone the reader's machine has; so do stats'
// first and last. (The reader's own zone and zone names: tool_posix_test.cpp.)
TEST_F(ToolTest, JsonTimesCarryTheWritersZone)
{
    const std::string log = path("app.log");
    ASSERT_TRUE(zelktest::writeFile(log, kLog));
    const struct {
        std::vector<std::string> zone;
        std::string offset;
    } cases[] = {
        {{"--utc"}, "+00:00"},
        {{"--tz", "UTC"}, "+00:00"},
        {{"--tz", "Z"}, "+00:00"},
        {{"--tz", "+05:30"}, "+05:30"},
        {{"--tz", "-0330"}, "-03:30"},
        {{"--tz", "+01"}, "+01:00"},
        {{"--tz", "UTC-08:00"}, "-08:00"},
        {{"--tz=+14:00"}, "+14:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.zone));
        const ToolResult run = runTool(with(with({"show", "--json"}, c.zone), {log}));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> stamps;
        for (const json& object : jsonLines(run.out)) stamps.push_back(object["ts"]);
        EXPECT_EQ(stamps,
                  (std::vector<std::string>{"2024-03-07T14:05:09.250" + c.offset, "2024-03-07T14:05:09.750" + c.offset,
                                            "2024-03-07T14:05:10" + c.offset}));
        const ToolResult stats = runTool(with(with({"stats", "--json"}, c.zone), {log}));
        EXPECT_EQ(stats.exitCode, 0) << stats.err;
        EXPECT_EQ(json::parse(stats.out)["first"], "2024-03-07T14:05:09" + c.offset);
        EXPECT_EQ(json::parse(stats.out)["last"], "2024-03-07T14:05:10" + c.offset);
    }
}

// Codes of equal count are listed by number (3, 11, 13), not as text
// (11, 13, 3); the most frequent still come first.
TEST_F(ToolTest, StatsOrdersCodesOfEqualCountByNumber)
{
    std::string text;
    int second = 0;
    for (const char* code : {"11", "13", "3", "x", "2", "2", "-5", "100"}) {
        const std::string header =
            "2024/03/07 14:05:" + std::string(second < 10 ? "0" : "") + std::to_string(second) + " 812\t";
        ++second;
        text += header + "Reason=Fatal error\n" + header + "VendorError=" + code + "\n";
    }
    const std::string log = path("codes.log");
    ASSERT_TRUE(zelktest::writeFile(log, text));

    const ToolResult run = runTool({"stats", "--json", log});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json summary = json::parse(run.out);
    std::vector<json> codes;
    for (const json& code : summary["codes"]) codes.push_back(code["status"]);
    EXPECT_EQ(codes, (std::vector<json>{2, -5, 3, 11, 13, 100, nullptr})) << run.out;

    const ToolResult plain = runTool({"stats", log});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::size_t list = plain.out.find("by component and code:\n");
    ASSERT_NE(list, std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.substr(list, plain.out.find("\n\n", list) - list),
              "by component and code:\n"
              "  2  (no VendorID), code 2\n"
              "  1  (no VendorID), code -5\n"
              "  1  (no VendorID), code 3\n"
              "  1  (no VendorID), code 11\n"
              "  1  (no VendorID), code 13\n"
              "  1  (no VendorID), code 100\n"
              "  1  (no VendorID), code x")
        << plain.out;
}
