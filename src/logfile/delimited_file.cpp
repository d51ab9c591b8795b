#include "zelk/logfile.h"

#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "logfile/decimal.h"
#include "logfile/line_builder.h"
#include "logfile/record_lines.h"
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

// ZelkDelimitedFile::isOpen, inline where the writer asks it for every line.
ZELK_LINE_INLINE bool fileIsOpen(const FILE* file, const std::unique_ptr<zelk::platform::LogFile>& openFile)
{
    return file != nullptr || (openFile && openFile->isCapturing());
}

// The pieces, one after the other. Long ones among those marked lasting (a
// bit for each piece) are inserted into the record's write (inserts, when
// the record is held) instead of copied.
ZELK_LINE_INLINE void addPieces(LineBuilder& line, std::initializer_list<std::string_view> pieces, unsigned lasting,
                                zelk::platform::LogFile* inserts)
{
    if (inserts != nullptr && lasting != 0) {
        bool anyLong = false;
        for (unsigned bits = lasting; bits != 0 && !anyLong; bits &= bits - 1) {
            const std::size_t at = static_cast<std::size_t>(__builtin_ctz(bits));
            anyLong = at < pieces.size() && pieces.begin()[at].size() >= LineBuilder::kInsertedFrom;
        }
        if (anyLong) {
            std::size_t at = 0;
            for (const std::string_view piece : pieces) {
                if ((lasting >> at++ & 1u) != 0) {
                    line.addLasting(piece, *inserts);
                } else {
                    line.add(piece);
                }
            }
            return;
        }
    }
    line.addAll(pieces);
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

bool ZelkDelimitedFile::openForRecord(const zelk::platform::LogOpenOptions& lockOptions)
{
    zelk::platform::LogOpenOptions options = lockOptions;
    options.endTornLine = true;
    if (fileIsOpen(mFile, mOpenFile) || !openWith(options)) return false;
    mHoldingRecord = true;
    if (mOpenFile->endsInsideLine()) {
        // Leaves with the record's lines: the fragment gets its line end.
        LineBuilder line(mPending, 0);
        line.add(zelk::platform::kStoredLineEnd);
        mPendingSize = line.size();
    }
    return true;
}

bool ZelkDelimitedFile::isOpen() const { return fileIsOpen(mFile, mOpenFile); }

bool ZelkDelimitedFile::openWith(const zelk::platform::LogOpenOptions& options)
{
    if (mFilename.isEmpty()) return false;
    if (fileIsOpen(mFile, mOpenFile)) return true;
    if (!mOpenFile) mOpenFile = std::make_unique<zelk::platform::LogFile>();
    if (mOpenFile->open(mFilename, options)) mFile = mOpenFile->stream();
    return mFile != nullptr;
}

void ZelkDelimitedFile::close() { zelk::detail::RecordLines::closeRecord(*this, nullptr); }

void ZelkDelimitedFile::discardRecord()
{
    mHoldingRecord = false;
    mPendingSize = 0;
    if (mOpenFile) mOpenFile->dropInserts();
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
    if (!isOpen() || entries.empty() || header.isEmpty()) return false;
    LineBuilder line(mPending, mPendingSize);
    line.add(textOf(header));
    line.add('\t');
    addEntries(line, entries);
    line.finishLine();
    return putLine(line.size(), false);
}

bool ZelkDelimitedFile::writeKeyValueText(std::initializer_list<std::string_view> text)
{
    return zelk::detail::RecordLines::keyValueLine(*this, text, 0);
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
    return zelk::detail::RecordLines::fieldLine(*this, list != nullptr ? nullptr : &fields, list, separator, 0);
}

namespace zelk::detail {

ZELK_LINE_INLINE bool RecordLines::keyValueLine(ZelkDelimitedFile& file, std::initializer_list<std::string_view> pieces,
                                                unsigned lasting)
{
    if ((!fileIsOpen(file.mFile, file.mOpenFile) && !file.open(false)) || !hasSection(file.mKeyValueHeader)) {
        return false;
    }
    LineBuilder line(file.mPending, file.mPendingSize);
    startWithSection(line, file.mKeyValueHeader);
    addPieces(line, pieces, lasting, file.mHoldingRecord ? file.mOpenFile.get() : nullptr);
    line.finishLine();
    if (file.mHoldingRecord) {
        // A record's line: kept with the record (the common case, without a call).
        file.mPendingSize = line.size();
        return true;
    }
    return file.putLine(line.size(), false);
}

ZELK_LINE_INLINE bool RecordLines::fieldLine(ZelkDelimitedFile& file,
                                             const std::initializer_list<std::initializer_list<std::string_view>>* fields,
                                             const void* list, std::string_view separator, unsigned lasting)
{
    const auto* strings = static_cast<const ZelkStringList*>(list);
    if ((!fileIsOpen(file.mFile, file.mOpenFile) && !file.open(false)) || !hasSection(file.mKeyValueHeader)) {
        return false;
    }
    if (strings != nullptr ? strings->empty() : fields->size() == 0) return false;
    // The header is the section's texts joined by the separator, as
    // getCurrentSection gives it; joined here straight into the line.
    LineBuilder line(file.mPending, file.mPendingSize);
    line.addAll(TextPieces{file.mDate.utf8(), separator, file.mTime.utf8(), separator, file.mProcessID.utf8(),
                           separator});
    if (strings != nullptr) {
        for (const TStr& field : *strings) line.addAll(TextPieces{textOf(field), separator});
    } else {
        // Where a field line is stored in another form than it is given,
        // every byte must pass through the buffer to be converted.
        zelk::platform::LogFile* const inserts =
            file.mHoldingRecord && zelk::platform::kFieldLinesStoredAsGiven ? file.mOpenFile.get() : nullptr;
        for (const auto& field : *fields) {
            const unsigned own = field.size() < 32 ? lasting & ((1u << field.size()) - 1) : lasting;
            addPieces(line, field, own, inserts);
            line.add(separator);
            lasting = field.size() < 32 ? lasting >> field.size() : 0;
        }
    }
    line.finishLine();
    return file.putLine(line.size(), true);
}

bool RecordLines::keyValue(ZelkDelimitedFile& file, std::initializer_list<std::string_view> pieces, unsigned lasting)
{
    return keyValueLine(file, pieces, lasting);
}

bool RecordLines::fields(ZelkDelimitedFile& file, std::initializer_list<std::initializer_list<std::string_view>> fields,
                         std::string_view separator, unsigned lasting)
{
    return fieldLine(file, &fields, nullptr, separator, lasting);
}

void RecordLines::closeRecord(ZelkDelimitedFile& file, zelk::platform::LateClose* later)
{
    if (!fileIsOpen(file.mFile, file.mOpenFile)) return;
    // A record's lines leave together; a failed write drops them, as any
    // record that cannot be written is dropped.
    if (file.mHoldingRecord && file.mPendingSize != 0) file.mOpenFile->write(file.mPending.data(), file.mPendingSize);
    file.discardRecord();
    if (later != nullptr) {
        file.mOpenFile->closeLater(*later);
    } else {
        file.mOpenFile->close();
    }
    file.mFile = nullptr;
}

bool RecordLines::beginCapture(ZelkDelimitedFile& file)
{
    if (file.mFilename.isEmpty() || file.isOpen()) return false;
    if (!file.mOpenFile) file.mOpenFile = std::make_unique<zelk::platform::LogFile>();
    file.mOpenFile->openForCapture();
    file.mHoldingRecord = true;
    file.mPendingSize = 0;
    return true;
}

std::string RecordLines::endCapture(ZelkDelimitedFile& file)
{
    std::string bytes(file.mPending.data(), file.mPendingSize);
    dropCapture(file);
    return bytes;
}

void RecordLines::dropCapture(ZelkDelimitedFile& file)
{
    file.discardRecord();
    if (file.mOpenFile) file.mOpenFile->close();
}

void RecordLines::addRecordBytes(ZelkDelimitedFile& file, std::string_view bytes)
{
    if (!file.mHoldingRecord) return;
    LineBuilder line(file.mPending, file.mPendingSize);
    line.add(bytes);
    file.mPendingSize = line.size();
}

const std::string& RecordLines::sectionHeader(const ZelkDelimitedFile& file) { return file.mKeyValueHeader; }

void RecordLines::takeSectionHeader(ZelkDelimitedFile& file, std::string header)
{
    file.mKeyValueHeader = std::move(header);
}

}  // namespace zelk::detail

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
