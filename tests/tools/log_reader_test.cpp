// The log reader, line by line and record by record, and its JSON form.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json_output.h"
#include "log_reader.h"

using namespace zelklog;

namespace {

struct LineCase {
    const char* what;
    std::string line;
    LineForm form;
    LineHeader header;
    std::vector<LogEntry> entries;
};

const LineHeader kHeader{"2024/03/07", "14:05:09", "812"};
const std::string kKv = "2024/03/07 14:05:09 812\t";
const std::string kDebug = "2024/03/07 14:05:09 812 ";
const std::string kPerf = "2024/03/07,14:05:09,812,";

std::vector<LogEntry> perfEntries(const char* pair1, const char* pair2, const char* label,
                                  const char* data5)
{
    return {{"OS", "6.2.9200."}, {"ComputerName", "WS-0417"}, {"UtilVersion", "4.1.0"},
            {"Pair1", pair1},    {"Pair2", pair2},            {"Component", label},
            {"Data5", data5}};
}

const LineCase kLineCases[] = {
    {"one entry", kKv + "Reason=Fatal error", LineForm::KeyValue, kHeader, {{"Reason", "Fatal error"}}},
    {"a list of entries", kKv + "File=Socket.src,Line=88", LineForm::KeyValue, kHeader,
     {{"File", "Socket.src"}, {"Line", "88"}}},
    {"milliseconds and a Windows line end", "2024/03/07 14:05:09:7 812\tOS=6.2.9200.\r",
     LineForm::KeyValue, {"2024/03/07", "14:05:09:7", "812"}, {{"OS", "6.2.9200."}}},
    {"commas inside a value stay in it", kKv + "VendorError=12 [Disk full] [a, b,c]",
     LineForm::KeyValue, kHeader, {{"VendorError", "12 [Disk full] [a, b,c]"}}},
    {"an equals sign inside a value", kKv + "X=a=b", LineForm::KeyValue, kHeader, {{"X", "a=b"}}},
    {"an empty key and value", kKv + "=,Line=-1", LineForm::KeyValue, kHeader,
     {{"", ""}, {"Line", "-1"}}},
    {"unpadded date pieces", "2024/0/05 00:00:00 4\tA=b", LineForm::KeyValue,
     {"2024/0/05", "00:00:00", "4"}, {{"A", "b"}}},
    {"debug line", kDebug + "[Tavrin] cache rebuilt ", LineForm::Debug, kHeader,
     {{"Component", "Tavrin"}, {"Message", "cache rebuilt"}}},
    {"debug line, blanks kept in the message", kDebug + "[ZelkOrva]  two  blanks  ",
     LineForm::Debug, kHeader, {{"Component", "ZelkOrva"}, {"Message", " two  blanks "}}},
    {"debug line, empty message", kDebug + "[None]  ", LineForm::Debug, kHeader,
     {{"Component", "None"}, {"Message", ""}}},
    {"debug line of a cleared record", kDebug + "  ", LineForm::Debug, kHeader,
     {{"Component", ""}, {"Message", ""}}},
    {"perf line", kPerf + "6.2.9200.,WS-0417,4.1.0,open:project,load:250,[Tavrin],1532,",
     LineForm::Perf, kHeader, perfEntries("open:project", "load:250", "Tavrin", "1532")},
    {"perf line of a cleared record", kPerf + "6.2.9200.,WS-0417,4.1.0,:,:,[Tavrin],,",
     LineForm::Perf, kHeader, perfEntries(":", ":", "Tavrin", "")},

    {"perf line with a comma in a figure",
     kPerf + "6.2.9200.,WS-0417,4.1.0,open:project,load:1,250,[Tavrin],1532,", LineForm::Unparsed,
     {}, {}},
    {"first half of a message split by a line feed", kDebug + "[Tavrin] first half",
     LineForm::Unparsed, {}, {}},
    {"second half of it", "second half ", LineForm::Unparsed, {}, {}},
    {"key/value body without a key", kKv + "no equals sign", LineForm::Unparsed, {}, {}},
    {"nothing behind the tab", kKv, LineForm::Unparsed, {}, {}},
    {"mixed separators in the header", "2024/03/07,14:05:09 812\tA=b", LineForm::Unparsed, {}, {}},
    {"time without seconds", "2024/03/07 14:05 812\tA=b", LineForm::Unparsed, {}, {}},
    {"no process id", "2024/03/07 14:05:09 \tA=b", LineForm::Unparsed, {}, {}},
    {"debug label without brackets", kDebug + "Tavrin cache ", LineForm::Unparsed, {}, {}},
    {"empty line", "", LineForm::Unparsed, {}, {}},
};

}  // namespace

// Each shape the library writes is recognised with its pieces, and anything
// else is kept whole as unparsed rather than guessed at.
TEST(LogReader, ParsesEachLineForm)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.what);
        const LogLine line = parseLogLine(c.line, 5);
        EXPECT_EQ(line.form, c.form);
        EXPECT_EQ(line.number, 5u);
        EXPECT_EQ(line.header, c.header);
        EXPECT_EQ(line.entries, c.entries);
        if (c.form == LineForm::Unparsed) {
            std::string expected = c.line;
            if (!expected.empty() && expected.back() == '\r') expected.pop_back();
            EXPECT_EQ(line.text, expected);
        }
    }
}

// Records of two processes whose lines take turns in one file: a record is a
// run of one header, split again at each Reason; other lines stand alone.
TEST(LogReader, GroupsInterleavedRecordsOfTwoProcesses)
{
    const std::string a = "2024/03/07 14:05:09 812\t";
    const std::string b = "2024/03/07 14:05:10 907\t";
    std::istringstream log(a + "Reason=Fatal error\n" +         // 1 A
                           a + "ComputerName=WS-0417\n" +       // 2 A
                           b + "Reason=Fatal error\n" +         // 3 B
                           b + "VendorID=3 [Updater]\r\n" +     // 4 B
                           a + "VendorID=1 [Core]\n" +          // 5 A again: a new record
                           a + "Reason=Fatal error\n" +         // 6 A's next record
                           a + "VendorError=12 [Disk full]\n" + // 7
                           "stray text\n" +                     // 8
                           a + "Core=2.5.1\n" +                 // 9 after the stray line: new
                           "2024/03/07 14:05:11 907 [Tavrin] cache rebuilt \n");   // 10

    const auto records = readLog(log);

    struct Expected {
        LineForm form;
        std::size_t first, last;
        const char* pid;
        std::size_t entries;
    };
    const Expected expected[] = {
        {LineForm::KeyValue, 1, 2, "812", 2}, {LineForm::KeyValue, 3, 4, "907", 2},
        {LineForm::KeyValue, 5, 5, "812", 1}, {LineForm::KeyValue, 6, 7, "812", 2},
        {LineForm::Unparsed, 8, 8, "", 0},    {LineForm::KeyValue, 9, 9, "812", 1},
        {LineForm::Debug, 10, 10, "907", 2},
    };
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].form, expected[i].form);
        EXPECT_EQ(records[i].firstLine, expected[i].first);
        EXPECT_EQ(records[i].lastLine, expected[i].last);
        EXPECT_EQ(records[i].header.pid, expected[i].pid);
        EXPECT_EQ(records[i].entries.size(), expected[i].entries);
    }
    EXPECT_EQ(records[3].entries[1], (LogEntry{"VendorError", "12 [Disk full]"}));
    EXPECT_EQ(records[4].text, "stray text");
}

TEST(LogReader, DecoderSeesEveryLineBeforeParsing)
{
    std::istringstream log("2024/03/07 14:05:09 812\tA=\xE9\n");
    const auto records = readLog(log, [](std::string line) {
        return line.substr(0, line.size() - 1) + "\xC3\xA9";   // Latin-1 é to UTF-8
    });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].entries[0].value, "\xC3\xA9");
}

// Entries keep their order and duplicates; bytes that are not UTF-8 (field
// lines in a legacy encoding) do not break the output.
TEST(JsonOutput, KeepsOrderAndSurvivesBytesThatAreNotUtf8)
{
    LogRecord record;
    record.form = LineForm::KeyValue;
    record.firstLine = 3;
    record.lastLine = 4;
    record.header = {"2024/03/07", "14:05:09:7", "812"};
    record.entries = {{"Zeta", "1"}, {"Alpha", "caf\xE9"}, {"Zeta", "2"}};

    const auto object = nlohmann::json::parse(recordToJsonLine(record));
    EXPECT_EQ(object["line"], 3);
    EXPECT_EQ(object["kind"], "error");
    EXPECT_EQ(object["date"], "2024/03/07");
    EXPECT_EQ(object["time"], "14:05:09:7");
    EXPECT_EQ(object["pid"], 812);
    ASSERT_EQ(object["entries"].size(), 3u);
    EXPECT_EQ(object["entries"][0]["key"], "Zeta");
    EXPECT_EQ(object["entries"][1]["value"], "caf\xEF\xBF\xBD");
    EXPECT_EQ(object["entries"][2]["value"], "2");

    LogRecord unparsed;
    unparsed.firstLine = 9;
    unparsed.text = "stray \t text";
    const auto stray = nlohmann::json::parse(recordToJsonLine(unparsed));
    EXPECT_EQ(stray, nlohmann::json::parse(R"({"line":9,"kind":"unparsed","text":"stray \t text"})"));
}
