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

// The Gregorian date of a day counted from 1970-01-01 (the inverse).
void civilFromDays(long long days, long long& y, long long& m, long long& d)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// A calendar time as milliseconds since 1970-01-01 00:00 of its own zone,
// and back: calendar arithmetic without a zone.
long long calendarMilliseconds(const Timestamp& stamp)
{
    const long long days = daysFromCivil(stamp.parts[0], stamp.parts[1], stamp.parts[2]);
    return ((days * 24 + stamp.parts[3]) * 60 + stamp.parts[4]) * 60000 + stamp.parts[5] * 1000 + stamp.parts[6];
}

Timestamp calendarOf(long long milliseconds)
{
    const auto floorDiv = [](long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    const long long days = floorDiv(milliseconds, 86400000);
    long long rest = milliseconds - days * 86400000;
    Timestamp stamp;
    civilFromDays(days, stamp.parts[0], stamp.parts[1], stamp.parts[2]);
    stamp.parts[6] = rest % 1000;
    rest /= 1000;
    stamp.parts[5] = rest % 60;
    rest /= 60;
    stamp.parts[4] = rest % 60;
    stamp.parts[3] = rest / 60;
    return stamp;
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

// A time as typed, and how precise it is.
struct TypedTime {
    Timestamp stamp;                 // cut to the millisecond
    bool wholeSecond = true;         // given to the second or coarser: no fraction
    bool insideMillisecond = false;  // the fraction goes on past the millisecond
};

// ".5", ".250", ".123456789" at pos: the fraction of a second, up to nine
// digits, into milliseconds.
bool readFraction(std::string_view text, std::size_t& pos, TypedTime& time)
{
    if (pos >= text.size() || text[pos] != '.') return true;
    ++pos;
    std::size_t digits = 0;
    long long milliseconds = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
        if (digits < 3) {
            milliseconds = milliseconds * 10 + (text[pos] - '0');
        } else if (text[pos] != '0') {
            time.insideMillisecond = true;
        }
    }
    if (digits == 0 || digits > 9) return false;
    for (std::size_t i = digits; i < 3; ++i) milliseconds *= 10;
    time.stamp.parts[6] = milliseconds;
    time.wholeSecond = false;
    return true;
}

// HH:MM[:SS[.fraction]] at pos, up to the end of the text.
bool readClock(std::string_view text, std::size_t pos, TypedTime& time)
{
    long long hour = 0, minute = 0, second = 0;
    if (!readNumber(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
        !readNumber(text, pos, 2, minute)) {
        return false;
    }
    time.stamp.parts[6] = 0;
    if (pos < text.size() &&
        (text[pos++] != ':' || !readNumber(text, pos, 2, second) || !readFraction(text, pos, time))) {
        return false;
    }
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return false;
    time.stamp.parts[3] = hour;
    time.stamp.parts[4] = minute;
    time.stamp.parts[5] = second;
    return true;
}

std::optional<TypedTime> absoluteTime(std::string_view text)
{
    TypedTime time;
    Timestamp& stamp = time.stamp;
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
    if (pos == text.size()) return time;
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    if (!readClock(text, pos + 1, time)) return std::nullopt;
    return time;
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

std::optional<Timestamp> localTimestamp(std::time_t moment, const StampZone& zone)
{
    if (zone.fixedOffset) return calendarOf((static_cast<long long>(moment) + *zone.fixedOffset) * 1000);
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

std::string isoTimestamp(const Timestamp& stamp, bool withMilliseconds, const StampZone& zone)
{
    const std::optional<long long> offset = zone.fixedOffset ? zone.fixedOffset : offsetAt(stamp);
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

namespace {

// "@1700000000" or "@1700000000.25": seconds since 1970-01-01 UTC.
std::optional<TypedTime> epochTime(std::string_view text, const StampZone& zone)
{
    std::size_t pos = 1;
    long long seconds = 0;
    // Up to eleven digits: no sum overflows; a moment the platform's
    // calendar does not reach is refused below.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos <= 11) {
        seconds = seconds * 10 + (text[pos++] - '0');
    }
    TypedTime time;
    if (pos == 1 || !readFraction(text, pos, time) || pos != text.size()) return std::nullopt;
    const long long milliseconds = time.stamp.parts[6];
    const auto stamp = localTimestamp(static_cast<std::time_t>(seconds), zone);
    if (!stamp) return std::nullopt;
    time.stamp = *stamp;
    time.stamp.parts[6] = milliseconds;
    return time;
}

std::optional<TypedTime> typedTime(std::string_view text, std::time_t now, const StampZone& zone)
{
    const auto at = [](std::optional<Timestamp> stamp) -> std::optional<TypedTime> {
        if (!stamp) return std::nullopt;
        TypedTime time;
        time.stamp = *stamp;
        return time;
    };
    if (text == "now") return at(localTimestamp(now, zone));
    const struct {
        const char* name;
        int days;
    } kDays[] = {{"today", 0}, {"yesterday", -1}, {"tomorrow", 1}};
    for (const auto& word : kDays) {
        if (text != word.name) continue;
        auto stamp = localTimestamp(now + static_cast<std::time_t>(word.days) * 86400, zone);
        if (stamp) {
            for (int i = 3; i < 7; ++i) stamp->parts[i] = 0;
        }
        return at(stamp);
    }
    if (const auto back = secondsBack(text)) return at(localTimestamp(now - static_cast<std::time_t>(*back), zone));
    if (!text.empty() && text[0] == '@') return epochTime(text, zone);
    if (text.size() >= 5 && text[2] == ':') {
        auto today = at(localTimestamp(now, zone));
        if (!today || !readClock(text, 0, *today)) return std::nullopt;
        return today;
    }
    return absoluteTime(text);
}

// A zone given as UTC or an offset: its seconds east of UTC. Empty for
// anything else (a zone name, or nothing of the kind).
std::optional<long long> fixedOffsetOf(std::string_view text)
{
    const auto upper = [](std::string_view word) {
        std::string out(word);
        for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return out;
    };
    const std::string name = upper(text);
    if (name == "UTC" || name == "Z" || name == "GMT") return 0;
    // "+01:00", "-0530", "+01", also behind UTC or GMT ("UTC+01:00").
    std::string_view offset = text;
    if (name.rfind("UTC", 0) == 0 || name.rfind("GMT", 0) == 0) offset.remove_prefix(3);
    if (offset.size() < 3 || (offset[0] != '+' && offset[0] != '-')) return std::nullopt;
    std::size_t pos = 1;
    long long hours = 0, minutes = 0;
    if (!readNumber(offset, pos, 2, hours)) return std::nullopt;
    if (pos < offset.size()) {
        if (offset[pos] == ':') ++pos;
        if (!readNumber(offset, pos, 2, minutes) || pos != offset.size()) return std::nullopt;
    }
    if (hours > 23 || minutes > 59) return std::nullopt;
    const long long seconds = (hours * 60 + minutes) * 60;
    return offset[0] == '-' ? -seconds : seconds;
}

}  // namespace

std::optional<Timestamp> parseTimeArgument(std::string_view text, std::time_t now, const StampZone& zone)
{
    const auto time = typedTime(text, now, zone);
    if (!time) return std::nullopt;
    return time->stamp;
}

std::optional<Timestamp> sinceBound(std::string_view text, std::time_t now, const StampZone& zone)
{
    const auto time = typedTime(text, now, zone);
    if (!time) return std::nullopt;
    if (!time->insideMillisecond) return time->stamp;
    return calendarOf(calendarMilliseconds(time->stamp) + 1);
}

std::optional<Timestamp> untilBound(std::string_view text, std::time_t now, const StampZone& zone)
{
    auto time = typedTime(text, now, zone);
    if (!time) return std::nullopt;
    if (time->wholeSecond) time->stamp.parts[6] = 999;
    return time->stamp;
}

bool isStampZone(std::string_view text, std::string& reason)
{
    if (fixedOffsetOf(text)) return true;
    const bool offsetLike = !text.empty() && (text[0] == '+' || text[0] == '-' || (text[0] >= '0' && text[0] <= '9'));
    if (offsetLike) {
        reason = "'" + std::string(text) + "' is not an offset like +01:00, -05:30 or +0530";
        return false;
    }
    return platform::namedZoneExists(std::string(text), reason);
}

std::optional<StampZone> selectStampZone(std::string_view text, std::string& reason)
{
    StampZone zone;
    zone.fixedOffset = fixedOffsetOf(text);
    if (zone.fixedOffset) return zone;
    if (!isStampZone(text, reason) || !platform::useNamedZone(std::string(text), reason)) return std::nullopt;
    return zone;
}

}  // namespace zelklog
