#pragma once

#include "zelkutil/tstr.h"

namespace zelkutil::detail {

// True when path names an existing folder (a link to one counts). Defined
// beside the platform's TPath functions.
bool isDirectory(const TStr& path);

}  // namespace zelkutil::detail
