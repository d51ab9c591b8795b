#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "read/line_source.h"
#include "read/record_sink.h"
#include "read/record_stream.h"
#include "read/rotated_copy.h"

// One input of `show` and `stats`: a log file (plain or gzip) or standard
// input ("-"), read record by record. While following, it notices a log
// that was rotated (renamed away and created again) or truncated, as
// `tail -F` does.
namespace zelklog {

class LogInput {
public:
    explicit LogInput(std::string name);

    // False with a message ("cannot read NAME: reason") when it cannot be
    // opened. A follower may start before the file exists: then it is
    // opened by checkRotation once it appears.
    bool open(std::string& message);

    enum class Status {
        Record,   // record holds the next complete record
        Pending,  // nothing complete for now (following, or a quiet pipe)
        End,      // no more records
        Failed,   // reading failed; message() says why
    };
    // following: the end of a regular file is only the end for now.
    Status next(LogRecord& record, bool following);

    // Takes what the open record holds as complete (at a stop, or once the
    // log as it was at the start has been read).
    void finish() { mStream.flush(); }

    // Following: looks at what is at the path now, on every wake-up. A file
    // that replaced the one being read is opened at once and read once the
    // old one is read to its end; a truncation (also one the log grew back
    // over) restarts at the first byte. A log that was copied before it was
    // truncated (copy-and-truncate rotation) is read on in the copy beside
    // it first, from where the reading stopped; without such a copy the note
    // says how many bytes were not read. Returns a note for the user, or "".
    std::string checkRotation();

    // A large plain log, not read yet, is read in parts on several threads
    // (log_parts.h) into sinks the target gives, up to a line near its end;
    // next() reads on from there.
    void readInParts(RecordSink& target, const std::function<bool()>& stopping);

    // Starts reading at this byte of a plain regular file (the start of a
    // line), lines counted from firstLine; without one, the lines in front
    // are not counted and records are not numbered (-n: the last records
    // only, without reading what comes before them).
    bool startAt(std::uint64_t offset, std::optional<std::size_t> firstLine);

    const std::string& name() const { return mName; }
    const std::string& message() const { return mMessage; }
    bool isOpen() const { return mFile != nullptr; }
    // A regular file (not a pipe or terminal): its records need not be
    // flushed to the output one by one.
    bool isRegularFile() const { return mFile == nullptr || mFile->isRegular(); }
    platform::InputFile* file() { return mFile.get(); }

    // Lines read, and whether any of them had a record header: an input
    // with lines but no header is not a log of this format.
    std::size_t lineCount() const { return mStream.lineCount(); }
    bool sawHeader() const { return mSawHeader; }

private:
    void switchTo(std::unique_ptr<platform::InputFile> file);
    // With every whole line of the file read: whether a record is complete
    // now (on to the next file, the end, or a record whole as it stands).
    bool settleAtEnd(bool following);
    // Following, at the end of what the file holds for now.
    bool wholeForNow();
    bool endsWithWholeRecord() const;
    void restartFromTop();  // after a truncation
    // The notes of checkRotation, each a note or "". A file that was not
    // there at the start, opened once it is:
    std::string openOnceThere(const platform::FileIdentity& now);
    // NAME.1, NAME.2, ... that came after newest, queued:
    std::string queueRotatedBetween(const platform::FileIdentity& newest);
    // The file at the path now (now: what is there), queued:
    std::string queueReplacement(const platform::FileIdentity& now);
    // A truncation, also one the log grew back over:
    std::string restartIfTruncated();
    // Nothing read of the file yet: emptied since the last look?
    std::string recoverIfEmptiedUnread(std::uint64_t size);
    // The log truncated at read, continued in its copy, then read anew:
    std::string readCopyFirst(RotatedCopy copy, std::uint64_t read);
    // Queued files truncated before they were read, their copies queued:
    std::string recoverTruncatedSuccessors();
    // The files open now (not to be taken for a copy).
    std::vector<platform::FileIdentity> openIdentities() const;

    std::string mName;
    std::unique_ptr<platform::InputFile> mFile;
    std::unique_ptr<LineSource> mSource;
    // Files that replaced mFile at the path, oldest first: each is read once
    // the one before it is read to its end. head: its first bytes at the
    // last look (up to 4 KB), to tell that it was truncated before it was
    // read and to find its copy; size: its size then.
    struct Successor {
        explicit Successor(std::unique_ptr<platform::InputFile> opened) : file(std::move(opened)) {}
        std::unique_ptr<platform::InputFile> file;
        std::string head;
        std::uint64_t size = 0;
    };
    std::deque<Successor> mSuccessors;
    RecordStream mStream;
    bool mEnded = false;
    bool mFailed = false;
    bool mSawHeader = false;
    bool mMissingNoted = false;
    std::uint64_t mLastSize = 0;  // of mFile at the last look
    std::string mHead;            // its first bytes then (up to 4 KB), while none is read
    std::string mMessage;
    std::chrono::steady_clock::time_point mLastData = std::chrono::steady_clock::now();
};

}  // namespace zelklog
