#pragma once

#include <cstdint>
#include <string>

#include <zelk/loggers.h>

// The library drops a record it cannot write without a word; the tool has to
// tell. A record wrapped in ObservedRecord notes that the logger opened the
// file and called its dump, and the file's size at that moment (under the
// logger's mutex); the file must have grown after the call.
namespace zelklog {

// The file's size in bytes, or 0 when there is none.
std::uintmax_t fileSizeOrZero(const std::string& utf8Path);

// Why a log file at this path could not be opened for appending.
std::string explainOpenFailure(const std::string& utf8Path);

template <class Record>
class ObservedRecord : public Record {
public:
    using Record::Record;

    void dumpTechSupport(ZelkLogger* logger) const override
    {
        if (logger != nullptr) {
            mReached = true;
            mSizeBefore = fileSizeOrZero(logger->getLogFileName().utf8());
        }
        Record::dumpTechSupport(logger);
    }

    bool reached() const { return mReached; }
    std::uintmax_t sizeBefore() const { return mSizeBefore; }

private:
    mutable bool mReached = false;
    mutable std::uintmax_t mSizeBefore = 0;
};

// Logs the record and says on standard error why it was not written.
// Returns the tool's exit status: 0 written, 1 not.
template <class Record>
int logObserved(ZelkLogger& logger, ObservedRecord<Record>& record, const char* what);

// Reports the outcome of a logged record (the non-template part).
int reportOutcome(const std::string& utf8Path, bool reached, std::uintmax_t sizeBefore,
                  const char* what);

template <class Record>
int logObserved(ZelkLogger& logger, ObservedRecord<Record>& record, const char* what)
{
    logger.log(record);
    return reportOutcome(logger.getLogFileName().utf8(), record.reached(), record.sizeBefore(),
                         what);
}

// Why a debug or performance logger will not write this record, or an empty
// text when it will try: the switch is off, or no user data folder is known.
std::string switchedLogProblem(const ZelkLogger& logger, bool enabled, const char* variable);

// Why a field line with these texts cannot be written in the C runtime's
// locale, or an empty text when it can.
std::string encodingProblem(const std::string& utf8);

}  // namespace zelklog
