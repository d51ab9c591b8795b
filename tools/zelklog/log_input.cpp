#include "log_input.h"

#include "utf8_text.h"

namespace zelklog {
namespace {

// A record whose last line came this long ago is complete: the library
// writes a record in one go, so a pause means its writer is done.
constexpr auto kIdle = std::chrono::milliseconds(300);

// A line in the encoding it most likely has, as UTF-8; scratch holds a
// converted line.
std::string_view decoded(std::string_view line, std::string& scratch)
{
    if (isValidUtf8(line)) return line;
    scratch = platform::legacyLineToUtf8(std::string(line));
    return scratch;
}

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

void LogInput::switchTo(std::unique_ptr<platform::InputFile> file)
{
    mSource.reset();
    mFile = std::move(file);
    mSource = std::make_unique<LineSource>(*mFile);
    mEnded = false;
}

LogInput::Status LogInput::next(LogRecord& record, bool following)
{
    while (true) {
        if (mAssembler.hasRecord()) {
            record = mAssembler.takeRecord();
            if (record.hasHeader) mSawHeader = true;
            return Status::Record;
        }
        if (mFailed) {
            mFailed = false;
            mEnded = true;
            return Status::Failed;
        }
        if (mEnded || mFile == nullptr) return mFile == nullptr && following ? Status::Pending : Status::End;

        std::string_view line;
        bool cut = false;
        switch (mSource->next(line, cut)) {
        case LineSource::Status::Line:
            mAssembler.addLine(decoded(line, mScratch), cut);
            mLinesSinceClock = true;
            continue;
        case LineSource::Status::Failed:
            mMessage = "reading " + mName + " failed: " + mSource->error();
            mAssembler.flush();
            mFailed = true;
            continue;
        case LineSource::Status::Pending: break;
        }
        const bool final = mSource->atEnd() && (!following || !mFile->isRegular());
        if (final) {
            const std::string_view rest = mSource->pending();
            if (!rest.empty()) mAssembler.addUnterminatedLine(decoded(rest, mScratch));
            mAssembler.flush();
            mEnded = true;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (mLinesSinceClock) {
            // Lines came since the last look: the quiet starts now.
            mLinesSinceClock = false;
            mLastData = now;
        }
        if (now - mLastData >= kIdle) {
            mAssembler.flush();
            if (mAssembler.hasRecord()) continue;
        }
        return Status::Pending;
    }
}

void LogInput::drain()
{
    if (mSource == nullptr) return;
    std::string_view line;
    bool cut = false;
    while (mSource->next(line, cut) == LineSource::Status::Line) mAssembler.addLine(decoded(line, mScratch), cut);
    const std::string_view rest = mSource->pending();
    if (!rest.empty()) mAssembler.addUnterminatedLine(decoded(rest, mScratch));
    mAssembler.flush();
}

std::string LogInput::checkRotation()
{
    if (mName == "-" || (mFile != nullptr && !mFile->isRegular())) return {};
    const platform::FileIdentity now = platform::pathIdentity(mName);
    if (!now.exists) {
        if (mMissingNoted) return {};
        mMissingNoted = true;
        return mFile == nullptr ? mName + " does not exist yet; waiting for it"
                                : mName + " has been moved away; waiting for a new file";
    }
    if (mFile == nullptr) {
        std::string message;
        if (!open(message)) return {};
        mMissingNoted = false;
        return mName + " has appeared; following it";
    }
    const platform::FileIdentity current = mFile->identity();
    if (!now.sameFile(current)) {
        // Rotated: what the old file still holds comes first.
        drain();
        auto file = std::make_unique<platform::InputFile>();
        std::string reason;
        if (!file->open(mName, reason)) return {};
        switchTo(std::move(file));
        mAssembler.restartNumbering();
        mMissingNoted = false;
        return mName + " has been replaced; following the new file";
    }
    if (current.size < mSource->bytesRead()) {
        drain();
        mFile->rewind();
        mSource->reset();
        mAssembler.restartNumbering();
        mEnded = false;
        return mName + ": file truncated; reading it from its start";
    }
    return {};
}

}  // namespace zelklog
