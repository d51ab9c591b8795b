#include "read/rotated_copy.h"

#include <algorithm>

#include <zlib.h>

#include "read/line_source.h"

namespace zelklog {
namespace {

// Copies looked at, newest first: a folder may keep hundreds of rotated
// files, and the copy wanted is one of the last few.
constexpr std::size_t kMaxLookedAt = 32;
// Compressed copies are inflated up to the offset to be compared: only the
// newest few.
constexpr std::size_t kMaxInflated = 4;

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

// ".1", "-20270102", "_2027-01-02": a separator, then digits with '-' and
// '_' between.
bool isRotationMark(const std::string& mark)
{
    if (mark.size() < 2 || (mark[0] != '.' && mark[0] != '-' && mark[0] != '_')) return false;
    bool digit = false;
    for (std::size_t i = 1; i < mark.size(); ++i) {
        const char c = mark[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '-' && c != '_') {
            return false;
        }
    }
    return digit;
}

bool sameAsAny(const platform::FileIdentity& identity, const std::vector<platform::FileIdentity>& skip)
{
    return std::any_of(skip.begin(), skip.end(),
                       [&](const platform::FileIdentity& other) { return identity.sameFile(other); });
}

// A copy that ends inside known is taken for one read already only when
// this much of known (or all of the copy) is there to compare.
constexpr std::size_t kLeastOverlap = 256;

enum class Match { None, Holds, ReadAlready };

// What a copy of `size` bytes whose bytes from known.at on are `there` (as
// many as it has, up to known's end) is to the follower.
Match matchOf(const KnownBytes& known, std::uint64_t readTo, std::uint64_t size, const std::string& there)
{
    const std::uint64_t knownEnd = known.at + known.bytes.size();
    if (size >= readTo && size >= knownEnd) return there == known.bytes ? Match::Holds : Match::None;
    const bool endsInside = knownEnd == readTo && size > known.at && size < readTo;
    const bool enough = there.size() >= kLeastOverlap || known.at == 0;
    if (endsInside && enough && known.bytes.compare(0, there.size(), there) == 0) return Match::ReadAlready;
    return Match::None;
}

Match plainMatch(platform::InputFile& file, const KnownBytes& known, std::uint64_t readTo)
{
    const std::uint64_t size = file.identity().size;
    if (size <= known.at) return Match::None;
    std::string there(static_cast<std::size_t>(std::min<std::uint64_t>(known.bytes.size(), size - known.at)), '\0');
    if (!there.empty() && !file.readAt(known.at, &there[0], there.size())) return Match::None;
    return matchOf(known, readTo, size, there);
}

// The same for gzip data, inflated from the start up to what is compared;
// one that is cut short or damaged is not taken.
Match gzipMatch(platform::InputFile& file, const KnownBytes& known, std::uint64_t readTo)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return Match::None;
    const std::uint64_t knownEnd = known.at + known.bytes.size();
    const std::uint64_t wanted = std::max(readTo, knownEnd);
    std::string there;
    std::uint64_t decoded = 0;
    bool ended = false;
    bool failed = false;
    char in[64 * 1024];
    char out[64 * 1024];
    std::string error;
    while (decoded < wanted && !failed) {
        const long got = file.read(in, sizeof in, error);
        if (got <= 0) break;
        z.next_in = reinterpret_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(got);
        while (z.avail_in > 0 && decoded < wanted) {
            if (ended) {
                // Concatenated members go on.
                inflateReset(&z);
                ended = false;
            }
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            const int result = inflate(&z, Z_NO_FLUSH);
            const std::uint64_t produced = sizeof out - z.avail_out;
            // The part of [known.at, knownEnd) in this piece.
            const std::uint64_t from = std::max(decoded, known.at);
            const std::uint64_t to = std::min(decoded + produced, knownEnd);
            if (from < to) there.append(out + (from - decoded), static_cast<std::size_t>(to - from));
            decoded += produced;
            if (result == Z_STREAM_END) {
                ended = true;
            } else if (result != Z_OK && !(result == Z_BUF_ERROR && produced > 0)) {
                failed = result != Z_BUF_ERROR;
                break;
            }
        }
    }
    inflateEnd(&z);
    // Short of what is wanted, it must have ended as a whole stream does.
    if (failed || (decoded < wanted && !ended)) return Match::None;
    return matchOf(known, readTo, decoded, there);
}

}  // namespace

bool isRotatedName(const std::string& logName, const std::string& name)
{
    if (logName.empty() || name == logName) return false;
    const std::string bare = endsWith(name, ".gz") ? name.substr(0, name.size() - 3) : name;
    if (startsWith(bare, logName) && isRotationMark(bare.substr(logName.size()))) return true;
    // STEM.EXT rotated as STEM<mark>.EXT.
    const std::size_t dot = logName.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string stem = logName.substr(0, dot);
    const std::string extension = logName.substr(dot);
    if (!startsWith(bare, stem) || !endsWith(bare, extension) || bare.size() < stem.size() + extension.size()) {
        return false;
    }
    return isRotationMark(bare.substr(stem.size(), bare.size() - stem.size() - extension.size()));
}

std::optional<RotatedCopy> findRotatedCopy(const std::string& log, const KnownBytes& known, std::uint64_t readTo,
                                           const std::vector<platform::FileIdentity>& skip)
{
    if (known.bytes.empty()) return std::nullopt;
    const std::string folder = platform::folderPartOf(log);
    const std::string logName = log.substr(folder.size());
    std::vector<platform::FolderEntry> candidates;
    for (platform::FolderEntry& entry : platform::folderEntries(folder)) {
        if (isRotatedName(logName, entry.name)) candidates.push_back(std::move(entry));
    }
    std::sort(candidates.begin(), candidates.end(), [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
    });
    if (candidates.size() > kMaxLookedAt) candidates.resize(kMaxLookedAt);
    std::size_t inflated = 0;
    for (const platform::FolderEntry& candidate : candidates) {
        RotatedCopy copy;
        copy.path = folder + candidate.name;
        copy.file = std::make_unique<platform::InputFile>();
        std::string error;
        if (!copy.file->open(copy.path, error) || !copy.file->isRegular()) continue;
        if (sameAsAny(copy.file->identity(), skip)) continue;
        copy.compressed = LineSource::startsAsGzip(*copy.file);
        if (copy.compressed && inflated++ >= kMaxInflated) continue;
        const Match match =
            copy.compressed ? gzipMatch(*copy.file, known, readTo) : plainMatch(*copy.file, known, readTo);
        copy.readAlready = match == Match::ReadAlready;
        if (match != Match::None && copy.file->rewind()) return copy;
    }
    return std::nullopt;
}

std::vector<std::unique_ptr<platform::InputFile>> copiesAfter(const std::string& log, const std::string& copy,
                                                              const std::vector<platform::FileIdentity>& skip)
{
    std::vector<std::unique_ptr<platform::InputFile>> after;
    if (!startsWith(copy, log + '.')) return after;
    std::string number = copy.substr(log.size() + 1);
    if (endsWith(number, ".gz")) number.resize(number.size() - 3);
    if (number.empty() || number.size() > 4 || number.find_first_not_of("0123456789") != std::string::npos) {
        return after;
    }
    const int k = std::stoi(number);
    for (int j = 1; j < k; ++j) {
        auto file = std::make_unique<platform::InputFile>();
        const std::string plain = log + '.' + std::to_string(j);
        std::string error;
        if (!file->open(plain, error) && !file->open(plain + ".gz", error)) return {};
        if (!file->isRegular() || sameAsAny(file->identity(), skip)) return {};
        after.push_back(std::move(file));
    }
    return after;
}

}  // namespace zelklog
