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

// Fractions of a second, seconds since 1970 and the zone the log was
// written in: the first and last stamp that --since and --until take in.
// A fraction is cut to the millisecond towards the inside of the range; a
// time without one takes in its whole second.
TEST(Options, TimeBoundsWithFractionsEpochSecondsAndZones)
{
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        Timestamp stamp;
        const int parts[] = {y, mo, d, h, mi, s, ms};
        for (int i = 0; i < 7; ++i) stamp.parts[i] = parts[i];
        return stamp;
    };
    constexpr std::time_t now = 1709820309;  // 2024-03-07 14:05:09 UTC
    const StampZone utc{0}, east{3600}, india{19800}, west{-36000};
    const struct {
        const char* text;
        StampZone zone;
        std::optional<Timestamp> since, until;
    } cases[] = {
        {"2024-03-07 14:05:09.5", utc, at(2024, 3, 7, 14, 5, 9, 500), at(2024, 3, 7, 14, 5, 9, 500)},
        {"2024-03-07 14:05:09.5", east, at(2024, 3, 7, 14, 5, 9, 500), at(2024, 3, 7, 14, 5, 9, 500)},
        {"2024-03-07 14:05:09", utc, at(2024, 3, 7, 14, 5, 9, 0), at(2024, 3, 7, 14, 5, 9, 999)},
        {"2024-03-07 14:05", utc, at(2024, 3, 7, 14, 5, 0, 0), at(2024, 3, 7, 14, 5, 0, 999)},
        {"2024/03/07", utc, at(2024, 3, 7, 0, 0, 0, 0), at(2024, 3, 7, 0, 0, 0, 999)},
        {"2024-03-07T14:05:09.007", utc, at(2024, 3, 7, 14, 5, 9, 7), at(2024, 3, 7, 14, 5, 9, 7)},
        {"2024-03-07 14:05:09.1234", utc, at(2024, 3, 7, 14, 5, 9, 124), at(2024, 3, 7, 14, 5, 9, 123)},
        {"2024-03-07 14:05:09.123000000", utc, at(2024, 3, 7, 14, 5, 9, 123), at(2024, 3, 7, 14, 5, 9, 123)},
        {"2024-03-07 14:05:09.0", utc, at(2024, 3, 7, 14, 5, 9, 0), at(2024, 3, 7, 14, 5, 9, 0)},
        // The next millisecond is in the next day, or the next year.
        {"2024-02-29 23:59:59.9995", utc, at(2024, 3, 1, 0, 0, 0, 0), at(2024, 2, 29, 23, 59, 59, 999)},
        {"2024-12-31 23:59:59.999999999", utc, at(2025, 1, 1, 0, 0, 0, 0), at(2024, 12, 31, 23, 59, 59, 999)},
        {"10:27:13.5", utc, at(2024, 3, 7, 10, 27, 13, 500), at(2024, 3, 7, 10, 27, 13, 500)},
        {"10:27:13", west, at(2024, 3, 7, 10, 27, 13, 0), at(2024, 3, 7, 10, 27, 13, 999)},
        {"@1709820309", utc, at(2024, 3, 7, 14, 5, 9, 0), at(2024, 3, 7, 14, 5, 9, 999)},
        {"@1709820309.25", east, at(2024, 3, 7, 15, 5, 9, 250), at(2024, 3, 7, 15, 5, 9, 250)},
        {"@1709820309.25", india, at(2024, 3, 7, 19, 35, 9, 250), at(2024, 3, 7, 19, 35, 9, 250)},
        {"@1709820309.0001", west, at(2024, 3, 7, 4, 5, 9, 1), at(2024, 3, 7, 4, 5, 9, 0)},
        {"@0", utc, at(1970, 1, 1, 0, 0, 0, 0), at(1970, 1, 1, 0, 0, 0, 999)},
        {"@0", StampZone{-3600}, at(1969, 12, 31, 23, 0, 0, 0), at(1969, 12, 31, 23, 0, 0, 999)},
        // Relative times and days are the writer's: today began later in
        // the east than in the west.
        {"now", india, at(2024, 3, 7, 19, 35, 9, 0), at(2024, 3, 7, 19, 35, 9, 999)},
        {"-1h", utc, at(2024, 3, 7, 13, 5, 9, 0), at(2024, 3, 7, 13, 5, 9, 999)},
        {"today", StampZone{36000}, at(2024, 3, 8, 0, 0, 0, 0), at(2024, 3, 8, 0, 0, 0, 999)},
        {"today", west, at(2024, 3, 7, 0, 0, 0, 0), at(2024, 3, 7, 0, 0, 0, 999)},
        {"yesterday", west, at(2024, 3, 6, 0, 0, 0, 0), at(2024, 3, 6, 0, 0, 0, 999)},
        {"@", utc, std::nullopt, std::nullopt},
        {"@-5", utc, std::nullopt, std::nullopt},
        {"@1.", utc, std::nullopt, std::nullopt},
        {"@1,5", utc, std::nullopt, std::nullopt},
        {"@1.1234567891", utc, std::nullopt, std::nullopt},  // ten digits
        {"@123456789012", utc, std::nullopt, std::nullopt},  // twelve
        {"14:05.5", utc, std::nullopt, std::nullopt},        // a fraction of a minute
        {"2024-03-07 14:05:09.", utc, std::nullopt, std::nullopt},
        {"2024-03-07 14:05:09.5.5", utc, std::nullopt, std::nullopt},
        {"2024-03-07 14:05:09,5", utc, std::nullopt, std::nullopt},
        {"2024-03-07.5", utc, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(*c.zone.fixedOffset));
        const auto since = sinceBound(c.text, now, c.zone);
        const auto until = untilBound(c.text, now, c.zone);
        ASSERT_EQ(since.has_value(), c.since.has_value());
        ASSERT_EQ(until.has_value(), c.until.has_value());
        ASSERT_EQ(parseTimeArgument(c.text, now, c.zone).has_value(), c.since.has_value());
        if (since) {
            EXPECT_EQ(*since, *c.since);
            EXPECT_EQ(*until, *c.until);
        }
    }
}

// Zones as --utc and --tz take them; the sign of an offset is east of UTC
// as ISO 8601 writes it, and ts carries it.
TEST(Options, FixedZonesAndTheirOffsetInTs)
{
    const struct {
        const char* text;
        std::optional<long long> offset;
    } cases[] = {
        {"UTC", 0},
        {"utc", 0},
        {"Z", 0},
        {"GMT", 0},
        {"+01:00", 3600},
        {"-05:30", -19800},
        {"+0530", 19800},
        {"+01", 3600},
        {"-00:30", -1800},
        {"UTC+01:00", 3600},
        {"GMT-0800", -28800},
        {"+23:59", 86340},
        {"+24:00", std::nullopt},
        {"+01:60", std::nullopt},
        {"+01:0", std::nullopt},
        {"+1", std::nullopt},
        {"01:00", std::nullopt},
        {"+01:00x", std::nullopt},
        {"UTC+", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string reason;
        if (!c.offset) {
            // Offsets and empty texts are refused on every platform, with a reason.
            EXPECT_FALSE(isStampZone(c.text, reason));
            EXPECT_NE(reason, "");
            continue;
        }
        EXPECT_TRUE(isStampZone(c.text, reason)) << reason;
        const auto zone = selectStampZone(c.text, reason);
        ASSERT_TRUE(zone.has_value()) << reason;
        EXPECT_EQ(zone->fixedOffset, c.offset);
    }
    Timestamp stamp;
    ASSERT_TRUE(headerTimestamp({"2024/03/07", "14:05:09:7", "1"}, stamp));
    EXPECT_EQ(isoTimestamp(stamp, true, StampZone{19800}), "2024-03-07T14:05:09.007+05:30");
    EXPECT_EQ(isoTimestamp(stamp, true, StampZone{-1800}), "2024-03-07T14:05:09.007-00:30");
    EXPECT_EQ(isoTimestamp(stamp, false, StampZone{0}), "2024-03-07T14:05:09+00:00");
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
