/*
 * Reads the wall clock once and splits it into local calendar fields, which all stay zero if
 * either call fails.
 */
#include "platform/platform.h"

#include <unistd.h>

#include <ctime>

namespace zelk::platform {

LocalClock readLocalClock()
{
    LocalClock reading;
    std::timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return reading;
    std::tm local{};
    if (::localtime_r(&now.tv_sec, &local) == nullptr) return reading;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec;
    reading.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return reading;
}

long currentProcessId() { return static_cast<long>(::getpid()); }

}  // namespace zelk::platform
