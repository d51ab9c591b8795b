#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "read/log_reader.h"

// Local times: the headers of the logs are calendar times without a zone,
// written in the writer's local zone; shippers want ISO-8601 with the offset
// in force at that moment.
namespace zelklog {

// The zone a log's stamps were written in: a fixed offset from UTC (worked
// out here, the same on every platform), or else the C library's local zone
// (the reader's own, or the named zone that selectStampZone made this
// process's local one).
struct StampZone {
    std::optional<long long> fixedOffset;  // seconds east of UTC
};

// Whether text names a zone that selectStampZone takes; why not in reason.
//   UTC (also Z, GMT), an offset east of UTC as ISO 8601 writes it (+01:00,
//   -05:30, +0530, +01; unlike the TZ variable, whose sign is the other way),
//   or a zone name of the platform's database (Europe/Berlin; Linux only).
bool isStampZone(std::string_view text, std::string& reason);
// The zone text names (checked by isStampZone). A zone name becomes this
// process's local zone, before any thread reads times.
std::optional<StampZone> selectStampZone(std::string_view text, std::string& reason);

// "2024-03-07T14:05:09+01:00", or with ".007" behind the seconds when the
// header has milliseconds. The offset is the zone's at that moment (for the
// local zone, from the C library's time zone rules; in the hour a clock is
// set back, the earlier of the two moments). Empty when the system cannot
// tell.
std::string isoTimestamp(const Timestamp& stamp, bool withMilliseconds, const StampZone& zone = {});

// The calendar time of a moment in the zone as a Timestamp.
std::optional<Timestamp> localTimestamp(std::time_t moment, const StampZone& zone = {});

// A time as people type it, for --since and --until, relative to now, as a
// calendar time of the zone:
//   2026-12-23 12:00, 2026/12/23, 2026-12-23T12:00:05.250, 12:00 (today),
//   10:27:13.5, now, today, yesterday, tomorrow (at 00:00),
//   -1h, -30m, -2d, -1w, -90s, "2 hours ago",
//   @1700000000, @1700000000.25 (seconds since 1970-01-01 UTC).
// Seconds may have a fraction (up to nine digits); the result is cut to the
// millisecond. Empty when it is none of these or names an impossible date
// or time.
std::optional<Timestamp> parseTimeArgument(std::string_view text, std::time_t now, const StampZone& zone = {});

// The first stamp that --since TIME takes in: TIME, or the next millisecond
// when TIME lies inside one (@1700000000.0005).
std::optional<Timestamp> sinceBound(std::string_view text, std::time_t now, const StampZone& zone = {});
// The last stamp that --until TIME takes in: a time to the second (or to
// the minute, or a day) takes in that whole second (12:00 takes in
// 12:00:00:999), a time with a fraction its millisecond.
std::optional<Timestamp> untilBound(std::string_view text, std::time_t now, const StampZone& zone = {});

}  // namespace zelklog
