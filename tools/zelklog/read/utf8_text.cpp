#include "read/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <utf8.h>

#include "read/plain_prefix.h"

namespace zelklog {
namespace {

char* writeEscaped(char* out, unsigned char byte)
{
    static const char kHex[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = 'x';
    out[2] = kHex[byte >> 4];
    out[3] = kHex[byte & 0xF];
    return out + 4;
}

// Writes well-formed UTF-8, each control character escaped byte by byte.
char* writeValid(char* out, std::string_view::const_iterator begin, std::string_view::const_iterator end)
{
    while (begin != end) {
        const auto start = begin;
        const std::uint32_t code = utf8::unchecked::next(begin);
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        if (!control) {
            for (auto byte = start; byte != begin; ++byte) *out++ = *byte;
            continue;
        }
        for (auto byte = start; byte != begin; ++byte) out = writeEscaped(out, static_cast<unsigned char>(*byte));
    }
    return out;
}

}  // namespace

std::string escapeForTerminal(std::string_view text)
{
    std::string out;
    appendForTerminal(out, text);
    return out;
}

void appendForTerminal(std::string& out, std::string_view text)
{
    const std::size_t size = out.size();
    out.resize(size + kTerminalGrowth * text.size());
    char* const begin = &out[0];
    out.resize(static_cast<std::size_t>(writeForTerminal(begin + size, text) - begin));
}

char* writeForTerminal(char* out, std::string_view text)
{
    // Printable ASCII, what log lines mostly hold, is copied in one piece.
    const std::size_t printable = copyPlainPrefix(
        out, text.data(), text.size(), [](std::uint64_t word) { return hasControlOrHigh(word) || hasByte(word, 0x7F); },
        [](unsigned char c) { return c < 0x20 || c >= 0x7F; });
    out += printable;
    if (printable == text.size()) return out;
    text.remove_prefix(printable);
    auto position = text.begin();
    while (position != text.end()) {
        const auto invalid = utf8::find_invalid(position, text.end());
        out = writeValid(out, position, invalid);
        if (invalid == text.end()) break;
        // One byte that starts no well-formed sequence; the next may.
        out = writeEscaped(out, static_cast<unsigned char>(*invalid));
        position = invalid + 1;
    }
    return out;
}

bool isValidUtf8(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }

}  // namespace zelklog
