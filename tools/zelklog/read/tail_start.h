#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "match/record_filter.h"

// Where to start reading a plain log for its last records (-n N, and the
// start of --follow), so that the cost grows with N rather than with the
// log: stretches from the end, each four times the last, are tried until
// one holds N + 1 records that pass the filters (the first may be cut).
namespace zelklog {

struct TailStart {
    std::uint64_t offset = 0;     // the first byte of a line
    std::size_t linesBefore = 0;  // lines in front of it, for line numbers
};

// False when the file is not a plain regular log (gzip, not seekable) or
// cannot be read: then it is read from its start.
bool findTailStart(const std::string& path, std::size_t records, const RecordFilter& filter, TailStart& start);

}  // namespace zelklog
