#include "read/line_source.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace zelklog {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// Plain text is read straight into the line buffer, in larger pieces.
constexpr std::size_t kPlainReadSize = 256 * 1024;

}  // namespace

struct LineSource::Inflater {
    z_stream stream{};
    bool ready = false;
    bool ended = false;  // the last member ended; more bytes start another

    Inflater()
    {
        // 15 + 16: gzip wrapper only, with the largest window.
        ready = inflateInit2(&stream, 15 + 16) == Z_OK;
    }
    ~Inflater()
    {
        if (ready) inflateEnd(&stream);
    }
};

LineSource::LineSource(platform::InputFile& file) : mFile(&file) {}

LineSource::LineSource(std::string bytes, const std::vector<std::size_t>* lineFeeds)
    : mFile(nullptr), mMode(Mode::Plain), mBuffer(std::move(bytes)), mLineFeeds(lineFeeds)
{}

LineSource::~LineSource() = default;

void LineSource::reset()
{
    mBuffer.clear();
    mStart = 0;
    mBase = 0;
    mAsciiEnd = 0;
    mLineAscii = false;
    mSkipping = false;
    mMode = Mode::Unknown;
    mRaw.clear();
    mInflater.reset();
    mBytesRead = 0;
    mAtEnd = false;
    mRecent.clear();
    mProblem.clear();
    mSkipDecoded = 0;
    mExpectedStart.clear();
    mStillAsLooked = nullptr;
}

void LineSource::continueIn(platform::InputFile& file, bool gzip, std::uint64_t skipDecoded)
{
    mFile = &file;
    if (mMode == Mode::Unknown) {
        // Too few bytes to tell the mode: they were plain text.
        mBuffer.append(mRaw);
        mRaw.clear();
    }
    mAtEnd = false;
    mError.clear();
    mProblem.clear();
    mInflater.reset();
    mSkipDecoded = 0;
    mExpectedStart.clear();
    mStillAsLooked = nullptr;
    mMode = gzip ? Mode::Gzip : Mode::Plain;
    if (!gzip) return;
    mInflater = std::make_unique<Inflater>();
    if (!mInflater->ready) mError = "cannot start decompression";
    mSkipDecoded = skipDecoded;
    mBytesRead = 0;
    mRecent.clear();
}

void LineSource::skipped(std::uint64_t offset)
{
    mBytesRead = offset;
    mBase = offset;  // after reset(): nothing is buffered
    mMode = Mode::Plain;
}

bool LineSource::streamComplete() const
{
    return mMode != Mode::Gzip || (mProblem.empty() && mInflater != nullptr && mInflater->ended);
}

std::string LineSource::streamProblem() const
{
    if (!mProblem.empty()) return mProblem;
    return "is cut short: its compressed data ends before the end of the stream";
}

std::string_view LineSource::pending() const { return std::string_view(mBuffer).substr(mStart); }

bool LineSource::inflateMore(const char* data, std::size_t size)
{
    z_stream& z = mInflater->stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    char out[kReadSize];
    while (z.avail_in > 0) {
        if (mInflater->ended) {
            // Concatenated members (as "cat a.gz b.gz" makes) go on.
            inflateReset(&z);
            mInflater->ended = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        const int result = inflate(&z, Z_NO_FLUSH);
        std::size_t produced = sizeof out - z.avail_out;
        const char* kept = out;
        if (mSkipDecoded > 0) {
            const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(produced, mSkipDecoded));
            kept += skip;
            produced -= skip;
            mSkipDecoded -= skip;
        }
        mBuffer.append(kept, produced);
        if (result == Z_STREAM_END) {
            mInflater->ended = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            // What came before is shown, as zcat shows it; the rest is not
            // read, and the end of the input says why.
            mProblem = std::string("has damaged compressed data: ") + (z.msg != nullptr ? z.msg : "inflate failed");
            return true;
        } else if (result == Z_BUF_ERROR && z.avail_out == sizeof out) {
            break;
        }
    }
    return true;
}

bool LineSource::fill()
{
    if (!mProblem.empty() || mFile == nullptr) {
        mAtEnd = true;
        return false;
    }
    if (mStart > 0 && mStart * 2 >= mBuffer.size()) {
        mBuffer.erase(0, mStart);
        mBase += mStart;
        mAsciiEnd = mAsciiEnd > mStart ? mAsciiEnd - mStart : 0;
        mStart = 0;
    }
    if (mMode == Mode::Plain) {
        const std::size_t size = mBuffer.size();
        mBuffer.resize(size + kPlainReadSize);
        const long got = mFile->read(&mBuffer[size], kPlainReadSize, mError);
        mBuffer.resize(size + static_cast<std::size_t>(std::max(got, 0L)));
        mAtEnd = got == 0;
        if (got <= 0) return false;
        // Checked after the read: a truncation before it shows in front of
        // it; one after it, at the next read.
        if (mCheckFront &&
            (!frontUnchanged() || !startsAsExpected(mBuffer.data() + size, static_cast<std::size_t>(got)))) {
            mBuffer.resize(size);
            mFile->seek(mBytesRead);
            return false;
        }
        taken(mBuffer.data() + size, static_cast<std::size_t>(got));
        return true;
    }
    char raw[kReadSize];
    const long got = mFile->read(raw, sizeof raw, mError);
    mAtEnd = got == 0;
    if (got <= 0) return false;
    if (mCheckFront && !startsAsExpected(raw, static_cast<std::size_t>(got))) {
        mFile->seek(mBytesRead);
        return false;
    }
    taken(raw, static_cast<std::size_t>(got));
    const char* data = raw;
    std::size_t size = static_cast<std::size_t>(got);
    if (mMode == Mode::Unknown) {
        mRaw.append(raw, size);
        // A log line never starts with 0x1F; gzip data always does.
        const bool maybeGzip = static_cast<unsigned char>(mRaw[0]) == 0x1F;
        if (maybeGzip && mRaw.size() < 2) return true;
        const bool gzip = maybeGzip && static_cast<unsigned char>(mRaw[1]) == 0x8B;
        mMode = gzip ? Mode::Gzip : Mode::Plain;
        if (gzip) {
            mInflater = std::make_unique<Inflater>();
            if (!mInflater->ready) {
                mError = "cannot start decompression";
                return false;
            }
        }
        std::string first;
        first.swap(mRaw);
        if (mMode == Mode::Plain) {
            mBuffer.append(first);
            return true;
        }
        return inflateMore(first.data(), first.size());
    }
    return inflateMore(data, size);
}

bool LineSource::startsAsGzip(platform::InputFile& file)
{
    unsigned char magic[2] = {0, 0};
    return file.readAt(0, reinterpret_cast<char*>(magic), 2) && magic[0] == 0x1F && magic[1] == 0x8B;
}

void LineSource::taken(const char* data, std::size_t size)
{
    mBytesRead += size;
    const std::size_t kept = std::min(size, kRecentBytes);
    mRecent.append(data + size - kept, kept);
    if (mRecent.size() > kRecentBytes) mRecent.erase(0, mRecent.size() - kRecentBytes);
}

bool LineSource::frontUnchanged()
{
    if (mRecent.empty() || mBytesRead < mRecent.size()) return true;
    mFront.resize(mRecent.size());
    return mFile->readAt(mBytesRead - mRecent.size(), &mFront[0], mFront.size()) && mFront == mRecent;
}

bool LineSource::startsAsExpected(const char* data, std::size_t size)
{
    if (mBytesRead == 0 && mStillAsLooked && !mStillAsLooked()) return false;
    if (mBytesRead >= mExpectedStart.size()) return true;
    const std::size_t from = static_cast<std::size_t>(mBytesRead);
    const std::size_t compared = std::min(size, mExpectedStart.size() - from);
    return mExpectedStart.compare(from, compared, data, compared) == 0;
}

bool LineSource::asciiUpTo(std::size_t end)
{
    if (end <= mAsciiEnd) return true;
    const std::size_t from = std::max(mAsciiEnd, mStart);
    const auto high = std::find_if(mBuffer.begin() + static_cast<std::ptrdiff_t>(from), mBuffer.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    mAsciiEnd = static_cast<std::size_t>(high - mBuffer.begin());
    return end <= mAsciiEnd;
}

std::size_t LineSource::lineFeedIn(std::string_view rest) const
{
    if (mLineFeeds == nullptr) return rest.find('\n');
    if (mNextLineFeed == mLineFeeds->size()) return std::string_view::npos;
    return (*mLineFeeds)[mNextLineFeed] - mStart;
}

LineSource::Status LineSource::next(std::string_view& line, bool& cut)
{
    cut = false;
    while (true) {
        const std::string_view rest = std::string_view(mBuffer).substr(mStart);
        const std::size_t end = lineFeedIn(rest);
        if (mSkipping) {
            if (end == std::string_view::npos) {
                mStart = mBuffer.size();
            } else {
                mStart += end + 1;
                passedLineFeed();
                mSkipping = false;
                continue;
            }
        } else if (end != std::string_view::npos && end <= kMaxLine) {
            line = rest.substr(0, end);
            mLineAscii = asciiUpTo(mStart + end);
            mStart += end + 1;
            passedLineFeed();
            return Status::Line;
        } else if (rest.size() > kMaxLine) {
            // Hand out the start and drop the rest up to the next line feed.
            line = rest.substr(0, kMaxLine);
            mLineAscii = asciiUpTo(mStart + kMaxLine);
            mStart += kMaxLine;
            mSkipping = true;
            cut = true;
            return Status::Line;
        }
        if (!fill()) {
            if (!mError.empty()) return Status::Failed;
            // Bytes of a first read that were too few to tell the mode.
            if (mMode == Mode::Unknown && !mRaw.empty() && mAtEnd) {
                mBuffer.append(mRaw);
                mRaw.clear();
                mMode = Mode::Plain;
                continue;
            }
            return Status::Pending;
        }
    }
}

}  // namespace zelklog
