#include "text_output.h"

#include <algorithm>

namespace zelklog {
namespace {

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

void writeRecordBlock(std::ostream& out, const LogRecord& record)
{
    if (record.form == LineForm::Unparsed) {
        out << "line " << record.firstLine << ", not parsed: " << record.text << '\n';
        return;
    }
    out << record.header.date << ' ' << record.header.time << "  pid " << record.header.pid << "  "
        << kindName(record.form);
    if (record.lastLine != record.firstLine) {
        out << ", lines " << record.firstLine << '-' << record.lastLine << '\n';
    } else {
        out << ", line " << record.firstLine << '\n';
    }
    std::size_t width = 0;
    for (const LogEntry& entry : record.entries) width = std::max(width, entry.key.size());
    for (const LogEntry& entry : record.entries) {
        out << "  " << entry.key << std::string(width - entry.key.size() + 2, ' ') << entry.value
            << '\n';
    }
}

}  // namespace zelklog
