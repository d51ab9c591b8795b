#pragma once

// Builds one log line at the end of a buffer that the writer keeps from line
// to line (behind the lines of a record it holds). A carriage return, line
// feed or NUL inside a text is written as a visible "\r", "\n" or "\0":
// every physical line of a log then comes from one write operation, no text
// can forge a line of its own, and no text can cut its line short. Nothing
// else is escaped.
//
// Pieces are copied as they are; the line is searched once, when it is
// finished, and escaped in place in the rare case that it holds one of them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The builder's small steps run for every piece of every line: inlined
// into the line writers rather than left to the compiler's size estimate.
#if defined(__GNUC__)
#define ZELK_LINE_INLINE inline __attribute__((always_inline))
#else
#define ZELK_LINE_INLINE inline
#endif

namespace zelk::detail {

class LineBuilder {
public:
    // Lines longer than this give their buffer back once written, so that
    // one huge record does not keep its size for the writer's lifetime.
    static constexpr std::size_t kKeptCapacity = 64 * 1024;

    // The line starts behind the first used bytes of the buffer, which the
    // buffer's size does not count: it is the builder's room.
    LineBuilder(std::string& buffer, std::size_t used)
        : mBuffer(buffer),
          mData(&buffer[0]),
          mCapacity(buffer.size()),
          mSize(used),
          mEscapedUpTo(used)
    {}
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;

    ZELK_LINE_INLINE void add(std::string_view text)
    {
        const std::size_t size = text.size();
        reserve(size);
        copy(mData + mSize, text.data(), size);
        mSize += size;
    }
    ZELK_LINE_INLINE void add(char c)
    {
        reserve(1);
        mData[mSize++] = c;
    }
    // Several pieces, one after the other, with one check for room.
    template <typename Pieces>
    ZELK_LINE_INLINE void addAll(const Pieces& pieces)
    {
        std::size_t total = 0;
        for (const std::string_view piece : pieces) total += piece.size();
        reserve(total);
        char* to = mData + mSize;
        for (const std::string_view piece : pieces) {
            copy(to, piece.data(), piece.size());
            to += piece.size();
        }
        mSize += total;
    }

    // A text that stays as it is until the record that this line belongs
    // to is written (a text the record holds). A long one that needs no
    // escape goes into the file's write from where it is, not through the
    // buffer; any other is copied as add() copies it.
    void addLasting(std::string_view text, zelk::platform::LogFile& file)
    {
        if (text.size() >= kInsertedFrom && !holdsSpecial(text.data(), text.size())) {
            escape();  // what comes before it: escaping later never moves it
            if (file.insert(mSize, text.data(), text.size())) return;
        }
        add(text);
    }

    // Lasting texts from this size on are inserted rather than copied.
    static constexpr std::size_t kInsertedFrom = 2048;

    // What was added so far holds no line break from here on (it was
    // escaped already): finishing does not search it.
    void markEscaped() { mEscapedUpTo = mSize; }

    // Escapes the line breaks and NULs in what was added.
    ZELK_LINE_INLINE void escape()
    {
        const std::size_t at = findSpecial(mEscapedUpTo);
        if (at != mSize) escapeFrom(at);
        mEscapedUpTo = mSize;
    }

    // Finishes the line: escapes it and adds the line end as the file
    // stores it. The line's bytes then run from where it started to size().
    ZELK_LINE_INLINE void finishLine()
    {
        escape();
        // One or two bytes: stored one by one rather than through copy().
        reserve(zelk::platform::kStoredLineEnd.size());
        for (const char c : zelk::platform::kStoredLineEnd) mData[mSize++] = c;
        mEscapedUpTo = mSize;
    }

    std::size_t size() const { return mSize; }

    // Gives a large buffer back; call when its bytes are no longer needed.
    void release()
    {
        if (mCapacity > kKeptCapacity) {
            std::string().swap(mBuffer);
            mData = &mBuffer[0];
            mCapacity = 0;
            mSize = mEscapedUpTo = 0;
        }
    }

private:
    // The rare part of escape: from the first CR, LF or NUL at `at` on,
    // each becomes a backslash and a letter or digit.
    void escapeFrom(std::size_t at)
    {
        std::size_t specials = 0;
        for (std::size_t i = at; i < mSize; ++i) specials += isSpecial(mData[i]);
        reserve(specials);
        // From the back, so that every byte moves once.
        std::size_t to = mSize + specials;
        for (std::size_t from = mSize; from > at;) {
            const char c = mData[--from];
            if (isSpecial(c)) {
                mData[--to] = c == '\r' ? 'r' : c == '\n' ? 'n' : '0';
                mData[--to] = '\\';
            } else {
                mData[--to] = c;
            }
        }
        mSize += specials;
    }

    static bool isSpecial(char c) { return c == '\r' || c == '\n' || c == '\0'; }

    // Whether a CR, LF or NUL is among the size bytes at data, which may
    // lie anywhere: read in aligned blocks inside them, the ends byte by byte.
    static bool holdsSpecial(const char* data, std::size_t size)
    {
        const char* const end = data + size;
#if defined(__SSE2__)
        while (data != end && (reinterpret_cast<std::uintptr_t>(data) & 15) != 0) {
            if (isSpecial(*data++)) return true;
        }
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i nul = _mm_setzero_si128();
        const auto hits = [&](const char* at) {
            const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)),
                                _mm_cmpeq_epi8(block, nul));
        };
        // Four blocks a round. The three bytes are all below 14, which text
        // seldom holds: one test of the round's smallest bytes passes most
        // rounds, and only a round with a small byte (a tab, say) is looked
        // at byte for byte.
        const __m128i below14 = _mm_set1_epi8(13);
        for (; end - data >= 64; data += 64) {
            const auto* at = reinterpret_cast<const __m128i*>(data);
            const __m128i smallest = _mm_min_epu8(_mm_min_epu8(_mm_load_si128(at), _mm_load_si128(at + 1)),
                                                  _mm_min_epu8(_mm_load_si128(at + 2), _mm_load_si128(at + 3)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(smallest, below14), smallest)) == 0) continue;
            const __m128i any = _mm_or_si128(_mm_or_si128(hits(data), hits(data + 16)),
                                             _mm_or_si128(hits(data + 32), hits(data + 48)));
            if (_mm_movemask_epi8(any) != 0) return true;
        }
        for (; end - data >= 16; data += 16) {
            if (_mm_movemask_epi8(hits(data)) != 0) return true;
        }
#endif
        for (; data != end; ++data) {
            if (isSpecial(*data)) return true;
        }
        return false;
    }

    // Most pieces of a line are a few bytes long: copied in two overlapping
    // words rather than through a call.
    ZELK_LINE_INLINE static void copy(char* to, const char* from, std::size_t size)
    {
        if (size >= 8 && size <= 16) {
            copyHeadAndTail<std::uint64_t>(to, from, size);
        } else if (size > 16 && size <= 32) {
            copyHeadAndTail<Bytes16>(to, from, size);
        } else if (size >= 4 && size < 8) {
            copyHeadAndTail<std::uint32_t>(to, from, size);
        } else if (size < 4) {
            // 0 to 3 bytes: the first, the middle and the last one.
            if (size != 0) {
                const char first = from[0];
                const char middle = from[size / 2];
                const char last = from[size - 1];
                to[0] = first;
                to[size / 2] = middle;
                to[size - 1] = last;
            }
        } else {
            std::memcpy(to, from, size);
        }
    }

    struct Bytes16 {
        char bytes[16];
    };

    // size bytes, from sizeof(Word) to twice that, as a first and a last
    // Word, which overlap unless size is exactly twice.
    template <typename Word>
    ZELK_LINE_INLINE static void copyHeadAndTail(char* to, const char* from, std::size_t size)
    {
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
    }

    // Bytes kept free behind the text, so that the search may read whole
    // 16-byte blocks.
    static constexpr std::size_t kSlack = 16;

    // Index of the first CR, LF or NUL at or after from, or mSize.
    ZELK_LINE_INLINE std::size_t findSpecial(std::size_t from) const
    {
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i nul = _mm_setzero_si128();
        for (; from < mSize; from += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mData + from));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)),
                                              _mm_cmpeq_epi8(block, nul));
            unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
            if (bits != 0) {
                // A hit in the slack behind the text is not one.
                const std::size_t at = from + static_cast<std::size_t>(__builtin_ctz(bits));
                return at < mSize ? at : mSize;
            }
        }
        return mSize;
#else
        for (; from < mSize; ++from) {
            const char c = mData[from];
            if (c == '\r' || c == '\n' || c == '\0') return from;
        }
        return mSize;
#endif
    }

    // Room for extra more bytes and the slack.
    ZELK_LINE_INLINE void reserve(std::size_t extra)
    {
        if (mSize + extra + kSlack <= mCapacity) return;
        grow(mSize + extra + kSlack);
    }

    void grow(std::size_t needed)
    {
        mBuffer.resize(std::max<std::size_t>({needed, 2 * mBuffer.size(), 256}));
        mData = &mBuffer[0];
        mCapacity = mBuffer.size();
    }

    std::string& mBuffer;
    char* mData;
    std::size_t mCapacity;
    std::size_t mSize = 0;
    std::size_t mEscapedUpTo = 0;
};

}  // namespace zelk::detail
