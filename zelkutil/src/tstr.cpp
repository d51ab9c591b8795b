/*
 * Holds text as valid UTF-8 and derives the other encodings from it. Constructors and appends send
 * incoming bytes through the repairing functions of utf.h, and mRepaired remembers that something
 * was replaced. The arg functions fill the lowest numbered placeholder; mInertPercents holds, in
 * ascending order, the byte offsets of '%' signs that arg inserted, so that later calls leave them
 * alone. Positions and counts given by callers are in code points and are turned into byte offsets
 * inside. toUtf16LE caches its result in mUtf16, so a method that changes mUtf8 in place must also
 * reset mUtf16Valid.
 */
#include "zelkutil/tstr.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string_view>

#include "case_fold.h"
#include "memory_internal.h"
#include "utf.h"
#include "zelkutil/locations.h"

using namespace zelkutil::detail;

namespace {

// Placeholders run from 1 to 99, so 100 lies above every real number and std::min replaces it at
// the first one found.
constexpr int kNoPlaceholder = 100;

// One mutex serves all texts, so a TStr need not carry its own. The local static is initialised
// thread-safely on first use, even when that happens during the start-up of another source file.
std::mutex& utf16CacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::size_t lengthOf(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Calls visit(position, length, number) for every open placeholder: '%', a
// digit 1-9 and at most one more digit, unless that '%' was inserted by arg.
template <typename Visit>
void forEachPlaceholder(const std::string& text, const std::vector<std::uint32_t>& inert, Visit visit)
{
    // Both the '%' positions and the inert offsets ascend, so this index only moves forward and
    // one pass over each is enough.
    std::size_t nextInert = 0;
    std::size_t pos = text.find('%');
    while (pos != std::string::npos) {
        while (nextInert < inert.size() && inert[nextInert] < pos) ++nextInert;
        // A '%' that opens no placeholder is stepped over alone. In "%%1" the first sign is
        // skipped this way and the search then finds "%1" at offset 1.
        std::size_t length = 1;
        const bool isInert = nextInert < inert.size() && inert[nextInert] == pos;
        if (!isInert && pos + 1 < text.size() && text[pos + 1] >= '1' && text[pos + 1] <= '9') {
            int number = text[pos + 1] - '0';
            length = 2;
            // At most two digits belong to the number: "%123" is placeholder 12 with length 3, and
            // the "3" stays as text.
            if (pos + 2 < text.size() && isDigit(text[pos + 2])) {
                number = number * 10 + (text[pos + 2] - '0');
                length = 3;
            }
            visit(pos, length, number);
        }
        pos = text.find('%', pos + length);
    }
}

// Builds out from text with every occurrence of its lowest open placeholder
// replaced by replacement. The '%' signs of the replacement become inert.
void substituteLowest(const std::string& text, const std::vector<std::uint32_t>& inert, std::string_view replacement,
                      std::string& out, std::vector<std::uint32_t>& outInert)
{
    // The commonest form, TStr("%1").arg(n): the whole text is the placeholder.
    if (inert.empty() && text.size() == 2 && text[0] == '%' && text[1] == '1') {
        // The result starts at offset 0 here, so offsets within the replacement are already
        // offsets within out.
        out.assign(replacement.data(), replacement.size());
        for (std::size_t i = replacement.find('%'); i != std::string_view::npos; i = replacement.find('%', i + 1)) {
            outInert.push_back(static_cast<std::uint32_t>(i));
        }
        return;
    }
    // The first pass finds the lowest number and the second replaces it. Callers hand in an empty
    // out and outInert, because offsets are taken from out.size() and appended to outInert.
    int lowest = kNoPlaceholder;
    forEachPlaceholder(text, inert, [&](std::size_t, std::size_t, int number) { lowest = std::min(lowest, number); });
    if (lowest == kNoPlaceholder) {
        // Without an open placeholder the text comes back unchanged and the replacement is
        // dropped.
        out = text;
        outInert = inert;
        return;
    }

    out.reserve(text.size() + replacement.size());
    outInert.reserve(inert.size());
    std::size_t copied = 0;
    std::size_t nextInert = 0;
    // Copies the text between the last replaced placeholder and end, and moves the inert offsets
    // in it to their new place. Take "%2 5%" with inert offset 4 and the replacement "abc": after
    // "%2" copied is 2 and out holds 3 bytes, so the offset becomes 4 - 2 + 3 = 5, where the '%'
    // of "abc 5%" stands.
    auto copyUpTo = [&](std::size_t end) {
        const std::size_t shiftedStart = out.size();
        for (; nextInert < inert.size() && inert[nextInert] < end; ++nextInert) {
            outInert.push_back(static_cast<std::uint32_t>(inert[nextInert] - copied + shiftedStart));
        }
        out.append(text, copied, end - copied);
    };
    forEachPlaceholder(text, inert, [&](std::size_t pos, std::size_t length, int number) {
        if (number != lowest) return;
        copyUpTo(pos);
        for (std::size_t i = replacement.find('%'); i != std::string_view::npos; i = replacement.find('%', i + 1)) {
            // This must run before the append below, while out.size() is still the place where the
            // replacement will begin.
            outInert.push_back(static_cast<std::uint32_t>(out.size() + i));
        }
        out.append(replacement.data(), replacement.size());
        copied = pos + length;
    });
    copyUpTo(text.size());
}

// The digits of value in base, written at the end of buffer.
struct IntegerText {
    // The longest result is the most negative value in base 2: 64 digits and a sign, 65
    // characters.
    char buffer[72];
    // Points into buffer of the same object, so it is usable only while that object lives, and a
    // copy of the struct would still view the original's digits.
    std::string_view text;
};

void integerText(long long value, int base, IntegerText& out)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // A base without enough digit characters, or below 2, falls back to decimal.
    if (base < 2 || base > 36) base = 10;
    // Work on the magnitude as unsigned so that the most negative value works.
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    char* end = out.buffer + sizeof out.buffer;
    char* begin = end;
    // The digits come out lowest first, hence the filling from the end. The body runs once even
    // for 0, which gives "0" and not an empty text.
    do {
        *--begin = digits[magnitude % static_cast<unsigned>(base)];
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    if (value < 0) *--begin = '-';
    out.text = std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// Pads body (of bodyLength code points) to |fieldWidth| code points: on the
// left when fieldWidth is positive, on the right when negative. Zero padding
// of a negative number goes behind its sign.
std::string padded(std::string body, std::size_t bodyLength, int fieldWidth, char fill, bool isNumber)
{
    // Widened before the sign is turned, because the negative of INT_MIN does not fit an int.
    const long long width = fieldWidth < 0 ? -static_cast<long long>(fieldWidth) : fieldWidth;
    // A body that is already wide enough is returned whole; it is never cut to the width.
    if (static_cast<long long>(bodyLength) >= width) return body;
    const std::size_t count = static_cast<std::size_t>(width - static_cast<long long>(bodyLength));
    std::string padding;
    // A single byte of 0x80 or above is not valid UTF-8 by itself, so U+FFFD pads in its place,
    // still one code point per missing position.
    if (static_cast<unsigned char>(fill) < 0x80) {
        padding.assign(count, fill);
    } else {
        for (std::size_t i = 0; i < count; ++i) appendCodePoint(padding, 0xFFFD);
    }
    if (fieldWidth < 0) return body + padding;
    // For -5 in a field of 4 the body is "-5" and two zeros are missing, which gives "-005" and
    // not "00-5".
    if (isNumber && fill == '0' && !body.empty() && body[0] == '-') {
        return "-" + padding + body.substr(1);
    }
    return padding + body;
}

// Byte offset where the last count code points of valid UTF-8 begin.
std::size_t offsetOfLast(const std::string& text, long count)
{
    // Each round steps back one byte and then over continuation bytes to the lead byte. In "aé" (3
    // bytes) a count of 1 goes from 3 over 2 to 1. A count beyond the text stops at 0.
    std::size_t pos = text.size();
    while (count > 0 && pos > 0) {
        --pos;
        while (pos > 0 && isContinuation(text[pos])) --pos;
        --count;
    }
    return pos;
}

// Only the upper end needs a limit, since find returns -1 or a position.
int clampToInt(long value)
{
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

TStr::TStr() = default;

TStr::TStr(const char* utf8)
{
    if (utf8 == nullptr) return;
    const std::size_t size = std::strlen(utf8);
    // Most texts, literals above all, are ASCII: nothing to validate.
    if (isAscii(utf8, size)) {
        mUtf8.append(utf8, size);  // into the empty text: no overlap to check, as assign does
    } else {
        mRepaired = appendUtf8(mUtf8, utf8, size);
    }
}

TStr::TStr(const wchar_t* wide)
{
    if (wide == nullptr) return;
    const std::size_t size = std::wcslen(wide);
    // wchar_t holds UTF-16 units on Windows and whole code points elsewhere, so its size picks the
    // conversion at compile time.
    if constexpr (sizeof(wchar_t) == 2) {
        mRepaired = appendUtf16(mUtf8, wide, size);
    } else {
        mRepaired = appendUtf32(mUtf8, wide, size);
    }
}

// Goes through fromUtf8, so a NUL inside the string ends the text here too.
TStr::TStr(const std::string& utf8) : TStr(fromUtf8(utf8.data(), utf8.size())) {}

TStr::TStr(std::string_view utf8) : TStr(fromUtf8(utf8.data(), utf8.size())) {}

// The UTF-16 cache is left out: another thread may be filling it in other at this very moment, and
// the copy builds its own when asked.
TStr::TStr(const TStr& other) : mUtf8(other.mUtf8), mInertPercents(other.mInertPercents), mRepaired(other.mRepaired) {}

TStr::TStr(TStr&& other) noexcept
    : mUtf8(std::move(other.mUtf8)),
      mInertPercents(std::move(other.mInertPercents)),
      mRepaired(other.mRepaired)
{
    // Moving changes other, so no other thread may be using it; relaxed order is therefore enough.
    if (other.mUtf16Valid.load(std::memory_order_relaxed)) {
        mUtf16 = std::move(other.mUtf16);
        mUtf16Valid.store(true, std::memory_order_relaxed);
    }
    // A moved-from string has unspecified content. Clearing makes other a proper empty text and
    // drops the flag that would vouch for a cache it gave away.
    other.clear();
}

TStr& TStr::operator=(const TStr& other)
{
    if (this != &other) {
        mUtf8 = other.mUtf8;
        mInertPercents = other.mInertPercents;
        mRepaired = other.mRepaired;
        // The old mUtf16 may stay in memory; with the flag down it is rebuilt before anyone reads
        // it.
        mUtf16Valid.store(false, std::memory_order_relaxed);
    }
    return *this;
}

TStr& TStr::operator=(TStr&& other) noexcept
{
    if (this != &other) {
        mUtf8 = std::move(other.mUtf8);
        mInertPercents = std::move(other.mInertPercents);
        mRepaired = other.mRepaired;
        const bool cached = other.mUtf16Valid.load(std::memory_order_relaxed);
        if (cached) mUtf16 = std::move(other.mUtf16);
        // Stored in both cases: when other had no cache, this text's former one must become
        // invalid as well.
        mUtf16Valid.store(cached, std::memory_order_relaxed);
        other.clear();
    }
    return *this;
}

TStr::~TStr() = default;

// A counted text ends at its first NUL, as a C string would: every form of a
// text goes to the C runtime as a C string, and a NUL inside a log line would
// cut off its line feed and glue the next line onto it.
TStr TStr::fromUtf8(const char* data, std::size_t size)
{
    TStr text;
    if (data == nullptr) return text;
    const void* nul = std::memchr(data, '\0', size);
    if (nul != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    if (isAscii(data, size)) {
        text.mUtf8.append(data, size);  // into the empty text, as above
    } else {
        text.mRepaired = appendUtf8(text.mUtf8, data, size);
    }
    return text;
}

TStr TStr::fromUtf16(const char16_t* data, std::size_t size)
{
    TStr text;
    if (data == nullptr) return text;
    size = static_cast<std::size_t>(std::find(data, data + size, u'\0') - data);
    text.mRepaired = appendUtf16(text.mUtf8, data, size);
    return text;
}

bool TStr::isEmpty() const { return mUtf8.empty(); }

void TStr::clear()
{
    mUtf8.clear();
    mInertPercents.clear();
    mRepaired = false;
    mUtf16Valid.store(false, std::memory_order_relaxed);
}

// Counts code points, unlike byteLength: "aé" has length 2 and byteLength 3.
long TStr::length() const { return static_cast<long>(codePointCount(mUtf8.data(), mUtf8.size())); }

long TStr::byteLength() const { return static_cast<long>(mUtf8.size()); }

// Only the bytes count; two texts are equal even if one was repaired or has inert '%' signs.
bool TStr::operator==(const TStr& other) const { return mUtf8 == other.mUtf8; }

bool TStr::operator!=(const TStr& other) const { return !(*this == other); }

// A null pointer compares like an empty text.
bool TStr::operator==(const char* utf8) const
{
    const std::size_t size = lengthOf(utf8);
    // Equal bytes are equal texts (this text is valid); otherwise only the
    // repaired form of malformed input can still match.
    if (size == mUtf8.size() && (size == 0 || std::memcmp(utf8, mUtf8.data(), size) == 0)) return true;
    if (isValidUtf8(utf8, size)) return false;
    std::string repaired;
    appendUtf8(repaired, utf8, size);
    return repaired == mUtf8;
}

bool TStr::operator!=(const char* utf8) const { return !(*this == utf8); }

TStr TStr::operator+(const TStr& other) const
{
    TStr result;
    result.mUtf8.reserve(mUtf8.size() + other.mUtf8.size());
    result.mUtf8 = mUtf8;
    result.mUtf8 += other.mUtf8;
    result.mRepaired = mRepaired || other.mRepaired;
    if (!mInertPercents.empty() || !other.mInertPercents.empty()) {
        result.mInertPercents = mInertPercents;
        for (std::uint32_t offset : other.mInertPercents) {
            // The right-hand offsets move by the length of the left-hand text, which also keeps
            // the joined list ascending.
            result.mInertPercents.push_back(static_cast<std::uint32_t>(offset + mUtf8.size()));
        }
    }
    return result;
}

TStr TStr::operator+(const char* utf8) const
{
    const std::size_t size = lengthOf(utf8);
    TStr result;
    result.mUtf8.reserve(mUtf8.size() + size);
    result.mUtf8 = mUtf8;
    // The append has to stand first: with mRepaired in front, || would skip it for a text that was
    // already repaired.
    result.mRepaired = appendUtf8(result.mUtf8, utf8, size) || mRepaired;
    result.mInertPercents = mInertPercents;
    return result;
}

TStr& TStr::operator+=(const TStr& other)
{
    // Taken before the append, because afterwards the size would include other.
    const std::size_t shift = mUtf8.size();
    if (!other.mInertPercents.empty()) {
        const std::vector<std::uint32_t> added = other.mInertPercents;  // other may be *this
        for (std::uint32_t offset : added) {
            mInertPercents.push_back(static_cast<std::uint32_t>(offset + shift));
        }
    }
    mUtf8.append(other.mUtf8);
    mRepaired = mRepaired || other.mRepaired;
    mUtf16Valid.store(false, std::memory_order_relaxed);
    return *this;
}

TStr& TStr::operator+=(const char* utf8)
{
    if (appendUtf8(mUtf8, utf8, lengthOf(utf8))) mRepaired = true;
    mUtf16Valid.store(false, std::memory_order_relaxed);
    return *this;
}

TStr& TStr::operator+=(char c)
{
    // A byte of 0x80 or above is only a part of a UTF-8 character. Characters beyond ASCII
    // therefore cannot be added byte by byte; each such byte turns into U+FFFD.
    if (static_cast<unsigned char>(c) < 0x80) {
        mUtf8.push_back(c);
    } else {
        appendCodePoint(mUtf8, 0xFFFD);
        mRepaired = true;
    }
    mUtf16Valid.store(false, std::memory_order_relaxed);
    return *this;
}

TStr TStr::arg(int value, int fieldWidth, int base, char fill) const
{
    return arg(static_cast<long>(value), fieldWidth, base, fill);
}

// The digits and sign are ASCII, so their byte count serves as the code point count that padded
// needs. With a width of 0 the digits are passed on without building a string.
TStr TStr::arg(long value, int fieldWidth, int base, char fill) const
{
    IntegerText digits;
    integerText(value, base, digits);
    TStr result;
    if (fieldWidth == 0) {
        substituteLowest(mUtf8, mInertPercents, digits.text, result.mUtf8, result.mInertPercents);
    } else {
        substituteLowest(mUtf8, mInertPercents,
                         padded(std::string(digits.text), digits.text.size(), fieldWidth, fill, true), result.mUtf8,
                         result.mInertPercents);
    }
    result.mRepaired = mRepaired;
    return result;
}

// Every '%' of the inserted text becomes inert, whatever it was before: "%1 %2" with "%2" and then
// "x" gives "%2 x", because the second call sees only the placeholder from the original text.
TStr TStr::arg(const TStr& text, int fieldWidth, char fill) const
{
    TStr result;
    if (fieldWidth == 0) {
        substituteLowest(mUtf8, mInertPercents, text.mUtf8, result.mUtf8, result.mInertPercents);
    } else {
        substituteLowest(mUtf8, mInertPercents,
                         padded(text.mUtf8, static_cast<std::size_t>(text.length()), fieldWidth, fill, false),
                         result.mUtf8, result.mInertPercents);
    }
    result.mRepaired = mRepaired || text.mRepaired;
    return result;
}

TStr TStr::right(long count) const
{
    TStr result;
    // A count of 0 or less gives an empty text, and one beyond the length gives the whole text.
    if (count > 0) result.mUtf8.assign(mUtf8, offsetOfLast(mUtf8, count), std::string::npos);
    // Where the repair happened is not recorded, so any non-empty piece keeps the mark.
    result.mRepaired = mRepaired && !result.mUtf8.empty();
    return result;
}

TStr TStr::left(long count) const
{
    TStr result;
    // byteOffsetOf returns the size for an index past the end, so a large count takes everything.
    if (count > 0) result.mUtf8.assign(mUtf8, 0, byteOffsetOf(mUtf8, static_cast<std::size_t>(count)));
    result.mRepaired = mRepaired && !result.mUtf8.empty();
    return result;
}

// Splits at the last separator, returns what follows it and keeps what precedes it. Repeated calls
// with "/" on "a/b/c" return "c", "b" and "a", after which the text is empty. A missing or empty
// separator hands over the whole text at once.
TStr TStr::popString(const TStr& separator)
{
    TStr tail;
    // Valid UTF-8 never matches in the middle of a character, so a byte search is exact.
    const std::size_t pos = separator.isEmpty() ? std::string::npos : mUtf8.rfind(separator.mUtf8);
    if (pos == std::string::npos) {
        tail.mUtf8 = std::move(mUtf8);
    } else {
        tail.mUtf8.assign(mUtf8, pos + separator.mUtf8.size(), std::string::npos);
        mUtf8.erase(pos);
    }
    // The move above leaves mUtf8 unspecified, so it is emptied explicitly.
    if (pos == std::string::npos) mUtf8.clear();
    // Which half the repair fell in is not known: both keep the mark.
    tail.mRepaired = mRepaired && !tail.mUtf8.empty();
    mRepaired = mRepaired && !mUtf8.empty();
    mInertPercents.clear();
    mUtf16Valid.store(false, std::memory_order_relaxed);
    return tail;
}

long TStr::find(const TStr& what, long start, bool caseSensitive) const
{
    if (start < 0) start = 0;
    if (caseSensitive) {
        const std::size_t byteStart = byteOffsetOf(mUtf8, static_cast<std::size_t>(start));
        // byteOffsetOf gives the size both for a start at the end and for one beyond it; length()
        // tells them apart. A start exactly at the end is allowed, and an empty text is found
        // there.
        if (byteStart == mUtf8.size() && start > length()) return -1;
        const std::size_t pos = mUtf8.find(what.mUtf8, byteStart);
        if (pos == std::string::npos) return -1;
        // Only the stretch after byteStart is counted. Searching "ééx" for "x" from 1 starts at
        // byte 2 and matches at byte 4; one code point lies between, so the result is 2.
        return start + static_cast<long>(codePointCount(mUtf8.data() + byteStart, pos - byteStart));
    }
    // Simple folding maps one code point to one, so indices carry over.
    std::u32string haystack = toUtf32();
    std::u32string needle = what.toUtf32();
    if (static_cast<std::size_t>(start) > haystack.size()) return -1;
    for (char32_t& cp : haystack) cp = foldCase(cp);
    for (char32_t& cp : needle) cp = foldCase(cp);
    const std::size_t pos = haystack.find(needle, static_cast<std::size_t>(start));
    return pos == std::u32string::npos ? -1 : static_cast<long>(pos);
}

long TStr::find(char what, long start, bool caseSensitive) const
{
    TStr text;
    text += what;
    return find(text, start, caseSensitive);
}

long TStr::find(const char* what, long start, bool caseSensitive) const
{
    // A null pointer becomes an empty text, which is found at start unless start is past the end.
    return find(TStr(what), start, caseSensitive);
}

int TStr::indexOf(const TStr& what, long start, bool caseSensitive) const
{
    return clampToInt(find(what, start, caseSensitive));
}

int TStr::indexOf(char what, long start, bool caseSensitive) const
{
    return clampToInt(find(what, start, caseSensitive));
}

int TStr::indexOf(const char* what, long start, bool caseSensitive) const
{
    return clampToInt(find(what, start, caseSensitive));
}

// The pointer stays good only until the text is changed or destroyed.
const char* TStr::toUtf8() const { return mUtf8.c_str(); }

const char16_t* TStr::toUtf16LE() const
{
    // A const text may be shared between threads: build the cache once, under a lock.
    if (!mUtf16Valid.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(utf16CacheMutex());
        // Checked again because another thread may have built the cache while this one waited for
        // the lock.
        if (!mUtf16Valid.load(std::memory_order_relaxed)) {
            mUtf16 = utf8ToUtf16(mUtf8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            // The bytes in memory must be little-endian on every machine, so here 0x0041 is stored
            // as 0x4100.
            for (char16_t& unit : mUtf16) unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
#endif
            // Set last, with release order: a thread that reads true with acquire order also sees
            // the finished mUtf16.
            mUtf16Valid.store(true, std::memory_order_release);
        }
    }
    return mUtf16.c_str();
}

std::u32string TStr::toUtf32() const { return utf8ToUtf32(mUtf8); }

std::string TStr::toStdString() const { return mUtf8; }

// A view into this text, not a copy; changing or destroying the text invalidates it.
std::string_view TStr::toStringView() const { return mUtf8; }

// Returns a separate copy, terminating NUL included, in a block from allocateBlock, or null when
// no block could be had. The copy is independent of this text's lifetime.
char* TStr::utf8_alloc() const
{
    auto* copy = static_cast<char*>(allocateBlock(mUtf8.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, mUtf8.c_str(), mUtf8.size() + 1);
    return copy;
}

namespace ZelkUtil {

bool zelkSTRINGToTStr(const zelkSTRING* in, TStr& out)
{
    // A null str is accepted when len is 0 and gives an empty text. On failure out keeps its
    // former content.
    if (in == nullptr || (in->str == nullptr && in->len != 0)) return false;
    out = TStr::fromUtf16(in->str, in->len);
    return true;
}

}  // namespace ZelkUtil
