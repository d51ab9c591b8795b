/*
 * Turns mutex names into lock file or kernel object names by escaping bytes as %XX and then
 * shortening what is too long. Both entry points pass the raw name along with the escaped text,
 * because the hash is taken over the raw name and so tells apart long names whose cut beginnings
 * agree. Lengths and limits count bytes.
 */
#include "lock_name.h"

#include "sha256.h"

namespace zelkutil::detail {
namespace {

constexpr char kHashMarker[] = "%h";
constexpr std::size_t kHashLength = 64;

bool isPortableNameByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

void appendEscaped(std::string& out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 0xF]);
}

// Cuts escaped text to at most length bytes without splitting a %XX escape
// or a UTF-8 sequence.
std::string cutAt(const std::string& escaped, std::size_t length)
{
    std::size_t cut = length;
    if (cut >= escaped.size()) return escaped;
    // A '%' one or two bytes before the cut means its escape would be split: cutting "ab%5Cx" at 4
    // finds '%' at index 2 and keeps "ab".
    for (std::size_t back = 1; back <= 2 && back <= cut; ++back) {
        if (escaped[cut - back] == '%') {
            cut -= back;
            break;
        }
    }
    while (cut > 0 && (static_cast<unsigned char>(escaped[cut]) & 0xC0) == 0x80) --cut;
    return escaped.substr(0, cut);
}

std::string fitted(const std::string& name, std::string escaped, std::size_t maxLength)
{
    if (escaped.size() <= maxLength) return escaped;
    // Marker and hash take 66 bytes, so a limit of 255 keeps 189 bytes of escaped text.
    const std::size_t keep = maxLength > kHashLength + 2 ? maxLength - kHashLength - 2 : 0;
    return cutAt(escaped, keep) + kHashMarker + sha256Hex(name);
}

}  // namespace

std::string lockFileName(const std::string& name, std::size_t maxLength)
{
    if (name.empty() || name == "." || name == "..") return {};
    std::string escaped = "zelk-";
    escaped.reserve(escaped.size() + name.size());  // enough unless bytes need escaping
    for (unsigned char c : name) {
        if (isPortableNameByte(c)) {
            escaped.push_back(static_cast<char>(c));
        } else {
            appendEscaped(escaped, c);
        }
    }
    return fitted(name, std::move(escaped), maxLength);
}

std::string kernelObjectName(const std::string& name, std::size_t maxLength)
{
    if (name.empty()) return {};
    std::string escaped;
    for (unsigned char c : name) {
        // Escaping '%' too keeps a name containing the text %5C apart from one containing a
        // backslash.
        if (c == '\\' || c == '%') {
            appendEscaped(escaped, c);
        } else {
            escaped.push_back(static_cast<char>(c));
        }
    }
    return fitted(name, std::move(escaped), maxLength);
}

}  // namespace zelkutil::detail
