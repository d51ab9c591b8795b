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

    void add(const std::string& bytes)
    {
        std::memcpy(mData + mSize, bytes.data(), bytes.size());
        mSize += bytes.size();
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
    std::size_t size = 2;
    for (const std::string* piece : header) size += piece->size();
    if (size == 2) return false;  // no header
    for (const auto& entry : entries) size += entry.first.utf8().size() + entry.second.utf8().size() + 2;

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
    if (mFilename.isEmpty()) return false;
    if (mFile == nullptr) mFile = zelk::platform::openLogStream(mFilename, truncate);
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
    // Called only by the public forms, which open the file first; a closed
    // file is a plain failure here.
    return putKeyValueLine(mFile, {&header.utf8()}, entries);
}

bool ZelkDelimitedFile::writeDebugLog(ZelkStringList& fields, const TStr& separator)
{
    if (!open(false)) return false;
    const TStr header = getCurrentSection(separator);
    if (header.isEmpty() || fields.empty()) return false;

    TStr line(header);
    line += separator;
    for (const auto& field : fields) {
        line += field;
        line += separator;
    }
    line += "\n";

    if (!zelk::platform::seekToEnd(mFile)) return false;
    return zelk::platform::putLocaleLine(mFile, line);
}

bool ZelkDelimitedFile::isCurrentSectionSet() const
{
    return !mProcessID.isEmpty() && !mDate.isEmpty() && !mTime.isEmpty();
}
