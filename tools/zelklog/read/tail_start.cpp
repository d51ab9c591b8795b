#include "read/tail_start.h"

#include <algorithm>
#include <vector>

#include "read/line_source.h"
#include "read/log_input.h"

namespace zelklog {
namespace {

constexpr std::uint64_t kFirstStretch = 64 * 1024;

// The first line start at or after offset (offset itself when the byte
// before it is a line feed).
bool lineStartFrom(platform::InputFile& file, std::uint64_t offset, std::uint64_t size, std::uint64_t& start)
{
    if (offset == 0) {
        start = 0;
        return true;
    }
    std::vector<char> block(64 * 1024);
    for (std::uint64_t at = offset - 1; at < size; at += block.size()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
        if (!file.readAt(at, block.data(), want)) return false;
        const auto found = std::find(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(want), '\n');
        if (found != block.begin() + static_cast<std::ptrdiff_t>(want)) {
            start = at + static_cast<std::uint64_t>(found - block.begin()) + 1;
            return true;
        }
    }
    start = size;
    return true;
}

// Records from offset to the end that pass the filter.
std::size_t recordsFrom(const std::string& path, std::uint64_t offset, const RecordFilter& filter)
{
    LogInput input(path);
    std::string message;
    if (!input.open(message) || !input.startAt(offset, 0)) return 0;
    std::size_t count = 0;
    LogRecord record;
    while (input.next(record, false) == LogInput::Status::Record) {
        if (filter.matches(record)) ++count;
    }
    return count;
}

}  // namespace

bool findTailStart(const std::string& path, std::size_t records, const RecordFilter& filter, std::uint64_t& start)
{
    platform::InputFile file;
    std::string error;
    if (path == "-" || !file.open(path, error) || !file.isRegular()) return false;
    const std::uint64_t size = file.identity().size;
    if (LineSource::startsAsGzip(file)) return false;
    std::uint64_t stretch = std::max<std::uint64_t>(kFirstStretch, records * 1024);
    std::uint64_t offset = 0;
    while (true) {
        const std::uint64_t from = size > stretch ? size - stretch : 0;
        if (!lineStartFrom(file, from, size, offset)) return false;
        if (offset == 0 || recordsFrom(path, offset, filter) > records) break;
        if (from == 0) {
            offset = 0;
            break;
        }
        stretch *= 4;
    }
    start = offset;
    return true;
}

}  // namespace zelklog
