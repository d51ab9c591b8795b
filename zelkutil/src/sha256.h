#pragma once

#include <string>

namespace zelkutil::detail {

// SHA-256 of the bytes, as 64 lower-case hex digits. Used to shorten names
// that would not fit, without letting two different names meet.
std::string sha256Hex(const std::string& bytes);

}  // namespace zelkutil::detail
