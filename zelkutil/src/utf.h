#pragma once

// UTF conversions shared by the text type and the platform files. Every
// function accepts any input and writes U+FFFD for what is malformed; the
// appending ones return true when they had to replace something.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zelkutil::detail {

// True when no byte of the size bytes at data is above 0x7F (such text is
// well-formed UTF-8). Eight bytes at a time.
inline bool isAscii(const char* data, std::size_t size)
{
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        high |= word;
    }
    for (; i < size; ++i) high |= static_cast<unsigned char>(data[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

// True when size bytes are well-formed UTF-8.
bool isValidUtf8(const char* data, std::size_t size);
// Appends size bytes of supposed UTF-8 to out, repairing malformed sequences.
bool appendUtf8(std::string& out, const char* data, std::size_t size);
// Appends one code point, U+FFFD when it is not a Unicode scalar value.
bool appendCodePoint(std::string& out, char32_t cp);

// Appends UTF-16 code units of any 16-bit type (char16_t, Windows wchar_t);
// lone surrogates become U+FFFD.
template <typename Unit>
bool appendUtf16(std::string& out, const Unit* data, std::size_t size)
{
    out.reserve(out.size() + size);
    bool replaced = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t unit = static_cast<char16_t>(data[i]);
        const char32_t next = i + 1 < size ? static_cast<char16_t>(data[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            replaced |= appendCodePoint(out, unit);  // a lone surrogate is replaced here
        }
    }
    return replaced;
}

// Appends code points of any 32-bit type (char32_t, wchar_t off Windows);
// surrogates, negative values and values above U+10FFFF become U+FFFD.
template <typename Unit>
bool appendUtf32(std::string& out, const Unit* data, std::size_t size)
{
    out.reserve(out.size() + size);
    bool replaced = false;
    for (std::size_t i = 0; i < size; ++i) replaced |= appendCodePoint(out, static_cast<char32_t>(data[i]));
    return replaced;
}

// Converts valid UTF-8 (what a TStr holds) to UTF-16 or UTF-32.
std::u16string utf8ToUtf16(const std::string& utf8);
std::u32string utf8ToUtf32(const std::string& utf8);

// Number of code points in valid UTF-8.
std::size_t codePointCount(const char* data, std::size_t size);
// Byte offset of code point index in valid UTF-8; size when past the end.
std::size_t byteOffsetOf(const std::string& utf8, std::size_t index);

}  // namespace zelkutil::detail
