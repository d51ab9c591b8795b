#include "zelk/logfile.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "platform/platform.h"

const char* const ZelkDelimitedFile::kSpace = " ";

namespace {

using KeyValueRef = std::pair<const TStr&, const TStr&>;

// A carriage return or line feed inside a text is written as a visible "\r"
// or "\n": every physical line of a log then comes from one write operation,
// and no text can forge a line of its own. Nothing else is escaped.
std::size_t escapedSize(const std::string& text)
{
    std::size_t size = text.size();
    for (const char c : text) size += (c == '\r' || c == '\n');
    return size;
}

// One finished line, NUL-terminated, on the stack when it is short: a record's
// lines are joined without a heap block each.
class LineBuffer {
public:
    explicit LineBuffer(std::size_t size)
    {
        if (size >= sizeof mShort) {
            mLong.resize(size + 1);
            mData = &mLong[0];
        }
    }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // Adds a text, escaping its line breaks; sized by escapedSize.
    void add(const std::string& bytes)
    {
        const char* data = bytes.data();
        const std::size_t size = bytes.size();
        std::size_t start = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c != '\r' && c != '\n') continue;
            std::memcpy(mData + mSize, data + start, i - start);
            mSize += i - start;
            mData[mSize++] = '\\';
            mData[mSize++] = c == '\r' ? 'r' : 'n';
            start = i + 1;
        }
        std::memcpy(mData + mSize, data + start, size - start);
        mSize += size - start;
    }
    void add(char c) { mData[mSize++] = c; }
    const char* finish()
    {
        mData[mSize] = '\0';
        return mData;
    }

private:
    char mShort[1024];
    std::string mLong;
    char* mData = mShort;
    std::size_t mSize = 0;
};

// "header<TAB>key=value,key=value<LF>" in UTF-8, which a TStr holds already:
// the line is joined straight from the pieces' bytes, in one buffer sized up
// front. The header comes in pieces so that the section's texts need not be
// joined into a text of their own first.
template <typename Entries>
bool putKeyValueLine(FILE* file, std::initializer_list<const std::string*> header, const Entries& entries)
{
    if (file == nullptr || std::begin(entries) == std::end(entries)) return false;
    std::size_t headerSize = 0;
    for (const std::string* piece : header) headerSize += piece->size();
    if (headerSize == 0) return false;  // no header
    std::size_t size = 2;
    for (const std::string* piece : header) size += escapedSize(*piece);
    for (const auto& entry : entries) size += escapedSize(entry.first.utf8()) + escapedSize(entry.second.utf8()) + 2;

    LineBuffer line(size);
    for (const std::string* piece : header) line.add(*piece);
    line.add('\t');
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) line.add(',');
        first = false;
        line.add(entry.first.utf8());
        line.add('=');
        line.add(entry.second.utf8());
    }
    line.add('\n');

    if (!zelk::platform::seekToEnd(file)) return false;
    return zelk::platform::putUtf8Line(file, line.finish());
}

// "header<sep>field<sep>field<sep><LF>", the header's texts joined by the
// separator as well.
bool putFieldLine(FILE* file, std::initializer_list<const std::string*> header, const ZelkStringList& fields,
                  const std::string& separator)
{
    if (file == nullptr || fields.empty()) return false;
    const std::size_t separatorSize = escapedSize(separator);
    std::size_t size = 1 + separatorSize * (header.size() + fields.size());
    for (const std::string* piece : header) size += escapedSize(*piece);
    for (const TStr& field : fields) size += escapedSize(field.utf8());

    LineBuffer line(size);
    bool first = true;
    for (const std::string* piece : header) {
        if (!first) line.add(separator);
        first = false;
        line.add(*piece);
    }
    line.add(separator);
    for (const TStr& field : fields) {
        line.add(field.utf8());
        line.add(separator);
    }
    line.add('\n');

    if (!zelk::platform::seekToEnd(file)) return false;
    return zelk::platform::putFieldLine(file, line.finish());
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
    const KeyValueRef entry[] = {{key, value}};
    const std::string space(kSpace);
    const bool written = isCurrentSectionSet() &&
                         putKeyValueLine(mFile, {&mDate.utf8(), &space, &mTime.utf8(), &space, &mProcessID.utf8()}, entry);
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(ZelkKeyValueList& entries, bool closeAfter)
{
    if (!open(false)) return false;
    const std::string space(kSpace);
    const bool written = isCurrentSectionSet() &&
                         putKeyValueLine(mFile, {&mDate.utf8(), &space, &mTime.utf8(), &space, &mProcessID.utf8()}, entries);
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(const TStr& header, const TStr& key, const TStr& value)
{
    const KeyValueRef entry[] = {{key, value}};
    return putKeyValueLine(mFile, {&header.utf8()}, entry);
}

bool ZelkDelimitedFile::append(const TStr& header, ZelkKeyValueList& entries)
{
    // Does not open the file: while it is closed, this is a plain failure.
    return putKeyValueLine(mFile, {&header.utf8()}, entries);
}

bool ZelkDelimitedFile::writeDebugLog(ZelkStringList& fields, const TStr& separator)
{
    if (!open(false)) return false;
    // The header is the section's texts joined by the separator, as
    // getCurrentSection gives it; joined here straight into the line.
    if (!isCurrentSectionSet()) return false;
    return putFieldLine(mFile, {&mDate.utf8(), &mTime.utf8(), &mProcessID.utf8()}, fields, separator.utf8());
}

bool ZelkDelimitedFile::isCurrentSectionSet() const
{
    return !mProcessID.isEmpty() && !mDate.isEmpty() && !mTime.isEmpty();
}
