#include "case_fold.h"

namespace zelkutil::detail {

char32_t foldCase(char32_t cp)
{
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    if (cp >= 0x100 && cp <= 0x17F) {
        // Latin Extended-A alternates upper and lower case; the parity flips twice.
        const bool evenUpper = (cp <= 0x137) || (cp >= 0x14A && cp <= 0x177);
        const bool oddUpper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        if (cp == 0x178) return 0xFF;
        if (evenUpper && cp % 2 == 0 && cp != 0x130) return cp + 1;
        if (oddUpper && cp % 2 == 1) return cp + 1;
        return cp;
    }
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;  // Greek capitals
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;                 // Cyrillic capitals
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;                 // Cyrillic Ѐ..Џ
    return cp;
}

}  // namespace zelkutil::detail
