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

// The last bytes read of the data that the records handed out come from,
// with the file and base of their places (RecordPlace): a shipper keeps
// them beside its position, so that a later run can tell whether the log
// still holds them there, and find its copy by them when it does not.
struct ReadMark {
    std::uint64_t volume = 0;  // the file the records are placed in
    std::uint64_t file = 0;
    std::uint64_t base = 0;
    KnownBytes known;  // at: their offset in the data
};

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

    // Goes on behind a record that an earlier run read: at end, a place
    // counted from base (RecordPlace) in this file; known, when there are
    // any: the bytes that run read last (ReadMark). When the file no longer
    // holds them (it was truncated since), the rest is read from its copy
    // beside it, then the file from its start with a new base; without a
    // copy, from its start, its places behind every earlier one.
    // copyAtStart, for a start on the file when it was empty (no bytes
    // known): LOG.1 then; a plain LOG.1 made since is its copy, read first.
    // Returns a note for the user, or "".
    std::string resume(std::uint64_t base, std::uint64_t end, std::optional<std::size_t> lines,
                       const KnownBytes* known, const platform::FileIdentity* copyAtStart = nullptr);

    // Not there yet: rotated is the newest rotated file read elsewhere (by
    // default NAME.1 when the log was first found missing). Once the log
    // appears, the files it was rotated into after that one are read first.
    void readsAfter(const platform::FileIdentity& rotated);

    // What was read last of the data that the last record handed out came
    // from (none before any was read).
    const std::shared_ptr<const ReadMark>& lastRead() const { return mMark; }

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
    // Reads file from now on, its records placed in placeAs (its own
    // identity when none) counted from base.
    void switchTo(std::unique_ptr<platform::InputFile> file,
                  const std::optional<platform::FileIdentity>& placeAs = std::nullopt, std::uint64_t base = 0);
    // The length of the data read from the file now read to its end.
    std::uint64_t dataEnd() const;
    void markRead();
    // With every whole line of the file read: whether a record is complete
    // now (on to the next file, the end, or a record whole as it stands).
    bool settleAtEnd(bool following);
    // Following, at the end of what the file holds for now.
    bool wholeForNow();
    bool endsWithWholeRecord() const;
    // After a truncation; base: where the places of its data count from now.
    void restartFromTop(std::uint64_t base);
    // The notes of checkRotation, each a note or "". A file that was not
    // there at the start, opened once it is:
    std::string openOnceThere(const platform::FileIdentity& now);
    // Appeared and rotated before the look: the files it became since
    // before (NAME.1 when it was missing), read first:
    std::string readRotatedSinceFirst(const platform::FileIdentity& before);
    // NAME.1, NAME.2, ... that came after newest, queued:
    std::string queueRotatedBetween(const platform::FileIdentity& newest);
    // The file at the path now (now: what is there), queued:
    std::string queueReplacement(const platform::FileIdentity& now);
    // A truncation, also one the log grew back over (now: what is at the path):
    std::string restartIfTruncated(const platform::FileIdentity& now);
    // Nothing read of the file yet: emptied since the last look?
    std::string recoverIfEmptiedUnread(const platform::FileIdentity& current, const platform::FileIdentity& now);
    // The log truncated at read, continued in its copy, then read anew:
    std::string readCopyFirst(RotatedCopy copy, std::uint64_t read);
    // Queued files truncated before they were read, their copies queued:
    std::string recoverTruncatedSuccessors(const platform::FileIdentity& now);
    // For file, empty at the last look and at the path now: LOG.1 when it
    // was made since and is not open already, once file no longer starts
    // as it does (truncated).
    std::optional<RotatedCopy> takeNewCopy(platform::InputFile& file, const platform::FileIdentity& now);
    // LOG.1, plain, when it is a copy of file (not open already, and file
    // truncated since); underWay: copied, but file not truncated yet.
    std::optional<RotatedCopy> openCopyOf(platform::InputFile& file, bool& underWay);
    // Nothing read of mFile yet: its first read is taken only while it
    // starts as mHead does, or, empty at the last look, while LOG.1 is
    // the one seen then (else the next look finds the copy first).
    void expectAsLooked();
    // The files open now (not to be taken for a copy).
    std::vector<platform::FileIdentity> openIdentities() const;

    std::string mName;
    std::unique_ptr<platform::InputFile> mFile;
    std::unique_ptr<LineSource> mSource;
    // Files that replaced mFile at the path, oldest first: each is read once
    // the one before it is read to its end. head: its first bytes at the
    // last look (up to 4 KB), to tell that it was truncated before it was
    // read and to find its copy; size: its size then. afterCopy: the data
    // goes on there behind the data of the file before it (a log after its
    // copy, copies of one log in turn): its records are placed in the same
    // file, behind the places of that one. placeAs: a copy, read as the
    // file it is a copy of.
    struct Successor {
        explicit Successor(std::unique_ptr<platform::InputFile> opened, bool after = false)
            : file(std::move(opened)),
              afterCopy(after)
        {}
        std::unique_ptr<platform::InputFile> file;
        std::string head;
        std::uint64_t size = 0;
        bool afterCopy = false;
        std::optional<platform::FileIdentity> placeAs;
    };
    std::deque<Successor> mSuccessors;
    RecordStream mStream;
    bool mEnded = false;
    bool mFailed = false;
    bool mSawHeader = false;
    bool mMissingNoted = false;
    std::optional<platform::FileIdentity> mRotatedBefore;  // while the log is not there
    // The file the records are placed in, and the base of their places.
    platform::FileIdentity mPlaced;
    std::uint64_t mBase = 0;
    std::shared_ptr<const ReadMark> mMark;
    // LOG.1 at the last look, and whether another file came there since
    // (a copy not yet taken).
    platform::FileIdentity mLastCopy;
    bool mCopyLooked = false;
    bool mNewCopy = false;
    std::uint64_t mLastSize = 0;  // of mFile at the last look
    std::string mHead;            // its first bytes then (up to 4 KB), while none is read
    std::string mMessage;
    std::chrono::steady_clock::time_point mLastData = std::chrono::steady_clock::now();
};

}  // namespace zelklog
