#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <zelk/loggers.h>

#include "platform/system.h"

// The library drops a record it cannot write without a word, and a full
// disk can cut one short; the tool has to tell. A record wrapped in
// ObservedRecord notes that the logger opened the file and called its dump,
// and opens that file for reading then, noting its size (under the logger's
// locks, so that the path names the file the logger has open). After the
// call the tool writes the same record once more, into a scratch file, to
// learn its exact bytes (the section header carries this process's id and
// time, so they are this call's alone), and looks for them, whole and on a
// line of their own, in what the file gained since. Other writers' growth of
// the file counts for nothing. The file is read through the handle opened
// then, so a rotation that renamed it (to LOG.1, or further) right after the
// write is no failure; one that copied it to LOG.1 and emptied it is looked
// for there.
namespace zelklog {

// The file's size in bytes, or 0 when there is none.
std::uintmax_t fileSizeOrZero(const std::string& utf8Path);

// Why a log file at this path could not be opened for appending.
std::string explainOpenFailure(const std::string& utf8Path);

// A file of its own in the temporary folder, removed when the object goes.
class ScratchFile {
public:
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return mPath; }  // UTF-8; empty when none could be made

private:
    std::string mPath;
};

// The bytes of a file, or an empty text when it cannot be read.
std::string fileBytes(const std::string& utf8Path);

// Whether `record` (non-empty) lies in the regular file at utf8Path after
// offset `from` and starts a line: at the start of the file or after a line
// feed. The tail of a file that is no regular file (a device) is never read.
bool recordLandedAfter(const std::string& utf8Path, std::uintmax_t from, const std::string& record);
// The same in a file open for reading.
bool recordLandedAfter(platform::InputFile& file, std::uintmax_t from, const std::string& record);

// The file a record is written to, opened for reading while the logger has
// it open; its size then.
struct WrittenFile {
    std::unique_ptr<platform::InputFile> file;  // none when it cannot be read
    std::uintmax_t sizeBefore = 0;
};
WrittenFile openWrittenFile(const std::string& utf8Path);

template <class Record>
class ObservedRecord : public Record {
public:
    using Record::Record;

    void dumpTechSupport(ZelkLogger* logger) const override
    {
        if (logger != nullptr) {
            mReached = true;
            mWritten = openWrittenFile(logger->getLogFileName().utf8());
        }
        Record::dumpTechSupport(logger);
    }

    // The bytes the logger writes for this record, found by writing it with
    // the logger's own section into a scratch file; empty when that fails.
    std::string rehearse(ZelkLogger& logger) const
    {
        ScratchFile scratch;
        if (scratch.path().empty()) return {};
        ZelkDelimitedFile& file = logger.logFile();
        const TStr logPath = file.getFilename();
        file.setFilename(TStr(scratch.path().c_str()));
        if (file.open(false)) {
            Record::dumpTechSupport(&logger);
            file.close();
        }
        file.setFilename(logPath);
        return fileBytes(scratch.path());
    }

    bool reached() const { return mReached; }
    WrittenFile& written() const { return mWritten; }

private:
    mutable bool mReached = false;
    mutable WrittenFile mWritten;
};

// Logs the record and says on standard error why it was not written.
// Returns the tool's exit status: 0 written whole, 1 not.
template <class Record>
int logObserved(ZelkLogger& logger, ObservedRecord<Record>& record, const char* what);

// After logger.log(record): whether it landed, as logObserved says.
template <class Record>
int confirmLogged(ZelkLogger& logger, ObservedRecord<Record>& record, const char* what);

// Reports the outcome of a logged record (the non-template part): `bytes`
// are the record's bytes as rehearsed.
int reportOutcome(const std::string& utf8Path, bool reached, WrittenFile& written, const std::string& bytes,
                  const char* what);

template <class Record>
int logObserved(ZelkLogger& logger, ObservedRecord<Record>& record, const char* what)
{
    logger.log(record);
    return confirmLogged(logger, record, what);
}

template <class Record>
int confirmLogged(ZelkLogger& logger, ObservedRecord<Record>& record, const char* what)
{
    const std::string bytes = record.reached() ? record.rehearse(logger) : std::string();
    return reportOutcome(logger.getLogFileName().utf8(), record.reached(), record.written(), bytes, what);
}

// Why a debug or performance logger will not write this record, or an empty
// text when it will try: the switch is off, or no user data folder is known.
std::string switchedLogProblem(const ZelkLogger& logger, bool enabled, const char* variable);

// Why a field line with these texts cannot be written in the C runtime's
// locale, or an empty text when it can.
std::string encodingProblem(const std::string& utf8);

}  // namespace zelklog
