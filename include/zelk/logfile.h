#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <zelkutil/zelkutil.h>

#include "zelk/export.h"

// Entries of one key/value line, key first, and fields of one field line.
// Taken by non-constant reference for compatibility; never changed.
using ZelkKeyValueList = std::vector<std::pair<TStr, TStr>>;
using ZelkStringList = std::vector<TStr>;

class ZelkLogger;
class ZelkDebugLog;
namespace zelk::platform {
struct LogOpenOptions;
}
namespace zelk::detail {
class RecordLines;
}

// Appends lines to one log file. Every line starts with the header of the
// current section (date, time, process id); key/value lines follow it with a
// tab and "key=value" entries, field lines with the caller's separator.
// Writes fail (false) until a section has been begun, and while the file
// cannot be opened. The file is held open from open() (or the first write)
// to close(); the object owns it and closes it when destroyed. A logger
// opens and closes it around each record: records write while it is open.
class ZELK_API ZelkDelimitedFile {
public:
    // Names the file; opens nothing. An empty path makes every write fail.
    ZelkDelimitedFile(TStr path);
    // Closes the file if it is open.
    ~ZelkDelimitedFile();

    ZelkDelimitedFile(const ZelkDelimitedFile&) = delete;
    ZelkDelimitedFile& operator=(const ZelkDelimitedFile&) = delete;

    // Another path closes the open file first; the same path changes nothing
    // (an open file stays open). The section is kept.
    void setFilename(const TStr& path);
    TStr getFilename() const;
    // The same as close(); kept for compatibility.
    void refresh();
    // Opens the file unless it is open: appending (made when missing), or
    // emptied first when truncate is true. True when it is open afterwards;
    // false for an empty path or when the system refuses.
    bool open(bool truncate);
    // Closes the file if it is open.
    void close();
    // Empties the file (made when missing) and leaves it closed.
    void clearContents();

    // One key/value line of one entry, an int value in plain decimal, or all
    // entries of the list on one line. Opens the file if needed and leaves it
    // open. False when nothing was written.
    bool write(const TStr& key, const TStr& value);
    bool write(const TStr& key, int value);
    bool write(ZelkKeyValueList& entries);
    // As write, then closes the file when closeAfter is true (whether or not
    // the line was written).
    bool append(const TStr& key, const TStr& value, bool closeAfter);
    bool append(ZelkKeyValueList& entries, bool closeAfter);
    // One field line: the header joined with the separator, then each field
    // followed by the separator. Opens the file if needed, never closes it.
    // False without a section, for an empty list, or when nothing was written.
    bool writeDebugLog(ZelkStringList& fields, const TStr& separator);
    // True once a section has been begun.
    bool isCurrentSectionSet() const;

    // Begins a new section stamped now: process id, local date, local time to
    // the second, or to the millisecond when withMilliseconds is true.
    void updateCurrentSection(bool withMilliseconds);
    // "date<sep>time<sep>pid" of the current section; empty before the first.
    TStr getCurrentSection(const TStr& separator) const;

protected:
    // A key/value line that starts with the given header instead of the
    // section's. The file must be open already: these do not open it.
    bool append(const TStr& header, const TStr& key, const TStr& value);
    bool append(const TStr& header, ZelkKeyValueList& entries);

    // The three texts joined with the separator; empty when any is empty.
    TStr formatSection(const TStr& date, const TStr& time, const TStr& processId,
                       const TStr& separator) const;
    // Always an empty text; nothing calls it. Kept for compatibility.
    TStr formatKey(const TStr& first, const TStr& second, const TStr& third) const;
    // "2024/03/07": month and day from 1 to 9 get a leading zero.
    TStr formatDate(int year, int month, int day);
    // "14:05:09": each piece from 0 to 9 gets a leading zero.
    TStr formatTime(int hour, int minute, int second);
    // "14:05:09:7": the milliseconds unpadded.
    TStr formatTimeWMilliSecs(int hour, int minute, int second, int milliseconds);

    // A single blank: the separator of key/value line headers.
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
    FILE* mFile;   // owned; null while closed
    // The line being written, kept between lines so that its buffer is
    // allocated once; and the start of the key/value lines ("date time
    // pid" and a tab), joined once per section. Like the stream, they are not guarded: a writer
    // object is used by one thread at a time (its logger serialises callers).
    std::string mLine;
    std::string mKeyValueHeader;

    friend class ZelkLogger;
    friend class ZelkDebugLog;
    friend class zelk::detail::RecordLines;
};
