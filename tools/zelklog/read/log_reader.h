#pragma once

// read/: bytes to lines to records. The record model and the line parser
// and record assembler (this header), the line source, the one record
// stream every reading runs (record_stream.h), the sink records reach a
// command through (record_sink.h), the reading in parts, the follower and
// the merge of several inputs (log_session.h). It includes platform/ and,
// for the last records that pass the filters (-n), match/record_filter.h;
// never cli/ or render/.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads the three kinds of log line back:
//   error log   "2024/03/07 14:05:09 812<TAB>Key=Value,Key=Value"
//   debug log   "2024/03/07 14:05:09 812 [Label] message "
//   perf log    "2024/03/07,14:05:09,812,os,host,version,d1:d2,d3:d4,[Label],d5,"
// The time may carry milliseconds ("14:05:09:7"). Lines keep their bytes as
// they are: the field lines of other programs may be in another encoding.
// The pieces of a line or record are views: a parsed line's into the text it
// was parsed from, a record's into the bytes the record keeps (its own copy
// of its lines), so that reading makes no string per key or value.
namespace zelklog {

enum class LineForm {
    KeyValue,  // error log: one or more Key=Value entries
    Debug,     // debug log: component label and message
    Perf,      // performance log: seven comma-separated columns
    Unparsed,  // anything else, kept as it stands
};

// The header's pieces as comparable numbers: year, month, day, hour, minute,
// second, millisecond (0 when the time has none).
struct Timestamp {
    long long parts[7] = {0, 0, 0, 0, 0, 0, 0};
    bool operator<(const Timestamp& other) const;
    bool operator==(const Timestamp& other) const;
};

// Whether year, month and day name a day of the Gregorian calendar.
bool isCalendarDate(long long year, long long month, long long day);

struct LineHeader {
    std::string_view date;  // as written, e.g. 2024/03/07
    std::string_view time;  // as written, e.g. 14:05:09 or 14:05:09:7
    std::string_view pid;   // decimal digits

    bool operator==(const LineHeader& other) const
    {
        return date == other.date && time == other.time && pid == other.pid;
    }
    bool operator!=(const LineHeader& other) const { return !(*this == other); }
};

// The header's date and time as a Timestamp; false when it has none or when
// it names no real moment (2024/02/30, 25:00:00).
bool headerTimestamp(const LineHeader& header, Timestamp& out);

struct LogEntry {
    std::string_view key;
    std::string_view value;

    bool operator==(const LogEntry& other) const { return key == other.key && value == other.value; }
};

// Its views point into the text given to parseLogLineInto (or into static
// strings: keys the line does not spell, such as perf columns' names).
struct LogLine {
    LineForm form = LineForm::Unparsed;
    std::size_t number = 0;  // 1-based line number in the file
    std::string_view text;   // the line without its line end
    LineHeader header;       // empty when the line has none
    bool hasHeader = false;  // a record header, even when the rest did not parse
    // The header's date and time numbers, read as it was parsed (they may
    // name no real moment); stampRead false when the header was taken for a
    // known one without a parse.
    Timestamp stamp;
    bool stampRead = false;
    std::vector<LogEntry> entries;
};

// Parses one line (without its line end; a trailing carriage return is
// ignored, as Windows stores line feeds as CR LF) into line, whose buffers
// are reused. vendorName is the component name of the record the line
// would continue: the library writes the component's version under that
// name as the key. likely: the header of the record the line may continue;
// a line that starts with its very bytes has that header, and is not parsed
// again for it. Whether it had.
bool parseLogLineInto(std::string_view text, std::size_t number, std::string_view vendorName, LogLine& line,
                      const LineHeader* likely = nullptr);

// Where, behind the first byte, a line holds the start of another log line:
// a writer that died inside a line leaves its fragment, and the next
// writer's line is glued to it. npos when there is none.
std::size_t findEmbeddedLine(std::string_view line, std::size_t from = 1);

// Where a record's bytes are: the file (as platform::FileIdentity tells
// files apart) and the stretch of its data from the record's first byte to
// the byte behind its last line (for gzip data, of the inflated text). A
// record cut out of a line (a glued line, a line too long to keep) ends at
// that line's start, so that reading on from end never skips a record.
// Only a LogInput fills it in whole; the parts of a log read on several
// threads count from their own start.
// start and end are logical: base plus the offset in the data. A log that
// was emptied in place (copy and truncate) keeps its file; its data then
// counts on from base, the length it had, so that no two records of one
// file share a place.
struct RecordPlace {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::size_t endLine = 0;  // the lines wholly before end
    std::uint64_t base = 0;
};

// A record: the consecutive key/value lines of one header from a "Reason"
// entry (or from the first line of the run when there is none) up to the next
// "Reason", header change or other line; or one debug, perf or unparsed line.
struct LogRecord {
    LineForm form = LineForm::Unparsed;
    std::size_t firstLine = 0;
    std::size_t lastLine = 0;
    // firstLine and lastLine count from the file's first line; false: from
    // where reading began (a log read from near its end, where the lines in
    // front were not counted), so only their difference tells.
    bool numbered = true;
    LineHeader header;  // empty for a line without one
    bool hasHeader = false;
    // The header's time, worked out once by the reader for every command
    // that asks (recordTimestamp); Unknown in a record made by hand.
    enum class Stamp : unsigned char { Unknown, Valid, Invalid };
    Stamp stampState = Stamp::Unknown;
    Timestamp stamp;
    std::vector<LogEntry> entries;
    std::string_view text;  // Unparsed only: the line as it stands (a run of
                            // lines without a header: its first bytes)
    // What is wrong with it, one phrase each; empty when it is whole.
    std::vector<std::string> damage;
    // The raw lines' bytes, for --grep and the output bound.
    std::size_t bytes = 0;
    RecordPlace place;
    // The bytes that the views of a record read from a log point into. A
    // record made by hand may point its views elsewhere instead (string
    // literals, strings it outlives).
    std::vector<char> storage;

    LogRecord() = default;
    // A copy's views point into its own storage.
    LogRecord(const LogRecord& other);
    LogRecord& operator=(const LogRecord& other);
    // A vector's move keeps its buffer: the views stay valid.
    LogRecord(LogRecord&&) noexcept = default;
    LogRecord& operator=(LogRecord&&) noexcept = default;

    // Empties it, keeping its buffers for the next record.
    void clear();
    // Trades contents with other, buffers and all (views stay valid): how a
    // record is handed on without a copy, in one step rather than a move
    // through a third record.
    void swap(LogRecord& other) noexcept;
    // Copies bytes into storage; the view of the copy. Views into storage
    // follow it when it grows.
    std::string_view keep(std::string_view bytes);

private:
    // Views that pointed into [from, from + size) point to the same bytes at to.
    void rebase(const char* from, std::size_t size, const char* to);
};

// The record's time (its header's), as headerTimestamp gives it; the one
// the reader worked out when it has.
bool recordTimestamp(const LogRecord& record, Timestamp& out);

// Whether a line (whole, not cut; line end removed) starts a record of its
// own whatever came before it: an error record's Reason line, or a debug or
// performance line with no other line glued into it. Reading may begin at
// such a line and give the records a read from the start would give from
// there on, so a large log can be read in parts.
bool alwaysStartsRecord(std::string_view line);

// Builds records from lines fed in file order and hands each one out as soon
// as it is complete. Holds at most one open record, itself capped, so memory
// does not grow with the log.
class RecordAssembler {
public:
    // A line as it came (line end removed); cut: it was longer than the
    // reader keeps, and its rest was left out.
    void addLine(std::string_view text, bool cut = false);
    // The input ended inside this line: it has no line end.
    void addUnterminatedLine(std::string_view text);
    // Where the next line added lies in the data: its first byte and the
    // byte behind its line end (see RecordPlace).
    void nextLineAt(std::uint64_t start, std::uint64_t end)
    {
        mLineStart = mBase + start;
        mLineEnd = mBase + end;
    }
    // The file the lines come from from now on, and the base of their places.
    void linesFrom(std::uint64_t volume, std::uint64_t file, std::uint64_t base = 0)
    {
        mVolume = volume;
        mFile = file;
        mBase = base;
    }
    // No more lines for now (the end of the input, or an idle moment while
    // following): the open record is complete.
    void flush();

    bool hasRecord() const { return mReadyCount > 0; }
    // The next complete record, swapped into out: what out held is reused
    // for a later record, so that a reader that hands its record back each
    // time reads without allocating.
    void takeRecord(LogRecord& out);
    LogRecord takeRecord();

    std::size_t lineCount() const { return mLineNumber; }
    // A new file at the same path (rotation, truncation): numbers start again.
    void restartNumbering() { startNumberingAt(0); }
    // Reading starts behind this many lines (a part of a log).
    void startNumberingAt(std::size_t linesBefore)
    {
        flush();
        mLineNumber = linesBefore;
        mNumbered = true;
    }
    // Reading starts behind lines that were not counted (a log read from
    // near its end): records are not numbered until numbering starts again.
    void startUnnumbered()
    {
        startNumberingAt(0);
        mNumbered = false;
    }

    // Whether the open record holds all a record of the library's own shape
    // has: its VendorError line, and the version line when the component
    // has a name. A follower at the end of the log takes it at once then.
    bool openRecordComplete() const;

    // A record with more lines than this is handed out in pieces.
    static constexpr std::size_t kMaxRecordLines = 64;
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;
    // A run of lines without a header is one record of kind Unparsed, which
    // keeps this many of its first bytes (a run of one line keeps it whole).
    static constexpr std::size_t kBlockPreviewBytes = 256;

private:
    // knownHeader: how long the open record's header is at the start of
    // text (0: it is not there), when the caller has looked already.
    static constexpr std::size_t kUnknownHeader = static_cast<std::size_t>(-1);
    void addPiece(std::string_view text, const std::string& note, std::size_t knownHeader = kUnknownHeader);
    // The rule for the next line: an open key/value record with a header,
    // below its caps, is continued by a key/value line of its very header
    // that does not start with Reason.
    bool openRecordTakesLines() const;
    void close();
    void startRecord(const LogLine& line, std::string_view text, const std::string& note);
    bool continueOpenRecord(std::string_view text, std::size_t openHeader);
    bool continueBlock(std::string_view text);

    // Whether the open record's last line (VendorError, or the version line
    // behind it) stops before what the library writes there ends.
    bool lastLineCut() const;
    // "line N" in a damage note, or "a line" when lines are not numbered.
    std::string lineWord(std::size_t number) const;

    std::size_t mLineNumber = 0;
    bool mNumbered = true;
    // The place of the next line (nextLineAt, linesFrom), and of the piece
    // of it being added.
    std::uint64_t mLineStart = 0, mLineEnd = 0;
    std::uint64_t mVolume = 0, mFile = 0, mBase = 0;
    std::uint64_t mPieceStart = 0, mPieceEnd = 0;
    std::size_t mPieceEndLine = 0;
    bool mOpen = false;  // mCurrent is a key/value record that may grow
    LogRecord mCurrent;
    LogLine mLine;            // the line being parsed, reused
    std::string mVendorName;  // of mCurrent, from its VendorID entry
    // The last line added to mCurrent came with a damage note of its own
    // (cut short, too long, no line end): its end is accounted for.
    bool mLastLineNoted = false;
    bool mBlock = false;      // mCurrent is a run of lines without a header
    // Where the search for a glued line starts in a line of mCurrent's header.
    std::size_t mOpenDateEnd = 0;
    // Complete records, mReadyCount of them from mReadyFirst; the slots
    // behind them hold records handed back for reuse.
    std::vector<LogRecord> mReady;
    std::size_t mReadyFirst = 0;
    std::size_t mReadyCount = 0;
};

}  // namespace zelklog
