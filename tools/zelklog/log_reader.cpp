#include "log_reader.h"

#include <algorithm>
#include <iterator>

namespace zelklog {
namespace {

constexpr std::size_t kPerfColumns = 7;
// A process identifier longer than this is not one: it would not fit a number.
constexpr std::size_t kMaxPidDigits = 18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one or more digits at pos; false when there is none.
bool takeDigits(std::string_view text, std::size_t& pos, std::size_t maxDigits = 9)
{
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    return pos > start && pos - start <= maxDigits;
}

bool takeChar(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// "YYYY/M/D" + separator + "H:M:S[:ms]" + separator + pid. The separator is
// the one behind the date: a blank (error and debug log) or a comma (perf log).
bool parseHeader(std::string_view text, std::size_t& pos, LineHeader& header, char& separator)
{
    const std::size_t dateStart = pos;
    if (!takeDigits(text, pos) || !takeChar(text, pos, '/') || !takeDigits(text, pos) ||
        !takeChar(text, pos, '/') || !takeDigits(text, pos)) {
        return false;
    }
    const std::size_t dateEnd = pos;
    if (pos >= text.size() || (text[pos] != ' ' && text[pos] != ',')) return false;
    separator = text[pos++];

    const std::size_t timeStart = pos;
    if (!takeDigits(text, pos) || !takeChar(text, pos, ':') || !takeDigits(text, pos) ||
        !takeChar(text, pos, ':') || !takeDigits(text, pos)) {
        return false;
    }
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!takeDigits(text, pos)) return false;
    }
    const std::size_t timeEnd = pos;
    if (!takeChar(text, pos, separator)) return false;

    const std::size_t pidStart = pos;
    if (!takeDigits(text, pos, kMaxPidDigits)) return false;

    header.date.assign(text.substr(dateStart, dateEnd - dateStart));
    header.time.assign(text.substr(timeStart, timeEnd - timeStart));
    header.pid.assign(text.substr(pidStart, pos - pidStart));
    return true;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// "Key=Value,Key=Value". Values may hold commas, which the writer does not
// escape: a piece without "=" belongs to the value before it.
bool parseEntries(std::string_view body, std::vector<LogEntry>& entries)
{
    for (std::string_view piece : split(body, ',')) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            if (entries.empty()) return false;
            entries.back().value += ',';
            entries.back().value.append(piece);
            continue;
        }
        entries.push_back({std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1))});
    }
    return true;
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
    entries.push_back({"Component", std::string(label)});
    entries.push_back({"Message", std::string(body.substr(blank + 1))});
    return true;
}

bool parsePerfFields(std::string_view body, std::vector<LogEntry>& entries)
{
    const auto columns = split(body, ',');
    if (columns.size() != kPerfColumns) return false;
    static const char* const kKeys[kPerfColumns] = {
        "OS", "ComputerName", "UtilVersion", "Pair1", "Pair2", "Component", "Data5"};
    for (std::size_t i = 0; i < kPerfColumns; ++i) {
        std::string_view value = columns[i];
        if (i == 5 && value.size() >= 2 && value.front() == '[' && value.back() == ']') {
            value = value.substr(1, value.size() - 2);
        }
        entries.push_back({kKeys[i], std::string(value)});
    }
    return true;
}

bool parseBody(std::string_view rest, char separator, LogLine& line)
{
    if (separator == ',') {
        // ",col1,col2,...,col7,": every column is followed by a comma.
        if (rest.size() < 2 || rest.front() != ',' || rest.back() != ',') return false;
        line.form = LineForm::Perf;
        return parsePerfFields(rest.substr(1, rest.size() - 2), line.entries);
    }
    if (!rest.empty() && rest.front() == '\t') {
        line.form = LineForm::KeyValue;
        return parseEntries(rest.substr(1), line.entries);
    }
    // " [Label] message ": label and message are each followed by a blank.
    if (rest.size() < 3 || rest.front() != ' ' || rest.back() != ' ') return false;
    line.form = LineForm::Debug;
    return parseDebugFields(rest.substr(1, rest.size() - 2), line.entries);
}

int toInt(std::string_view digits)
{
    long long value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return static_cast<int>(std::min<long long>(value, 2147483647));
}

}  // namespace

LogLine parseLogLine(std::string_view text, std::size_t number)
{
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);

    LogLine line;
    line.number = number;
    line.text.assign(text);

    std::size_t pos = 0;
    char separator = ' ';
    LineHeader header;
    if (parseHeader(text, pos, header, separator) && parseBody(text.substr(pos), separator, line)) {
        line.header = std::move(header);
        return line;
    }
    line.form = LineForm::Unparsed;
    line.entries.clear();
    return line;
}

std::vector<LogRecord> groupRecords(const std::vector<LogLine>& lines)
{
    std::vector<LogRecord> records;
    bool open = false;   // the last record is a key/value record that may grow
    for (const LogLine& line : lines) {
        const bool continues = open && line.form == LineForm::KeyValue &&
                               records.back().header == line.header &&
                               line.entries.front().key != "Reason";
        if (continues) {
            LogRecord& record = records.back();
            record.lastLine = line.number;
            std::copy(line.entries.begin(), line.entries.end(), std::back_inserter(record.entries));
            continue;
        }
        LogRecord record;
        record.form = line.form;
        record.firstLine = record.lastLine = line.number;
        record.header = line.header;
        record.entries = line.entries;
        if (line.form == LineForm::Unparsed) record.text = line.text;
        records.push_back(std::move(record));
        open = line.form == LineForm::KeyValue;
    }
    return records;
}

std::vector<LogRecord> readLog(std::istream& in, const LineDecoder& decode)
{
    std::vector<LogLine> lines;
    std::string text;
    std::size_t number = 0;
    while (std::getline(in, text)) {
        if (decode) text = decode(std::move(text));
        lines.push_back(parseLogLine(text, ++number));
    }
    return groupRecords(lines);
}

bool Timestamp::operator<(const Timestamp& other) const
{
    return std::lexicographical_compare(std::begin(parts), std::end(parts), std::begin(other.parts),
                                        std::end(other.parts));
}

bool headerTimestamp(const LineHeader& header, Timestamp& out)
{
    const auto date = split(header.date, '/');
    const auto time = split(header.time, ':');
    if (date.size() != 3 || (time.size() != 3 && time.size() != 4)) return false;
    Timestamp stamp;
    for (std::size_t i = 0; i < 3; ++i) stamp.parts[i] = toInt(date[i]);
    for (std::size_t i = 0; i < time.size(); ++i) stamp.parts[3 + i] = toInt(time[i]);
    out = stamp;
    return true;
}

}  // namespace zelklog
