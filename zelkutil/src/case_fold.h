#pragma once

namespace zelkutil::detail {

// Simple one-to-one case folding (to lower case) for ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic; other code points are returned as
// they are. Independent of the C locale, which a library must not change.
char32_t foldCase(char32_t cp);

}  // namespace zelkutil::detail
