#include "zelk/logfile.h"

#include <initializer_list>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "logfile/line_builder.h"
#include "logfile/record_lines.h"
#include "platform/platform.h"

const char* const ZelkDelimitedFile::kSpace = " ";

namespace {

using zelk::detail::LineBuilder;
using zelk::detail::RecordLines;
using zelk::detail::TextPieces;

void addText(LineBuilder& line, const TStr& text) { line.add(text.toStringView()); }

void addText(LineBuilder& line, TextPieces pieces)
{
    for (const std::string_view piece : pieces) line.add(piece);
}

const TStr& keyOf(const std::pair<TStr, TStr>& entry) { return entry.first; }
const TStr& valueOf(const std::pair<TStr, TStr>& entry) { return entry.second; }
TextPieces keyOf(const RecordLines::Entry& entry) { return entry.key; }
TextPieces valueOf(const RecordLines::Entry& entry) { return entry.value; }

bool putLine(FILE* file, LineBuilder& line, bool fieldLine)
{
    const std::string_view text = line.finishLine();
    const bool written = fieldLine ? zelk::platform::putFieldLine(file, text.data(), text.size())
                                   : zelk::platform::putUtf8Line(file, text.data(), text.size());
    line.release();
    return written;
}

// "header<TAB>key=value,key=value<LF>" in UTF-8, which a TStr holds already:
// the line is joined straight from the pieces' bytes. The header is in the
// line already.
template <typename Entries>
bool putKeyValueLine(FILE* file, LineBuilder& line, const Entries& entries,
                     std::unique_lock<std::mutex>* piecesLock = nullptr)
{
    if (file == nullptr || std::begin(entries) == std::end(entries)) return false;
    if (line.isEmpty()) return false;  // no header
    line.add('\t');
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) line.add(',');
        first = false;
        addText(line, keyOf(entry));
        line.add('=');
        addText(line, valueOf(entry));
    }
    // The pieces are in the line now: their lock is not held while it is written.
    if (piecesLock != nullptr && piecesLock->owns_lock()) piecesLock->unlock();
    return putLine(file, line, false);
}

// "header<sep>field<sep>field<sep><LF>", the header's texts joined by the
// separator as well.
template <typename Fields>
bool putFieldLine(FILE* file, LineBuilder& line, std::initializer_list<const std::string*> header,
                  const Fields& fields, std::string_view separator,
                  std::unique_lock<std::mutex>* piecesLock = nullptr)
{
    if (file == nullptr || std::begin(fields) == std::end(fields)) return false;
    bool first = true;
    for (const std::string* piece : header) {
        if (!first) line.add(separator);
        first = false;
        line.add(*piece);
    }
    line.add(separator);
    for (const auto& field : fields) {
        addText(line, field);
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
    return append(key, TStr("%1").arg(value, 0, 10, ' '), false);
}

bool ZelkDelimitedFile::write(ZelkKeyValueList& entries) { return append(entries, false); }

bool ZelkDelimitedFile::append(const TStr& key, const TStr& value, bool closeAfter)
{
    if (!open(false)) return false;
    bool written = false;
    if (isCurrentSectionSet()) {
        const RecordLines::Entry entry[] = {{{key.toStringView()}, {value.toStringView()}}};
        LineBuilder line(mLine);
        line.add(mKeyValueHeader);
        line.markEscaped();
        written = putKeyValueLine(mFile, line, entry);
    }
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(ZelkKeyValueList& entries, bool closeAfter)
{
    if (!open(false)) return false;
    bool written = false;
    if (isCurrentSectionSet()) {
        LineBuilder line(mLine);
        line.add(mKeyValueHeader);
        line.markEscaped();
        written = putKeyValueLine(mFile, line, entries);
    }
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(const TStr& header, const TStr& key, const TStr& value)
{
    const RecordLines::Entry entry[] = {{{key.toStringView()}, {value.toStringView()}}};
    LineBuilder line(mLine);
    line.add(header.toStringView());
    return putKeyValueLine(mFile, line, entry);
}

bool ZelkDelimitedFile::append(const TStr& header, ZelkKeyValueList& entries)
{
    // Does not open the file: while it is closed, this is a plain failure.
    LineBuilder line(mLine);
    line.add(header.toStringView());
    return putKeyValueLine(mFile, line, entries);
}

bool ZelkDelimitedFile::writeDebugLog(ZelkStringList& fields, const TStr& separator)
{
    if (!open(false)) return false;
    // The header is the section's texts joined by the separator, as
    // getCurrentSection gives it; joined here straight into the line.
    if (!isCurrentSectionSet()) return false;
    LineBuilder line(mLine);
    return putFieldLine(mFile, line, {&mDate.utf8(), &mTime.utf8(), &mProcessID.utf8()}, fields,
                        separator.toStringView());
}

bool ZelkDelimitedFile::isCurrentSectionSet() const
{
    return !mProcessID.utf8().empty() && !mDate.utf8().empty() && !mTime.utf8().empty();
}

namespace zelk::detail {

bool RecordLines::keyValue(ZelkDelimitedFile& file, TextPieces key, TextPieces value, std::unique_lock<std::mutex>* piecesLock)
{
    return keyValues(file, {Entry{key, value}}, piecesLock);
}

bool RecordLines::keyValues(ZelkDelimitedFile& file, std::initializer_list<Entry> entries, std::unique_lock<std::mutex>* piecesLock)
{
    // As the public append with closeAfter false. An open stream implies a
    // path, so open(false) has nothing to do then.
    if ((file.mFile == nullptr && !file.open(false)) || !file.isCurrentSectionSet()) return false;
    LineBuilder line(file.mLine);
    line.add(file.mKeyValueHeader);
    line.markEscaped();
    return putKeyValueLine(file.mFile, line, entries, piecesLock);
}

bool RecordLines::fields(ZelkDelimitedFile& file, std::initializer_list<TextPieces> fields,
                         std::string_view separator, std::unique_lock<std::mutex>* piecesLock)
{
    // As writeDebugLog.
    if ((file.mFile == nullptr && !file.open(false)) || !file.isCurrentSectionSet()) return false;
    LineBuilder line(file.mLine);
    return putFieldLine(file.mFile, line, {&file.mDate.utf8(), &file.mTime.utf8(), &file.mProcessID.utf8()},
                        fields, separator, piecesLock);
}

}  // namespace zelk::detail
