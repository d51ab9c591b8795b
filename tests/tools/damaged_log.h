#pragma once

#include <cstddef>
#include <string>

namespace zelktest {

// A log of every kind of line a reader meets, the damaged ones too (torn
// and glued lines, records that lost their end, runs without a header,
// Windows line ends, bytes that are not UTF-8, impossible dates, overlong
// records), with few headers, so that records of one header follow each
// other. The same seed gives the same log.
std::string damagedLog(std::size_t lineCount, unsigned seed);

}  // namespace zelktest
