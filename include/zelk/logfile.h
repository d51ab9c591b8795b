#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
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
class LogFile;
}  // namespace zelk::platform
namespace zelk::detail {
struct RecordLines;
}  // namespace zelk::detail

// Appends lines to one log file. Every line starts with the header of the
// current section (date, time, process id); key/value lines follow it with a
// tab and "key=value" entries, field lines with the caller's separator. A
// carriage return, line feed or NUL inside a text is written as "\r", "\n"
// or "\0", so that every line stays one line.
//
// Each write puts its line into the file before it returns, in one system
// write, and is true only when the whole line landed. Writes fail (false)
// until a section has been begun, and while the file cannot be opened. The
// file is held open from open() (or the first write) to close(); the object
// owns it and closes it when destroyed. A logger opens and closes it around
// each record: the lines a record writes then are kept until the logger
// closes the file, and leave together, in one write.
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

    // Why an append would refuse this path, in words (a symbolic link that
    // another user planted in a folder where every user may create files; a
    // FIFO); empty when nothing speaks against it. For diagnostics.
    static TStr openRefusal(const TStr& path);

    // For records that hold their texts as bytes: the key/value line that
    // write() makes of entries whose text, from the first key to the last
    // value, is these pieces one after the other ({"File=", name, ",Line=",
    // "88"}). Opens the file if needed, as write() does.
    bool writeKeyValueText(std::initializer_list<std::string_view> text);
    // The field line that writeDebugLog makes, each field given as pieces.
    bool writeFieldText(std::initializer_list<std::initializer_list<std::string_view>> fields,
                        std::string_view separator);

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
    TStr formatSection(const TStr& date, const TStr& time, const TStr& processId, const TStr& separator) const;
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
    // lock held: the record's lines are kept until close(), which writes
    // them in one go, starting with a line end when a dead writer left the
    // file ending inside a line. The lock on the file itself is taken
    // as lockOptions say (its lockFile, time-outs).
    bool openForRecord(const zelk::platform::LogOpenOptions& lockOptions);
    bool openWith(const zelk::platform::LogOpenOptions& options);
    // Forgets the lines of the record kept so far: a record that failed
    // half-way is not written.
    void discardRecord();
    // Hands on the finished line behind mPendingSize: kept with the record,
    // or written now. fieldLine: stored in the field lines' form.
    bool putLine(std::size_t lineEnd, bool fieldLine);
    bool putFields(std::initializer_list<std::initializer_list<std::string_view>> fields, const ZelkStringList* list,
                   std::string_view separator);
    // Open, or taking a record's lines in without a file (see RecordLines).
    bool isOpen() const;

    TStr mFilename;
    TStr mProcessID;
    TStr mDate;
    TStr mTime;
    FILE* mFile;  // owned (through mOpenFile); null while closed
    // The bytes not yet written: the lines of the record a logger holds, and
    // the line being built behind them. The buffer's size is its room; its
    // first mPendingSize bytes are used. Kept from line to line so that it
    // is allocated once.
    std::string mPending;
    std::size_t mPendingSize = 0;
    // The start of the key/value lines ("date time pid" and a tab), joined
    // once per section; empty until the first.
    std::string mKeyValueHeader;
    // The open file behind mFile, kept between opens.
    std::unique_ptr<zelk::platform::LogFile> mOpenFile;
    // Between a logger's openForRecord and close: lines are kept.
    bool mHoldingRecord = false;

    friend class ZelkLogger;
    friend class ZelkDebugLog;
    friend struct zelk::detail::RecordLines;  // the library's records and loggers
};
