// zelklog end to end: the records it writes, its answers, and what it says
// when it cannot do what it was asked.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zelkutil/zelkutil.h>

#include "support/env.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

using zelktest::runTool;
using zelktest::ScopedEnv;
using zelktest::ToolResult;

namespace {

// Counts newline characters, so an unterminated last line does not count: "a\nb" gives 1. The
// usage test's expected 2 therefore needs both the reason and the hint to end in a newline.
std::size_t lineCount(const std::string& text)
{
    std::size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

// Keeps empty pieces, so n separators give n + 1 pieces: "a,,b," split at ',' gives "a", "", "b"
// and "". The column counts and indices in the tests rely on this; empty text gives one empty
// piece.
std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
        pieces.push_back(text.substr(start, at - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

// The error record reaches the named log whole, with the table's names, and
// a non-ASCII description arrives as UTF-8 (on Windows through the UTF-16
// command line).
TEST_F(ToolTest, ErrorWritesTheRecordThroughTheLibrary)
{
    const std::string log = path("setup.log");
    // The tool must accept both "--line=88" and the form with a separate value. The description is
    // split into two literals because a hex escape takes every hex digit that follows: in one
    // literal the letter e would be read as part of \x9F.
    const ToolResult run = runTool({"error", "--log", log, "--vendor", "1", "--status", "12", "--file",
                                    "C:\\src\\net\\Socket.src", "--line=88", "--version", "2.5.1", "--description",
                                    "gr\xC3\xB6\xC3\x9F"
                                    "e \xE6\x97\xA5, ok"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");

    const auto lines = logLines(log);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(keyValueBody(lines[0]), "Reason=Fatal error");
    // rfind with position 0 is a starts-with test. The computer and system names differ between
    // machines, so only the key is checked here and on the next line.
    EXPECT_EQ(keyValueBody(lines[1]).rfind("ComputerName=", 0), 0u);
    EXPECT_EQ(keyValueBody(lines[2]).rfind("OS=", 0), 0u);
    // The whole path was passed in, but only the part behind the last backslash is logged, on
    // every platform.
    EXPECT_EQ(keyValueBody(lines[3]), "File=Socket.src,Line=88");
    EXPECT_EQ(keyValueBody(lines[4]), "VendorID=1 [Core]");
    // The first bracket holds the table's text for code 12, the second the caller's own
    // description.
    EXPECT_EQ(keyValueBody(lines[5]),
              "VendorError=12 [Disk full] [gr\xC3\xB6\xC3\x9F"
              "e \xE6\x97\xA5, ok]");
    EXPECT_EQ(keyValueBody(lines[6]), "Core=2.5.1");
    // What stands before the first tab must be the same on all seven lines, so one record carries
    // one time stamp even if the clock moves on while it is written.
    const std::string header = lines[0].substr(0, lines[0].find('\t'));
    for (const std::string& line : lines) EXPECT_EQ(line.substr(0, line.find('\t')), header);

    // A second call appends a new section.
    ASSERT_EQ(runTool({"error", "--log", log, "--vendor", "7", "--status", "-3"}).exitCode, 0);
    const auto more = logLines(log);
    // This record has no version line, so it adds six lines to the seven: 7 + 6 = 13, and its last
    // two are at indices 11 and 12. The exact comparisons below also show that no empty brackets
    // follow a number without a text.
    ASSERT_EQ(more.size(), 13u);
    EXPECT_EQ(keyValueBody(more[11]), "VendorID=7");
    EXPECT_EQ(keyValueBody(more[12]), "VendorError=-3");
}

// An empty --reason is not the same as none: left out, the record opens with "Fatal error" as in
// the test above; given as "", the Reason line is dropped.
TEST_F(ToolTest, ErrorWithMillisecondsAndWithoutReason)
{
    const std::string log = path("ms.log");
    const ToolResult run = runTool({"error", "--log", log, "--vendor", "1", "--status", "0", "--ms", "--reason", ""});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = logLines(log);
    ASSERT_EQ(lines.size(), 5u);  // no Reason line, no version line
    EXPECT_EQ(keyValueBody(lines[0]).rfind("ComputerName=", 0), 0u);
    // The second blank-separated piece is the time of day. With --ms it has four parts between
    // colons, so the milliseconds follow a colon and not a point.
    const std::string time = splitAt(lines[0], ' ')[1];
    EXPECT_EQ(splitAt(time, ':').size(), 4u) << time;

    ASSERT_EQ(runTool({"error", "--log", log, "--vendor", "1", "--status", "0", "--reason", "Setup aborted"}).exitCode,
              0);
    // The first record took indices 0 to 4, so index 5 is the first line of the appended one.
    EXPECT_EQ(keyValueBody(logLines(log)[5]), "Reason=Setup aborted");
}

// The switches are the library's: off without the variable, on with any
// value, and --force turns them on for one call.
TEST_F(ToolTest, DebugAndPerfFollowTheirSwitches)
{
    ToolResult off = runTool({"debug", "--vendor", "3", "cache", "rebuilt"});
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_NE(off.err.find("ZELK_DEBUG_MODE is not set"), std::string::npos) << off.err;
    EXPECT_FALSE(zelktest::fileExists(debugLog()));

    EXPECT_EQ(runTool({"debug", "--force", "--vendor", "3", "cache", "rebuilt"}).exitCode, 0);
    {
        // The value "0" is chosen on purpose: being set is what counts, not what the variable
        // says. The block limits the setting to this one call.
        ScopedEnv on("ZELK_DEBUG_MODE", "0");
        // The "--" ends the options, so "-v" is logged as a word of the message and not refused as
        // an unknown option.
        const ToolResult run = runTool({"debug", "--vendor", "10", "--", "-v", "done"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    const auto debugLines = logLines(debugLog());
    // One line from the forced call and one from the call with the variable set; the refused first
    // call has left nothing.
    ASSERT_EQ(debugLines.size(), 2u);
    const auto first = splitAt(debugLines[0], ' ');
    ASSERT_EQ(first.size(), 7u);  // date, time, pid, label, two words, empty behind the last blank
    EXPECT_EQ(first[3], "[Tavrin]");
    // Cutting at the first '[' drops date, time and process id, which change with every run. Each
    // word of the message is followed by a blank, the last one too.
    EXPECT_EQ(debugLines[0].substr(debugLines[0].find('[')), "[Tavrin] cache rebuilt ");
    EXPECT_EQ(debugLines[1].substr(debugLines[1].find('[')), "[ZelkUmber] -v done ");

    off = runTool({"perf", "--vendor", "3", "open", "project", "load", "250", "1532"});
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_NE(off.err.find("ZELK_PERF_LOG is not set"), std::string::npos) << off.err;
    EXPECT_FALSE(zelktest::fileExists(perfLog()));

    // The first four arguments are joined in pairs by a colon, "open:project" and "load:" plus the
    // figure, and the fifth has a column of its own. The empty fourth one must keep its place and
    // show as NA, or the later columns would shift.
    const ToolResult perf = runTool({"perf", "--force", "--vendor", "3", "open", "project", "load", "", "1532"});
    EXPECT_EQ(perf.exitCode, 0) << perf.err;
    const auto perfLines = logLines(perfLog());
    ASSERT_EQ(perfLines.size(), 1u);
    const auto columns = splitAt(perfLines[0], ',');
    ASSERT_EQ(columns.size(), 11u) << perfLines[0];  // header 3, columns 7, empty after the last comma
    EXPECT_EQ(columns[6], "open:project");
    EXPECT_EQ(columns[7], "load:NA");  // an empty figure
    EXPECT_EQ(columns[8], "[Tavrin]");
    EXPECT_EQ(columns[9], "1532");
    EXPECT_EQ(columns[10], "");
}

// Malformed command lines: exit status 2, the reason and a one-line hint, and
// nothing written.
TEST_F(ToolTest, UsageErrorsWriteNothing)
{
    const std::string log = path("never.log");
    const std::vector<std::string> base = {"error", "--log", log, "--vendor", "1", "--status", "1"};
    const auto with = [&base](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{}, "a command is required"},
        {{"frobnicate"}, "unknown command or option 'frobnicate'"},
        {{"--bogus"}, "unknown command or option '--bogus'"},
        {{"error", "--vendor", "1", "--status", "1"}, "--log is required"},
        {{"error", "--log", log, "--status", "1"}, "--vendor is required"},
        {{"error", "--log", log, "--vendor", "x1", "--status", "1"}, "--vendor: 'x1' is not a whole number"},
        {{"error", "--log", log, "--vendor", "1", "--status", "4294967296"}, "--status: '4294967296'"},
        {{"error", "--log", log, "--vendor", "0x1", "--status", "1"}, "--vendor: '0x1'"},
        {with({"--line", "12.5"}), "--line: '12.5'"},
        {with({"--line"}), "--line"},
        {with({"--description", "two\nlines"}), "line break"},
        {with({"--colour"}), "--colour"},
        {{"error", "--log", "", "--vendor", "1", "--status", "1"}, "the path is empty"},
        {{"debug", "--vendor", "1"}, "MESSAGE is required"},
        {{"debug", "message"}, "--vendor is required"},
        {{"perf", "--vendor", "1", "a", "b", "c", "d"}, "D5 is required"},
        {{"perf", "--vendor", "1", "a", "b", "c", "d", "e", "f"}, "not expected: f"},
        {{"perf", "--vendor", "1", "1,5", "b", "c", "d", "e"}, "comma"},
        {{"lookup"}, "N is required"},
        {{"lookup", "one"}, "N: 'one'"},
        {{"lookup", "1", "2", "3"}, "not expected: 3"},
        {{"show", "--since", "noon", log}, "--since: 'noon'"},
        {{"show", "--since", "@", log}, "--since: '@'"},
        {{"show", "--since", "@17e8", log}, "--since: '@17e8'"},
        {{"show", "--until", "14:05.5", log}, "--until: '14:05.5'"},  // a fraction of a minute
        {{"show", "--until", "2024-03-07 14:05:09.1234567891", log}, "--until: '2024-03-07 14:05:09.1234567891'"},
        {{"stats", "--since", "2024-03-07 14:05:09.", log}, "--since: '2024-03-07 14:05:09.'"},
        {{"show", "--tz", "+25:00", log}, "--tz: '+25:00'"},
        {{"show", "--tz", "", log}, "--tz"},
        {{"stats", "--utc", "--tz", "UTC", log}, "--utc excludes --tz"},
        {{"show", "--pid", "-4", log}, "--pid: '-4'"},
        {{"where", "now"}, "not expected: now"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) joined += arg + ' ';
        SCOPED_TRACE(joined);
        const ToolResult run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(lineCount(run.err), 2u) << run.err;
        EXPECT_NE(run.err.find("--help' for more information."), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(zelktest::fileExists(log));
    }
}

// Well-formed requests that cannot be met: exit status 1 and the reason.
TEST_F(ToolTest, SaysWhyNothingWasDone)
{
    const std::string missing = path("no-such-folder");
    const std::string emptyData = path("empty-data");
    // A plain file where the log's parent folder is expected, to tell "is not a folder" from "does
    // not exist".
    ASSERT_TRUE(zelktest::writeFile(path("not-a-folder"), "x"));
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"error", "--log", missing + zelktest::separator() + "a.log", "--vendor", "1", "--status", "1"},
         "does not exist"},
        {{"error", "--log", path("not-a-folder") + zelktest::separator() + "a.log", "--vendor", "1", "--status", "1"},
         "is not a folder"},
        {{"error", "--log", dataDir(), "--vendor", "1", "--status", "1"}, "is a folder"},
        {{"show", path("missing.log")}, "cannot read"},
        {{"lookup", "9"}, "has no name for component 9"},
        {{"lookup", "1", "99"}, "has no description for code 99 of component 1"},
    };
    for (const auto& c : cases) {
        // Reads two arguments without a check, so every row of this table needs at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolResult run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // The tool must report the missing folder, not create it.
    EXPECT_FALSE(zelktest::fileExists(missing));

    // Set only after the loop, because the lookup rows above need the real table. The same "lookup
    // 1" that succeeds with that table must now fail and name the file.
    ScopedEnv noTable("ZELK_DATA_DIR", path("empty-data"));
    const ToolResult run = runTool({"lookup", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("ZelkErrorCodes.xml is missing or not valid XML"), std::string::npos) << run.err;
}

TEST_F(ToolTest, LookupPrintsTheTablesAnswers)
{
    ToolResult run = runTool({"lookup", "1", "12"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is compared, so any additional line on stdout fails the test.
    EXPECT_EQ(run.out, "VendorID 1: Core\nCode 12: Disk full\n");

    run = runTool({"lookup", "1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "VendorID 1: Core\n");
}

TEST_F(ToolTest, WhereShowsWhatTheLibraryResolves)
{
    // Only one of the two switches is set, so a single run shows both the "on" and the "off"
    // wording.
    ScopedEnv debugOn("ZELK_DEBUG_MODE", "1");
    const ToolResult run = runTool({"where"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string table = dataDir() + zelktest::separator() + "ZelkErrorCodes.xml";
    EXPECT_NE(run.out.find("error-code table:  " + table + " (loaded)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("debug log:         " + debugLog() + " (on: ZELK_DEBUG_MODE is set)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("performance log:   " + perfLog() + " (off: ZELK_PERF_LOG is not set)\n"), std::string::npos)
        << run.out;
    // The lock place is each platform's own (tool_posix_test.cpp, tool_win32_test.cpp).
    EXPECT_NE(run.out.find("locks:             "), std::string::npos) << run.out;
}

// A named mutex that another process keeps: where says so (and by whom,
// where the system tells), and names the diagnostics switch.
TEST_F(ToolTest, WhereTellsOfAHeldNamedMutex)
{
    ZelkMutex held;
    ASSERT_TRUE(held.create(TStr("ZelkDebug.log.Mutex")));
    // The test process itself is the other holder: the mutex must be taken before the tool starts
    // and kept until it has ended, hence the release after runTool.
    ASSERT_TRUE(held.wait(1000));
    const ToolResult run = runTool({"where"});
    held.release();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("ZelkDebug.log.Mutex is held"), std::string::npos) << run.out;
    // The second log's mutex is free and must not be reported, which shows that each name is
    // probed separately.
    EXPECT_EQ(run.out.find("ZelkPerfLog.csv.Mutex is held"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("diagnostics:       off: set ZELK_DIAGNOSTICS"), std::string::npos) << run.out;
}

TEST_F(ToolTest, HelpAndVersion)
{
    ToolResult run = runTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* expected :
         {"error", "debug", "perf", "lookup", "where", "show", "ZELK_DEBUG_MODE", "ZELK_LOCK_DIR", "Exit status"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
    }
    run = runTool({"show", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("--since TIME"), std::string::npos) << run.out;
    run = runTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // Only the program name in front is fixed, so a new version number does not break the test.
    EXPECT_EQ(run.out.rfind("zelklog ", 0), 0u) << run.out;
}
