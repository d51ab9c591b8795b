#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The start of a text that an escaping writer can copy as it is, found
// eight bytes at a time: what log texts mostly are (printable ASCII) is
// checked by words, its last few bytes by one more word that overlaps the
// ones before, and copied in one piece. It stays while its row in `make
// bench` (bench/standard-calls/plain-prefix.patch puts std::find_if and
// std::copy back) shows show and show --json faster with it.
namespace zelklog {

// Copies the start of text that needs no look to out (which has room for
// all of text) and returns its length. wordNeedsLook(word): whether any of
// eight bytes may need one; byteNeedsLook(byte): whether this one does.
// Short texts go byte by byte: most keys and many values are short, and a
// call to memcpy would cost more than they.
template <typename WordTest, typename ByteTest>
std::size_t copyPlainPrefix(char* out, const char* data, std::size_t size, WordTest wordNeedsLook,
                            ByteTest byteNeedsLook)
{
    std::size_t at = 0;
    if (size >= 8) {
        std::uint64_t word;
        while (at + 8 <= size) {
            std::memcpy(&word, data + at, 8);
            if (wordNeedsLook(word)) break;
            std::memcpy(out + at, &word, 8);
            at += 8;
        }
        if (at == size) return size;
        if (at + 8 > size) {
            // The last bytes, by a word that overlaps the ones copied.
            std::memcpy(&word, data + size - 8, 8);
            if (!wordNeedsLook(word)) {
                std::memcpy(out + size - 8, &word, 8);
                return size;
            }
        }
    }
    while (at < size && !byteNeedsLook(static_cast<unsigned char>(data[at]))) {
        out[at] = data[at];
        ++at;
    }
    return at;
}

// Word tests: whether a word holds this byte; whether it holds a control
// character (below 0x20) or a byte above 0x7F.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
inline bool hasByte(std::uint64_t word, unsigned char byte)
{
    const std::uint64_t diff = word ^ (kOnes * byte);
    return ((diff - kOnes) & ~diff & kHigh) != 0;
}
inline bool hasControlOrHigh(std::uint64_t word) { return (((word - kOnes * 0x20) & ~word) | word) & kHigh; }

}  // namespace zelklog
