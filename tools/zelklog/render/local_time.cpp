#include "render/local_time.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/system.h"

namespace zelklog {
namespace {

// Days since 1970-01-01 of a Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, long long m, long long d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Seconds east of UTC in force at a local time; cached per hour (and per
// thread: a large log is read on several), as zones change their offset on
// the hour. Its row in `make bench` (bench/standard-calls/offset-cache.patch)
// times show --json with mktime asked for every record.
std::optional<long long> offsetAt(const Timestamp& stamp)
{
    static thread_local long long cachedKey = -1;
    static thread_local std::optional<long long> cachedOffset;
    const long long key = ((stamp.parts[0] * 13 + stamp.parts[1]) * 32 + stamp.parts[2]) * 24 + stamp.parts[3];
    if (key == cachedKey) return cachedOffset;
    // mktime reads and rewrites the C library's time zone state: one thread
    // at a time, so that no runtime has to be trusted with more.
    static std::mutex zoneState;
    const std::lock_guard<std::mutex> lock(zoneState);
    std::tm local{};
    local.tm_year = static_cast<int>(stamp.parts[0] - 1900);
    local.tm_mon = static_cast<int>(stamp.parts[1] - 1);
    local.tm_mday = static_cast<int>(stamp.parts[2]);
    local.tm_hour = static_cast<int>(stamp.parts[3]);
    local.tm_min = 30;
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    std::optional<long long> offset;
    if (moment != static_cast<std::time_t>(-1)) {
        const long long asUtc =
            daysFromCivil(stamp.parts[0], stamp.parts[1], stamp.parts[2]) * 86400 + stamp.parts[3] * 3600 + 30 * 60;
        offset = asUtc - static_cast<long long>(moment);
    }
    cachedKey = key;
    cachedOffset = offset;
    return offset;
}

bool readNumber(std::string_view text, std::size_t& pos, std::size_t digits, long long& value)
{
    if (pos + digits > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += digits;
    return true;
}

// HH:MM[:SS] at pos, up to the end of the text.
bool readClock(std::string_view text, std::size_t pos, Timestamp& stamp)
{
    long long hour = 0, minute = 0, second = 0;
    if (!readNumber(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
        !readNumber(text, pos, 2, minute)) {
        return false;
    }
    if (pos < text.size() && (text[pos++] != ':' || !readNumber(text, pos, 2, second))) return false;
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return false;
    stamp.parts[3] = hour;
    stamp.parts[4] = minute;
    stamp.parts[5] = second;
    stamp.parts[6] = 0;
    return true;
}

std::optional<Timestamp> absoluteTime(std::string_view text)
{
    Timestamp stamp;
    std::size_t pos = 0;
    long long year = 0, month = 0, day = 0;
    if (!readNumber(text, pos, 4, year) || pos >= text.size()) return std::nullopt;
    const char separator = text[pos++];
    if (separator != '/' && separator != '-') return std::nullopt;
    if (!readNumber(text, pos, 2, month) || pos >= text.size() || text[pos++] != separator ||
        !readNumber(text, pos, 2, day)) {
        return std::nullopt;
    }
    if (!isCalendarDate(year, month, day)) return std::nullopt;
    stamp.parts[0] = year;
    stamp.parts[1] = month;
    stamp.parts[2] = day;
    if (pos == text.size()) return stamp;
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    if (!readClock(text, pos + 1, stamp)) return std::nullopt;
    return stamp;
}

// "-1h", "-30m", "-30min", "2 hours ago": seconds back from now.
std::optional<long long> secondsBack(std::string_view text)
{
    bool ago = false;
    if (!text.empty() && text[0] == '-') {
        text.remove_prefix(1);
    } else if (text.size() > 4 && text.substr(text.size() - 4) == " ago") {
        text.remove_suffix(4);
        ago = true;
    } else {
        return std::nullopt;
    }
    std::size_t pos = 0;
    long long amount = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos < 9) {
        amount = amount * 10 + (text[pos++] - '0');
    }
    if (pos == 0) return std::nullopt;
    if (ago && pos < text.size() && text[pos] == ' ') ++pos;
    const std::string_view unit = text.substr(pos);
    struct Unit {
        const char* names[4];
        long long seconds;
    };
    static const Unit kUnits[] = {
        {{"s", "sec", "second", "seconds"}, 1},       {{"m", "min", "minute", "minutes"}, 60},
        {{"h", "hour", "hours", "hr"}, 3600},         {{"d", "day", "days", nullptr}, 86400},
        {{"w", "week", "weeks", nullptr}, 7 * 86400},
    };
    for (const Unit& candidate : kUnits) {
        for (const char* name : candidate.names) {
            if (name != nullptr && unit == name) return amount * candidate.seconds;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Timestamp> localTimestamp(std::time_t moment)
{
    std::tm local{};
    if (!platform::localCalendar(moment, local)) return std::nullopt;
    Timestamp stamp;
    stamp.parts[0] = local.tm_year + 1900LL;
    stamp.parts[1] = local.tm_mon + 1;
    stamp.parts[2] = local.tm_mday;
    stamp.parts[3] = local.tm_hour;
    stamp.parts[4] = local.tm_min;
    stamp.parts[5] = local.tm_sec;
    return stamp;
}

namespace {

// Writes value as exactly width digits; false when it does not fit.
bool putDigits(char*& at, long long value, int width)
{
    if (value < 0) return false;
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    at += width;
    return value == 0;
}

}  // namespace

std::string isoTimestamp(const Timestamp& stamp, bool withMilliseconds)
{
    const std::optional<long long> offset = offsetAt(stamp);
    if (!offset) return {};
    const long long minutes = std::llabs(*offset) / 60;
    // Digits by hand: snprintf was most of the cost of a JSON line (its row
    // in `make bench`: bench/standard-calls/iso-digits.patch).
    char text[64];
    char* at = text;
    bool fits = putDigits(at, stamp.parts[0], 4);
    *at++ = '-';
    fits = putDigits(at, stamp.parts[1], 2) && fits;
    *at++ = '-';
    fits = putDigits(at, stamp.parts[2], 2) && fits;
    *at++ = 'T';
    fits = putDigits(at, stamp.parts[3], 2) && fits;
    *at++ = ':';
    fits = putDigits(at, stamp.parts[4], 2) && fits;
    *at++ = ':';
    fits = putDigits(at, stamp.parts[5], 2) && fits;
    if (withMilliseconds) {
        *at++ = '.';
        fits = putDigits(at, stamp.parts[6], 3) && fits;
    }
    *at++ = *offset < 0 ? '-' : '+';
    fits = putDigits(at, minutes / 60, 2) && fits;
    *at++ = ':';
    fits = putDigits(at, minutes % 60, 2) && fits;
    if (fits) return std::string(text, at);

    int length = std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", stamp.parts[0],
                               stamp.parts[1], stamp.parts[2], stamp.parts[3], stamp.parts[4], stamp.parts[5]);
    if (withMilliseconds) {
        length += std::snprintf(text + length, sizeof text - length, ".%03lld", stamp.parts[6]);
    }
    std::snprintf(text + length, sizeof text - length, "%c%02lld:%02lld", *offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

std::optional<Timestamp> parseTimeArgument(std::string_view text, std::time_t now)
{
    if (text == "now") return localTimestamp(now);
    const struct {
        const char* name;
        int days;
    } kDays[] = {{"today", 0}, {"yesterday", -1}, {"tomorrow", 1}};
    for (const auto& word : kDays) {
        if (text != word.name) continue;
        auto stamp = localTimestamp(now + static_cast<std::time_t>(word.days) * 86400);
        if (stamp) {
            for (int i = 3; i < 7; ++i) stamp->parts[i] = 0;
        }
        return stamp;
    }
    if (const auto back = secondsBack(text)) return localTimestamp(now - static_cast<std::time_t>(*back));
    if (text.size() >= 5 && text.size() <= 8 && text[2] == ':') {
        auto stamp = localTimestamp(now);
        if (!stamp || !readClock(text, 0, *stamp)) return std::nullopt;
        return stamp;
    }
    return absoluteTime(text);
}

}  // namespace zelklog
