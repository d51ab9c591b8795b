/*
 * Defines the separator as one backslash, written escaped, plus the terminating null.
 */
#include "platform/path_separator.h"

namespace zelk::platform {

const char kNativeSeparator[] = "\\";

}  // namespace zelk::platform
