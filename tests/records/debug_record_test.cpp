#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_lines.h"
#include "support/temp_dir.h"

using zelktest::header;
using zelktest::readLines;

namespace {

// Records are dumped through a plain logger: the debug logger's switch is
// tested with the loggers.
class DebugRecordTest : public ::testing::Test {
protected:
    DebugRecordTest() : mLogger(TStr(mDir.file("debug.log").c_str())) { mLogger.startLogging(); }

    std::vector<std::string> logAndRead(const ZelkLoggable& record)
    {
        zelktest::writeFile(mDir.file("debug.log"), "");
        mLogger.log(record);
        return readLines(mDir.file("debug.log"));
    }
    std::string line(const std::string& fields) const { return header(mLogger) + " " + fields; }

    zelktest::TempDir mDir;
    ZelkLogger mLogger;
};

// Every value of the enumeration's range and beyond, with its label.
TEST_F(DebugRecordTest, LabelTable)
{
    struct Case {
        int id;
        const char* label;
    };
    const Case cases[] = {
        {0, "[None]"},     {1, "[ZelkOrva]"},           {2, "[ZelkBimo]"},      {3, "[Tavrin]"},
        {4, "[Tavrup]"},   {5, "[ZelkNesh]"},           {6, "[None]"},          {7, "[ZelkQuar]"},
        {8, "[ZelkDrem]"}, {9, "[ZelkFiln]"},           {10, "[ZelkUmber]"},    {11, "[None]"},
        {-1, "[None]"},    {-2147483647 - 1, "[None]"}, {2147483647, "[None]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ZelkDebugLog record(static_cast<Zelk::VendorID>(c.id), TStr("m"));
        EXPECT_EQ(logAndRead(record), std::vector<std::string>{line(std::string(c.label) + " m ")});
    }
}

// The worked example: label and message, each followed by one blank.
TEST_F(DebugRecordTest, WorkedExampleLine)
{
    ZelkDebugLog record(Zelk::Tavrin, TStr("cache rebuilt"));
    const auto lines = logAndRead(record);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], line("[Tavrin] cache rebuilt "));
    // Nothing of the record base: no reason, computer name or version.
    EXPECT_EQ(lines[0].find('\t'), std::string::npos);
    EXPECT_EQ(lines[0].find("Reason"), std::string::npos);
}

TEST_F(DebugRecordTest, DefaultRecordAndClear)
{
    ZelkDebugLog defaulted;
    EXPECT_EQ(static_cast<int>(defaulted.getComponentID()), 0);
    EXPECT_TRUE(defaulted.getDebugLogInfo().isEmpty());
    EXPECT_TRUE(defaulted.getReason().isEmpty());
    EXPECT_EQ(logAndRead(defaulted), std::vector<std::string>{line("[None]  ")});

    struct Clearing : ZelkDebugLog {
        using ZelkDebugLog::clear;
        using ZelkDebugLog::ZelkDebugLog;
    } cleared(Zelk::ZelkNesh, TStr("gone"));
    cleared.clear();
    EXPECT_EQ(static_cast<int>(cleared.getComponentID()), 0);
    EXPECT_TRUE(cleared.getDebugLogInfo().isEmpty());
    // The label is emptied, not computed again: three blanks after the header.
    EXPECT_EQ(logAndRead(cleared), std::vector<std::string>{line("  ")});
}

// The label is computed at construction only; copies take it as it is.
TEST_F(DebugRecordTest, LabelFollowsConstructionNotLaterIds)
{
    ZelkDebugLog record(Zelk::ZelkOrva, TStr("first"));
    record.setComponentID(Zelk::ZelkBimo);
    EXPECT_EQ(record.getComponentID(), Zelk::ZelkBimo);
    EXPECT_EQ(logAndRead(record), std::vector<std::string>{line("[ZelkOrva] first ")});

    ZelkDebugLog copy(record);
    EXPECT_EQ(copy.getComponentID(), Zelk::ZelkBimo);
    EXPECT_EQ(logAndRead(copy), std::vector<std::string>{line("[ZelkOrva] first ")});

    ZelkDebugLog assigned(Zelk::ZelkUmber, TStr("other"));
    assigned = record;
    EXPECT_EQ(logAndRead(assigned), std::vector<std::string>{line("[ZelkOrva] first ")});

    record.setDebugLogInfo(TStr("a  b,c\tend"));
    EXPECT_EQ(record.getDebugLogInfo(), TStr("a  b,c\tend"));
    EXPECT_EQ(logAndRead(record), std::vector<std::string>{line("[ZelkOrva] a  b,c\tend ")});
}

// Logged twice, the record writes two equal lines: dumping leaves it unchanged.
TEST_F(DebugRecordTest, SameRecordLogsAgainAndNullLoggerIsIgnored)
{
    ZelkDebugLog record(Zelk::ZelkDrem, TStr("twice"));
    zelktest::writeFile(mDir.file("debug.log"), "");
    mLogger.log(record);
    mLogger.log(record);
    record.dumpTechSupport(nullptr);
    EXPECT_EQ(readLines(mDir.file("debug.log")),
              (std::vector<std::string>{line("[ZelkDrem] twice "), line("[ZelkDrem] twice ")}));
}

// With the time to the millisecond, the header carries four time pieces.
TEST_F(DebugRecordTest, MillisecondSection)
{
    mLogger.startLoggingWMilliSecs();
    ZelkDebugLog record(Zelk::ZelkFiln, TStr("ms"));
    const auto lines = logAndRead(record);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], line("[ZelkFiln] ms "));
    const std::string head = header(mLogger);
    const std::string time = head.substr(head.find(' ') + 1, head.rfind(' ') - head.find(' ') - 1);
    EXPECT_EQ(std::count(time.begin(), time.end(), ':'), 3) << time;
}

}  // namespace
