#pragma once

#include <cstdio>
#include <utility>
#include <vector>

#include <zelkutil/zelkutil.h>

#include "zelk/export.h"

using ZelkKeyValueList = std::vector<std::pair<TStr, TStr>>;
using ZelkStringList = std::vector<TStr>;

class ZelkLogger;
class ZelkDebugLog;
namespace zelk::platform {
struct LogOpenOptions;
}

// Appends lines to one log file. Every line starts with the header of the
// current section (date, time, process id); key/value lines follow it with a
// tab and "key=value" entries, field lines with the caller's separator.
// Writes fail (false) until a section has been begun.
class ZELK_API ZelkDelimitedFile {
public:
    ZelkDelimitedFile(TStr path);
    ~ZelkDelimitedFile();

    ZelkDelimitedFile(const ZelkDelimitedFile&) = delete;
    ZelkDelimitedFile& operator=(const ZelkDelimitedFile&) = delete;

    void setFilename(const TStr& path);
    TStr getFilename() const;
    void refresh();
    bool open(bool truncate);
    void close();
    void clearContents();

    bool write(const TStr& key, const TStr& value);
    bool write(const TStr& key, int value);
    bool write(ZelkKeyValueList& entries);
    bool append(const TStr& key, const TStr& value, bool closeAfter);
    bool append(ZelkKeyValueList& entries, bool closeAfter);
    bool writeDebugLog(ZelkStringList& fields, const TStr& separator);
    bool isCurrentSectionSet() const;

    void updateCurrentSection(bool withMilliseconds);
    TStr getCurrentSection(const TStr& separator) const;

protected:
    bool append(const TStr& header, const TStr& key, const TStr& value);
    bool append(const TStr& header, ZelkKeyValueList& entries);

    TStr formatSection(const TStr& date, const TStr& time, const TStr& processId,
                       const TStr& separator) const;
    TStr formatKey(const TStr& first, const TStr& second, const TStr& third) const;
    TStr formatDate(int year, int month, int day);
    TStr formatTime(int hour, int minute, int second);
    TStr formatTimeWMilliSecs(int hour, int minute, int second, int milliseconds);

    static const char* const kSpace;

private:
    // Opens for appending as the logger does for a record, with the writers'
    // lock held: a line that a dead writer left unfinished is ended first.
    // With lockFile, takes a lock on the file itself first (for a logger
    // whose named mutex is unusable), waiting at most lockTimeoutMs.
    bool openForRecord(bool lockFile, long lockTimeoutMs);
    bool openWith(const zelk::platform::LogOpenOptions& options);

    TStr mFilename;
    TStr mProcessID;
    TStr mDate;
    TStr mTime;
    FILE* mFile;

    friend class ZelkLogger;
    friend class ZelkDebugLog;
};
