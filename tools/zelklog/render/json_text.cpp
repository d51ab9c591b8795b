#include "render/json_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include <utf8.h>

#include "read/plain_prefix.h"

namespace zelklog {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the sequence a byte above 0x7F would start, were it a lead.
std::size_t leadLength(unsigned char lead) { return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Whether text[at] starts a well-formed sequence; utfcpp judges it.
bool startsSequence(std::string_view text, std::size_t at, std::size_t length)
{
    return length <= text.size() - at && utf8::is_valid(text.data() + at, text.data() + at + length);
}

// How many bytes the broken part at text[at] has: the longest start of a
// sequence that continuation bytes could still make well-formed, at least
// the one byte. utfcpp judges the start completed with 0x80s: of a
// sequence's continuation bytes only the second is restricted (overlong
// forms, surrogates, above U+10FFFF), and a start of two or more bytes has
// its own second byte.
std::size_t brokenLength(std::string_view text, std::size_t at, std::size_t length)
{
    for (std::size_t part = std::min(length - 1, text.size() - at); part > 1; --part) {
        char sequence[4] = {'\x80', '\x80', '\x80', '\x80'};
        std::memcpy(sequence, text.data() + at, part);
        if (utf8::is_valid(sequence, sequence + length)) return part;
    }
    return 1;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text)
{
    const std::size_t size = out.size();
    out.resize(size + jsonStringRoom(text.size()));
    char* const begin = &out[0];
    out.resize(static_cast<std::size_t>(writeJsonString(begin + size, text) - begin));
}

char* writeJsonString(char* out, std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    *out++ = '"';
    const char* const data = text.data();
    std::size_t at = 0;
    while (at < text.size()) {
        // What needs no look (no control character, quote, backslash or
        // byte above 0x7F) is copied in one piece.
        const std::size_t plain = copyPlainPrefix(
            out, data + at, text.size() - at,
            [](std::uint64_t word) { return hasControlOrHigh(word) || hasByte(word, '"') || hasByte(word, '\\'); },
            [](unsigned char c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; });
        out += plain;
        at += plain;
        if (at >= text.size()) break;
        const unsigned char c = static_cast<unsigned char>(data[at]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *out++ = static_cast<char>(c);
            ++at;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = leadLength(c);
            if (startsSequence(text, at, length)) {
                std::memcpy(out, data + at, length);
                out += length;
                at += length;
                continue;
            }
            std::memcpy(out, kReplacement.data(), kReplacement.size());
            out += kReplacement.size();
            at += brokenLength(text, at, length);
            continue;
        }
        *out++ = '\\';
        switch (c) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = kHex[c >> 4];
                *out++ = kHex[c & 0xF];
        }
        ++at;
    }
    *out++ = '"';
    return out;
}

void appendJsonNumber(std::string& out, long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace zelklog
