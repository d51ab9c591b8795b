#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

// A log rotated by copy and truncate (logrotate's copytruncate, `zelklog
// rotate --copytruncate`) is copied beside itself and then emptied in place:
// what a follower had not read yet is only in the copy. This finds that copy
// among the names rotation gives it, plain or gzip, by the bytes the
// follower knows the log held.
namespace zelklog {

// Whether name (a name in the log's folder) is one that rotation gives a
// copy of the log logName: LOG.1, LOG-20270102, LOG.1.gz, and with
// logrotate's "extension" STEM.1.EXT or STEM-20270102.EXT(.gz), where LOG is
// STEM.EXT. The part rotation adds is digits, with '-' and '_' between.
bool isRotatedName(const std::string& logName, const std::string& name);

// What a follower knows of a log: bytes held at this offset (the last ones
// it read, or the first ones of a file not read yet).
struct KnownBytes {
    std::uint64_t at = 0;
    std::string bytes;
};

// The bytes a follower or a shipper keeps of a log (its last read, or its
// first bytes): enough to tell one stretch of a log from another.
constexpr std::size_t kKnownBytes = 256;

struct RotatedCopy {
    std::string path;
    std::unique_ptr<platform::InputFile> file;  // open at its start
    bool compressed = false;
    // It ends before readTo, and its last bytes are the first of known: it
    // was all read already (a copy made without the writers' locks, after
    // which writes went on until the truncation).
    bool readAlready = false;
};

// The newest copy of log beside it that holds known where the log held it
// and has at least readTo bytes (decompressed); or, where known ends at
// readTo, one read already; none when there is none. skip: files not to
// take (the log itself, files already queued).
std::optional<RotatedCopy> findRotatedCopy(const std::string& log, const KnownBytes& known, std::uint64_t readTo,
                                           const std::vector<platform::FileIdentity>& skip);

// A log copied and truncated more than once: for the copy LOG.K (or
// LOG.K.gz), the copies made after it, LOG.1 (or LOG.1.gz) up to LOG.K-1,
// opened, newest first; none for another name, or when one of them is
// missing or is among skip.
std::vector<std::unique_ptr<platform::InputFile>> copiesAfter(const std::string& log, const std::string& copy,
                                                              const std::vector<platform::FileIdentity>& skip);

}  // namespace zelklog
