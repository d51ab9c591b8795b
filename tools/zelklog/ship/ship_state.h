#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "read/rotated_copy.h"

// The saved position of `zelklog ship --state FILE`: for each log, the
// record the collector acknowledged last, as the file it is in, the byte
// behind it (a place counted from base, see RecordPlace) and the last bytes
// read of that file before it was acknowledged, by which a restart tells
// whether the file still holds what was read, or finds its copy. Written
// whole and atomically (platform/durable_file.h).
namespace zelklog {

struct ShipPosition {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t end = 0;              // reading goes on from this place
    std::optional<std::size_t> lines;  // the lines before end, when counted
    std::uint64_t base = 0;
    std::shared_ptr<const KnownBytes> known;  // at: the offset in the data (none: not known)
    // A start taken on an empty log (no bytes known): LOG.1 then (exists
    // false: there was none), by which a restart tells a copy made since.
    std::optional<platform::FileIdentity> copyAtStart;
};

class ShipState {
public:
    // Reads the file; a missing one is an empty state. False with the
    // reason in error when it exists but cannot be read or parsed.
    bool load(const std::string& path, std::string& error);
    bool save(const std::string& path, std::string& error) const;
    // What save writes.
    std::string text() const;

    const ShipPosition* find(const std::string& log) const;
    void set(const std::string& log, const ShipPosition& position) { mLogs[log] = position; }

private:
    std::map<std::string, ShipPosition> mLogs;  // by the log's name as given
};

}  // namespace zelklog
