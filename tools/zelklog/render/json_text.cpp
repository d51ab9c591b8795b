#include "render/json_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "read/plain_prefix.h"

namespace zelklog {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence that starts at text[at], or 0 when
// the bytes there start none; broken then holds how many bytes the broken
// part has (at least 1).
std::size_t sequenceLength(std::string_view text, std::size_t at, std::size_t& broken)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        broken = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) {
            broken = i;
            return 0;
        }
        const unsigned char next = byte(at + i);
        const bool fits = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!fits) {
            broken = i;
            return 0;
        }
    }
    return length;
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
            std::size_t broken = 0;
            const std::size_t length = sequenceLength(text, at, broken);
            if (length > 0) {
                std::memcpy(out, data + at, length);
                out += length;
                at += length;
                continue;
            }
            std::memcpy(out, kReplacement.data(), kReplacement.size());
            out += kReplacement.size();
            at += broken;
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
