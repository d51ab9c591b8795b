#pragma once

// Conveniences beside the classes: nothing here is needed to use them.

#include "zelk/loggers.h"
#include "zelk/records.h"

namespace ZelkMacroDetail {

// The macro accepts a logger object or a pointer to one (instance() gives a
// pointer); a null pointer logs nothing, like a null record.
inline void logTo(ZelkLogger* logger, const ZelkLoggable& record)
{
    if (logger != nullptr) logger->log(record);
}

inline void logTo(ZelkLogger& logger, const ZelkLoggable& record) { logger.log(record); }

// The record of ZELK_LOG_ERROR_REASON, with the caller's reason in place of
// "Fatal error".
inline ZelkErrorBase withReason(ZelkErrorBase record, const TStr& reason)
{
    record.setReason(reason);
    return record;
}

}  // namespace ZelkMacroDetail

// Logs an error record raised here: ZelkErrorBase with the caller's __FILE__
// and __LINE__ as source file and line. logger is a ZelkLogger (or derived)
// object or pointer; the other arguments are those of ZelkErrorBase:
//
//   ZELK_LOG_ERROR(errors, Zelk::ZelkOrva, 12, "2.5.1", "while saving settings");
//
// __FILE__ is the path as the compiler was given it; the log keeps the text
// behind its last backslash, and a path with forward slashes whole (GCC's
// -fmacro-prefix-map=/path/to/src/= shortens it). Each argument is evaluated
// once. Like every log call it reports nothing.
#define ZELK_LOG_ERROR(logger, vendorId, statusCode, version, description) \
    ::ZelkMacroDetail::logTo((logger),                                     \
                             ::ZelkErrorBase((vendorId), (statusCode), __FILE__, __LINE__, (version), (description)))

// ZELK_LOG_ERROR with a reason of the caller's own, logged as "Reason=..."
// instead of "Fatal error"; an empty reason writes no Reason line:
//
//   ZELK_LOG_ERROR_REASON(errors, Zelk::ZelkOrva, 12, "2.5.1", "while saving settings", "Disk check");
#define ZELK_LOG_ERROR_REASON(logger, vendorId, statusCode, version, description, reason) \
    ::ZelkMacroDetail::logTo(                                                             \
        (logger),                                                                         \
        ::ZelkMacroDetail::withReason(                                                    \
            ::ZelkErrorBase((vendorId), (statusCode), __FILE__, __LINE__, (version), (description)), (reason)))
