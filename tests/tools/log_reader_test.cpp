// The log reader, line by line and record by record, the fields it takes
// from an error record, and its JSON and terminal forms.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "render/json_output.h"
#include "read/log_reader.h"
#include "read/record_fields.h"
#include "render/text_output.h"
#include "read/utf8_text.h"
#include "support/zelklog_reading.h"

using namespace zelklog;
using zelklog::support::ErrorFields;
using zelklog::support::errorFields;
using zelklog::support::parseLogLine;
using zelklog::support::readLog;

namespace {

struct LineCase {
    const char* what;
    std::string line;
    LineForm form;
    std::vector<LogEntry> entries;
    bool hasHeader = true;
    const char* vendorName = "";
};

const LineHeader kHeader{"2024/03/07", "14:05:09", "812"};
const std::string kKv = "2024/03/07 14:05:09 812\t";
const std::string kDebug = "2024/03/07 14:05:09 812 ";
const std::string kPerf = "2024/03/07,14:05:09,812,";

std::vector<LogEntry> perfEntries(const char* pair1, const char* pair2, const char* label, const char* data5)
{
    return {{"OS", "6.2.9200."}, {"ComputerName", "WS-0417"}, {"UtilVersion", "4.1.0"}, {"Pair1", pair1},
            {"Pair2", pair2},    {"Component", label},        {"Data5", data5}};
}

const LineCase kLineCases[] = {
    {"one entry", kKv + "Reason=Fatal error", LineForm::KeyValue, {{"Reason", "Fatal error"}}},
    {"the source line", kKv + "File=Socket.src,Line=88", LineForm::KeyValue, {{"File", "Socket.src"}, {"Line", "88"}}},
    {"a source file whose name holds commas",
     kKv + "File=a,b,Line=c.src,Line=-1",
     LineForm::KeyValue,
     {{"File", "a,b,Line=c.src"}, {"Line", "-1"}}},
    {"milliseconds and a Windows line end",
     "2024/03/07 14:05:09:7 812\tOS=6.2.9200.\r",
     LineForm::KeyValue,
     {{"OS", "6.2.9200."}}},
    {"a description with a comma and a key-like text",
     kKv + "VendorError=12 [Disk full] [retry, count=3]",
     LineForm::KeyValue,
     {{"VendorError", "12 [Disk full] [retry, count=3]"}}},
    {"a reason with a comma",
     kKv + "Reason=Setup aborted, Step=2",
     LineForm::KeyValue,
     {{"Reason", "Setup aborted, Step=2"}}},
    {"a component name with a comma",
     kKv + "VendorID=4 [Core, Net=2]",
     LineForm::KeyValue,
     {{"VendorID", "4 [Core, Net=2]"}}},
    {"the component version, keyed by the record's component name",
     kKv + "Core=2.5, build=7",
     LineForm::KeyValue,
     {{"Core", "2.5, build=7"}},
     true,
     "Core"},
    {"a caller's own list line", kKv + "A=1,B=x, y,C=3", LineForm::KeyValue, {{"A", "1"}, {"B", "x, y"}, {"C", "3"}}},
    {"an equals sign inside a value", kKv + "X=a=b", LineForm::KeyValue, {{"X", "a=b"}}},
    {"an empty key and value", kKv + "=", LineForm::KeyValue, {{"", ""}}},
    {"unpadded date pieces", "2024/0/05 00:00:00 4\tA=b", LineForm::KeyValue, {{"A", "b"}}},
    {"debug line",
     kDebug + "[Tavrin] cache rebuilt ",
     LineForm::Debug,
     {{"Component", "Tavrin"}, {"Message", "cache rebuilt"}}},
    {"debug line, blanks kept in the message",
     kDebug + "[ZelkOrva]  two  blanks  ",
     LineForm::Debug,
     {{"Component", "ZelkOrva"}, {"Message", " two  blanks "}}},
    {"debug line of a cleared record", kDebug + "  ", LineForm::Debug, {{"Component", ""}, {"Message", ""}}},
    {"perf line", kPerf + "6.2.9200.,WS-0417,4.1.0,open:project,load:250,[Tavrin],1532,", LineForm::Perf,
     perfEntries("open:project", "load:250", "Tavrin", "1532")},
    {"perf line of a cleared record", kPerf + "6.2.9200.,WS-0417,4.1.0,:,:,[Tavrin],,", LineForm::Perf,
     perfEntries(":", ":", "Tavrin", "")},

    {"perf line with a comma in a figure",
     kPerf + "6.2.9200.,WS-0417,4.1.0,open:project,load:1,250,[Tavrin],1532,",
     LineForm::Unparsed,
     {}},
    {"first half of a message split by a line feed", kDebug + "[Tavrin] first half", LineForm::Unparsed, {}},
    {"second half of it", "second half ", LineForm::Unparsed, {}, false},
    {"key/value body without a key", kKv + "no equals sign", LineForm::Unparsed, {}},
    {"nothing behind the tab", kKv, LineForm::Unparsed, {}},
    {"mixed separators in the header", "2024/03/07,14:05:09 812\tA=b", LineForm::Unparsed, {}, false},
    {"time without seconds", "2024/03/07 14:05 812\tA=b", LineForm::Unparsed, {}, false},
    {"no process id", "2024/03/07 14:05:09 \tA=b", LineForm::Unparsed, {}, false},
    {"debug label without brackets", kDebug + "Tavrin cache ", LineForm::Unparsed, {}},
    {"empty line", "", LineForm::Unparsed, {}, false},
};

std::vector<LogRecord> read(const std::string& text)
{
    std::istringstream in(text);
    return readLog(in);
}

bool mentions(const std::vector<std::string>& damage, const char* phrase)
{
    for (const std::string& text : damage) {
        if (text.find(phrase) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// Each shape the library writes is recognised with its pieces, commas inside
// values never split an entry of the library's lines, and anything else is
// kept whole as unparsed rather than guessed at.
TEST(LogReader, ParsesEachLineForm)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.what);
        const LogLine line = parseLogLine(c.line, 5, c.vendorName);
        EXPECT_EQ(line.form, c.form);
        EXPECT_EQ(line.number, 5u);
        EXPECT_EQ(line.hasHeader, c.hasHeader);
        EXPECT_EQ(line.entries, c.entries);
        if (c.form == LineForm::Unparsed) {
            std::string expected = c.line;
            if (!expected.empty() && expected.back() == '\r') expected.pop_back();
            EXPECT_EQ(line.text, expected);
        } else if (c.line.compare(0, 10, "2024/03/07") == 0) {
            EXPECT_EQ(line.header.pid, kHeader.pid);
        }
    }
}

// Records of two processes whose lines take turns in one file: a record is a
// run of one header, split again at each Reason; other lines stand alone.
TEST(LogReader, GroupsInterleavedRecordsOfTwoProcesses)
{
    const std::string a = "2024/03/07 14:05:09 812\t";
    const std::string b = "2024/03/07 14:05:10 907\t";
    const auto records = read(a + "Reason=Fatal error\n" +                           // 1 A
                              a + "VendorError=1\n" +                                // 2 A
                              b + "Reason=Fatal error\n" +                           // 3 B
                              b + "VendorID=3 [Updater]\r\n" +                       // 4 B
                              a + "VendorID=1 [Core]\n" +                            // 5 A again: a new record
                              a + "Reason=Fatal error\n" +                           // 6 A's next record
                              a + "VendorError=12 [Disk full]\n" +                   // 7
                              "stray text\n" +                                       // 8
                              a + "Core=2.5.1\n" +                                   // 9 after the stray line: new
                              "2024/03/07 14:05:11 907 [Tavrin] cache rebuilt \n");  // 10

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
    // B started with Reason and has no VendorError: it lost its end.
    EXPECT_TRUE(mentions(records[1].damage, "incomplete"));
    EXPECT_TRUE(records[0].damage.empty());
    EXPECT_TRUE(records[3].damage.empty());
}

// A writer that died inside a line leaves a fragment, and the next record's
// first line is glued to it: the dead record is reported damaged, the
// survivor keeps its Reason, and nothing is folded into a value.
TEST(LogReader, SplitsTornLinesAndReportsTheDeadRecord)
{
    const std::string dead = "2024/03/07 14:05:09 812\t";
    const std::string alive = "2024/03/07 14:05:10 907\t";
    const std::string survivor =
        alive + "Reason=Fatal error\n" + alive + "VendorID=1 [Core]\n" + alive + "VendorError=12 [Disk full]\n";
    const struct {
        const char* what;
        std::string fragment;  // what the dead writer left of its line
        std::size_t records;   // including the survivor, which is last
    } cases[] = {
        {"cut inside a value", dead + "Reason=Fatal error\n" + dead + "VendorError=12 [Di", 2},
        {"cut inside a key", dead + "Reason=Fatal error\n" + dead + "VendorErr", 2},
        {"cut inside the header", "2024/03/0", 1 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = read(c.fragment + survivor);
        ASSERT_EQ(records.size(), c.records);
        const LogRecord& deadRecord = records[records.size() - 2];
        EXPECT_TRUE(mentions(deadRecord.damage, "cut short")) << c.what;
        const LogRecord& last = records.back();
        EXPECT_EQ(last.header.pid, "907");
        EXPECT_TRUE(last.damage.empty()) << last.damage.front();
        ASSERT_EQ(last.entries.size(), 3u);
        EXPECT_EQ(last.entries[0], (LogEntry{"Reason", "Fatal error"}));
        EXPECT_EQ(last.entries[2], (LogEntry{"VendorError", "12 [Disk full]"}));
        for (const LogRecord& record : records) {
            for (const LogEntry& entry : record.entries) EXPECT_EQ(entry.value.find("2024/"), std::string::npos);
        }
    }
}

// The search for a glued line starts behind the line's own date; a date of
// another shape, or a second one inside the line, is still looked at.
TEST(LogReader, FindsGluedLinesWhateverTheDateLooksLike)
{
    const struct {
        const char* what;
        std::string line;
        std::size_t glued;
    } cases[] = {
        {"none", "2024/03/07 14:05:09 812\tFile=a/b/c.src,Line=3", std::string::npos},
        {"behind the date", "2024/03/07 14:05:09 812\tReas2024/03/07 14:05:10 907\tReason=x", 28},
        {"five digits of year", "12024/03/07 14:05:09 812\tReason=x", 1},
        {"short date", "2024/3/7 14:05:09 812\tReas2024/3/7 14:05:10 9\tReason=x", 26},
        {"no date of its own", "garbage 2024/03/07 14:05:10 907\tReason=x", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(findEmbeddedLine(c.line), c.glued) << c.what;
}

// Records are views into their own copy of their lines: a copy must point
// into its own, and a record that a reader hands back for reuse must come
// out holding only the next record, however large the one before.
TEST(LogReader, RecordsOwnTheirBytesAcrossCopiesAndReuse)
{
    const std::string header = "2024/03/07 14:05:09 812\t";
    const std::string big(100000, 'x');  // grows the reused record's storage while its views live
    const std::string second =
        "2024/03/07 14:05:10 9\tReason=second\n2024/03/07 14:05:10 9\tVendorError=2 [Disk full]\n";
    const std::string log =
        header + "Reason=first\n" + header + "Description=" + big + "\n" + header + "VendorError=1\n" + second;
    std::vector<LogRecord> copies;
    {
        // Gone before the copies are looked at, with every buffer they held.
        RecordAssembler assembler;
        LogRecord reused;
        const auto takeAll = [&] {
            while (assembler.hasRecord()) {
                assembler.takeRecord(reused);
                copies.push_back(reused);
            }
        };
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            assembler.addLine(line);
            takeAll();
        }
        assembler.flush();
        takeAll();
    }
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_EQ(copies[0].entries.size(), 3u);
    EXPECT_EQ(copies[0].entries[1].value, big);
    EXPECT_EQ(copies[0].header.pid, "812");
    EXPECT_EQ(copies[1].header.pid, "9");
    ASSERT_EQ(copies[1].entries.size(), 2u);
    EXPECT_EQ(copies[1].entries[0], (LogEntry{"Reason", "second"}));
    EXPECT_EQ(copies[1].entries[1], (LogEntry{"VendorError", "2 [Disk full]"}));
    EXPECT_TRUE(copies[1].damage.empty());
    EXPECT_EQ(copies[1].bytes, second.size());
}

TEST(LogReader, ReportsWhatElseIsWrong)
{
    const auto records = read(
        "2024/02/30 10:00:00 5\tReason=x\n"            // no such day
        "2024/03/07 10:00:00 5\tno key here\n"         // a header, then garbage
        "2024/03/07 10:00:01 5\tReason=Fatal error\n"  // the input stops inside this record
        "2024/03/07 10:00:01 5\tVendorError=12 [Dis");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(mentions(records[0].damage, "impossible"));
    EXPECT_EQ(records[1].form, LineForm::Unparsed);
    EXPECT_TRUE(records[1].hasHeader);
    EXPECT_TRUE(mentions(records[1].damage, "does not parse"));
    EXPECT_TRUE(mentions(records[2].damage, "no line end"));
    EXPECT_EQ(records[2].entries.size(), 2u);
}

// A run of one header longer than any record is handed out in pieces, so a
// damaged or hostile log cannot make one record hold the whole file.
TEST(LogReader, CapsTheLinesOfOneRecord)
{
    std::string log;
    for (int i = 0; i < 200; ++i) log += "2024/03/07 10:00:00 5\tK" + std::to_string(i) + "=v\n";
    const auto records = read(log);
    ASSERT_EQ(records.size(), (200 + RecordAssembler::kMaxRecordLines - 1) / RecordAssembler::kMaxRecordLines);
    std::size_t entries = 0;
    for (const LogRecord& record : records) entries += record.entries.size();
    EXPECT_EQ(entries, 200u);
}

TEST(RecordFields, TakesTheErrorEntryApart)
{
    const auto recordWith = [](const std::string& vendor, const std::string& error) {
        LogRecord record;
        record.form = LineForm::KeyValue;
        record.entries = {{"Reason", "Fatal error"}, {"File", "a,b.src"},    {"Line", "-1"},
                          {"VendorID", vendor},      {"VendorError", error}, {"Core", "2.5.1"}};
        return record;
    };
    const DescriptionLookup table = [](long long vendor, long long code) -> std::optional<std::string> {
        return vendor == 1 && code == 12 ? "Disk full" : "";
    };
    const struct {
        const char* what;
        std::string vendor, error;
        DescriptionLookup lookup;
        const char* statusText;
        const char* description;
    } cases[] = {
        {"both brackets, from the table", "1 [Core]", "12 [Disk full] [a] [b]", table, "Disk full", "a] [b"},
        {"both brackets, no table", "1 [Core]", "12 [Disk full] [retry, count=3]", {}, "Disk full", "retry, count=3"},
        {"the table knows no such code: the caller's", "1 [Core]", "13 [copying]", table, "", "copying"},
        {"no table, a named component: the table's", "1 [Core]", "13 [Disk full]", {}, "Disk full", ""},
        {"no table, an unnamed component: the caller's", "1", "13 [copying]", {}, "", "copying"},
        {"no brackets", "1 [Core]", "12", table, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ErrorFields fields = errorFields(recordWith(c.vendor, c.error), c.lookup);
        EXPECT_EQ(fields.vendorId, 1);
        EXPECT_EQ(fields.statusText, c.statusText);
        EXPECT_EQ(fields.description, c.description);
        EXPECT_EQ(fields.reason, "Fatal error");
        EXPECT_EQ(fields.sourceFile, "a,b.src");
        EXPECT_EQ(fields.sourceLine, -1);
        EXPECT_EQ(fields.componentVersion, c.vendor == "1" ? "" : "2.5.1");
    }
}

// The schema a shipper relies on: stable names and types, raw entries kept,
// damage reported, bytes that are not UTF-8 made safe.
TEST(JsonOutput, FollowsTheSchema)
{
    LogRecord record;
    record.form = LineForm::KeyValue;
    record.firstLine = 3;
    record.lastLine = 4;
    record.hasHeader = true;
    record.header = {"2024/03/07", "14:05:09:7", "812"};
    record.entries = {{"VendorID", "1 [Core]"}, {"VendorError", "12 [Disk full] [caf\xE9]"}, {"Zeta", "2"}};
    record.damage = {"incomplete: it ends before its VendorError entry"};
    RecordContext context;
    context.file = "setup.log";
    context.defaultHost = "this-host";

    const auto object = nlohmann::json::parse(recordToJsonLine(record, context));
    const std::string ts = object["ts"];
    EXPECT_EQ(ts.substr(0, 23), "2024-03-07T14:05:09.007") << ts;
    EXPECT_EQ(ts.size(), 29u) << ts;  // +hh:mm
    EXPECT_EQ(object["host"], "this-host");
    EXPECT_EQ(object["file"], "setup.log");
    EXPECT_EQ(object["line"], 3);
    EXPECT_EQ(object["kind"], "error");
    EXPECT_EQ(object["pid"], 812);
    EXPECT_EQ(object["fields"]["vendor_id"], 1);
    EXPECT_EQ(object["fields"]["vendor_name"], "Core");
    EXPECT_EQ(object["fields"]["status"], 12);
    EXPECT_EQ(object["fields"]["description"], "caf\xEF\xBF\xBD");
    EXPECT_TRUE(object["fields"]["reason"].is_null());
    EXPECT_TRUE(object["fields"]["source_line"].is_null());
    ASSERT_EQ(object["entries"].size(), 3u);
    EXPECT_EQ(object["entries"][2], nlohmann::json::parse(R"({"key":"Zeta","value":"2"})"));
    EXPECT_EQ(object["damaged"].size(), 1u);

    LogRecord impossible = record;
    impossible.header.date = "2024/02/30";
    impossible.damage.clear();
    EXPECT_TRUE(nlohmann::json::parse(recordToJsonLine(impossible, context))["ts"].is_null());
    EXPECT_FALSE(nlohmann::json::parse(recordToJsonLine(impossible, context)).contains("damaged"));

    LogRecord unparsed;
    unparsed.firstLine = 9;
    unparsed.text = "stray \t text";
    const auto stray = nlohmann::json::parse(recordToJsonLine(unparsed, context));
    EXPECT_EQ(stray["kind"], "unparsed");
    EXPECT_EQ(stray["text"], "stray \t text");
    EXPECT_TRUE(stray["pid"].is_null());
}

TEST(TextOutput, EscapesWhatATerminalWouldActOn)
{
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain text, C:\\path", "plain text, C:\\path"},
        {"clear \x1b[2J screen", "clear \\x1b[2J screen"},
        {"title \x1b]0;owned\x07", "title \\x1b]0;owned\\x07"},
        {"tab\there, cr\r, del\x7f", "tab\\x09here, cr\\x0d, del\\x7f"},
        {"C1 CSI \xC2\x9b"
         "2J",
         "C1 CSI \\xc2\\x9b2J"},
        {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
        {"not UTF-8 \xE9!", "not UTF-8 \\xe9!"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeForTerminal(c.text), c.shown);
}

// As for JSON: what needs escaping is seen at every place around the edges
// of the eight-byte words the text is checked by.
TEST(TextOutput, EscapesAtEveryPlaceAroundTheWordEdges)
{
    const struct {
        std::string bytes, shown;
    } awkward[] = {{"\t", "\\x09"}, {"\x1b", "\\x1b"}, {"\x7f", "\\x7f"}, {"\xc3\xa9", "\xc3\xa9"}, {"\xff", "\\xff"}};
    for (std::size_t size = 1; size <= 25; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (const auto& c : awkward) {
                std::string text(size, 'a');
                text.replace(at, 1, c.bytes);
                std::string shown(size, 'a');
                shown.replace(at, 1, c.shown);
                ASSERT_EQ(escapeForTerminal(text), shown) << "size " << size << ", at " << at;
            }
        }
    }
}

// A million-byte key among thousands of small entries: the text output stays
// within a small multiple of the input instead of padding every entry.
TEST(TextOutput, StaysProportionalToTheInput)
{
    LogRecord record;
    record.form = LineForm::KeyValue;
    record.header = kHeader;
    record.hasHeader = true;
    std::size_t input = 0;
    const std::string bigKey(1 << 20, 'K');  // the entries are views: it outlives them
    record.entries.push_back({bigKey, "v"});
    for (int i = 0; i < 2000; ++i) record.entries.push_back({"k", "v"});
    for (const LogEntry& entry : record.entries) input += entry.key.size() + entry.value.size() + 2;
    std::string out;
    appendRecordBlock(out, record, {});
    EXPECT_LT(out.size(), input * 4);
}
