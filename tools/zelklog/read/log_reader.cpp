#include "read/log_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace zelklog {
namespace {

constexpr std::size_t kPerfColumns = 7;
// A process identifier longer than this is not one: it would not fit a number.
constexpr std::size_t kMaxPidDigits = 18;

// The keys of the single-entry lines the library writes: their values are
// taken whole, commas and all.
constexpr std::string_view kWholeValueKeys[] = {"Reason", "ComputerName", "OS", "VendorID", "VendorError"};

// The entry that starts an error record, whatever came before it.
constexpr std::string_view kReasonEntry = "Reason=";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A line without the carriage return that Windows stores before each line
// feed: taken off once, where a line comes in.
std::string_view withoutCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Reads one or more digits at pos; false when there is none.
bool takeDigits(std::string_view text, std::size_t& pos, std::size_t maxDigits = 9)
{
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    return pos > start && pos - start <= maxDigits;
}

// "YYYY/M/D" + separator + "H:M:S[:ms]" + separator + pid. The separator is
// the one behind the date: a blank (error and debug log) or a comma (perf log).
// numbers, when given: the date's and time's numbers, read on the way (the
// milliseconds 0 when the time has none), whether or not they name a real
// moment.
bool parseHeader(std::string_view text, std::size_t& pos, LineHeader& header, char& separator,
                 Timestamp* numbers = nullptr)
{
    // On the bytes directly: this runs for every line.
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t at = pos;
    Timestamp read;
    long long pid = 0;
    // A run of digits, its value into number: one of more than maxDigits
    // digits is refused, and what its value wrapped to is not used.
    const auto digits = [&](std::size_t maxDigits, long long& number) {
        const std::size_t start = at;
        unsigned long long value = 0;
        while (at < size && isDigit(data[at])) value = value * 10 + static_cast<unsigned>(data[at++] - '0');
        number = static_cast<long long>(value);
        return at > start && at - start <= maxDigits;
    };
    const auto one = [&](char c) {
        if (at >= size || data[at] != c) return false;
        ++at;
        return true;
    };
    const std::size_t dateStart = at;
    long long* const part = read.parts;
    if (!digits(9, part[0]) || !one('/') || !digits(9, part[1]) || !one('/') || !digits(9, part[2])) return false;
    const std::size_t dateEnd = at;
    if (at >= size || (data[at] != ' ' && data[at] != ',')) return false;
    const char between = data[at++];

    const std::size_t timeStart = at;
    if (!digits(9, part[3]) || !one(':') || !digits(9, part[4]) || !one(':') || !digits(9, part[5])) return false;
    if (at < size && data[at] == ':') {
        ++at;
        if (!digits(9, part[6])) return false;
    }
    const std::size_t timeEnd = at;
    if (!one(between)) return false;

    const std::size_t pidStart = at;
    if (!digits(kMaxPidDigits, pid)) return false;
    pos = at;
    separator = between;

    header.date = text.substr(dateStart, dateEnd - dateStart);
    header.time = text.substr(timeStart, timeEnd - timeStart);
    header.pid = text.substr(pidStart, pos - pidStart);
    if (numbers != nullptr) *numbers = read;
    return true;
}

// Up to count pieces between separators; how many the text has (more than
// count when it has more).
std::size_t split(std::string_view text, char separator, std::string_view* pieces, std::size_t count)
{
    std::size_t found = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (found < count) pieces[found] = text.substr(start, end == std::string_view::npos ? end : end - start);
        ++found;
        if (end == std::string_view::npos) return found;
        start = end + 1;
    }
}

bool isKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '-' || c == '.';
}

// Whether text at pos starts "Key=" with a key of name characters: where a
// list line of another writer begins its next entry.
bool startsEntry(std::string_view text, std::size_t pos)
{
    std::size_t at = pos;
    while (at < text.size() && isKeyChar(text[at])) ++at;
    return at > pos && at < text.size() && text[at] == '=';
}

// "Key=Value" and list lines. The library writes its entries without
// escaping, so a comma inside a value looks like a separator; what decides
// is the shape of the line the library writes:
//   - "File=<name>,Line=<number>": the file name may hold commas, the line
//     number cannot, so the split is at the last ",Line=";
//   - Reason, ComputerName, OS, VendorID, VendorError and the component's
//     version (keyed by the component's name): one entry, value whole;
//   - any other line (written by a caller's own record): a new entry starts
//     only at a comma followed by a name and "=".
bool parseEntries(std::string_view body, std::string_view vendorName, std::vector<LogEntry>& entries)
{
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = body.substr(0, equals);
    const std::string_view value = body.substr(equals + 1);

    if (key == "File") {
        const std::size_t line = value.rfind(",Line=");
        if (line != std::string_view::npos) {
            const std::string_view number = value.substr(line + 6);
            std::size_t pos = number.empty() || number[0] != '-' ? 0 : 1;
            if (takeDigits(number, pos, 11) && pos == number.size()) {
                entries.push_back({"File", value.substr(0, line)});
                entries.push_back({"Line", number});
                return true;
            }
        }
    }
    const bool whole = std::any_of(std::begin(kWholeValueKeys), std::end(kWholeValueKeys),
                                   [key](std::string_view known) { return key == known; }) ||
                       (!vendorName.empty() && key == vendorName);
    if (whole) {
        entries.push_back({key, value});
        return true;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t comma = body.find(',', start);
        while (comma != std::string_view::npos && !startsEntry(body, comma + 1)) comma = body.find(',', comma + 1);
        const std::string_view piece = body.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) return false;  // only the first piece can lack a key
        entries.push_back({piece.substr(0, eq), piece.substr(eq + 1)});
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// "[Label] message": the label has no blank; the message may have any.
// A record that was cleared writes an empty label.
bool parseDebugFields(std::string_view body, std::vector<LogEntry>& entries)
{
    const std::size_t blank = body.find(' ');
    if (blank == std::string_view::npos) return false;
    std::string_view label = body.substr(0, blank);
    if (!label.empty()) {
        if (label.size() < 2 || label.front() != '[' || label.back() != ']') return false;
        label = label.substr(1, label.size() - 2);
    }
    entries.push_back({"Component", label});
    entries.push_back({"Message", body.substr(blank + 1)});
    return true;
}

bool parsePerfFields(std::string_view body, std::vector<LogEntry>& entries)
{
    std::string_view columns[kPerfColumns];
    if (split(body, ',', columns, kPerfColumns) != kPerfColumns) return false;
    static const char* const kKeys[kPerfColumns] = {"OS",    "ComputerName", "UtilVersion", "Pair1",
                                                    "Pair2", "Component",    "Data5"};
    for (std::size_t i = 0; i < kPerfColumns; ++i) {
        std::string_view value = columns[i];
        if (i == 5 && value.size() >= 2 && value.front() == '[' && value.back() == ']') {
            value = value.substr(1, value.size() - 2);
        }
        entries.push_back({kKeys[i], value});
    }
    return true;
}

bool parseBody(std::string_view rest, char separator, std::string_view vendorName, LogLine& line)
{
    if (separator == ',') {
        // ",col1,col2,...,col7,": every column is followed by a comma.
        if (rest.size() < 2 || rest.front() != ',' || rest.back() != ',') return false;
        line.form = LineForm::Perf;
        return parsePerfFields(rest.substr(1, rest.size() - 2), line.entries);
    }
    if (!rest.empty() && rest.front() == '\t') {
        line.form = LineForm::KeyValue;
        return parseEntries(rest.substr(1), vendorName, line.entries);
    }
    // " [Label] message ": label and message are each followed by a blank.
    if (rest.size() < 3 || rest.front() != ' ' || rest.back() != ' ') return false;
    line.form = LineForm::Debug;
    return parseDebugFields(rest.substr(1, rest.size() - 2), line.entries);
}

// The component name in a VendorID value "1 [Core]".
std::string_view vendorNameOf(std::string_view value)
{
    const std::size_t open = value.find(" [");
    if (open == std::string_view::npos || value.empty() || value.back() != ']') return {};
    return value.substr(open + 2, value.size() - open - 3);
}

// Whether a VendorError value stops before its end. The library writes the
// status (decimal digits), then " [description]" for each description there
// is: the table's, then the caller's. A description may hold brackets of its
// own, but a value with one still ends with "]"; a status alone (a code the
// table does not name) has no " [" and no blank at its end.
bool vendorErrorCut(std::string_view value)
{
    if (value.empty() || value.back() == ' ') return true;
    return value.back() != ']' && value.find(" [") != std::string_view::npos;
}

}  // namespace

bool Timestamp::operator<(const Timestamp& other) const
{
    return std::lexicographical_compare(std::begin(parts), std::end(parts), std::begin(other.parts),
                                        std::end(other.parts));
}

bool Timestamp::operator==(const Timestamp& other) const
{
    return std::equal(std::begin(parts), std::end(parts), std::begin(other.parts));
}

bool isCalendarDate(long long year, long long month, long long day)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Up to count numbers separated by separator, each of digits only; the
// count found, or 0 when the text is not of that shape.
static std::size_t numbersOf(std::string_view text, char separator, long long* numbers, std::size_t count)
{
    std::size_t found = 0;
    std::size_t at = 0;
    while (found < count) {
        const std::size_t start = at;
        long long value = 0;
        // Capped, so that no run of digits overflows.
        while (at < text.size() && isDigit(text[at])) {
            value = std::min<long long>(value * 10 + (text[at] - '0'), 1000000000000LL);
            ++at;
        }
        if (at == start) return 0;
        numbers[found++] = value;
        if (at == text.size()) return found;
        if (text[at++] != separator) return 0;
    }
    return 0;  // more numbers than wanted
}

namespace {

// Whether a header's numbers name a moment of the calendar and the clock.
bool isRealMoment(const Timestamp& stamp)
{
    const long long* const part = stamp.parts;
    return isCalendarDate(part[0], part[1], part[2]) && part[3] <= 23 && part[4] <= 59 && part[5] <= 59 &&
           part[6] <= 999;
}

}  // namespace

bool headerTimestamp(const LineHeader& header, Timestamp& out)
{
    Timestamp stamp;
    if (numbersOf(header.date, '/', stamp.parts, 3) != 3 ||
        !isCalendarDate(stamp.parts[0], stamp.parts[1], stamp.parts[2])) {
        return false;
    }
    const std::size_t times = numbersOf(header.time, ':', stamp.parts + 3, 4);
    if ((times != 3 && times != 4) || !isRealMoment(stamp)) return false;
    out = stamp;
    return true;
}

bool recordTimestamp(const LogRecord& record, Timestamp& out)
{
    switch (record.stampState) {
        case LogRecord::Stamp::Valid:
            out = record.stamp;
            return true;
        case LogRecord::Stamp::Invalid:
            return false;
        case LogRecord::Stamp::Unknown:
            break;
    }
    return headerTimestamp(record.header, out);
}

namespace {

// Parses into a line object that is reused, so that its buffers are too.
// Whether text starts with this error log header ("date time pid") and the
// tab behind it; its length then.
std::size_t sameHeaderLength(std::string_view text, const LineHeader& header)
{
    const std::size_t length = header.date.size() + header.time.size() + header.pid.size() + 2;
    if (header.date.empty() || text.size() <= length || text[length] != '\t') return 0;
    const char* at = text.data();
    // A record's header is one stretch of its first line ("date time pid"):
    // one comparison for all of it.
    const char* const date = header.date.data();
    if (header.time.data() == date + header.date.size() + 1 &&
        header.pid.data() == header.time.data() + header.time.size() + 1 && date[header.date.size()] == ' ' &&
        header.time.data()[header.time.size()] == ' ') {
        return std::memcmp(at, date, length) == 0 ? length : 0;
    }
    if (std::memcmp(at, header.date.data(), header.date.size()) != 0) return 0;
    at += header.date.size();
    if (*at++ != ' ' || std::memcmp(at, header.time.data(), header.time.size()) != 0) return 0;
    at += header.time.size();
    if (*at++ != ' ' || std::memcmp(at, header.pid.data(), header.pid.size()) != 0) return 0;
    return length;
}

}  // namespace

bool parseLogLineInto(std::string_view text, std::size_t number, std::string_view vendorName, LogLine& line,
                      const LineHeader* likely)
{
    text = withoutCarriageReturn(text);

    line.form = LineForm::Unparsed;
    line.number = number;
    line.text = {};
    line.hasHeader = false;
    line.stampRead = false;
    line.entries.clear();

    std::size_t pos = 0;
    char separator = ' ';
    if (likely != nullptr && (pos = sameHeaderLength(text, *likely)) != 0) {
        // The same bytes as the likely header, but this line's own.
        const std::size_t date = likely->date.size(), time = likely->time.size();
        line.header.date = text.substr(0, date);
        line.header.time = text.substr(date + 1, time);
        line.header.pid = text.substr(date + time + 2, likely->pid.size());
        line.hasHeader = true;
        if (parseBody(text.substr(pos), separator, vendorName, line)) return true;
        line.form = LineForm::Unparsed;
        line.entries.clear();
        line.text = text;
        return true;
    }
    pos = 0;
    if (parseHeader(text, pos, line.header, separator, &line.stamp)) {
        line.hasHeader = true;
        line.stampRead = true;
        if (parseBody(text.substr(pos), separator, vendorName, line)) return false;
    } else {
        line.header = LineHeader();
    }
    line.form = LineForm::Unparsed;
    line.entries.clear();
    line.text = text;  // kept only where it is shown as it stands
    return false;
}

namespace {

// Where the search for a glued line may start when it is asked to start at
// from (at least 1): behind a date the line starts with ("2024/03/07"),
// when its year has at most four digits. Neither of its slashes can begin
// a glued line then: the first one's digits reach back to the line's start,
// and behind the second come digits and no third slash.
std::size_t searchStart(std::string_view line, std::size_t from)
{
    // The library's own dates ("2024/03/07") at a glance; others digit by digit.
    const char* const begin = line.data();
    const auto digit = [begin](std::size_t at) { return isDigit(begin[at]); };
    if (line.size() >= 11 && digit(0) && digit(1) && digit(2) && digit(3) && begin[4] == '/' && digit(5) && digit(6) &&
        begin[7] == '/' && digit(8) && digit(9) && !digit(10) && begin[10] != '/') {
        return std::max<std::size_t>(from, 10);
    }
    const char* const end = begin + line.size();
    const char* at = begin;
    const auto digits = [&at, end] {
        const char* const start = at;
        while (at != end && isDigit(*at)) ++at;
        return static_cast<std::size_t>(at - start);
    };
    const std::size_t year = digits();
    if (year == 0 || year > 4 || at == end || *at++ != '/') return from;
    if (digits() == 0 || at == end || *at++ != '/') return from;
    if (digits() == 0 || (at != end && *at == '/')) return from;
    return std::max(from, static_cast<std::size_t>(at - begin));
}

}  // namespace

std::size_t findEmbeddedLine(std::string_view line, std::size_t from)
{
    // Every header begins with digits and a '/' behind them; look at each
    // '/' and try a whole line from the digits before it.
    const std::size_t first = from >= 1 ? searchStart(line, from) : from;
    for (std::size_t slash = line.find('/', first); slash != std::string_view::npos;
         slash = line.find('/', slash + 1)) {
        std::size_t start = slash;
        while (start > 0 && isDigit(line[start - 1]) && slash - start < 4) --start;
        if (start == slash || start < from) continue;
        // Most slashes are not a date's: digits and another '/' must follow.
        std::size_t month = slash + 1;
        if (!takeDigits(line, month) || month >= line.size() || line[month] != '/') continue;
        std::size_t pos = start;
        LineHeader header;
        char separator = ' ';
        if (!parseHeader(line, pos, header, separator)) continue;
        LogLine probe;
        // Up to the next candidate only: the glued line may itself be torn.
        std::string_view rest = line.substr(pos);
        if (parseBody(rest, separator, {}, probe)) return start;
        // A torn line that is itself the last of its input may be glued too;
        // a header followed by a tab and a key is evidence enough.
        if (rest.size() > 1 && rest[0] == '\t' && startsEntry(rest, 1)) return start;
    }
    return std::string_view::npos;
}

bool alwaysStartsRecord(std::string_view line)
{
    line = withoutCarriageReturn(line);
    std::size_t pos = 0;
    LineHeader header;
    char separator = ' ';
    if (!parseHeader(line, pos, header, separator)) return false;
    // A Reason entry closes the open record, whatever its header; what is
    // glued behind it only ends the new record early.
    if (separator == ' ' && pos < line.size() && line[pos] == '\t' &&
        line.substr(pos + 1, kReasonEntry.size()) == kReasonEntry) {
        return true;
    }
    // A debug or perf line is a record of its own, unless a glued line cuts
    // it, and its fragment may then belong to the record before it.
    LogLine parsed;
    if (!parseBody(line.substr(pos), separator, {}, parsed)) return false;
    return parsed.form != LineForm::KeyValue && findEmbeddedLine(line) == std::string_view::npos;
}

void RecordAssembler::addLine(std::string_view text, bool cut)
{
    ++mLineNumber;
    text = withoutCarriageReturn(text);
    std::string note;
    if (cut) note = lineWord(mLineNumber) + " was too long: its rest was left out";
    mPieceStart = mLineStart;
    mPieceEnd = cut ? mLineStart : mLineEnd;
    mPieceEndLine = cut ? mLineNumber - 1 : mLineNumber;
    // A line that starts with the open record's very header has that
    // record's date, so where the search for a glued line starts is known.
    const std::size_t openHeader = openRecordTakesLines() ? sameHeaderLength(text, mCurrent.header) : 0;
    const std::size_t dateEnd = openHeader != 0 ? mOpenDateEnd : std::min(searchStart(text, 1), text.size());
    // Most lines have no slash behind their date: nothing can be glued there.
    std::size_t glued =
        text.find('/', dateEnd) == std::string_view::npos ? std::string_view::npos : findEmbeddedLine(text);
    if (glued == std::string_view::npos) {
        addPiece(text, note, openHeader);
        return;
    }
    const char* const lineData = text.data();
    const std::uint64_t wholeEnd = mPieceEnd;
    const std::size_t wholeEndLine = mPieceEndLine;
    while (glued != std::string_view::npos) {
        mPieceEnd = mLineStart;
        mPieceEndLine = mLineNumber - 1;
        addPiece(text.substr(0, glued),
                 lineWord(mLineNumber) + " was cut short: another record's line starts inside it");
        // The dead writer's record ends with its fragment.
        close();
        text.remove_prefix(glued);
        mPieceStart = mLineStart + static_cast<std::uint64_t>(text.data() - lineData);
        mPieceEnd = wholeEnd;
        mPieceEndLine = wholeEndLine;
        glued = findEmbeddedLine(text);
    }
    addPiece(text, note);
}

void RecordAssembler::addUnterminatedLine(std::string_view text)
{
    // Counted as a line of its own even when empty bytes are all it holds.
    ++mLineNumber;
    text = withoutCarriageReturn(text);
    mPieceStart = mLineStart;
    mPieceEnd = mLineEnd;
    mPieceEndLine = mLineNumber;
    addPiece(text, lineWord(mLineNumber) + " has no line end: the input stops inside it");
    close();
}

namespace {

// Whether a non-empty view lies in the bytes [from, from + size).
bool inside(std::string_view view, const char* from, std::size_t size)
{
    const auto at = reinterpret_cast<std::uintptr_t>(view.data());
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    return !view.empty() && at >= start && at + view.size() <= start + size;
}

// A view of text's bytes (the line being added) as the same bytes of its
// copy; a view of other bytes (a key the line does not spell) as it is.
std::string_view moved(std::string_view view, std::string_view text, const char* copy)
{
    if (view.empty()) return {};
    if (!inside(view, text.data(), text.size())) return view;
    return std::string_view(copy + (view.data() - text.data()), view.size());
}

}  // namespace

// The next line of a run without a header, when it has none either.
bool RecordAssembler::continueBlock(std::string_view text)
{
    std::size_t at = 0;
    LineHeader header;
    char separator = ' ';
    if (parseHeader(text, at, header, separator)) return false;
    mCurrent.lastLine = mLineNumber;
    mCurrent.bytes += text.size() + 1;
    mCurrent.place.end = mPieceEnd;
    mCurrent.place.endLine = mPieceEndLine;
    if (mCurrent.text.size() < kBlockPreviewBytes) {
        // The preview is the last thing in storage: it grows in place.
        const std::size_t room = kBlockPreviewBytes - mCurrent.text.size() - 1;
        const std::string_view piece = text.substr(0, room);
        const std::size_t offset = mCurrent.storage.size() - mCurrent.text.size();
        mCurrent.keep("\n");
        mCurrent.keep(piece);
        mCurrent.text = std::string_view(mCurrent.storage.data() + offset, mCurrent.storage.size() - offset);
    }
    return true;
}

void RecordAssembler::addPiece(std::string_view text, const std::string& note, std::size_t knownHeader)
{
    if (mOpen && mBlock && note.empty() && continueBlock(text)) return;
    // Only a whole line (its carriage return taken off) is continued on
    // the short way; a piece of a line may end in one.
    if (note.empty() && continueOpenRecord(text, knownHeader)) return;
    const bool continuesHeader = mOpen;
    LogLine& line = mLine;
    const bool takesLines = openRecordTakesLines();
    const bool openHeader =
        parseLogLineInto(text, mLineNumber, continuesHeader ? std::string_view(mVendorName) : std::string_view(), line,
                         takesLines ? &mCurrent.header : nullptr);
    const bool sameHeader = openHeader || (mOpen && mCurrent.header == line.header);
    const bool continues =
        takesLines && line.form == LineForm::KeyValue && sameHeader && line.entries.front().key != "Reason";
    // A fragment that belongs to the open record: same header, but its rest
    // did not parse (the writer died inside its entry).
    const bool fragmentOfOpen =
        !continues && mOpen && !note.empty() && line.hasHeader && line.form == LineForm::Unparsed && sameHeader;
    if (continues || fragmentOfOpen) {
        mCurrent.lastLine = line.number;
        mCurrent.bytes += text.size() + 1;
        mCurrent.place.end = mPieceEnd;
        mCurrent.place.endLine = mPieceEndLine;
        const char* copy = mCurrent.keep(text).data();
        for (const LogEntry& entry : line.entries) {
            const LogEntry kept{moved(entry.key, text, copy), moved(entry.value, text, copy)};
            if (kept.key == "VendorID") mVendorName = vendorNameOf(kept.value);
            mCurrent.entries.push_back(kept);
        }
        if (fragmentOfOpen) {
            const std::size_t tab = text.find('\t') + 1;
            mCurrent.entries.push_back({"", std::string_view(copy + tab, text.size() - tab)});
        }
        if (!note.empty()) mCurrent.damage.push_back(note);
        mLastLineNoted = !note.empty();
        return;
    }
    close();
    startRecord(line, text, note);
}

// What most lines are: the next key/value line of the open record, with its
// very header. Parsed straight into the record, from its copy of the line;
// anything else (a new record, a line that does not parse) is left to the
// general path, as if this had not been tried.
bool RecordAssembler::continueOpenRecord(std::string_view text, std::size_t openHeader)
{
    if (!openRecordTakesLines()) return false;
    const std::size_t header = openHeader != kUnknownHeader ? openHeader : sameHeaderLength(text, mCurrent.header);
    if (header == 0) return false;
    if (text.substr(header + 1, kReasonEntry.size()) == kReasonEntry) return false;

    const std::size_t entriesBefore = mCurrent.entries.size();
    const std::size_t storageBefore = mCurrent.storage.size();
    const char* const copy = mCurrent.keep(text).data();
    const std::string_view body(copy + header + 1, text.size() - header - 1);
    if (!parseEntries(body, mVendorName, mCurrent.entries)) {
        mCurrent.entries.resize(entriesBefore);
        mCurrent.storage.resize(storageBefore);
        return false;
    }
    mCurrent.lastLine = mLineNumber;
    mCurrent.bytes += text.size() + 1;
    mCurrent.place.end = mPieceEnd;
    mCurrent.place.endLine = mPieceEndLine;
    mLastLineNoted = false;  // a whole line: no note
    for (std::size_t i = entriesBefore; i < mCurrent.entries.size(); ++i) {
        const LogEntry& entry = mCurrent.entries[i];
        if (entry.key == "VendorID") mVendorName = vendorNameOf(entry.value);
    }
    return true;
}

void RecordAssembler::startRecord(const LogLine& line, std::string_view text, const std::string& note)
{
    LogRecord& record = mCurrent;  // empty after close()
    mOpenDateEnd = std::min(searchStart(text, 1), text.size());
    const char* copy = record.keep(text).data();
    record.form = line.form;
    record.firstLine = record.lastLine = line.number;
    record.numbered = mNumbered;
    mLastLineNoted = !note.empty();
    record.hasHeader = line.hasHeader;
    record.header = {moved(line.header.date, text, copy), moved(line.header.time, text, copy),
                     moved(line.header.pid, text, copy)};
    for (const LogEntry& entry : line.entries) {
        record.entries.push_back({moved(entry.key, text, copy), moved(entry.value, text, copy)});
    }
    record.bytes = text.size() + 1;
    record.place = RecordPlace{mVolume, mFile, mPieceStart, mPieceEnd, mPieceEndLine, mBase};
    if (line.form == LineForm::Unparsed) {
        record.text = moved(line.text, text, copy);
        if (line.hasHeader && note.empty()) {
            record.damage.push_back(lineWord(record.firstLine) +
                                    " has a record header, but what follows it does not parse");
        }
    }
    if (!note.empty()) record.damage.push_back(note);
    record.stampState = LogRecord::Stamp::Invalid;
    if (record.hasHeader) {
        // The header's numbers were read as it was parsed, unless it was
        // taken for the open record's without a parse.
        record.stamp = line.stamp;
        const bool real = line.stampRead ? isRealMoment(record.stamp) : headerTimestamp(record.header, record.stamp);
        if (real) record.stampState = LogRecord::Stamp::Valid;
    }
    if (record.hasHeader && record.stampState != LogRecord::Stamp::Valid) {
        record.damage.push_back("the header's date or time is impossible: " + std::string(record.header.date) + ' ' +
                                std::string(record.header.time));
    }
    mVendorName.clear();
    for (const LogEntry& entry : record.entries) {
        if (entry.key == "VendorID") mVendorName = vendorNameOf(entry.value);
    }
    mOpen = true;
    mBlock = record.form == LineForm::Unparsed && !record.hasHeader && note.empty();
    if (record.form != LineForm::KeyValue && !mBlock) close();
}

bool RecordAssembler::lastLineCut() const
{
    const LogEntry& last = mCurrent.entries.back();
    if (last.key == "VendorError") return vendorErrorCut(last.value);
    // The version line: the library writes it only with a version.
    return !mVendorName.empty() && last.key == mVendorName && last.value.empty();
}

std::string RecordAssembler::lineWord(std::size_t number) const
{
    return mNumbered ? "line " + std::to_string(number) : std::string("a line");
}

bool RecordAssembler::openRecordTakesLines() const
{
    return mOpen && mCurrent.form == LineForm::KeyValue && mCurrent.hasHeader &&
           mCurrent.lastLine - mCurrent.firstLine + 1 < kMaxRecordLines && mCurrent.bytes < kMaxRecordBytes;
}

bool RecordAssembler::openRecordComplete() const
{
    if (!mOpen || mCurrent.form != LineForm::KeyValue || mCurrent.entries.empty()) return false;
    const std::string_view last = mCurrent.entries.back().key;
    if (!mVendorName.empty()) return last == mVendorName;
    return last == "VendorError";
}

void RecordAssembler::close()
{
    if (!mOpen) return;
    mOpen = false;
    if (mBlock) {
        mBlock = false;
        const std::size_t lines = mCurrent.lastLine - mCurrent.firstLine + 1;
        if (lines > 1) {
            // One record for the whole run, so that output stays bounded.
            if (mCurrent.text.size() > kBlockPreviewBytes) mCurrent.text = mCurrent.text.substr(0, kBlockPreviewBytes);
            const std::string where = mNumbered ? "lines " + std::to_string(mCurrent.firstLine) + '-' +
                                                      std::to_string(mCurrent.lastLine) + " (" +
                                                      std::to_string(lines) + " lines)"
                                                : std::to_string(lines) + " lines";
            mCurrent.damage.push_back(where + " have no record header; shown as one, by their first " +
                                      std::to_string(mCurrent.text.size()) + " bytes");
        }
    }
    if (mCurrent.form == LineForm::KeyValue) {
        // The library's error record starts with Reason or ComputerName and
        // ends with VendorError (and the component's version): one that
        // started so but has no VendorError lost its end.
        const std::string_view first = mCurrent.entries.front().key;
        const bool libraryShape = first == "Reason" || first == "ComputerName";
        const bool hasError = std::any_of(mCurrent.entries.begin(), mCurrent.entries.end(),
                                          [](const LogEntry& entry) { return entry.key == "VendorError"; });
        if (libraryShape && !hasError) {
            mCurrent.damage.push_back("incomplete: it ends before its VendorError entry");
        } else if (libraryShape && !mLastLineNoted && lastLineCut()) {
            // A writer stopped inside its last line, and the next one ended
            // that line for it: nothing else shows the cut.
            mCurrent.damage.push_back("incomplete: its last line, " + std::string(mCurrent.entries.back().key) +
                                      ", stops inside its value");
        }
    }
    // Into the slot behind the ready ones; what the slot held (a record
    // handed back) becomes the next open record.
    const std::size_t slot = mReadyFirst + mReadyCount;
    if (slot == mReady.size()) mReady.emplace_back();
    mReady[slot].swap(mCurrent);
    ++mReadyCount;
    mCurrent.clear();
    mVendorName.clear();
}

void RecordAssembler::flush() { close(); }

void RecordAssembler::takeRecord(LogRecord& out)
{
    out.swap(mReady[mReadyFirst]);
    ++mReadyFirst;
    if (--mReadyCount == 0) mReadyFirst = 0;
}

LogRecord RecordAssembler::takeRecord()
{
    LogRecord record;
    takeRecord(record);
    return record;
}

LogRecord::LogRecord(const LogRecord& other)
    : form(other.form),
      firstLine(other.firstLine),
      lastLine(other.lastLine),
      numbered(other.numbered),
      header(other.header),
      hasHeader(other.hasHeader),
      stampState(other.stampState),
      stamp(other.stamp),
      entries(other.entries),
      text(other.text),
      damage(other.damage),
      bytes(other.bytes),
      place(other.place),
      storage(other.storage)
{
    rebase(other.storage.data(), other.storage.size(), storage.data());
}

LogRecord& LogRecord::operator=(const LogRecord& other)
{
    if (this != &other) *this = LogRecord(other);
    return *this;
}

void LogRecord::clear()
{
    form = LineForm::Unparsed;
    firstLine = lastLine = 0;
    numbered = true;
    header = LineHeader();
    hasHeader = false;
    stampState = Stamp::Unknown;
    entries.clear();
    text = {};
    damage.clear();
    bytes = 0;
    place = RecordPlace();
    storage.clear();
}

void LogRecord::swap(LogRecord& other) noexcept
{
    using std::swap;
    swap(form, other.form);
    swap(firstLine, other.firstLine);
    swap(lastLine, other.lastLine);
    swap(numbered, other.numbered);
    swap(header, other.header);
    swap(hasHeader, other.hasHeader);
    swap(stampState, other.stampState);
    swap(stamp, other.stamp);
    entries.swap(other.entries);
    swap(text, other.text);
    damage.swap(other.damage);
    swap(bytes, other.bytes);
    swap(place, other.place);
    storage.swap(other.storage);
}

std::string_view LogRecord::keep(std::string_view bytes)
{
    const char* before = storage.data();
    const std::size_t size = storage.size();
    storage.insert(storage.end(), bytes.begin(), bytes.end());
    if (storage.data() != before) rebase(before, size, storage.data());
    return std::string_view(storage.data() + size, bytes.size());
}

void LogRecord::rebase(const char* from, std::size_t size, const char* to)
{
    if (from == nullptr || from == to) return;
    const auto follow = [from, size, to](std::string_view& view) {
        if (inside(view, from, size)) view = std::string_view(to + (view.data() - from), view.size());
    };
    follow(header.date);
    follow(header.time);
    follow(header.pid);
    follow(text);
    for (LogEntry& entry : entries) {
        follow(entry.key);
        follow(entry.value);
    }
}

}  // namespace zelklog
