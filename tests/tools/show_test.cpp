// zelklog show: reading logs back, for people and as JSON Lines.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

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

// Collects one member of every object as int, with -1 for a value that is not a number, such as
// the pid of a stray line. The objects are const, so operator[] cannot add a missing key: name
// must exist in all of them.
std::vector<int> field(const std::vector<json>& objects, const char* name)
{
    std::vector<int> values;
    for (const json& object : objects) values.push_back(object[name].is_number() ? object[name].get<int>() : -1);
    return values;
}

// Two processes, 812 and 907, whose records took turns in one file, a stray
// line and one debug and one performance line.
const char* const kInterleaved =
    "2024/03/07 14:05:09 812\tReason=Fatal error\n"                                            // 1
    "2024/03/07 14:05:09 812\tComputerName=WS-0417\n"                                          // 2
    "2024/03/07 14:05:10 907\tReason=Fatal error\r\n"                                          // 3
    "2024/03/07 14:05:10 907\tVendorID=3 [Updater]\r\n"                                        // 4
    "2024/03/07 14:05:09 812\tVendorID=1 [Core]\n"                                             // 5
    "2024/03/07 14:05:09 812\tReason=Fatal error\n"                                            // 6
    "2024/03/07 14:05:09 812\tVendorError=12 [Disk full] [a, b]\n"                             // 7
    "this line is not a log line\n"                                                            // 8
    "2024/03/07 14:05:11 907 [Tavrin] cache rebuilt \n"                                        // 9
    "2024/03/07,14:05:12,907,6.2.9200.,WS-0417,1.0.0,open:project,load:250,[Tavrin],1532,\n";  // 10

}  // namespace

TEST_F(ToolTest, ShowJsonGroupsInterleavedRecordsAndKeepsStrayLines)
{
    const std::string log = path("mixed.log");
    ASSERT_TRUE(zelktest::writeFile(log, kInterleaved));

    ToolResult run = runTool({"show", "--json", log});
    // A stray line is reported on standard error but does not turn the exit status into a failure.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("1 line not parsed"), std::string::npos) << run.err;
    auto objects = jsonLines(run.out);
    ASSERT_EQ(objects.size(), 7u);
    EXPECT_EQ(field(objects, "line"), (std::vector<int>{1, 3, 5, 6, 8, 9, 10}));
    EXPECT_EQ(field(objects, "pid"), (std::vector<int>{812, 907, 812, 812, -1, 907, 907}));
    std::vector<std::string> kinds;
    for (const json& object : objects) kinds.push_back(object["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"error", "error", "error", "error", "unparsed", "debug", "perf"}));

    EXPECT_EQ(objects[3]["stamp"], "2024/03/07 14:05:09");
    // The first 19 characters are the date and time to the second. What follows them in ts is left
    // out of the comparison.
    EXPECT_EQ(objects[3]["ts"].get<std::string>().substr(0, 19), "2024-03-07T14:05:09");
    EXPECT_EQ(objects[3]["file"], log);
    // entries keep the value as it stands in the line, brackets included. The two checks after
    // this one look at fields, where the same value is taken apart: status 12 as a number and "a,
    // b" as the description, its comma kept.
    EXPECT_EQ(objects[3]["entries"], json::parse(R"([{"key":"Reason","value":"Fatal error"},
                                                     {"key":"VendorError","value":"12 [Disk full] [a, b]"}])"));
    EXPECT_EQ(objects[3]["fields"]["status"], 12);
    EXPECT_EQ(objects[3]["fields"]["description"], "a, b");
    // Records that started like the library's but lost their VendorError.
    EXPECT_TRUE(objects[0].contains("damaged"));
    EXPECT_FALSE(objects[3].contains("damaged"));
    EXPECT_EQ(objects[4]["text"], "this line is not a log line");
    EXPECT_EQ(objects[5]["fields"]["message"], "cache rebuilt");
    EXPECT_EQ(objects[6]["fields"]["pair1"], "open:project");
    EXPECT_EQ(objects[6]["host"], "WS-0417");

    // Filters pick records; the stray line is shown whatever they say.
    const struct {
        std::vector<std::string> filter;
        // The starting lines of the expected objects, in output order.
        std::vector<int> lines;
    } cases[] = {
        {{"--pid", "907"}, {3, 8, 9, 10}},
        {{"--since", "2024-03-07 14:05:11"}, {8, 9, 10}},
        {{"--until", "2024/03/07 14:05:09"}, {1, 5, 6, 8}},
        {{"--pid", "812", "--since", "2024/03/07 14:05:10"}, {8}},
        {{"--kind", "debug"}, {8, 9}},
        {{"--kind", "error", "--vendor", "1"}, {5, 8}},
        {{"--vendor", "3"}, {3, 8, 9, 10}},  // error records by number, debug and perf by label
        {{"--status", "12"}, {6, 8}},
        {{"--grep", "Updater"}, {3, 8}},
        {{"-n", "2"}, {9, 10}},
        {{"-n", "2", "--kind", "error"}, {6, 8}},
        {{"-n", "0"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show", "--json"};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        args.push_back(log);
        // Names the case in a failure message. It reads two elements, so every filter above needs
        // at least an option and its value.
        SCOPED_TRACE(c.filter[0] + " " + c.filter[1]);
        run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(field(jsonLines(run.out), "line"), c.lines);
    }
}

TEST_F(ToolTest, ShowPrintsOneBlockPerRecord)
{
    const std::string log = path("mixed.log");
    ASSERT_TRUE(zelktest::writeFile(log, kInterleaved));

    const ToolResult run = runTool({"show", log});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("2024/03/07 14:05:10  pid 907  error record, lines 3-4\n"
                           "  Reason    Fatal error\n"
                           "  VendorID  3 [Updater]\n"
                           "  ! damaged: incomplete: it ends before its VendorError entry\n\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nline 8, not parsed: this line is not a log line\n"), std::string::npos);
    EXPECT_NE(run.out.find("performance record, line 10\n"), std::string::npos);
    EXPECT_EQ(run.err, "zelklog: 6 records shown, 2 damaged, 1 line not parsed\n");
}

// Rotated logs, one of them compressed, read in one go: records come out in
// time order whichever file holds them.
TEST_F(ToolTest, ShowMergesLogsInTimeOrderAndReadsGzip)
{
    const std::string older = path("app.log.1.gz");
    const std::string newer = path("app.log");
    // Builds a two-line error record whose second is also its status, so the statuses in the
    // output show the order of the times. The "0" in front of the second limits it to one digit.
    const auto line = [](int second, int pid) {
        return "2024/03/07 14:05:0" + std::to_string(second) + " " + std::to_string(pid) +
               "\tReason=Fatal error\n2024/03/07 14:05:0" + std::to_string(second) + " " + std::to_string(pid) +
               "\tVendorError=" + std::to_string(second) + "\n";
    };
    // Two gzip members, as rotation tools that append make.
    {
        gzFile out = gzopen(older.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string first = line(1, 10) + line(4, 10);
        // gzwrite returns the number of uncompressed bytes it took, as an int, and 0 on an error.
        ASSERT_EQ(gzwrite(out, first.data(), static_cast<unsigned>(first.size())), static_cast<int>(first.size()));
        gzclose(out);
        // Mode "ab" adds a second member behind the first. gzclose has to come before it, since
        // closing is what flushes the first member and writes its trailer. A reader that stopped
        // at the end of the first member would lose the record of second 5.
        out = gzopen(older.c_str(), "ab");
        const std::string second = line(5, 10);
        ASSERT_EQ(gzwrite(out, second.data(), static_cast<unsigned>(second.size())), static_cast<int>(second.size()));
        gzclose(out);
    }
    // This file holds seconds 2, 3 and 6, the other one 1, 4 and 5. Printing one file after the
    // other could not give the right order, whichever came first.
    ASSERT_TRUE(zelktest::writeFile(newer, line(2, 20) + line(3, 20) + line(6, 20)));

    const ToolResult run = runTool({"show", "--json", older, newer});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto objects = jsonLines(run.out);
    ASSERT_EQ(objects.size(), 6u);
    std::vector<int> statuses;
    for (const json& object : objects) statuses.push_back(object["fields"]["status"]);
    EXPECT_EQ(statuses, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(objects[0]["file"], older);
    EXPECT_EQ(objects[1]["file"], newer);
    EXPECT_EQ(objects[4]["line"], 5);  // lines counted in the inflated text

    const ToolResult stats = runTool({"stats", "--json", older, newer});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    const json summary = json::parse(stats.out);
    EXPECT_EQ(summary["records"], 6);
    // Process 10 wrote the records of seconds 1, 4 and 5, process 20 those of 2, 3 and 6, so the
    // counts cover both files.
    EXPECT_EQ(summary["pids"], json::parse(R"([{"pid":10,"count":3},{"pid":20,"count":3}])"));
}

// Exit status and message tell an empty log, a file of another format and a
// file that cannot be read apart.
TEST_F(ToolTest, ShowTellsEmptyFromForeignFromUnreadable)
{
    ASSERT_TRUE(zelktest::writeFile(path("empty.log"), ""));
    ASSERT_TRUE(zelktest::writeFile(path("passwd"), "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/sh\n"));
    const struct {
        std::string file;
        // 0 for a log that can be read but holds nothing, 3 for a file that can be read but has
        // another format, 1 for one that cannot be read, be it missing or a folder.
        int status;
        std::string said;
    } cases[] = {
        {path("empty.log"), 0, ""},
        {path("passwd"), 3, "is not a log of this format"},
        {path("missing.log"), 1, "cannot read "},
        {dataDir(), 1, dataDir()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Both commands must answer alike, so each file is given to both.
        for (const char* command : {"show", "stats"}) {
            const ToolResult run = runTool({command, c.file});
            EXPECT_EQ(run.exitCode, c.status) << run.err;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        }
    }
    // The system's reason follows the name.
    const ToolResult missing = runTool({"show", path("missing.log")});
    const std::string said = "cannot read " + path("missing.log") + ": ";
    ASSERT_NE(missing.err.find(said), std::string::npos) << missing.err;
    // The wording of the reason differs between systems, so only its length is checked: at least
    // four bytes after the colon and space, more than a line end alone would supply.
    EXPECT_GT(missing.err.size(), missing.err.find(said) + said.size() + 3) << missing.err;
}

TEST_F(ToolTest, StatsCountsComponentsCodesHostsAndPids)
{
    const std::string log = path("mixed.log");
    ASSERT_TRUE(zelktest::writeFile(log, kInterleaved));
    ToolResult run = runTool({"stats", "--json", log});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const json summary = json::parse(run.out);
    EXPECT_EQ(summary["records"], 6);
    EXPECT_EQ(summary["kinds"], json::parse(R"({"error":4,"debug":1,"perf":1})"));
    EXPECT_EQ(summary["damaged"], 2);
    EXPECT_EQ(summary["unparsed"], 1);
    EXPECT_EQ(summary["first"].get<std::string>().substr(0, 19), "2024-03-07T14:05:09");
    EXPECT_EQ(summary["last"].get<std::string>().substr(0, 19), "2024-03-07T14:05:12");
    // Line 7's record has no VendorID line of its own (line 5 began another).
    EXPECT_EQ(summary["codes"], json::parse(R"([{"vendor_id":null,"vendor_name":"","status":12,
                                                "status_text":"Disk full","count":1}])"));
    EXPECT_EQ(summary["components"][0], json::parse(R"({"vendor_id":null,"vendor_name":"Tavrin","count":2})"));
    EXPECT_EQ(summary["hosts"], json::parse(R"([{"host":"WS-0417","count":2}])"));
    // Records are counted here, not lines: 812 has those starting at 1, 5 and 6, and 907 those at
    // 3, 9 and 10. The stray line has no pid and adds to neither.
    EXPECT_EQ(summary["pids"], json::parse(R"([{"pid":812,"count":3},{"pid":907,"count":3}])"));

    run = runTool({"stats", "--pid", "907", log});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 can match only at the very start, so this checks that the output
    // begins with the text.
    EXPECT_EQ(run.out.rfind("3 records (1 error, 1 debug, 1 perf)", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("by component:\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  2  [Tavrin]\n"), std::string::npos) << run.out;
}

// What the tool writes, it reads back: on Windows the files hold CR LF and
// field lines in the ANSI code page.
TEST_F(ToolTest, ShowReadsBackWhatTheToolWrote)
{
    const std::string log = path("round.log");
    ASSERT_EQ(runTool({"error", "--log", log, "--vendor", "1", "--status", "12", "--version", "3.1", "--description",
                       "disk C:, full"})
                  .exitCode,
              0);
    // The fixture starts with both switches off, so --force is needed for a debug or performance
    // line to be written. The two words arrive as separate arguments and are expected back as one
    // message joined by a space.
    ASSERT_EQ(runTool({"debug", "--force", "--vendor", "5", "caf\xC3\xA9", "ready"}).exitCode, 0);
    ASSERT_EQ(runTool({"perf", "--force", "--vendor", "2", "a", "b", "c", "d", "e"}).exitCode, 0);

    auto objects = jsonLines(runTool({"show", "--json", log}).out);
    ASSERT_EQ(objects.size(), 1u);
    std::vector<std::string> keys;
    for (const json& entry : objects[0]["entries"]) keys.push_back(entry["key"]);
    EXPECT_EQ(keys, (std::vector<std::string>{"Reason", "ComputerName", "OS", "File", "Line", "VendorID", "VendorError",
                                              "Core"}));
    // Index 6 is VendorError in the key list above. The command gave only status 12 and the
    // description, so "Disk full" was supplied by the tool. The description holds a colon and a
    // comma to show that neither cuts it short on the way back.
    EXPECT_EQ(objects[0]["entries"][6]["value"], "12 [Disk full] [disk C:, full]");
    EXPECT_EQ(objects[0]["fields"]["description"], "disk C:, full");
    EXPECT_EQ(objects[0]["fields"]["status_text"], "Disk full");
    EXPECT_EQ(objects[0]["fields"]["component_version"], "3.1");

    objects = jsonLines(runTool({"show", "--json", debugLog()}).out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["kind"], "debug");
    EXPECT_EQ(objects[0]["entries"], json::parse(R"([{"key":"Component","value":"ZelkNesh"},
                                                     {"key":"Message","value":"caf\u00e9 ready"}])"));

    objects = jsonLines(runTool({"show", "--json", perfLog()}).out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["kind"], "perf");
    // The five arguments come back in pairs, "a:b" and "c:d", while the odd last one stands alone
    // behind the component name.
    EXPECT_EQ(objects[0]["entries"][3]["value"], "a:b");
    EXPECT_EQ(objects[0]["entries"][4]["value"], "c:d");
    EXPECT_EQ(objects[0]["entries"][5]["value"], "ZelkBimo");
    EXPECT_EQ(objects[0]["entries"][6]["value"], "e");
}

// Standard input ("-") read from a pipe, here the JSON output of another
// zelklog: every line arrives, in order, as one that is no log line, and the
// reader ends once the writer has.
TEST_F(ToolTest, ShowReadsStandardInputFromAPipe)
{
    const std::string log = path("mixed.log");
    ASSERT_TRUE(zelktest::writeFile(log, kInterleaved));
    const ToolResult direct = runTool({"show", "--json", log});
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    std::vector<std::string> written;
    // Only the number of these objects is used, in the line count at the end.
    for (const json& object : jsonLines(direct.out)) written.push_back(object.dump());

    zelktest::ChildProcess writer;
    zelktest::ChildProcess reader;
    // The writer starts first because the reader takes its input from the writer's pipe. Both run
    // before either is waited for, so the writer cannot get stuck on a full pipe that nobody
    // empties.
    ASSERT_TRUE(writer.startProgramIntoPipe(zelktest::toolPath(), {"show", "--json", log}, path("writer.err")));
    ASSERT_TRUE(reader.startProgramReading(writer, zelktest::toolPath(), {"show", "--json", "-"}, path("reader.out"),
                                           path("reader.err")));
    // wait gives an optional, and one without a value does not equal 0, so a process that runs
    // past the minute fails the check too.
    EXPECT_EQ(writer.wait(60000), 0) << zelktest::readFile(path("writer.err"));
    // Exit status 3: none of its lines is a log line.
    EXPECT_EQ(reader.wait(60000), 3) << zelktest::readFile(path("reader.err"));

    // The other reader's lines have no record header: one block for all of
    // them, with their count and their first bytes.
    const std::vector<json> received = jsonLines(zelktest::readFile(path("reader.out")));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["kind"], "unparsed");
    EXPECT_EQ(received[0]["file"], "-");
    const std::string text = received[0]["text"].get<std::string>();
    const std::string firstLine = direct.out.substr(0, direct.out.find('\n'));
    // Each side is cut to the length of the other, so the shorter one decides how much is
    // compared. The check therefore holds whether the kept text ends before or after the end of
    // the first line.
    EXPECT_EQ(text.substr(0, firstLine.size()), firstLine.substr(0, text.size()));
    ASSERT_EQ(received[0]["damaged"].size(), 1u);
    // The direct run gives seven objects for this log, so the message must contain "(7 lines)".
    EXPECT_NE(received[0]["damaged"][0].get<std::string>().find("(" + std::to_string(written.size()) + " lines)"),
              std::string::npos)
        << received[0]["damaged"];
}
