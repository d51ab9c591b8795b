/*
 * Copies a single local-time reading field by field; GetLocalTime reports no failure to handle.
 */
#include "platform/platform.h"

#include <windows.h>

namespace zelk::platform {

LocalClock readLocalClock()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LocalClock reading;
    // SYSTEMTIME holds the full year and counts months from 1, so nothing is added.
    reading.year = now.wYear;
    reading.month = now.wMonth;
    reading.day = now.wDay;
    reading.hour = now.wHour;
    reading.minute = now.wMinute;
    reading.second = now.wSecond;
    reading.millisecond = now.wMilliseconds;
    return reading;
}

long currentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace zelk::platform
