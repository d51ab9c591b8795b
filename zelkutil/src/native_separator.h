#pragma once

namespace zelkutil::detail {

// The separator the product puts between a folder and a file name: "/", or
// "\" on Windows. Defined beside the platform's locations.
extern const char kNativeSeparator[];

}  // namespace zelkutil::detail
