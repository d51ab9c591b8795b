#include "utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    appendForTerminal(out, text);
    return out;
}

void appendForTerminal(std::string& out, std::string_view text)
{
    // Printable ASCII, what log lines mostly hold, is copied in one piece.
    std::size_t printable = 0;
    // Eight bytes at a time while none is below 0x20, DEL or above it.
    while (printable + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + printable, 8);
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        const std::uint64_t control = (word - kOnes * 0x20) & ~word;
        const std::uint64_t del = ((word ^ (kOnes * 0x7F)) - kOnes) & ~(word ^ (kOnes * 0x7F));
        if (((control | del | word) & kHigh) != 0) break;
        printable += 8;
    }
    while (printable < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[printable]);
        if (c < 0x20 || c >= 0x7F) break;
        ++printable;
    }
    out.append(text.data(), printable);
    if (printable == text.size()) return;
    text.remove_prefix(printable);
    auto position = text.begin();
    while (position != text.end()) {
        const auto invalid = utf8::find_invalid(position, text.end());
        appendValid(out, position, invalid);
        if (invalid == text.end()) break;
        // One byte that starts no well-formed sequence; the next may.
        appendEscaped(out, static_cast<unsigned char>(*invalid));
        position = invalid + 1;
    }
}

bool isValidUtf8(std::string_view text)
{
    // Log lines are mostly ASCII: skip those bytes eight at a time.
    std::size_t at = 0;
    while (at + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
        at += 8;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at == text.size() || utf8::is_valid(text.begin() + static_cast<std::ptrdiff_t>(at), text.end());
}

}  // namespace zelklog
