#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

// Splits what an input file yields into lines, inflating gzip data (rotated
// logs: app.log.1.gz) on the way; which one it is shows in the first two
// bytes. Holds at most one line, itself capped, beside its read buffer.
namespace zelklog {

class LineSource {
public:
    explicit LineSource(platform::InputFile& file);
    // The lines of plain bytes read already (a part of a log read apart
    // from the rest): nothing more comes. lineFeeds, when given: where each
    // line feed of bytes is, in order (found once, as the part's lines were
    // counted); it outlives the source.
    explicit LineSource(std::string bytes, const std::vector<std::size_t>* lineFeeds = nullptr);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    enum class Status {
        Line,     // line holds a whole line, without its line feed
        Pending,  // no whole line for now; more may come (a growing file)
        Failed,   // reading failed; error() says why
    };
    // cut: the line was longer than kMaxLine; what is shown is its start.
    Status next(std::string_view& line, bool& cut);
    // Whether the last line handed out holds only ASCII bytes, and so is
    // UTF-8 as it stands: the buffer is looked at once, not line by line.
    bool lineIsAscii() const { return mLineAscii; }

    // What is left behind the last line feed, at the end of the input.
    std::string_view pending() const;
    // Whether the bytes taken so far stop inside a line: behind its last
    // line feed, or in the rest of a line too long to keep.
    bool insideLine() const { return mSkipping || mStart < mBuffer.size() || !mRaw.empty(); }
    // Forgets everything buffered (after the file was rewound).
    void reset();
    // Goes on in another file that holds the same bytes up to here (the copy
    // a copy-and-truncate rotation made): what is buffered stays. A plain
    // file is read from its read position on; gzip data from its start, its
    // first skipDecoded bytes (those read so far) left out.
    void continueIn(platform::InputFile& file, bool gzip, std::uint64_t skipDecoded);
    // The file was moved to this byte by its owner (a plain log read from
    // the middle): counts it as read, and the data as plain text.
    void skipped(std::uint64_t offset);
    // A plain file that may be emptied and written again while it is read
    // (a followed log): each read checks that the bytes in front of it are
    // still the ones read last, and takes nothing when they are not, so that
    // no byte of what replaced them is taken for what followed them; the
    // owner then finds the file truncated.
    void checkFrontOfEachRead(bool check) { mCheckFront = check; }
    // Checked as the front is: the bytes the file started with at the
    // owner's last look, before any was read (a file that replaced the one
    // read, or one not read yet). A read that finds others there takes
    // nothing: the file was emptied since, and its copy holds those bytes.
    // stillAsLooked, when given, is asked after the first read (with no
    // bytes to compare: the file was empty at the look) whether nothing
    // changed since the look that could have emptied it before that read.
    void expectStart(std::string bytes, std::function<bool()> stillAsLooked = {})
    {
        mExpectedStart = std::move(bytes);
        mStillAsLooked = std::move(stillAsLooked);
    }

    // gzip: whether the data so far ended as a whole stream should (its
    // check value and length matched); else what is wrong, for a message.
    // Always true for plain text.
    bool streamComplete() const;
    std::string streamProblem() const;

    // The bytes given to the constructor back, for another part.
    std::string releaseBytes() { return std::move(mBuffer); }

    const std::string& error() const { return mError; }
    // After Pending: whether the input reported its end (rather than
    // nothing within a short wait).
    bool atEnd() const { return mAtEnd; }
    // Where the data handed out ends: the byte behind the last line (or
    // piece of one) in the file, or in the inflated text of gzip data.
    std::uint64_t offset() const { return mBase + mStart; }
    // Bytes taken from the file so far (before inflating).
    std::uint64_t bytesRead() const { return mBytesRead; }
    bool compressed() const { return mMode == Mode::Gzip; }
    // The last bytes taken from the file (up to kRecentBytes): a follower
    // compares them with what the file holds there now, to tell a log that
    // was truncated and written again from one that only grew, and looks
    // for them in the copy a copy-and-truncate rotation left.
    const std::string& recentBytes() const { return mRecent; }
    static constexpr std::size_t kRecentBytes = 4096;

    static constexpr std::size_t kMaxLine = 256 * 1024;

    // Whether a regular file starts as gzip data does, looked at without
    // moving its read position: such a file is read from its start, by one
    // reader.
    static bool startsAsGzip(platform::InputFile& file);

private:
    bool fill();  // false when nothing more came
    // Where in rest (the bytes from mStart on) its first line feed is.
    std::size_t lineFeedIn(std::string_view rest) const;
    // The line feed at mStart - 1 was passed.
    void passedLineFeed()
    {
        if (mLineFeeds != nullptr) ++mNextLineFeed;
    }
    // Whether mBuffer up to end holds only ASCII bytes; looks on from where
    // the last look stopped.
    bool asciiUpTo(std::size_t end);
    bool inflateMore(const char* data, std::size_t size);
    // Counts bytes taken from the file and keeps the last of them.
    void taken(const char* data, std::size_t size);
    // Whether the file still holds the last bytes taken where they were.
    bool frontUnchanged();
    bool startsAsExpected(const char* data, std::size_t size);

    enum class Mode { Unknown, Plain, Gzip };
    platform::InputFile* mFile;  // none: mBuffer holds all there is
    Mode mMode = Mode::Unknown;
    std::string mBuffer;        // decoded bytes not yet handed out
    std::size_t mStart = 0;     // first byte of mBuffer not yet handed out
    std::uint64_t mBase = 0;    // where mBuffer's first byte is in the data
    std::size_t mAsciiEnd = 0;  // mBuffer holds only ASCII bytes before this one (from mStart on)
    bool mLineAscii = false;
    bool mSkipping = false;  // inside the rest of a line that was too long
    const std::vector<std::size_t>* mLineFeeds = nullptr;  // of mBuffer, known beforehand
    std::size_t mNextLineFeed = 0;                         // the first of them behind mStart
    std::string mError;
    bool mAtEnd = false;
    std::uint64_t mBytesRead = 0;
    std::string mRaw;  // compressed bytes read before the mode was known
    std::string mRecent;
    std::string mProblem;            // damaged compressed data: the rest is not read
    std::uint64_t mSkipDecoded = 0;  // inflated bytes still to be left out
    bool mCheckFront = false;
    std::string mFront;  // the bytes in front of a read, as the file holds them now
    std::string mExpectedStart;
    std::function<bool()> mStillAsLooked;
    struct Inflater;
    std::unique_ptr<Inflater> mInflater;
};

}  // namespace zelklog
