#include "text_output.h"

#include <algorithm>

#include "utf8_text.h"

namespace zelklog {
namespace {

// Keys up to this long line up; longer ones are not padded.
constexpr std::size_t kMaxPadding = 16;

const char* kindName(LineForm form)
{
    switch (form) {
    case LineForm::KeyValue: return "error record";
    case LineForm::Debug: return "debug record";
    case LineForm::Perf: return "performance record";
    case LineForm::Unparsed: break;
    }
    return "not parsed";
}

}  // namespace

void appendRecordBlock(std::string& out, const LogRecord& record, const std::string& fileLabel)
{
    const std::string of = fileLabel.empty() ? std::string() : " of " + escapeForTerminal(fileLabel);
    if (record.form == LineForm::Unparsed) {
        out += "line " + std::to_string(record.firstLine) + of + ", not parsed: " + escapeForTerminal(record.text) + '\n';
    } else {
        out += escapeForTerminal(record.header.date) + ' ' + escapeForTerminal(record.header.time) + "  pid " +
               record.header.pid + "  " + kindName(record.form);
        if (record.lastLine != record.firstLine) {
            out += ", lines " + std::to_string(record.firstLine) + '-' + std::to_string(record.lastLine);
        } else {
            out += ", line " + std::to_string(record.firstLine);
        }
        out += of + '\n';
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
    for (const std::string& damage : record.damage) out += "  ! damaged: " + escapeForTerminal(damage) + '\n';
}

std::string plural(std::size_t count, const char* word)
{
    return std::to_string(count) + ' ' + word + (count == 1 ? "" : "s");
}

}  // namespace zelklog
