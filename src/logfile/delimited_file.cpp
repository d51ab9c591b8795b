#include "zelk/logfile.h"

#include <string>

#include "platform/platform.h"

const char* const ZelkDelimitedFile::kSpace = " ";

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
    // emplace_back copies the pair once; a braced list would copy it twice.
    ZelkKeyValueList entries;
    entries.emplace_back(key, value);
    return append(entries, closeAfter);
}

bool ZelkDelimitedFile::append(ZelkKeyValueList& entries, bool closeAfter)
{
    if (!open(false)) return false;
    const bool written = append(getCurrentSection(TStr(kSpace)), entries);
    if (closeAfter) close();
    return written;
}

bool ZelkDelimitedFile::append(const TStr& header, const TStr& key, const TStr& value)
{
    ZelkKeyValueList entries;
    entries.emplace_back(key, value);
    return append(header, entries);
}

bool ZelkDelimitedFile::append(const TStr& header, ZelkKeyValueList& entries)
{
    // Called only by the public forms, which open the file first; a closed
    // file is a plain failure here.
    if (mFile == nullptr || header.isEmpty() || entries.empty()) return false;

    // A TStr holds UTF-8 already, so the line is joined straight into the
    // bytes that go out, in one buffer sized up front: the same bytes as the
    // line's UTF-8 copy, without the text and the copy in between.
    std::size_t size = header.utf8().size() + 2;
    for (const auto& entry : entries) size += entry.first.utf8().size() + entry.second.utf8().size() + 2;
    std::string line;
    line.reserve(size);
    line += header.utf8();
    line += '\t';
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) line += ',';
        first = false;
        line += entry.first.utf8();
        line += '=';
        line += entry.second.utf8();
    }
    line += '\n';

    if (!zelk::platform::seekToEnd(mFile)) return false;
    return zelk::platform::putUtf8Line(mFile, line.c_str());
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
