// The text of dates, times and section headers.

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

#include "logfile/testable_file.h"
#include "support/platform.h"

using zelktest::TestableFile;
using zelktest::utf8;

namespace {

struct DateCase {
    int year, month, day;
    const char* text;
};

// The two-digit rule starts at 1 for month and day; nothing is checked
// against the calendar; the year is never widened.
TEST(SectionFormat, DateTable)
{
    const DateCase cases[] = {
        {2024, 3, 7, "2024/03/07"},   {2024, 12, 31, "2024/12/31"}, {2024, 1, 5, "2024/01/05"},
        {2024, 0, 5, "2024/0/05"},    {2024, 10, 9, "2024/10/09"},  {987, 1, 1, "987/01/01"},
        {2024, 13, 32, "2024/13/32"}, {2024, -1, -9, "2024/-1/-9"}, {-5, 9, 1, "-5/09/01"},
    };
    TestableFile file;
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(file.formatDate(c.year, c.month, c.day)), c.text) << c.year << " " << c.month << " " << c.day;
    }
}

struct TimeCase {
    int hour, minute, second, milliseconds;  // milliseconds < -1000: to the second
    const char* text;
};
constexpr int kToTheSecond = -100000;

// The two-digit rule starts at 0 for the time; milliseconds are plain decimal
// after a colon, and a negative value leaves them out.
TEST(SectionFormat, TimeTable)
{
    const TimeCase cases[] = {
        {14, 5, 9, kToTheSecond, "14:05:09"},
        {0, 0, 0, kToTheSecond, "00:00:00"},
        {10, 9, 59, kToTheSecond, "10:09:59"},
        {-1, 5, 5, kToTheSecond, "-1:05:05"},
        {24, 60, 61, kToTheSecond, "24:60:61"},
        {9, 3, 4, kToTheSecond, "09:03:04"},
        {14, 5, 9, 7, "14:05:09:7"},
        {23, 59, 59, 45, "23:59:59:45"},
        {0, 0, 0, 0, "00:00:00:0"},
        {1, 2, 3, 999, "01:02:03:999"},
        {1, 2, 3, 100, "01:02:03:100"},
        {1, 2, 3, -1, "01:02:03:"},
    };
    TestableFile file;
    for (const auto& c : cases) {
        const TStr text = c.milliseconds == kToTheSecond
                              ? file.formatTime(c.hour, c.minute, c.second)
                              : file.formatTimeWMilliSecs(c.hour, c.minute, c.second, c.milliseconds);
        EXPECT_EQ(utf8(text), c.text) << c.hour << " " << c.minute << " " << c.second << " " << c.milliseconds;
    }
}

struct SectionCase {
    const char* date;
    const char* time;
    const char* processId;
    const char* separator;
    const char* header;
};

// Date, time, process id in that order; any empty piece empties the header.
TEST(SectionFormat, HeaderTable)
{
    const SectionCase cases[] = {
        {"2024/01/05", "09:03:04", "4", " ", "2024/01/05 09:03:04 4"},
        {"2024/01/05", "09:03:04", "4", ",", "2024/01/05,09:03:04,4"},
        {"2024/01/05", "09:03:04", "4", "", "2024/01/0509:03:044"},
        {"2024/01/05", "09:03:04", "4", " | ", "2024/01/05 | 09:03:04 | 4"},
        {"", "09:03:04", "4", " ", ""},
        {"2024/01/05", "", "4", " ", ""},
        {"2024/01/05", "09:03:04", "", " ", ""},
    };
    TestableFile file;
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(file.formatSection(TStr(c.date), TStr(c.time), TStr(c.processId), TStr(c.separator))), c.header)
            << "[" << c.date << "][" << c.time << "][" << c.processId << "][" << c.separator << "]";
    }
    EXPECT_TRUE(file.formatKey(TStr("a"), TStr("b"), TStr("c")).isEmpty());
    EXPECT_EQ(utf8(TestableFile::space()), " ");
}

TEST(SectionFormat, NoSectionBeforeTheFirstUpdate)
{
    TestableFile file;
    EXPECT_FALSE(file.isCurrentSectionSet());
    for (const char* separator : {" ", ",", ""}) EXPECT_TRUE(file.getCurrentSection(TStr(separator)).isEmpty());
}

}  // namespace

namespace {

std::string localStamp(std::time_t when)
{
    const std::tm local = zelktest::localTime(when);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

// True when stamp is the local time of a second from before to after.
// time() reads the kernel's coarse clock, which can lag the fine clock the
// stamp comes from by a tick: a stamp taken just after a second turned may
// be one second later than `after`.
bool withinClock(const std::string& stamp, std::time_t before, std::time_t after)
{
    for (std::time_t second = before; second <= after + 1; ++second) {
        if (localStamp(second) == stamp) return true;
    }
    return false;
}

// The stamp comes from this process and the local (not universal) clock, in
// both precisions, and the millisecond piece is never padded.
TEST(SectionStamp, TakesProcessAndLocalClock)
{
    TestableFile file;
    const std::regex secondLayout(R"((\d{4}/\d{2}/\d{2}) (\d{2}:\d{2}:\d{2}) (\d+))");
    const std::regex millisecondLayout(R"((\d{4}/\d{2}/\d{2}),(\d{2}:\d{2}:\d{2}):(0|[1-9]\d{0,2}),(\d+))");
    const std::string processId = std::to_string(zelktest::processId());

    std::time_t before = std::time(nullptr);
    file.updateCurrentSection(false);
    std::time_t after = std::time(nullptr);
    EXPECT_TRUE(file.isCurrentSectionSet());
    std::smatch match;
    const std::string header = utf8(file.getCurrentSection(TStr(" ")));
    ASSERT_TRUE(std::regex_match(header, match, secondLayout)) << header;
    EXPECT_TRUE(withinClock(match[1].str() + " " + match[2].str(), before, after)) << header;
    EXPECT_EQ(match[3].str(), processId);

    before = std::time(nullptr);
    file.updateCurrentSection(true);
    after = std::time(nullptr);
    const std::string precise = utf8(file.getCurrentSection(TStr(",")));
    ASSERT_TRUE(std::regex_match(precise, match, millisecondLayout)) << precise;
    EXPECT_TRUE(withinClock(match[1].str() + " " + match[2].str(), before, after)) << precise;
    EXPECT_EQ(match[4].str(), processId);
}

}  // namespace
