#pragma once

// Texts the field-line tests write, each outside ASCII in its own way.

namespace zelktest {

inline const char* const kCyrillic = "\xD0\x96\xD1\x83\xD0\xBA";  // Жук
inline const char* const kLatin = "caf\xC3\xA9";                  // café
inline const char* const kEmoji = "\xF0\x9F\x98\x80";             // U+1F600, a surrogate pair in UTF-16

}  // namespace zelktest
