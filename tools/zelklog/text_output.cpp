#include "text_output.h"

#include <algorithm>
#include <charconv>

#include "utf8_text.h"

namespace zelklog {
namespace {

// Keys up to this long line up; longer ones are not padded.
constexpr std::size_t kMaxPadding = 16;

const char* kindName(LineForm form)
{
    switch (form) {
        case LineForm::KeyValue:
            return "error record";
        case LineForm::Debug:
            return "debug record";
        case LineForm::Perf:
            return "performance record";
        case LineForm::Unparsed:
            break;
    }
    return "not parsed";
}

}  // namespace

namespace {

void appendNumber(std::string& out, std::size_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// " of FILE" when there is a label.
void appendOf(std::string& out, const std::string& fileLabel)
{
    if (fileLabel.empty()) return;
    out += " of ";
    appendForTerminal(out, fileLabel);
}

}  // namespace

// Appended piece by piece: no temporary strings per record.
void appendRecordBlock(std::string& out, const LogRecord& record, const std::string& fileLabel)
{
    if (record.form == LineForm::Unparsed) {
        out += "line ";
        appendNumber(out, record.firstLine);
        appendOf(out, fileLabel);
        out += ", not parsed: ";
        appendForTerminal(out, record.text);
        out += '\n';
    } else {
        appendForTerminal(out, record.header.date);
        out += ' ';
        appendForTerminal(out, record.header.time);
        out += "  pid ";
        out += record.header.pid;
        out += "  ";
        out += kindName(record.form);
        if (record.lastLine != record.firstLine) {
            out += ", lines ";
            appendNumber(out, record.firstLine);
            out += '-';
            appendNumber(out, record.lastLine);
        } else {
            out += ", line ";
            appendNumber(out, record.firstLine);
        }
        appendOf(out, fileLabel);
        out += '\n';
        std::size_t width = 0;
        for (const LogEntry& entry : record.entries) {
            if (entry.key.size() <= kMaxPadding) width = std::max(width, entry.key.size());
        }
        for (const LogEntry& entry : record.entries) {
            out += "  ";
            appendForTerminal(out, entry.key);
            out.append(entry.key.size() < width ? width - entry.key.size() + 2 : 2, ' ');
            appendForTerminal(out, entry.value);
            out += '\n';
        }
    }
    for (const std::string& damage : record.damage) {
        out += "  ! damaged: ";
        appendForTerminal(out, damage);
        out += '\n';
    }
}

std::string plural(std::size_t count, const char* word)
{
    return std::to_string(count) + ' ' + word + (count == 1 ? "" : "s");
}

}  // namespace zelklog
