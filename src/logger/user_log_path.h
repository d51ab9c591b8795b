#pragma once

#include <zelkutil/zelkutil.h>

namespace zelk::detail {

// The path of fileName in the user's local data directory, which is made
// (with its parents) when missing. One separator joins the two when the
// directory exists; one that neither exists nor could be made is joined
// without a separator, and no known directory at all leaves the bare file
// name, a file of the current directory.
TStr userDataLogPath(const char* fileName);

}  // namespace zelk::detail
