#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace zelk::detail {

// A component or code number read from an attribute's text exactly as
// pugixml's xml_attribute::as_int reads it: leading blanks (space, tab, CR,
// LF), one optional sign, decimal or 0x/0X hex digits after any leading
// zeros, whatever follows ignored; no digits is 0, and values past the int
// range are clamped to its ends. The index reads every code of the file, and
// a call into the shared pugixml per code costs as much as the rest of the
// index; the walks keep as_int, so the fuzz target holds the two together.
// The digits' value wrapped in 32 bits, as as_int ends: clamped to the int
// range when it overflowed or does not fit.
inline int clampedNumber(std::uint32_t value, bool overflow, bool negative) noexcept
{
    if (negative) {
        if (overflow || value >= 0x80000000u) return INT_MIN;
        return -static_cast<int>(value);
    }
    if (overflow || value > static_cast<std::uint32_t>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

inline int readTableNumber(const char* text) noexcept
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    bool negative = false;
    // A text that starts with 1-9 has no blanks, sign, hex prefix or leading
    // zeros to skip: the usual form goes straight to its digits.
    if (static_cast<unsigned>(*s) - '1' >= 9) {
        while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
        negative = *s == '-';
        if (*s == '-' || *s == '+') ++s;
        if (s[0] == '0' && (s[1] | 0x20) == 'x') {
            s += 2;
            while (*s == '0') ++s;
            const unsigned char* start = s;
            std::uint32_t value = 0;
            for (;; ++s) {
                unsigned digit = static_cast<unsigned>(*s) - '0';
                if (digit >= 10) {
                    digit = static_cast<unsigned>(*s | 0x20) - 'a';
                    if (digit >= 6) break;
                    digit += 10;
                }
                value = value * 16 + digit;
            }
            return clampedNumber(value, static_cast<std::size_t>(s - start) > 8, negative);
        }
        while (*s == '0') ++s;
    }

    const unsigned char* start = s;
    std::uint32_t value = 0;
    // Two digits a step; the second is read only after the first, which is
    // not the end of the text.
    for (;;) {
        const unsigned high = static_cast<unsigned>(s[0]) - '0';
        if (high >= 10) break;
        const unsigned low = static_cast<unsigned>(s[1]) - '0';
        if (low >= 10) {
            value = value * 10 + high;
            ++s;
            break;
        }
        value = value * 100 + high * 10 + low;
        s += 2;
    }
    // Ten digits fit when they start below 4, or with 4 and did not wrap (a
    // wrapped value has its top bit clear).
    const std::size_t digits = static_cast<std::size_t>(s - start);
    const bool overflow = digits > 10 || (digits == 10 && (*start > '4' || (*start == '4' && (value >> 31) == 0)));
    return clampedNumber(value, overflow, negative);
}

}  // namespace zelk::detail
