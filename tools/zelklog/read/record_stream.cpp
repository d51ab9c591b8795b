#include "read/record_stream.h"

#include "platform/system.h"
#include "read/utf8_text.h"

namespace zelklog {

std::string_view lineAsUtf8(std::string_view line, bool ascii, std::string& scratch)
{
    if (ascii || isValidUtf8(line)) return line;
    scratch = platform::legacyLineToUtf8(std::string(line));
    return scratch;
}

RecordStream::Status RecordStream::read(LineSource& source)
{
    std::string_view line;
    bool cut = false;
    while (!mAssembler.hasRecord()) {
        switch (source.next(line, cut)) {
            case LineSource::Status::Line: {
                // The line, and its line feed unless it was cut.
                const std::uint64_t end = source.offset();
                mAssembler.nextLineAt(end - line.size() - (cut ? 0 : 1), end);
                mAssembler.addLine(lineAsUtf8(line, source.lineIsAscii(), mScratch), cut);
                mNewLines = true;
                break;
            }
            case LineSource::Status::Pending:
                return Status::Pending;
            case LineSource::Status::Failed:
                return Status::Failed;
        }
    }
    return Status::Ready;
}

bool RecordStream::take(LogRecord& record)
{
    if (!mAssembler.hasRecord()) return false;
    mAssembler.takeRecord(record);
    return true;
}

void RecordStream::endOfSource(const LineSource& source)
{
    const std::string_view rest = source.pending();
    const std::uint64_t start = source.offset();
    mAssembler.nextLineAt(start, start + rest.size());
    if (!rest.empty()) mAssembler.addUnterminatedLine(lineAsUtf8(rest, false, mScratch));
    mAssembler.flush();
}

}  // namespace zelklog
