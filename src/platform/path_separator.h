#pragma once

// The separator between a folder and a file name in the paths the logger
// builds: the mutex name is the text behind the last separator of the log
// file's path, and a directory gets one separator before a file name. Log
// content (the error record's "File" entry) always uses the backslash rule
// instead.

namespace zelk::platform {

// "/", or "\" on Windows (path_separator_*.cpp).
extern const char kNativeSeparator[];

}  // namespace zelk::platform
