// Values from the command line: numbers and times are checked, not guessed.

#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "render/local_time.h"
#include "read/log_reader.h"
#include "cli/options.h"
#include "read/utf8_text.h"

using namespace zelklog;

TEST(Options, Int32IsPlainDecimalWithinRange)
{
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+5", 5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"010", 10},  // decimal, not octal
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInt32(c.text), c.value);
    }
}

// --since and --until take what people type; impossible days are refused
// rather than rolled over into the next month.
TEST(Options, TimeArgumentsAsPeopleTypeThem)
{
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        Timestamp stamp;
        const int parts[] = {y, mo, d, h, mi, s};
        for (int i = 0; i < 6; ++i) stamp.parts[i] = parts[i];
        return stamp;
    };
    constexpr std::time_t now = 1709820309;  // some moment; relative forms are checked against it
    const auto local = [](long long back) { return *localTimestamp(now - static_cast<std::time_t>(back)); };
    Timestamp today = local(0);
    for (int i = 3; i < 7; ++i) today.parts[i] = 0;
    Timestamp noonToday = today;
    noonToday.parts[3] = 12;
    const struct {
        const char* text;
        std::optional<Timestamp> stamp;
    } cases[] = {
        {"2024/03/07", at(2024, 3, 7, 0, 0, 0)},
        {"2024-03-07 14:05", at(2024, 3, 7, 14, 5, 0)},
        {"2024-03-07T14:05:09", at(2024, 3, 7, 14, 5, 9)},
        {"2024-02-29", at(2024, 2, 29, 0, 0, 0)},  // a leap day
        {"now", local(0)},
        {"today", today},
        {"12:00", noonToday},
        {"-1h", local(3600)},
        {"-30m", local(1800)},
        {"-2d", local(2 * 86400)},
        {"2 hours ago", local(7200)},
        {"2024-02-30", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"2024/3/7", std::nullopt},
        {"2024/03-07", std::nullopt},
        {"2024/13/01", std::nullopt},
        {"2024/03/07 24:00", std::nullopt},
        {"2024/03/07 14:05:09x", std::nullopt},
        {"2024/03/07 ", std::nullopt},
        {"-1", std::nullopt},
        {"-1y", std::nullopt},
        {"noon", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseTimeArgument(c.text, now);
        ASSERT_EQ(parsed.has_value(), c.stamp.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *c.stamp);
        }
    }
}

// A header's milliseconds count: 14:05:09:7 is after 14:05:09, and the date
// pieces compare as numbers, not as text.
TEST(Options, HeaderTimestampsCompareAsNumbers)
{
    Timestamp withMs, plain, nextDay;
    ASSERT_TRUE(headerTimestamp({"2024/03/07", "14:05:09:7", "1"}, withMs));
    ASSERT_TRUE(headerTimestamp({"2024/03/07", "14:05:09", "1"}, plain));
    ASSERT_TRUE(headerTimestamp({"2024/03/10", "00:00:00", "1"}, nextDay));
    EXPECT_TRUE(plain < withMs);
    EXPECT_TRUE(withMs < nextDay);
    EXPECT_FALSE(nextDay < *parseTimeArgument("2024/03/10", 0));
    // Days that no calendar has are no moment at all.
    EXPECT_FALSE(headerTimestamp({"2024/02/30", "10:00:00", "1"}, plain));
    EXPECT_FALSE(headerTimestamp({"2024/03/07", "24:00:00", "1"}, plain));
}

TEST(Options, Utf8Validation)
{
    EXPECT_TRUE(
        isValidUtf8("plain, gr\xC3\xB6\xC3\x9F"
                    "e \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_FALSE(isValidUtf8("caf\xE9"));       // Latin-1
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(isValidUtf8("\xE2\x82"));      // cut short
}

// Texts go into the log unescaped: what would split or shift a line is
// refused. (Not UTF-8 can only arrive on a POSIX command line.)
TEST(Options, LogTextRefusesWhatWouldBreakALine)
{
    const auto refusal = [](CLI::Validator check, std::string text) { return check(text); };
    EXPECT_EQ(refusal(logText(), "while saving, settings=on\t[x]"), "");
    EXPECT_NE(refusal(logText(), "two\nlines").find("line break"), std::string::npos);
    EXPECT_NE(refusal(logText(), "cr\r"), "");
    EXPECT_NE(refusal(logText(), "caf\xE9").find("UTF-8"), std::string::npos);
    EXPECT_EQ(refusal(logText(true), "open:project"), "");
    EXPECT_NE(refusal(logText(true), "1,250").find("comma"), std::string::npos);
}
