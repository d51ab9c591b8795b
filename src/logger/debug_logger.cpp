#include "zelk/loggers.h"

#include "logger/environment_switch.h"
#include "logger/user_log_path.h"

namespace {
constexpr const char* kDebugLogFileName = "ZelkDebug.log";
}

const char* const ZelkDebugLogger::ZELK_DEBUG_MODE = "ZELK_DEBUG_MODE";

ZelkDebugLogger::ZelkDebugLogger() : ZelkLogger(false), mDebugLogEnabled(false), mDebugLogFilePath()
{
    initDebugLogFilePath();
    checkIfDebugLogIsEnabled();
}

ZelkDebugLogger::~ZelkDebugLogger() = default;

void ZelkDebugLogger::log(ZelkLoggable* const record)
{
    // Switched off, a record costs this one test: no file, no mutex.
    if (record == nullptr || !mDebugLogEnabled) return;
    ZelkLogger::log(record);
}

void ZelkDebugLogger::log(const ZelkLoggable& record) { log(const_cast<ZelkLoggable*>(&record)); }

void ZelkDebugLogger::initDebugLogFilePath()
{
    mDebugLogFilePath = zelk::detail::userDataLogPath(kDebugLogFileName);
    setLogFileName(mDebugLogFilePath);
}

void ZelkDebugLogger::checkIfDebugLogIsEnabled()
{
    // Presence is what counts: an empty value, 0 or false switch on as well.
    if (zelk::detail::environmentVariablePresent(ZELK_DEBUG_MODE)) mDebugLogEnabled = true;
}

bool ZelkDebugLogger::isDebugLogEnabled() const { return mDebugLogEnabled; }
