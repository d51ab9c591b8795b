// TStr from random UTF-8, UTF-16 and UTF-32 input: valid input survives every
// conversion unchanged, invalid input becomes valid text, and arg, popString
// and find agree with simple reference computations on the code points.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <utf8.h>

#include <zelkutil/zelkutil.h>

#include "fuzz_support.h"

namespace {

// True when every high surrogate is directly followed by a low one and no low one stands alone:
// D83D DE00 passes, D83D at the end or DE00 first does not.
bool isValidUtf16(const std::u16string& units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The bounds test comes first, so a high surrogate in the last place is rejected
            // without reading past it.
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
            // Steps over the low half, which the next round would otherwise take for a lone
            // surrogate.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

bool isValidCodePoint(std::uint32_t cp) { return cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF); }

// Invalid input has to leave at least one U+FFFD behind; the checks ask for its presence, not for
// how many there are or where.
bool holdsReplacement(const TStr& text) { return text.toUtf32().find(U'\uFFFD') != std::u32string::npos; }

std::u32string codePoints(const TStr& text) { return text.toUtf32(); }

void checkUtf8Input(const std::string& input)
{
    const TStr text = TStr::fromUtf8(input.data(), input.size());
    // A counted text ends at its first NUL, as the C-string constructor does.
    const std::string bytes = input.substr(0, input.find('\0'));
    FUZZ_CHECK(utf8::is_valid(text.utf8().begin(), text.utf8().end()));
    if (utf8::is_valid(bytes.begin(), bytes.end())) {
        FUZZ_CHECK(text.utf8() == bytes);
    } else {
        FUZZ_CHECK(holdsReplacement(text));
    }
    FUZZ_CHECK(TStr(bytes.c_str()) == text);

    // byteLength counts UTF-8 bytes and length counts code points: a single two-byte letter gives
    // 2 and 1.
    FUZZ_CHECK(static_cast<std::size_t>(text.byteLength()) == text.utf8().size());
    FUZZ_CHECK(static_cast<std::size_t>(text.length()) == codePoints(text).size());

    // UTF-8 -> UTF-16 -> UTF-8 keeps the text (the UTF-16 form ends at a NUL).
    if (text.utf8().find('\0') == std::string::npos) {
        const char16_t* utf16 = text.toUtf16LE();
        FUZZ_CHECK(utf16 != nullptr);
        const std::u16string units(utf16);
        FUZZ_CHECK(TStr::fromUtf16(units.data(), units.size()) == text);
        // utf8cpp converts the same units separately, so an error that cancels out in TStr's own
        // round trip still shows.
        std::string viaCpp;
        utf8::utf16to8(units.begin(), units.end(), std::back_inserter(viaCpp));
        FUZZ_CHECK(viaCpp == text.utf8());
        char* copy = text.utf8_alloc();
        FUZZ_CHECK(copy != nullptr && std::strcmp(copy, text.toUtf8()) == 0);
        // The copy is the caller's to release, through memory_free.
        memory_free(copy);
    }
}

void checkUtf16Input(const std::uint8_t* data, std::size_t size)
{
    // An odd last byte is dropped: 5 bytes give 2 units. The bytes are copied rather than cast
    // because data need not be aligned for char16_t.
    std::u16string input(size / 2, u'\0');
    if (!input.empty()) std::memcpy(&input[0], data, input.size() * 2);
    const TStr text = TStr::fromUtf16(input.data(), input.size());
    // A counted text ends at its first NUL.
    const std::u16string units = input.substr(0, input.find(u'\0'));
    FUZZ_CHECK(utf8::is_valid(text.utf8().begin(), text.utf8().end()));
    if (isValidUtf16(units)) {
        std::string expected;
        utf8::utf16to8(units.begin(), units.end(), std::back_inserter(expected));
        FUZZ_CHECK(text.utf8() == expected);
        FUZZ_CHECK(std::u16string(text.toUtf16LE()) == units);
    } else {
        FUZZ_CHECK(holdsReplacement(text));
    }
}

void checkUtf32Input(const std::uint8_t* data, std::size_t size)
{
    static_assert(sizeof(wchar_t) == 4, "the fuzz build runs where wchar_t holds UTF-32");
    std::vector<std::uint32_t> points(size / 4);
    if (!points.empty()) std::memcpy(points.data(), data, points.size() * 4);
    std::vector<wchar_t> wide;
    bool valid = true;
    for (std::uint32_t cp : points) {
        // Stops at the first zero as the wide constructor does, so an invalid value behind it must
        // not count against the text.
        if (cp == 0) break;
        valid = valid && isValidCodePoint(cp);
        wide.push_back(static_cast<wchar_t>(cp));
    }
    wide.push_back(L'\0');
    const TStr text(wide.data());
    FUZZ_CHECK(utf8::is_valid(text.utf8().begin(), text.utf8().end()));
    if (valid) {
        // end() - 1 leaves out the terminator pushed above.
        FUZZ_CHECK(codePoints(text) == std::u32string(wide.begin(), wide.end() - 1));
    } else {
        FUZZ_CHECK(holdsReplacement(text));
    }
}

// With every percent sign gone, the %1 that checkArg inserts is the one placeholder in the
// pattern.
TStr withoutPercent(const TStr& text)
{
    std::string bytes = text.utf8();
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '%'), bytes.end());
    // Removing an ASCII byte from valid UTF-8 keeps it valid.
    return TStr::fromUtf8(bytes.data(), bytes.size());
}

void checkArg(const TStr& text, std::int32_t value, int width)
{
    // Any text, with or without placeholders: valid text out.
    const TStr any = text.arg(value, 0, 10, ' ');
    FUZZ_CHECK(utf8::is_valid(any.utf8().begin(), any.utf8().end()));
    const TStr anyText = text.arg(TStr("x%1"));
    FUZZ_CHECK(utf8::is_valid(anyText.utf8().begin(), anyText.utf8().end()));

    const TStr plain = withoutPercent(text);
    // Counted in code points, so no character is split: 5 code points give a head of 2 and a tail
    // of 3.
    const long half = plain.length() / 2;
    const TStr head = plain.left(half);
    const TStr tail = plain.right(plain.length() - half);
    FUZZ_CHECK(head + tail == plain);
    // The blank keeps a digit at the start of tail from extending the placeholder.
    const TStr pattern = head + "%1 " + tail;
    const std::string digits = std::to_string(value);
    FUZZ_CHECK(pattern.arg(value, 0, 10, ' ') == head + digits.c_str() + " " + tail);
    FUZZ_CHECK(pattern.arg(static_cast<long>(value), 0, 10, ' ') == head + digits.c_str() + " " + tail);
    // A text argument goes in whole, even when it holds a placeholder itself.
    FUZZ_CHECK(pattern.arg(text, 0, ' ') == head + text + " " + tail);
    // Without a placeholder the text stays as it is.
    FUZZ_CHECK(plain.arg(value, 0, 10, ' ') == plain);

    const TStr padded = TStr("%1").arg(value, width, 10, ' ');
    // The width is a minimum, its sign does not change the length, and a minus sign counts as a
    // character: -123 with width 2 stays 4 long, with width -6 it becomes 6.
    const long wanted = std::max<long>(width < 0 ? -width : width, static_cast<long>(digits.size()));
    FUZZ_CHECK(padded.length() == wanted);
}

void checkPopString(const TStr& text, int choice)
{
    // The last two are cut from the text itself, so that the separator is often present; for an
    // empty text they are empty and the check is skipped.
    const TStr separators[] = {TStr("\\"), TStr("/"), text.left(2), text.right(1)};
    const TStr separator = separators[choice % 4];
    if (separator.isEmpty()) return;
    TStr rest = text;
    const TStr last = rest.popString(separator);
    if (text.find(separator) >= 0) {
        // The cut is at the last separator: "a/b/c" leaves "a/b" and returns "c", so the returned
        // piece holds no further separator.
        FUZZ_CHECK(rest + separator + last == text);
        FUZZ_CHECK(last.find(separator) < 0);
    } else {
        // Without a separator the whole text is popped and nothing remains.
        FUZZ_CHECK(last == text);
        FUZZ_CHECK(rest.isEmpty());
    }
}

void checkFind(const TStr& text, long start, long from, long count)
{
    const std::u32string points = codePoints(text);
    const long length = static_cast<long>(points.size());
    // Takes count code points beginning at from: with 10 points, from 3 and count 2,
    // right(7).left(2) gives points 3 and 4. Capping from at the length makes the needle empty
    // instead of asking for a negative count.
    const TStr needle = text.right(length - std::min(from, length)).left(count);
    const std::u32string needlePoints = codePoints(needle);
    long expected = -1;
    // An empty needle is found at start itself, even when start equals the length; a start beyond
    // the length must give -1.
    if (start <= length) {
        const std::size_t found = points.find(needlePoints, static_cast<std::size_t>(start));
        expected = found == std::u32string::npos ? -1 : static_cast<long>(found);
    }
    const long found = text.find(needle, start, true);
    FUZZ_CHECK(found == expected);
    FUZZ_CHECK(text.indexOf(needle, start, true) == static_cast<int>(found));
    // The C-string overload would end the needle at a NUL and search for a shorter one.
    if (needle.utf8().find('\0') == std::string::npos) {
        FUZZ_CHECK(text.find(needle.toUtf8(), start, true) == found);
    }
    // Ignoring case finds the same match or an earlier one.
    const long folded = text.find(needle, start, false);
    // When the exact search finds nothing, the folded one may still match, so just its range can
    // be checked then.
    FUZZ_CHECK(folded >= -1 && folded <= length);
    if (found >= 0) FUZZ_CHECK(folded >= start && folded <= found);
}

}  // namespace

// The three encoding checks and the text take the whole input, and the numbers are read from its
// first nine bytes as well. Inputs too short for a number use 0 for it, so every length runs all
// the checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkUtf8Input(bytes);
    checkUtf16Input(data, size);
    checkUtf32Input(data, size);

    const TStr text = TStr::fromUtf8(bytes.data(), bytes.size());
    std::int32_t value = 0;
    if (size >= 4) std::memcpy(&value, data, 4);
    // Gives -20 to 20, to cover padding on either side: a byte of 45 gives 4 - 20 = -16.
    const int width = size >= 5 ? static_cast<int>(data[4] % 41) - 20 : 0;
    checkArg(text, value, width);
    const int choice = size >= 6 ? data[5] : 0;
    checkPopString(text, choice);
    // Small ranges, yet start and from can still pass the end of a short text, which reaches the
    // edge cases in checkFind.
    const long start = size >= 7 ? data[6] % 16 : 0;
    const long from = size >= 8 ? data[7] % 32 : 0;
    const long count = size >= 9 ? data[8] % 8 : 0;
    checkFind(text, start, from, count);
    return 0;
}
