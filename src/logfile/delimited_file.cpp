#include "zelk/logfile.h"

#include <initializer_list>
#include <iterator>
#include <mutex>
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
using zelk::detail::RecordLines;
using zelk::detail::TextPieces;

std::string_view textOf(const TStr& text) { return text.utf8(); }

ZELK_LINE_INLINE bool putLine(FILE* file, LineBuilder& line, bool fieldLine)
{
    const std::string_view text = line.finishLine();
    const bool written = fieldLine ? zelk::platform::putFieldLine(file, text.data(), text.size())
                                   : zelk::platform::putUtf8Line(file, text.data(), text.size());
    line.release();
    return written;
}

// "key=value,key=value<LF>" behind the header and the tab that the line
// holds already, in UTF-8, which a TStr holds already: the line is joined
// straight from the entries' bytes.
bool putEntries(FILE* file, LineBuilder& line, const ZelkKeyValueList& entries)
{
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) line.add(',');
        first = false;
        line.addAll(TextPieces{textOf(entry.first), "=", textOf(entry.second)});
    }
    return putLine(file, line, false);
}

// Whether a section was begun: its key/value header is joined then, and
// only then, and a section's texts are never empty. The record lines ask
// here directly, without the exported call.
ZELK_LINE_INLINE bool hasSection(const std::string& keyValueHeader) { return !keyValueHeader.empty(); }

// Starts a key/value line with the section's header, which holds its tab
// and was escaped when the section began.
ZELK_LINE_INLINE void startWithSection(LineBuilder& line, const std::string& sectionHeader)
{
    line.add(sectionHeader);
    line.markEscaped();
}

// Starts a key/value line with a caller's header and a tab; false for an
// empty header, which makes no line.
bool startWithHeader(LineBuilder& line, const TStr& header)
{
    line.add(textOf(header));
    if (line.isEmpty()) return false;
    line.add('\t');
    return true;
}

// "header<sep>field<sep>field<sep><LF>", the header's texts joined by the
// separator as well.
template <typename Fields, typename AddField>
bool putFieldLine(FILE* file, LineBuilder& line, const std::string& date,
                  const std::string& time, const std::string& processId, const Fields& fields,
                  std::string_view separator, AddField addField, std::unique_lock<std::mutex>* piecesLock = nullptr)
{
    if (file == nullptr || std::begin(fields) == std::end(fields)) return false;
    line.addAll(TextPieces{date, separator, time, separator, processId, separator});
    for (const auto& field : fields) {
        addField(line, field);
        line.add(separator);
    }
    // The pieces are in the line now: their lock is not held while it is written.
    if (piecesLock != nullptr && piecesLock->owns_lock()) piecesLock->unlock();
    return putLine(file, line, true);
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
    return openWith(options);
}

bool ZelkDelimitedFile::openWith(const zelk::platform::LogOpenOptions& options)
{
    if (mFilename.isEmpty()) return false;
    if (mFile == nullptr) mFile = zelk::platform::openLogStream(mFilename, options);
    return mFile != nullptr;
}

void ZelkDelimitedFile::close()
{
    if (mFile == nullptr) return;
    zelk::platform::closeLogStream(mFile);
    mFile = nullptr;
}

void ZelkDelimitedFile::clearContents()
{
    if (mFilename.isEmpty()) return;
    close();
    if (open(true)) close();
}

bool ZelkDelimitedFile::write(const TStr& key, const TStr& value)
{
    return append(key, value, false);
}

bool ZelkDelimitedFile::write(const TStr& key, int value)
{
    return append(key, zelk::detail::decimalText(value), false);
}

bool ZelkDelimitedFile::write(ZelkKeyValueList& entries) { return append(entries, false); }

bool ZelkDelimitedFile::append(const TStr& key, const TStr& value, bool closeAfter)
{
    if (!open(false)) return false;
    bool written = false;
    if (isCurrentSectionSet()) {
        LineBuilder line(mLine);
        startWithSection(line, mKeyValueHeader);
        line.addAll(TextPieces{textOf(key), "=", textOf(value)});
        written = putLine(mFile, line, false);
    }
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(ZelkKeyValueList& entries, bool closeAfter)
{
    if (!open(false)) return false;
    bool written = false;
    if (isCurrentSectionSet() && !entries.empty()) {
        LineBuilder line(mLine);
        startWithSection(line, mKeyValueHeader);
        written = putEntries(mFile, line, entries);
    }
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(const TStr& header, const TStr& key, const TStr& value)
{
    // Does not open the file: while it is closed, this is a plain failure.
    if (mFile == nullptr) return false;
    LineBuilder line(mLine);
    if (!startWithHeader(line, header)) return false;
    line.addAll(TextPieces{textOf(key), "=", textOf(value)});
    return putLine(mFile, line, false);
}

bool ZelkDelimitedFile::append(const TStr& header, ZelkKeyValueList& entries)
{
    if (mFile == nullptr || entries.empty()) return false;
    LineBuilder line(mLine);
    if (!startWithHeader(line, header)) return false;
    return putEntries(mFile, line, entries);
}

bool ZelkDelimitedFile::writeDebugLog(ZelkStringList& fields, const TStr& separator)
{
    if (!open(false)) return false;
    // The header is the section's texts joined by the separator, as
    // getCurrentSection gives it; joined here straight into the line.
    if (!isCurrentSectionSet()) return false;
    LineBuilder line(mLine);
    return putFieldLine(mFile, line, mDate.utf8(), mTime.utf8(), mProcessID.utf8(), fields,
                        textOf(separator), [](LineBuilder& to, const TStr& field) { to.add(textOf(field)); });
}

bool ZelkDelimitedFile::isCurrentSectionSet() const { return hasSection(mKeyValueHeader); }

namespace zelk::detail {

bool RecordLines::keyValueLine(ZelkDelimitedFile& file, TextPieces text, std::unique_lock<std::mutex>* piecesLock)
{
    // As the public append with closeAfter false. An open stream implies a
    // path, so open(false) has nothing to do then.
    if ((file.mFile == nullptr && !file.open(false)) || !hasSection(file.mKeyValueHeader)) return false;
    LineBuilder line(file.mLine);
    startWithSection(line, file.mKeyValueHeader);
    line.addAll(text);
    // The pieces are in the line now: their lock is not held while it is written.
    if (piecesLock != nullptr && piecesLock->owns_lock()) piecesLock->unlock();
    return putLine(file.mFile, line, false);
}

bool RecordLines::fields(ZelkDelimitedFile& file, std::initializer_list<TextPieces> fields,
                         std::string_view separator, std::unique_lock<std::mutex>* piecesLock)
{
    // As writeDebugLog.
    if ((file.mFile == nullptr && !file.open(false)) || !hasSection(file.mKeyValueHeader)) return false;
    LineBuilder line(file.mLine);
    return putFieldLine(
        file.mFile, line, file.mDate.utf8(), file.mTime.utf8(), file.mProcessID.utf8(), fields, separator,
        [](LineBuilder& to, TextPieces field) { to.addAll(field); }, piecesLock);
}

}  // namespace zelk::detail
