#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "read/line_source.h"
#include "read/log_reader.h"

// Lines to records: the one loop that every reading runs (a log read from
// start to end, each part of a log read on several threads, a follower).
// Each line of a source is taken as UTF-8 and added to the assembler; the
// records it completes are handed out one at a time.
namespace zelklog {

// A line as the reader takes it: UTF-8 as it stands, else converted from the
// encoding it most likely has (scratch then holds it). ascii: the source
// knows the line holds only ASCII bytes.
std::string_view lineAsUtf8(std::string_view line, bool ascii, std::string& scratch);

class RecordStream {
public:
    enum class Status {
        Ready,    // a record is complete: take() hands it out
        Pending,  // the source has no whole line for now (its end, or a quiet pipe)
        Failed,   // reading failed; the source's error() says why
    };
    // Reads lines of source until a record is complete or no line is left.
    Status read(LineSource& source);

    // The next complete record, swapped into record (which is reused for a
    // later one); false when none is complete.
    bool take(LogRecord& record);
    bool hasRecord() const { return mAssembler.hasRecord(); }

    // The open record is complete (an idle moment, the end of a part).
    void flush() { mAssembler.flush(); }
    // The source has ended: the line it stops inside, then the open record.
    void endOfSource(const LineSource& source);

    // Whether a line was added since the last call.
    bool takeNewLines()
    {
        const bool any = mNewLines;
        mNewLines = false;
        return any;
    }

    // The records of lines read from now on are in this file, their places
    // counted from base (RecordPlace).
    void linesFrom(std::uint64_t volume, std::uint64_t file, std::uint64_t base = 0)
    {
        mAssembler.linesFrom(volume, file, base);
    }

    bool openRecordComplete() const { return mAssembler.openRecordComplete(); }
    std::size_t lineCount() const { return mAssembler.lineCount(); }
    void restartNumbering() { mAssembler.restartNumbering(); }
    void startNumberingAt(std::size_t linesBefore) { mAssembler.startNumberingAt(linesBefore); }
    void startUnnumbered() { mAssembler.startUnnumbered(); }

private:
    RecordAssembler mAssembler;
    std::string mScratch;  // a line converted to UTF-8
    bool mNewLines = false;
};

}  // namespace zelklog
