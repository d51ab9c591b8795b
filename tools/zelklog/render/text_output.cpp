#include "render/text_output.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "render/output_buffer.h"
#include "read/utf8_text.h"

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

void putNumber(RecordWriter& out, std::size_t value)
{
    constexpr std::size_t kDigits = 20;
    out.write(kDigits, [&](char* at) { return std::to_chars(at, at + kDigits, value).ptr; });
}

void putForTerminal(RecordWriter& out, std::string_view text)
{
    out.write(kTerminalGrowth * text.size(), [&](char* at) { return writeForTerminal(at, text); });
}

// " of FILE" when there is a label.
void putOf(RecordWriter& out, const std::string& fileLabel)
{
    if (fileLabel.empty()) return;
    out.put(" of ");
    putForTerminal(out, fileLabel);
}

}  // namespace

void appendRecordBlock(std::string& out, const LogRecord& record, const std::string& fileLabel)
{
    OutputBuffer block;
    appendRecordBlock(block, record, fileLabel);
    out += block.view();
}

void appendRecordBlock(OutputBuffer& out, const LogRecord& record, const std::string& fileLabel)
{
    RecordWriter writer(out);
    // Without numbers (a log read from near its end), no line is named.
    if (record.form == LineForm::Unparsed) {
        if (record.numbered) {
            writer.put("line ");
            putNumber(writer, record.firstLine);
        } else {
            writer.put("a line");
        }
        putOf(writer, fileLabel);
        writer.put(", not parsed: ");
        putForTerminal(writer, record.text);
        writer.put('\n');
    } else {
        putForTerminal(writer, record.header.date);
        writer.put(' ');
        putForTerminal(writer, record.header.time);
        writer.put("  pid ");
        writer.put(record.header.pid);
        writer.put("  ");
        writer.put(kindName(record.form));
        if (record.numbered && record.lastLine != record.firstLine) {
            writer.put(", lines ");
            putNumber(writer, record.firstLine);
            writer.put('-');
            putNumber(writer, record.lastLine);
        } else if (record.numbered) {
            writer.put(", line ");
            putNumber(writer, record.firstLine);
        }
        putOf(writer, fileLabel);
        writer.put('\n');
        std::size_t width = 0;
        for (const LogEntry& entry : record.entries) {
            if (entry.key.size() <= kMaxPadding) width = std::max(width, entry.key.size());
        }
        for (const LogEntry& entry : record.entries) {
            // "  key  value\n" as one write.
            const std::size_t padding = entry.key.size() < width ? width - entry.key.size() + 2 : 2;
            writer.write(2 + padding + 1 + kTerminalGrowth * (entry.key.size() + entry.value.size()), [&](char* at) {
                *at++ = ' ';
                *at++ = ' ';
                at = writeForTerminal(at, entry.key);
                std::memset(at, ' ', padding);
                at = writeForTerminal(at + padding, entry.value);
                *at++ = '\n';
                return at;
            });
        }
    }
    for (const std::string& damage : record.damage) {
        writer.put("  ! damaged: ");
        putForTerminal(writer, damage);
        writer.put('\n');
    }
}

std::string plural(std::size_t count, const char* word)
{
    return std::to_string(count) + ' ' + word + (count == 1 ? "" : "s");
}

}  // namespace zelklog
