#include "read/log_input.h"

#include <vector>

#include "read/log_parts.h"

namespace zelklog {
namespace {

// Data that stops inside a line is waited for this long: a writer's next
// bytes may end it, or a writer that died left it so, and the record
// before it is complete.
constexpr auto kIdle = std::chrono::milliseconds(300);
// A size that every page size divides: what a reader can see of a write
// being copied ends at a multiple of it.
constexpr std::uint64_t kPageBytes = 4096;
// Rotated names looked at for files that came and went between two looks.
constexpr int kMaxBetween = 16;

}  // namespace

LogInput::LogInput(std::string name) : mName(std::move(name)) {}

bool LogInput::open(std::string& message)
{
    auto file = std::make_unique<platform::InputFile>();
    if (mName == "-") {
        file->openStandardInput();
    } else {
        std::string reason;
        if (!file->open(mName, reason)) {
            message = "cannot read " + mName + ": " + reason;
            return false;
        }
    }
    switchTo(std::move(file));
    return true;
}

void LogInput::switchTo(std::unique_ptr<platform::InputFile> file,
                        const std::optional<platform::FileIdentity>& placeAs, std::uint64_t base)
{
    mSource.reset();
    mFile = std::move(file);
    mSource = std::make_unique<LineSource>(*mFile);
    mPlaced = placeAs ? *placeAs : mFile->identity();
    mBase = base;
    mStream.linesFrom(mPlaced.volume, mPlaced.id, mBase);
    mEnded = false;
    mLastSize = 0;
    mHead.clear();
}

std::string LogInput::resume(std::uint64_t base, std::uint64_t end, std::optional<std::size_t> lines,
                             const KnownBytes* known, const platform::FileIdentity* copyAtStart)
{
    if (mFile == nullptr || !mFile->isRegular()) return {};
    const std::uint64_t at = end >= base ? end - base : 0;
    const std::uint64_t size = mFile->identity().size;
    bool holds = at <= size;
    if (holds && known != nullptr && !known->bytes.empty()) {
        std::string there(known->bytes.size(), '\0');
        holds = known->at + there.size() <= size && mFile->readAt(known->at, &there[0], there.size()) &&
                there == known->bytes;
    }
    mBase = base;
    mStream.linesFrom(mPlaced.volume, mPlaced.id, mBase);
    startAt(at, lines);
    if (holds) {
        // Started on it empty: nothing tells a copy made since but LOG.1.
        const bool noneKnown = known == nullptr || known->bytes.empty();
        if (copyAtStart == nullptr || at != 0 || !noneKnown) return {};
        bool underWay = false;
        std::optional<RotatedCopy> copy = openCopyOf(*mFile, underWay);
        if (!copy || copy->file->identity().sameFile(*copyAtStart)) return {};
        return readCopyFirst(std::move(*copy), 0);
    }
    std::optional<RotatedCopy> copy;
    if (known != nullptr) copy = findRotatedCopy(mName, *known, at, openIdentities());
    if (copy && !copy->readAlready) return readCopyFirst(std::move(*copy), at);
    const std::uint64_t knownEnd = known != nullptr ? known->at + known->bytes.size() : 0;
    restartFromTop(base + std::max(at, knownEnd));
    return mName +
           " was truncated since it was read last, and no copy of it that holds the bytes read last is beside it:"
           " what it held behind byte " +
           std::to_string(at) + " is not accounted for; reading it from its start";
}

bool LogInput::startAt(std::uint64_t offset, std::optional<std::size_t> firstLine)
{
    if (mFile == nullptr || !mFile->seek(offset)) return false;
    mSource->reset();
    mSource->skipped(offset);
    if (firstLine) {
        mStream.startNumberingAt(*firstLine);
    } else {
        mStream.startUnnumbered();
    }
    return true;
}

void LogInput::readInParts(RecordSink& target, const std::function<bool()>& stopping)
{
    // Standard input may be a file read from the middle; gzip data cannot
    // be cut.
    if (mName == "-" || mFile == nullptr || !mFile->isRegular() || mSource->bytesRead() != 0) return;
    const std::uint64_t size = mFile->identity().size;
    if (size == 0 || LineSource::startsAsGzip(*mFile)) return;
    const PartsRead read = zelklog::readInParts(*mFile, size, target, RecordOrigin{mName, true}, stopping);
    startAt(read.end, read.counted ? std::optional<std::size_t>(read.lines) : std::nullopt);
    // Every part starts with a line that has a header.
    if (read.end > 0) mSawHeader = true;
}

LogInput::Status LogInput::next(LogRecord& record, bool following)
{
    while (true) {
        if (mStream.take(record)) {
            if (record.hasHeader) mSawHeader = true;
            markRead();
            return Status::Record;
        }
        if (mFailed) {
            mFailed = false;
            mEnded = true;
            return Status::Failed;
        }
        if (mEnded || mFile == nullptr) return mFile == nullptr && following ? Status::Pending : Status::End;
        mSource->checkFrontOfEachRead(following && mFile->isRegular());
        switch (mStream.read(*mSource)) {
            case RecordStream::Status::Ready:
                continue;
            case RecordStream::Status::Failed:
                mMessage = "reading " + mName + " failed: " + mSource->error();
                mStream.flush();
                mFailed = true;
                continue;
            case RecordStream::Status::Pending:
                break;
        }
        if (!settleAtEnd(following)) return Status::Pending;
    }
}

void LogInput::markRead()
{
    // Every record taken comes from the bytes read so far: the records of
    // a file read to its end are taken before the next file is read.
    // Compressed data (a gzip copy) keeps the mark of the plain data before it.
    const std::string& recent = mSource->recentBytes();
    if (recent.empty() || mSource->compressed()) return;
    const std::uint64_t end = mSource->bytesRead();
    if (mMark && mMark->base == mBase && mMark->file == mPlaced.id && mMark->volume == mPlaced.volume &&
        mMark->known.at + mMark->known.bytes.size() == end) {
        return;
    }
    auto mark = std::make_shared<ReadMark>();
    mark->volume = mPlaced.volume;
    mark->file = mPlaced.id;
    mark->base = mBase;
    const std::size_t kept = std::min(recent.size(), kKnownBytes);
    mark->known = KnownBytes{end - kept, recent.substr(recent.size() - kept)};
    mMark = std::move(mark);
}

std::uint64_t LogInput::dataEnd() const
{
    const std::uint64_t decoded = mSource->offset() + mSource->pending().size();
    return mSource->compressed() ? decoded : std::max(decoded, mSource->bytesRead());
}

bool LogInput::settleAtEnd(bool following)
{
    if (mSource->atEnd() && !mSuccessors.empty()) {
        // The old file is read to its end: on to the one that replaced it.
        mStream.endOfSource(*mSource);
        Successor next = std::move(mSuccessors.front());
        mSuccessors.pop_front();
        if (next.afterCopy) {
            const platform::FileIdentity placed = mPlaced;
            switchTo(std::move(next.file), placed, mBase + dataEnd());
        } else {
            switchTo(std::move(next.file), next.placeAs);
        }
        mStream.restartNumbering();
        // As it was at the last look: emptied since (copied and truncated
        // again before any of it is read), none of what it holds now is
        // taken, and the next look finds its copy by these bytes.
        mHead = std::move(next.head);
        mLastSize = next.size;
        expectAsLooked();
        return true;
    }
    if (mSource->atEnd() && (!following || !mFile->isRegular())) {
        mStream.endOfSource(*mSource);
        if (mSource->compressed() && !mSource->streamComplete()) {
            mMessage = mName + " " + mSource->streamProblem();
            mFailed = true;
        }
        mEnded = true;
        return true;
    }
    return wholeForNow();
}

bool LogInput::wholeForNow()
{
    const auto now = std::chrono::steady_clock::now();
    // Lines came since the last look: the quiet starts now.
    if (mStream.takeNewLines()) mLastData = now;
    if (endsWithWholeRecord() || mStream.openRecordComplete() || now - mLastData >= kIdle) mStream.flush();
    return mStream.hasRecord();
}

bool LogInput::endsWithWholeRecord() const
{
    // Data that ends with a line end ends its record: the library writes a
    // record in one go. But a file read while a write is copied into it
    // shows that write up to the last page copied, so data that ends at a
    // page boundary may end inside a record.
    if (mSource->insideLine()) return false;
    return !mFile->isRegular() || mSource->compressed() || mSource->bytesRead() % kPageBytes != 0;
}

void LogInput::restartFromTop(std::uint64_t base)
{
    mStream.endOfSource(*mSource);
    mFile->rewind();
    mSource->reset();
    mStream.restartNumbering();
    mBase = base;
    mStream.linesFrom(mPlaced.volume, mPlaced.id, mBase);
    mEnded = false;
    mLastSize = 0;
    mHead.clear();
}

void LogInput::expectAsLooked()
{
    if (!mHead.empty()) {
        mSource->expectStart(mHead);
        return;
    }
    // Empty then: a LOG.1 made since may be its copy, made before the
    // first read found the log written again. (Not looked at yet: nothing
    // is known to compare with.)
    if (!mCopyLooked) {
        mSource->expectStart({});
        return;
    }
    mSource->expectStart({}, [this] {
        const platform::FileIdentity copy = platform::pathIdentity(mName + ".1");
        return copy.exists == mLastCopy.exists && (!copy.exists || copy.sameFile(mLastCopy));
    });
}

namespace {

// NAME.1, NAME.2, ... opened, newest first, up to the file last (not
// included) or the first name that is not there; none is the file skip.
// Whether last was reached.
bool openRotatedUpTo(const std::string& name, const platform::FileIdentity& last, const platform::FileIdentity& skip,
                     std::vector<std::unique_ptr<platform::InputFile>>& newestFirst)
{
    for (int k = 1; k <= kMaxBetween; ++k) {
        const std::string rotated = name + '.' + std::to_string(k);
        const platform::FileIdentity identity = platform::pathIdentity(rotated);
        if (!identity.exists) return false;
        if (identity.sameFile(last)) return true;
        if (identity.sameFile(skip)) continue;
        auto file = std::make_unique<platform::InputFile>();
        std::string reason;
        if (file->open(rotated, reason)) newestFirst.push_back(std::move(file));
    }
    return false;
}

}  // namespace

std::string LogInput::queueRotatedBetween(const platform::FileIdentity& newest)
{
    // Rotated more than once since the last look? The files in between are
    // NAME.1, NAME.2, ... up to the one last seen: they are read first.
    std::vector<std::unique_ptr<platform::InputFile>> between;
    const bool reachedNewest = openRotatedUpTo(mName, newest, {}, between);
    if (between.empty()) return {};
    if (!reachedNewest) {
        return mName +
               " was rotated more than once before the follower looked, and the file it read is not"
               " among " +
               mName + ".1 to ." + std::to_string(between.size()) + ": records of the files in between may be missing";
    }
    const std::size_t count = between.size();
    for (auto file = between.rbegin(); file != between.rend(); ++file)
        mSuccessors.push_back(Successor(std::move(*file)));
    return mName + " was rotated " + std::to_string(count + 1) + " times since the last look; reading " +
           std::to_string(count) + (count == 1 ? " file" : " files") + " in between first";
}

namespace {

// Notes for the user, joined by "; ".
void addNote(std::string& note, const std::string& more)
{
    if (more.empty()) return;
    if (!note.empty()) note += "; ";
    note += more;
}

}  // namespace

std::string LogInput::checkRotation()
{
    if (mName == "-" || (mFile != nullptr && !mFile->isRegular())) return {};
    const platform::FileIdentity now = platform::pathIdentity(mName);
    if (mFile == nullptr) return openOnceThere(now);
    std::string note;
    const platform::InputFile& newest = mSuccessors.empty() ? *mFile : *mSuccessors.back().file;
    const platform::FileIdentity newestIdentity = newest.identity();
    if (!now.exists || !now.sameFile(newestIdentity)) {
        addNote(note, queueRotatedBetween(newestIdentity));
        addNote(note, queueReplacement(now));
    }
    // A plain LOG.1 made since the last look, not a file being read, is the
    // copy of a log that was empty then and has been emptied again since.
    // (LOG.1.gz is not taken: a rotation by rename that compresses at once
    // makes one of a file read already.)
    const platform::FileIdentity copy = platform::pathIdentity(mName + ".1");
    if (mCopyLooked && copy.exists && !copy.sameFile(mLastCopy)) mNewCopy = true;
    mLastCopy = copy;
    mCopyLooked = true;
    if (!mSource->compressed()) addNote(note, restartIfTruncated(now));
    addNote(note, recoverTruncatedSuccessors(now));
    return note;
}

namespace {

// Copied but not truncated yet (the rotation is under way): the log still
// starts as the copy does, and is at least as long.
bool notTruncatedYet(platform::InputFile& log, platform::InputFile& copy)
{
    const std::uint64_t copySize = copy.identity().size;
    const std::size_t compared = static_cast<std::size_t>(std::min<std::uint64_t>(copySize, kKnownBytes));
    if (compared == 0 || log.identity().size < copySize) return false;
    std::string inCopy(compared, '\0');
    std::string inLog(compared, '\0');
    return copy.readAt(0, &inCopy[0], compared) && log.readAt(0, &inLog[0], compared) && inCopy == inLog;
}

}  // namespace

std::optional<RotatedCopy> LogInput::takeNewCopy(platform::InputFile& file, const platform::FileIdentity& now)
{
    const platform::FileIdentity log = file.identity();
    if (!mNewCopy || !log.sameFile(now)) return std::nullopt;
    bool underWay = false;
    std::optional<RotatedCopy> copy = openCopyOf(file, underWay);
    // Under way: looked at again at the next look.
    mNewCopy = underWay;
    return copy;
}

std::optional<RotatedCopy> LogInput::openCopyOf(platform::InputFile& file, bool& underWay)
{
    underWay = false;
    RotatedCopy copy;
    copy.path = mName + ".1";
    copy.file = std::make_unique<platform::InputFile>();
    std::string error;
    if (!copy.file->open(copy.path, error) || !copy.file->isRegular()) return std::nullopt;
    const platform::FileIdentity identity = copy.file->identity();
    for (const platform::FileIdentity& open : openIdentities()) {
        if (open.sameFile(identity)) return std::nullopt;
    }
    if (notTruncatedYet(file, *copy.file)) {
        underWay = true;
        return std::nullopt;
    }
    copy.compressed = LineSource::startsAsGzip(*copy.file);
    return copy;
}

std::string LogInput::openOnceThere(const platform::FileIdentity& now)
{
    if (!now.exists) {
        if (!mRotatedBefore) mRotatedBefore = platform::pathIdentity(mName + ".1");
        if (mMissingNoted) return {};
        mMissingNoted = true;
        return mName + " does not exist yet; waiting for it";
    }
    std::string message;
    if (!open(message)) return {};
    mMissingNoted = false;
    std::string note = mName + " has appeared; following it";
    if (mRotatedBefore) addNote(note, readRotatedSinceFirst(*mRotatedBefore));
    mRotatedBefore.reset();
    return note;
}

std::string LogInput::readRotatedSinceFirst(const platform::FileIdentity& before)
{
    // The log appeared and was rotated (by rename) before this look: the
    // files it became are NAME.1, NAME.2, ... down to before (not read here,
    // as it came before the wait) or the first name that is not there. The
    // log rotated again since it was opened is read as the log.
    std::vector<std::unique_ptr<platform::InputFile>> since;
    const bool reachedBefore = openRotatedUpTo(mName, before, mFile->identity(), since);
    if (since.empty()) return {};
    const std::size_t count = since.size();
    mSuccessors.push_front(Successor(std::move(mFile)));
    for (auto file = since.begin(); file + 1 != since.end(); ++file) mSuccessors.push_front(Successor(std::move(*file)));
    switchTo(std::move(since.back()));
    const std::string note = mName + " was rotated " + std::to_string(count) +
                             (count == 1 ? " time" : " times") + " before the follower looked; reading " +
                             std::to_string(count) + (count == 1 ? " file" : " files") + " it became first";
    if (!reachedBefore && before.exists) {
        return note + " (the file before it is not among " + mName + ".1 to ." + std::to_string(kMaxBetween) +
               ": records of older ones may be missing)";
    }
    return note;
}

void LogInput::readsAfter(const platform::FileIdentity& rotated)
{
    if (mFile == nullptr) mRotatedBefore = rotated;
}

std::string LogInput::queueReplacement(const platform::FileIdentity& now)
{
    if (!now.exists) {
        if (mMissingNoted) return {};
        mMissingNoted = true;
        return mName + " has been moved away; waiting for a new file";
    }
    mMissingNoted = false;
    // Opened now, so that a further rotation cannot take it away before the
    // old file is read to its end.
    auto file = std::make_unique<platform::InputFile>();
    std::string reason;
    if (!file->open(mName, reason)) return {};
    mSuccessors.push_back(Successor(std::move(file)));
    return mName + " has been replaced; following the new file";
}

std::vector<platform::FileIdentity> LogInput::openIdentities() const
{
    std::vector<platform::FileIdentity> open{mFile->identity()};
    for (const Successor& successor : mSuccessors) open.push_back(successor.file->identity());
    return open;
}

std::string LogInput::restartIfTruncated(const platform::FileIdentity& now)
{
    const platform::FileIdentity current = mFile->identity();
    const std::uint64_t read = mSource->bytesRead();
    if (read == 0) return recoverIfEmptiedUnread(current, now);
    // Read from already: a copy made since is found by the bytes read.
    if (current.sameFile(now)) mNewCopy = false;
    // Shrunk, or grown back over the old size since the last look? Then the
    // bytes before the read position are not the ones that were read.
    const std::string& recent = mSource->recentBytes();
    std::string there(recent.size(), '\0');
    const bool truncated =
        current.size < read || !mFile->readAt(read - recent.size(), &there[0], there.size()) || there != recent;
    if (!truncated) {
        mLastSize = current.size;
        return {};
    }
    std::optional<RotatedCopy> copy =
        findRotatedCopy(mName, KnownBytes{read - recent.size(), recent}, read, openIdentities());
    if (copy && !copy->readAlready) return readCopyFirst(std::move(*copy), read);
    const std::uint64_t unread = mLastSize > read ? mLastSize - read : 0;
    // Its new data is placed behind all it held, as far as it is known.
    restartFromTop(mBase + std::max(read, mLastSize));
    if (copy) {
        // Copied while writes went on (without the writers' locks): what came
        // after the copy was read, or is lost.
        return mName + " was copied to " + copy->path + " and truncated; all of the copy had been read" +
               (unread > 0 ? ", and " + std::to_string(unread) + " bytes written after the copy are lost" : "") +
               "; reading it from its start";
    }
    return mName +
           " was truncated, and no copy of it that holds the bytes read last is beside it: " + std::to_string(unread) +
           " bytes it held past the last read are lost (and any written after the last look);"
           " reading it from its start";
}

namespace {

// The first bytes of a file of size bytes (up to 4 KB); none when it
// cannot be read.
std::optional<std::string> firstBytes(platform::InputFile& file, std::uint64_t size)
{
    std::string there(static_cast<std::size_t>(std::min<std::uint64_t>(size, LineSource::kRecentBytes)), '\0');
    if (!there.empty() && !file.readAt(0, &there[0], there.size())) return std::nullopt;
    return there;
}

// For a file not read yet: its first bytes now replace seen, the ones at
// the last look, which go to before. Whether it was emptied since: they no
// longer start as they did. False when it cannot be read.
bool emptiedSince(platform::InputFile& file, std::uint64_t size, std::string& seen, std::string& before)
{
    std::optional<std::string> there = firstBytes(file, size);
    if (!there) return false;
    before = std::move(seen);
    seen = std::move(*there);
    return !before.empty() && seen.compare(0, before.size(), before) != 0;
}

}  // namespace

std::string LogInput::recoverIfEmptiedUnread(const platform::FileIdentity& current, const platform::FileIdentity& now)
{
    std::string before;
    const bool emptied = emptiedSince(*mFile, current.size, mHead, before);
    const std::uint64_t lost = mLastSize;
    mLastSize = current.size;
    expectAsLooked();
    if (!emptied && before.empty()) {
        std::optional<RotatedCopy> copy = takeNewCopy(*mFile, now);
        if (copy) return readCopyFirst(std::move(*copy), 0);
    }
    if (!emptied) return {};
    std::optional<RotatedCopy> copy = findRotatedCopy(mName, KnownBytes{0, before}, 0, openIdentities());
    if (copy) return readCopyFirst(std::move(*copy), 0);
    return mName +
           " was truncated before it was read, and no copy of what it held is beside it: " + std::to_string(lost) +
           " bytes are lost";
}

std::string LogInput::readCopyFirst(RotatedCopy copy, std::uint64_t read)
{
    // The truncated log comes after the copy, from its first byte; copied
    // and truncated again since, LOG.K-1 down to LOG.1 hold what came in
    // between, each read in turn first.
    std::vector<std::unique_ptr<platform::InputFile>> between = copiesAfter(mName, copy.path, openIdentities());
    std::unique_ptr<platform::InputFile> log = std::move(mFile);
    // The newest copy made while the log is not truncated yet: the log holds
    // its bytes still, and is found truncated after them once it is.
    if (!between.empty() && notTruncatedYet(*log, *between.front())) between.erase(between.begin());
    log->rewind();
    // Its first bytes now: emptied again before it is read, it no longer
    // starts with them, and the next look finds their copy by them.
    Successor after(std::move(log), true);
    after.size = after.file->identity().size;
    if (std::optional<std::string> head = firstBytes(*after.file, after.size)) after.head = std::move(*head);
    mSuccessors.push_front(std::move(after));
    for (auto& file : between) mSuccessors.push_front(Successor(std::move(file), true));
    mFile = std::move(copy.file);
    mNewCopy = false;
    std::string rest;
    if (!copy.compressed) {
        const std::uint64_t size = mFile->identity().size;
        mFile->seek(read);
        rest = " (" + std::to_string(size - read) + " bytes)";
    }
    mSource->continueIn(*mFile, copy.compressed, read);
    mEnded = false;
    mLastSize = 0;
    mHead.clear();
    if (!between.empty()) {
        rest += " and the " + std::to_string(between.size()) + (between.size() == 1 ? " copy" : " copies") +
                " made since";
    }
    return mName + " was copied to " + copy.path + " and truncated; reading the rest of the copy first" + rest;
}

std::string LogInput::recoverTruncatedSuccessors(const platform::FileIdentity& now)
{
    std::string note;
    for (std::size_t k = 0; k < mSuccessors.size(); ++k) {
        Successor& successor = mSuccessors[k];
        const platform::FileIdentity identity = successor.file->identity();
        const std::uint64_t lost = successor.size;
        std::string before;
        const bool emptied = emptiedSince(*successor.file, identity.size, successor.head, before);
        successor.size = identity.size;
        std::optional<RotatedCopy> copy;
        if (emptied) {
            // What it held is in its copy, if any, read before it.
            copy = findRotatedCopy(mName, KnownBytes{0, before}, 0, openIdentities());
        } else if (before.empty()) {
            copy = takeNewCopy(*successor.file, now);
            if (!copy) continue;
        } else {
            continue;
        }
        if (!copy) {
            addNote(note, mName + " was truncated before it was read, and no copy of what it held is beside it: " +
                              std::to_string(lost) + " bytes are lost");
            continue;
        }
        addNote(note,
                mName + " was copied to " + copy->path + " and truncated before it was read; reading the copy first");
        // The copy's records are placed as in the log (behind the file
        // before it, when the log came after a copy), the log's behind them.
        Successor first(std::move(copy->file), successor.afterCopy);
        if (!successor.afterCopy) first.placeAs = successor.file->identity();
        successor.afterCopy = true;
        mSuccessors.insert(mSuccessors.begin() + static_cast<std::ptrdiff_t>(k), std::move(first));
        ++k;
    }
    return note;
}

}  // namespace zelklog
