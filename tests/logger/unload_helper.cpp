// A plug-in that logs: it links the error-log library, so that loading it
// loads that library and unloading it lets that library go too. The test
// program itself does not link the error-log library.

#include <zelk/loggers.h>

#include "support/tagged_records.h"

#if defined(_WIN32)
#define UNLOAD_HELPER_API extern "C" __declspec(dllexport)
#else
#define UNLOAD_HELPER_API extern "C" __attribute__((visibility("default")))
#endif

// The instance() logger, writing to path with a section begun.
UNLOAD_HELPER_API ZelkLogger* zelktestSharedLogger(const char* path)
{
    ZelkLogger* logger = ZelkLogger::instance();
    logger->setLogFileName(TStr(path));
    logger->startLogging();
    return logger;
}

// A tagged record, for delete. Its class and its virtual functions are the
// error-log library's, so it outlives this helper.
UNLOAD_HELPER_API ZelkErrorBase* zelktestTaggedRecord(int writer, int sequence)
{
    return new ZelkErrorBase(zelktest::taggedRecord(writer, sequence));
}
