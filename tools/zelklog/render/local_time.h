#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "read/log_reader.h"

// Local times: the headers of the logs are local calendar times without a
// zone; shippers want ISO-8601 with the offset in force at that moment.
namespace zelklog {

// "2024-03-07T14:05:09+01:00", or with ".007" behind the seconds when the
// header has milliseconds. The offset is the local one at that moment (from
// the C library's time zone rules; in the hour a clock is set back, the
// earlier of the two moments). Empty when the system cannot tell.
std::string isoTimestamp(const Timestamp& stamp, bool withMilliseconds);

// The local calendar time of a moment as a Timestamp.
std::optional<Timestamp> localTimestamp(std::time_t moment);

// A time as people type it, for --since and --until, relative to now:
//   2026-12-23 12:00, 2026/12/23, 2026-12-23T12:00:05, 12:00 (today),
//   now, today, yesterday, tomorrow (at 00:00),
//   -1h, -30m, -2d, -1w, -90s, "2 hours ago".
// Empty when it is none of these or names an impossible date or time.
std::optional<Timestamp> parseTimeArgument(std::string_view text, std::time_t now);

}  // namespace zelklog
