#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zelkutil/export.h"

// Text type of the product family. Holds UTF-8; converts on demand.
// Malformed input (bad UTF-8, lone surrogates) is stored as U+FFFD, and the
// text remembers that it was repaired (isRepaired), so that a path built from
// it is not mistaken for the file its bytes named.
// Positions and counts (right, find, indexOf) are in code points.
class ZELKUTIL_API TStr {
public:
    TStr();
    TStr(const char* utf8);     // null reads as empty
    TStr(const wchar_t* wide);  // UTF-16 on Windows, UTF-32 elsewhere; null reads as empty
    // UTF-8 held by the standard string types, validated as fromUtf8 does:
    // the text ends at the first NUL. Implicit, so a std::string goes
    // wherever a TStr is taken.
    TStr(const std::string& utf8);
    TStr(std::string_view utf8);
    TStr(const TStr& other);
    TStr(TStr&& other) noexcept;
    TStr& operator=(const TStr& other);
    TStr& operator=(TStr&& other) noexcept;
    virtual ~TStr();

    // UTF-8 bytes taken as they are after validation (for callers holding std::string).
    // Like the C-string forms, the text ends at the first NUL.
    static TStr fromUtf8(const char* data, std::size_t size);
    // UTF-16 code units (native order), validated; the text ends at the first NUL.
    static TStr fromUtf16(const char16_t* data, std::size_t size);

    bool isEmpty() const;
    void clear();
    // True when malformed input went into this text (replaced by U+FFFD):
    // it cannot give back the bytes it was made from. Follows the text
    // through copies, +, +=, arg and the substring operations; clear() and
    // assignment of a sound text forget it.
    bool isRepaired() const { return mRepaired; }
    long length() const;      // code points
    long byteLength() const;  // UTF-8 bytes

    bool operator==(const TStr& other) const;
    bool operator!=(const TStr& other) const;
    bool operator==(const char* utf8) const;
    bool operator!=(const char* utf8) const;

    TStr operator+(const TStr& other) const;
    TStr operator+(const char* utf8) const;
    TStr& operator+=(const TStr& other);
    TStr& operator+=(const char* utf8);
    TStr& operator+=(char c);  // c must be ASCII; anything else appends U+FFFD

    // Replaces every occurrence of the lowest-numbered placeholder %1..%99
    // still open: '%' followed by a digit 1-9 and at most one more digit.
    // Text that an earlier arg call inserted is never read for placeholders,
    // so TStr("%1 %2").arg("%2").arg("x") gives "%2 x". That memory follows the
    // text through copies, moves and +/+=; any other change forgets it.
    // Width pads to at least |width| characters with fill (right-aligned when
    // positive, left-aligned when negative). Base 2..36 for the integer forms.
    TStr arg(int value, int fieldWidth = 0, int base = 10, char fill = ' ') const;
    TStr arg(long value, int fieldWidth = 0, int base = 10, char fill = ' ') const;
    TStr arg(const TStr& text, int fieldWidth = 0, char fill = ' ') const;

    TStr right(long count) const;  // the last count code points
    TStr left(long count) const;   // the first count code points

    // Removes and returns the text behind the last separator; the separator
    // itself is dropped from this text. Without a separator (or with an empty
    // one) the whole text is returned and this text becomes empty.
    TStr popString(const TStr& separator);

    // Code-point index of the first match at or after start, or -1. A
    // negative start counts as 0; an empty text is found at start. Without
    // case sensitivity, letters of ASCII, Latin-1, Latin Extended-A, Greek and
    // Cyrillic match their other case (simple one-to-one folding).
    long find(const TStr& what, long start = 0, bool caseSensitive = true) const;
    long find(char what, long start = 0, bool caseSensitive = true) const;
    long find(const char* what, long start = 0, bool caseSensitive = true) const;
    int indexOf(const TStr& what, long start = 0, bool caseSensitive = true) const;
    int indexOf(char what, long start = 0, bool caseSensitive = true) const;
    int indexOf(const char* what, long start = 0, bool caseSensitive = true) const;

    // Zero-terminated forms owned by this text, valid until it changes.
    // Safe to call from several threads on one unchanging text.
    const char* toUtf8() const;
    const char16_t* toUtf16LE() const;
    std::u32string toUtf32() const;

    // A new zero-terminated UTF-8 copy; free it with memory_free (below).
    char* utf8_alloc() const;

    const std::string& utf8() const { return mUtf8; }
    // A copy of the UTF-8 bytes.
    std::string toStdString() const;
    // The UTF-8 bytes (no terminator counted), valid until this text changes
    // or is destroyed.
    std::string_view toStringView() const;

private:
    std::string mUtf8;
    mutable std::u16string mUtf16;  // cache for toUtf16LE
    mutable std::atomic<bool> mUtf16Valid{false};
    // Byte offsets of '%' signs inserted by arg: never placeholders. Sorted.
    std::vector<std::uint32_t> mInertPercents;
    bool mRepaired = false;
};

// A TStr that names a file-system path.
class ZELKUTIL_API TPath : public TStr {
public:
    TPath();
    TPath(const TStr& path);
    TPath(const char* utf8);
    TPath(const TPath& other);
    TPath& operator=(const TPath& other);
    virtual ~TPath();

    TPath& operator+=(const char* utf8);
    TPath& operator+=(const TStr& other);

    // Makes the directory and its missing parents with the given mode
    // (POSIX mode bits; ignored on Windows). True when it exists afterwards.
    bool mkpath(int mode) const;
    // True when something exists at the path.
    bool exists() const;
};

// Frees memory handed out by the utility library (TStr::utf8_alloc).
ZELKUTIL_API void memory_free(void* block);
