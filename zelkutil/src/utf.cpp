/*
 * Converts and measures Unicode text with the utfcpp library. The append functions check their
 * input and write U+FFFD for malformed parts. The conversions to UTF-16 and UTF-32 and the
 * counting functions do not check, so they depend on text made valid beforehand.
 */
#include "utf.h"

#include <utf8.h>

#include <functional>
#include <iterator>

namespace zelkutil::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isScalarValue(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

bool appendCodePoint(std::string& out, char32_t cp)
{
    const bool valid = isScalarValue(cp);
    // The unchecked append is enough, since an invalid value has been exchanged already.
    utf8::unchecked::append(valid ? cp : kReplacement, std::back_inserter(out));
    return !valid;
}

bool isValidUtf8(const char* data, std::size_t size) { return utf8::find_invalid(data, data + size) == data + size; }

bool appendUtf8(std::string& out, const char* data, std::size_t size)
{
    // Growing out could free the memory data points into, so an overlapping piece is copied first.
    // std::less orders unrelated pointers reliably, which the plain < operator does not promise.
    const std::less<const char*> before;
    if (size != 0 && !before(data, out.data()) && before(data, out.data() + out.size() + 1)) {
        const std::string copy(data, size);  // appending a piece of itself
        return appendUtf8(out, copy.data(), copy.size());
    }
    // Most text is ASCII: copy that run straight away.
    std::size_t ascii = 0;
    while (ascii < size && static_cast<unsigned char>(data[ascii]) < 0x80) ++ascii;
    out.append(data, ascii);
    if (ascii == size) return false;
    const char* rest = data + ascii;
    const char* end = data + size;
    if (utf8::find_invalid(rest, end) == end) {
        out.append(rest, end);
        return false;
    }
    utf8::replace_invalid(rest, end, std::back_inserter(out), kReplacement);
    return true;
}

std::u16string utf8ToUtf16(const std::string& utf8)
{
    std::u16string result;
    // UTF-16 never needs more units than UTF-8 has bytes: four bytes become two units, shorter
    // sequences one.
    result.reserve(utf8.size());
    utf8::unchecked::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(result));
    return result;
}

std::u32string utf8ToUtf32(const std::string& utf8)
{
    std::u32string result;
    result.reserve(utf8.size());
    utf8::unchecked::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(result));
    return result;
}

std::size_t codePointCount(const char* data, std::size_t size)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (!isContinuation(data[i])) ++count;
    }
    return count;
}

std::size_t byteOffsetOf(const std::string& utf8, std::size_t index)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (!isContinuation(utf8[i])) {
            // The test comes before counting, so index 1 in "éa" returns 2, the start of "a".
            if (seen == index) return i;
            ++seen;
        }
    }
    return utf8.size();
}

}  // namespace zelkutil::detail
