#include "zelk/loggers.h"

#include "logger/environment_switch.h"
#include "logger/user_log_path.h"

namespace {
constexpr const char* kPerfLogFileName = "ZelkPerfLog.csv";
}

const char* const ZelkPerfLogger::ZELK_PERF_LOG = "ZELK_PERF_LOG";

ZelkPerfLogger::ZelkPerfLogger() : ZelkLogger(false), mPerfLogEnabled(false), mPerfLogFilePath()
{
    initPerfLogFilePath();
    checkIfPerfLogIsEnabled();
}

ZelkPerfLogger::~ZelkPerfLogger() = default;

void ZelkPerfLogger::log(ZelkLoggable* const record)
{
    // Switched off, a record costs this one test: no file, no mutex.
    if (record == nullptr || !mPerfLogEnabled) return;
    ZelkLogger::log(record);
}

void ZelkPerfLogger::log(const ZelkLoggable& record) { log(const_cast<ZelkLoggable*>(&record)); }

void ZelkPerfLogger::initPerfLogFilePath()
{
    mPerfLogFilePath = zelk::detail::userDataLogPath(kPerfLogFileName);
    setLogFileName(mPerfLogFilePath);
}

void ZelkPerfLogger::checkIfPerfLogIsEnabled()
{
    // Presence is what counts: an empty value, 0 or false switch on as well.
    if (zelk::detail::environmentVariablePresent(ZELK_PERF_LOG)) mPerfLogEnabled = true;
}

bool ZelkPerfLogger::isPerfLogEnabled() const { return mPerfLogEnabled; }
