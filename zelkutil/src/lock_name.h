#pragma once

#include <cstddef>
#include <string>

namespace zelkutil::detail {

// One lock file name for a mutex name: "zelk-" followed by the name's bytes,
// each byte outside [A-Za-z0-9._-] written as %XX, so the result is a single
// harmless path component and different names stay different. When that
// would be longer than maxLength, the escaped name is cut and "%h" and the
// SHA-256 of the whole name follow ("%h" never comes out of escaping).
// Empty for the empty name, "." and "..".
std::string lockFileName(const std::string& name, std::size_t maxLength);

// A kernel object name part for a mutex name (UTF-8): the name with '\' and '%'
// written as %5C and %25 (a backslash would select a namespace), shortened like
// lockFileName when longer than maxLength bytes. Empty for the empty name.
std::string kernelObjectName(const std::string& name, std::size_t maxLength);

}  // namespace zelkutil::detail
