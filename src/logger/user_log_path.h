#pragma once

#include <zelkutil/zelkutil.h>

namespace zelk::detail {

// The path of fileName in the user's local data directory, which is made
// (with its parents) when missing. Exactly one separator joins the two, even
// when the directory could not be made: the open then fails and the record is
// dropped. Empty when the utility library knows no such directory, so that
// nothing lands in the current directory instead.
TStr userDataLogPath(const char* fileName);

}  // namespace zelk::detail
