// zelklog show: reading logs back, for people and as JSON Lines.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

using nlohmann::json;
using zelktest::runTool;
using zelktest::ToolResult;

namespace {

std::vector<json> jsonLines(const std::string& out)
{
    std::vector<json> objects;
    std::size_t start = 0;
    for (std::size_t at; (at = out.find('\n', start)) != std::string::npos; start = at + 1) {
        objects.push_back(json::parse(out.substr(start, at - start)));
    }
    EXPECT_EQ(start, out.size()) << "output does not end with a line feed";
    return objects;
}

std::vector<int> field(const std::vector<json>& objects, const char* name)
{
    std::vector<int> values;
    for (const json& object : objects) values.push_back(object.value(name, -1));
    return values;
}

// Two processes, 812 and 907, whose records took turns in one file, a stray
// line and one debug and one performance line.
const char* const kInterleaved =
    "2024/03/07 14:05:09 812\tReason=Fatal error\n"                       // 1
    "2024/03/07 14:05:09 812\tComputerName=WS-0417\n"                     // 2
    "2024/03/07 14:05:10 907\tReason=Fatal error\r\n"                     // 3
    "2024/03/07 14:05:10 907\tVendorID=3 [Updater]\r\n"                   // 4
    "2024/03/07 14:05:09 812\tVendorID=1 [Core]\n"                        // 5
    "2024/03/07 14:05:09 812\tReason=Fatal error\n"                       // 6
    "2024/03/07 14:05:09 812\tVendorError=12 [Disk full] [a, b]\n"        // 7
    "this line is not a log line\n"                                       // 8
    "2024/03/07 14:05:11 907 [Tavrin] cache rebuilt \n"                   // 9
    "2024/03/07,14:05:12,907,6.2.9200.,WS-0417,1.0.0,open:project,load:250,[Tavrin],1532,\n";  // 10

}  // namespace

TEST_F(ToolTest, ShowJsonGroupsInterleavedRecordsAndKeepsStrayLines)
{
    const std::string log = path("mixed.log");
    ASSERT_TRUE(zelktest::writeFile(log, kInterleaved));

    ToolResult run = runTool({"show", "--json", log});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("1 line not parsed"), std::string::npos) << run.err;
    auto objects = jsonLines(run.out);
    ASSERT_EQ(objects.size(), 7u);
    EXPECT_EQ(field(objects, "line"), (std::vector<int>{1, 3, 5, 6, 8, 9, 10}));
    EXPECT_EQ(field(objects, "pid"), (std::vector<int>{812, 907, 812, 812, -1, 907, 907}));
    std::vector<std::string> kinds;
    for (const json& object : objects) kinds.push_back(object["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"error", "error", "error", "error", "unparsed", "debug", "perf"}));

    EXPECT_EQ(objects[3]["date"], "2024/03/07");
    EXPECT_EQ(objects[3]["time"], "14:05:09");
    EXPECT_EQ(objects[3]["entries"], json::parse(R"([{"key":"Reason","value":"Fatal error"},
                                                     {"key":"VendorError","value":"12 [Disk full] [a, b]"}])"));
    EXPECT_EQ(objects[4]["text"], "this line is not a log line");
    EXPECT_EQ(objects[5]["entries"][1]["value"], "cache rebuilt");
    EXPECT_EQ(objects[6]["entries"][3], json::parse(R"({"key":"Pair1","value":"open:project"})"));

    // Filters pick records; the stray line is shown whatever they say.
    run = runTool({"show", "--json", "--pid", "907", log});
    EXPECT_EQ(field(jsonLines(run.out), "line"), (std::vector<int>{3, 8, 9, 10}));
    run = runTool({"show", "--json", "--since", "2024-03-07 14:05:11", log});
    EXPECT_EQ(field(jsonLines(run.out), "line"), (std::vector<int>{8, 9, 10}));
    run = runTool({"show", "--json", "--pid", "812", "--since", "2024/03/07 14:05:10", log});
    EXPECT_EQ(field(jsonLines(run.out), "line"), (std::vector<int>{8}));
}

TEST_F(ToolTest, ShowPrintsOneBlockPerRecord)
{
    const std::string log = path("mixed.log");
    ASSERT_TRUE(zelktest::writeFile(log, kInterleaved));

    const ToolResult run = runTool({"show", log});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("2024/03/07 14:05:10  pid 907  error record, lines 3-4\n"
                           "  Reason    Fatal error\n"
                           "  VendorID  3 [Updater]\n\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nline 8, not parsed: this line is not a log line\n"), std::string::npos);
    EXPECT_NE(run.out.find("performance record, line 10\n"), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.rfind("\n\n") + 2), "6 records, 1 line not parsed\n");
}

// What the tool writes, it reads back: on Windows the files hold CR LF and
// field lines in the ANSI code page.
TEST_F(ToolTest, ShowReadsBackWhatTheToolWrote)
{
    const std::string log = path("round.log");
    ASSERT_EQ(runTool({"error", "--log", log, "--vendor", "1", "--status", "12", "--version", "3.1",
                       "--description", "disk C:, full"})
                  .exitCode,
              0);
    ASSERT_EQ(runTool({"debug", "--force", "--vendor", "5", "caf\xC3\xA9", "ready"}).exitCode, 0);
    ASSERT_EQ(runTool({"perf", "--force", "--vendor", "2", "a", "b", "c", "d", "e"}).exitCode, 0);

    auto objects = jsonLines(runTool({"show", "--json", log}).out);
    ASSERT_EQ(objects.size(), 1u);
    std::vector<std::string> keys;
    for (const json& entry : objects[0]["entries"]) keys.push_back(entry["key"]);
    EXPECT_EQ(keys, (std::vector<std::string>{"Reason", "ComputerName", "OS", "File", "Line", "VendorID",
                                              "VendorError", "Core"}));
    EXPECT_EQ(objects[0]["entries"][6]["value"], "12 [Disk full] [disk C:, full]");

    objects = jsonLines(runTool({"show", "--json", debugLog()}).out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["kind"], "debug");
    EXPECT_EQ(objects[0]["entries"], json::parse(R"([{"key":"Component","value":"ZelkNesh"},
                                                     {"key":"Message","value":"caf\u00e9 ready"}])"));

    objects = jsonLines(runTool({"show", "--json", perfLog()}).out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["kind"], "perf");
    EXPECT_EQ(objects[0]["entries"][3]["value"], "a:b");
    EXPECT_EQ(objects[0]["entries"][4]["value"], "c:d");
    EXPECT_EQ(objects[0]["entries"][5]["value"], "ZelkBimo");
    EXPECT_EQ(objects[0]["entries"][6]["value"], "e");
}
