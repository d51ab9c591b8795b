#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "match/record_filter.h"

// Where to start reading a plain log for its last records (-n N, and the
// start of --follow), so that the cost grows with N rather than with the
// log: stretches from the end, each four times the last, are tried until
// one holds N + 1 records that pass the filters (the first may be cut).
// The lines in front of the start are not counted: that would read the
// whole log again.
namespace zelklog {

// The first byte of a line (0: the log is read from its start); false when
// the file is not a plain regular log (gzip, not seekable) or cannot be
// read: then it is read from its start too.
bool findTailStart(const std::string& path, std::size_t records, const RecordFilter& filter, std::uint64_t& start);

}  // namespace zelklog
