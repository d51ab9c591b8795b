#include "utf8_text.h"

#include <cstdint>

#include <utf8.h>

namespace zelklog {
namespace {

void appendEscaped(std::string& out, unsigned char byte)
{
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// Appends well-formed UTF-8, each control character escaped byte by byte.
void appendValid(std::string& out, std::string_view::const_iterator begin, std::string_view::const_iterator end)
{
    while (begin != end) {
        const auto start = begin;
        const std::uint32_t code = utf8::unchecked::next(begin);
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        if (!control) {
            out.append(start, begin);
            continue;
        }
        for (auto byte = start; byte != begin; ++byte) appendEscaped(out, static_cast<unsigned char>(*byte));
    }
}

}  // namespace

std::string escapeForTerminal(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    auto position = text.begin();
    while (position != text.end()) {
        const auto invalid = utf8::find_invalid(position, text.end());
        appendValid(out, position, invalid);
        if (invalid == text.end()) break;
        // One byte that starts no well-formed sequence; the next may.
        appendEscaped(out, static_cast<unsigned char>(*invalid));
        position = invalid + 1;
    }
    return out;
}

bool isValidUtf8(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }

}  // namespace zelklog
