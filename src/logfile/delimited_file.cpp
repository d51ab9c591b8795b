#include "zelk/logfile.h"

#include <memory>

#include "platform/platform.h"

namespace {

struct Utf8CopyDeleter {
    void operator()(char* block) const { memory_free(block); }
};
using Utf8Copy = std::unique_ptr<char, Utf8CopyDeleter>;

}  // namespace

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
    ZelkKeyValueList entries{{key, value}};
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
    ZelkKeyValueList entries{{key, value}};
    return append(header, entries);
}

bool ZelkDelimitedFile::append(const TStr& header, ZelkKeyValueList& entries)
{
    // Called only by the public forms, which open the file first; a closed
    // file is a plain failure here.
    if (mFile == nullptr || header.isEmpty() || entries.empty()) return false;

    TStr line(header);
    line += "\t";
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) line += ",";
        first = false;
        line += entry.first;
        line += "=";
        line += entry.second;
    }
    line += "\n";

    if (!zelk::platform::seekToEnd(mFile)) return false;
    const Utf8Copy utf8(line.utf8_alloc());
    if (!utf8) return false;
    return zelk::platform::putUtf8Line(mFile, utf8.get());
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
