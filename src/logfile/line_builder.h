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
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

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
        if (size != 0) std::memcpy(mData + mSize, text.data(), size);  // an empty view may hold no pointer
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
            if (!piece.empty()) std::memcpy(to, piece.data(), piece.size());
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
        // One or two bytes: stored one by one.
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

    // Whether a CR, LF or NUL is among the size bytes at data: searched
    // for a block at a time, so that the second and third search of a
    // block read it from the cache rather than from memory.
    static bool holdsSpecial(const char* data, std::size_t size)
    {
        constexpr std::size_t kBlock = 16 * 1024;
        for (std::size_t at = 0; at < size; at += kBlock) {
            const std::size_t length = std::min(kBlock, size - at);
            if (std::memchr(data + at, '\n', length) != nullptr || std::memchr(data + at, '\r', length) != nullptr ||
                std::memchr(data + at, '\0', length) != nullptr) {
                return true;
            }
        }
        return false;
    }

    // Index of the first CR, LF or NUL at or after from, or mSize.
    ZELK_LINE_INLINE std::size_t findSpecial(std::size_t from) const
    {
        // A predicate the compiler can inline, unlike a function pointer.
        const auto special = [](char c) { return isSpecial(c); };
        return static_cast<std::size_t>(std::find_if(mData + from, mData + mSize, special) - mData);
    }

    // Room for extra more bytes.
    ZELK_LINE_INLINE void reserve(std::size_t extra)
    {
        if (mSize + extra <= mCapacity) return;
        grow(mSize + extra);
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
