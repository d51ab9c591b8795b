#pragma once

// The one place where the platforms' path separators differ for the logger:
// the mutex name is the text behind the last separator of the log file's path,
// and directories get one separator before a file name. Log content (the
// error record's "File" entry) always uses the backslash rule instead.
namespace zelk::detail {

#if defined(_WIN32)
inline constexpr const char* kNativeSeparator = "\\";
#else
inline constexpr const char* kNativeSeparator = "/";
#endif

}  // namespace zelk::detail
