#include "zelk/logfile.h"

#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "logfile/decimal.h"
#include "logfile/line_builder.h"
#include "platform/platform.h"

const char* const ZelkDelimitedFile::kSpace = " ";

namespace {

using zelk::detail::LineBuilder;
using TextPieces = std::initializer_list<std::string_view>;

std::string_view textOf(const TStr& text) { return text.utf8(); }

// Whether a section was begun: its key/value header is joined then, and
// only then, and a section's texts are never empty.
bool hasSection(const std::string& keyValueHeader) { return !keyValueHeader.empty(); }

// Starts a key/value line with the section's header, which holds its tab
// and was escaped when the section began.
ZELK_LINE_INLINE void startWithSection(LineBuilder& line, const std::string& sectionHeader)
{
    line.add(sectionHeader);
    line.markEscaped();
}

// "key=value,key=value" of the entries.
void addEntries(LineBuilder& line, const ZelkKeyValueList& entries)
{
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) line.add(',');
        first = false;
        line.addAll(TextPieces{textOf(entry.first), "=", textOf(entry.second)});
    }
}

}  // namespace

ZelkDelimitedFile::ZelkDelimitedFile(TStr path) : mFilename(std::move(path)), mFile(nullptr) {}

ZelkDelimitedFile::~ZelkDelimitedFile() { refresh(); }

void ZelkDelimitedFile::setFilename(const TStr& path)
{
    // Same path: an open file stays open, so a logger can re-set its path
    // between records without reopening.
    if (path == mFilename) return;
    close();
    mFilename = path;
}

TStr ZelkDelimitedFile::getFilename() const { return mFilename; }

void ZelkDelimitedFile::refresh() { close(); }

bool ZelkDelimitedFile::open(bool truncate)
{
    zelk::platform::LogOpenOptions options;
    options.truncate = truncate;
    return openWith(options);
}

bool ZelkDelimitedFile::openForRecord(bool lockFile, long lockTimeoutMs)
{
    zelk::platform::LogOpenOptions options;
    options.endTornLine = true;
    options.lockFile = lockFile;
    options.lockTimeoutMs = lockTimeoutMs;
    if (mFile != nullptr || !openWith(options)) return false;
    mHoldingRecord = true;
    if (mOpenFile->endsInsideLine()) {
        // Leaves with the record's lines: the fragment gets its line end.
        LineBuilder line(mPending, 0);
        line.add(zelk::platform::kStoredLineEnd);
        mPendingSize = line.size();
    }
    return true;
}

bool ZelkDelimitedFile::openWith(const zelk::platform::LogOpenOptions& options)
{
    if (mFilename.isEmpty()) return false;
    if (mFile != nullptr) return true;
    if (!mOpenFile) mOpenFile = std::make_unique<zelk::platform::LogFile>();
    if (mOpenFile->open(mFilename, options)) mFile = mOpenFile->stream();
    return mFile != nullptr;
}

void ZelkDelimitedFile::close()
{
    if (mFile == nullptr) return;
    // A record's lines leave together; a failed write drops them, as any
    // record that cannot be written is dropped.
    if (mHoldingRecord && mPendingSize != 0) mOpenFile->write(mPending.data(), mPendingSize);
    discardRecord();
    mOpenFile->close();
    mFile = nullptr;
}

void ZelkDelimitedFile::discardRecord()
{
    mHoldingRecord = false;
    mPendingSize = 0;
    LineBuilder(mPending, 0).release();
}

void ZelkDelimitedFile::clearContents()
{
    if (mFilename.isEmpty()) return;
    close();
    if (open(true)) close();
}

bool ZelkDelimitedFile::write(const TStr& key, const TStr& value) { return append(key, value, false); }

bool ZelkDelimitedFile::write(const TStr& key, int value)
{
    return append(key, zelk::detail::decimalText(value), false);
}

bool ZelkDelimitedFile::write(ZelkKeyValueList& entries) { return append(entries, false); }

bool ZelkDelimitedFile::append(const TStr& key, const TStr& value, bool closeAfter)
{
    if (!open(false)) return false;
    const bool written = writeKeyValueText({textOf(key), "=", textOf(value)});
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(ZelkKeyValueList& entries, bool closeAfter)
{
    if (!open(false)) return false;
    bool written = false;
    if (hasSection(mKeyValueHeader) && !entries.empty()) {
        LineBuilder line(mPending, mPendingSize);
        startWithSection(line, mKeyValueHeader);
        addEntries(line, entries);
        line.finishLine();
        written = putLine(line.size(), false);
    }
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(const TStr& header, const TStr& key, const TStr& value)
{
    ZelkKeyValueList entries{{key, value}};
    return append(header, entries);
}

bool ZelkDelimitedFile::append(const TStr& header, ZelkKeyValueList& entries)
{
    // Does not open the file: while it is closed, this is a plain failure.
    if (mFile == nullptr || entries.empty() || header.isEmpty()) return false;
    LineBuilder line(mPending, mPendingSize);
    line.add(textOf(header));
    line.add('\t');
    addEntries(line, entries);
    line.finishLine();
    return putLine(line.size(), false);
}

bool ZelkDelimitedFile::writeKeyValueText(std::initializer_list<std::string_view> text)
{
    if ((mFile == nullptr && !open(false)) || !hasSection(mKeyValueHeader)) return false;
    LineBuilder line(mPending, mPendingSize);
    startWithSection(line, mKeyValueHeader);
    line.addAll(text);
    line.finishLine();
    if (mHoldingRecord) {
        // A record's line: kept with the record (the common case, without a call).
        mPendingSize = line.size();
        return true;
    }
    return putLine(line.size(), false);
}

bool ZelkDelimitedFile::writeDebugLog(ZelkStringList& fields, const TStr& separator)
{
    return putFields({}, &fields, textOf(separator));
}

bool ZelkDelimitedFile::writeFieldText(std::initializer_list<std::initializer_list<std::string_view>> fields,
                                       std::string_view separator)
{
    return putFields(fields, nullptr, separator);
}

bool ZelkDelimitedFile::putFields(std::initializer_list<std::initializer_list<std::string_view>> fields,
                                  const ZelkStringList* list, std::string_view separator)
{
    if ((mFile == nullptr && !open(false)) || !hasSection(mKeyValueHeader)) return false;
    if (list != nullptr ? list->empty() : fields.size() == 0) return false;
    // The header is the section's texts joined by the separator, as
    // getCurrentSection gives it; joined here straight into the line.
    LineBuilder line(mPending, mPendingSize);
    line.addAll(TextPieces{mDate.utf8(), separator, mTime.utf8(), separator, mProcessID.utf8(), separator});
    if (list != nullptr) {
        for (const TStr& field : *list) line.addAll(TextPieces{textOf(field), separator});
    } else {
        for (const TextPieces field : fields) {
            line.addAll(field);
            line.add(separator);
        }
    }
    line.finishLine();
    return putLine(line.size(), true);
}

bool ZelkDelimitedFile::putLine(std::size_t lineEnd, bool fieldLine)
{
    const std::size_t lineStart = mPendingSize;
    if (fieldLine) {
        std::string stored;
        const std::string_view utf8(mPending.data() + lineStart, lineEnd - lineStart);
        if (zelk::platform::storedFieldLine(utf8, stored)) {
            LineBuilder line(mPending, lineStart);
            line.add(stored);
            lineEnd = line.size();
        }
    }
    if (mHoldingRecord) {
        mPendingSize = lineEnd;
        return true;
    }
    const bool written = mOpenFile->write(mPending.data() + lineStart, lineEnd - lineStart);
    LineBuilder(mPending, lineStart).release();
    return written;
}

bool ZelkDelimitedFile::isCurrentSectionSet() const { return hasSection(mKeyValueHeader); }

TStr ZelkDelimitedFile::openRefusal(const TStr& path) { return zelk::platform::LogFile::refusal(path); }
