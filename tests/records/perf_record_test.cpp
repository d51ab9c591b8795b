/*
 * Checks the single comma-separated line that a ZelkPerfLog writes: header pieces, three system
 * columns, then five data texts with a component label among them. The fixture keeps one started
 * logger; logAndRead() empties the file, logs a record and returns the lines, while start()
 * rebuilds the common front from that same logger, so each test spells out only the tail.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_lines.h"
#include "support/temp_dir.h"

using zelktest::readLines;
using zelktest::SystemInfoProbe;

namespace {

// Empty arguments replace the "NA" defaults and stay empty here; turning them back into "NA" is
// left to the record's constructor.
ZelkPerfLogData data(const char* d1, const char* d2, const char* d3, const char* d4, const char* d5)
{
    ZelkPerfLogData values;
    values.data1 = TStr(d1);
    values.data2 = TStr(d2);
    values.data3 = TStr(d3);
    values.data4 = TStr(d4);
    values.data5 = TStr(d5);
    return values;
}

class PerfRecordTest : public ::testing::Test {
protected:
    PerfRecordTest() : mLogger(TStr(mDir.file("perf.csv").c_str())) { mLogger.startLogging(); }

    std::vector<std::string> logAndRead(const ZelkLoggable& record)
    {
        zelktest::writeFile(mDir.file("perf.csv"), "");
        mLogger.log(record);
        return readLines(mDir.file("perf.csv"));
    }

    // The header joined by commas, then the system columns.
    std::string start() const
    {
        // Only the header's blanks become commas. The system texts are appended afterwards, so
        // blanks inside them stay.
        std::string head = zelktest::header(mLogger);
        for (char& c : head)
            if (c == ' ') c = ',';
        return head + "," + SystemInfoProbe::platformOS() + "," + SystemInfoProbe::hostName() + "," +
               zelkUtilVersionString() + ",";
    }

    // Declared before the logger because the constructor takes the log path from it, and destroyed
    // after it.
    zelktest::TempDir mDir;
    ZelkLogger mLogger;
};

TEST_F(PerfRecordTest, WorkedExampleLine)
{
    ZelkPerfLog record(Zelk::Tavrin, data("open", "project", "load", "250", "1532"));
    ASSERT_FALSE(SystemInfoProbe::platformOS().empty());
    ASSERT_FALSE(SystemInfoProbe::hostName().empty());
    // The label stands between the fourth and the fifth text, and the line ends with a comma.
    EXPECT_EQ(logAndRead(record), std::vector<std::string>{start() + "open:project,load:250,[Tavrin],1532,"});
}

// Empty texts become NA at construction; a default data set is NA throughout.
TEST_F(PerfRecordTest, EmptyTextsBecomeNotAvailable)
{
    const ZelkPerfLogData defaults;
    for (const TStr* text : {&defaults.data1, &defaults.data2, &defaults.data3, &defaults.data4, &defaults.data5})
        EXPECT_EQ(*text, TStr("NA"));

    ZelkPerfLog empty(Zelk::ZelkOrva, data("", "", "", "", ""));
    EXPECT_EQ(logAndRead(empty), std::vector<std::string>{start() + "NA:NA,NA:NA,[ZelkOrva],NA,"});

    ZelkPerfLog some(Zelk::ZelkOrva, data("a", "", "", "d", ""));
    EXPECT_EQ(logAndRead(some), std::vector<std::string>{start() + "a:NA,NA:d,[ZelkOrva],NA,"});

    // Id 6 has no label of its own and gives "[None]".
    ZelkPerfLog unlabelled(static_cast<Zelk::VendorID>(6), defaults);
    EXPECT_EQ(logAndRead(unlabelled), std::vector<std::string>{start() + "NA:NA,NA:NA,[None],NA,"});
}

// Copies and assignment keep the texts as they are, empty ones included.
TEST_F(PerfRecordTest, CopyAndAssignmentKeepTexts)
{
    ZelkPerfLog source(Zelk::ZelkQuar, data("1", "2", "3", "4", "5"));
    // Clearing empties the five texts and resets the id to 0 but leaves the label, so "[ZelkQuar]"
    // still appears in the expected line.
    source.clear();  // empty texts, which only clear() can give
    // Other texts and another label make anything the assignment missed visible.
    ZelkPerfLog assigned(Zelk::ZelkOrva, data("x", "x", "x", "x", "x"));
    assigned = source;
    ZelkPerfLog copy(source);

    const std::vector<std::string> cleared{start() + ":,:,[ZelkQuar],,"};
    EXPECT_EQ(logAndRead(source), cleared);
    EXPECT_EQ(logAndRead(assigned), cleared);
    EXPECT_EQ(logAndRead(copy), cleared);
    EXPECT_EQ(static_cast<int>(source.getComponentID()), 0);
}

// The message of the base record never reaches the line; values are not escaped.
TEST_F(PerfRecordTest, NoMessageAndNoEscaping)
{
    ZelkPerfLog record(Zelk::ZelkUmber, data("a,b", "c:d", "e", "f", "g h"));
    record.setDebugLogInfo(TStr("hidden"));
    const auto lines = logAndRead(record);
    EXPECT_EQ(lines, std::vector<std::string>{start() + "a,b:c:d,e:f,[ZelkUmber],g h,"});
    record.dumpTechSupport(nullptr);
}

}  // namespace
