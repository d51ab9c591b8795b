#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// Writes a record's output into room reserved at the end of a string: one
// bound for the whole record, then plain stores, then the string cut back
// to what was written. A record costs one size change instead of a checked
// append per piece.
namespace zelklog {

class ReservedWriter {
public:
    ReservedWriter(std::string& out, std::size_t most) : mOut(out), mStart(out.size())
    {
        out.resize(mStart + most);
        mAt = &out[mStart];
    }
    ~ReservedWriter() { mOut.resize(static_cast<std::size_t>(mAt - mOut.data())); }
    ReservedWriter(const ReservedWriter&) = delete;
    ReservedWriter& operator=(const ReservedWriter&) = delete;

    void put(char c) { *mAt++ = c; }
    void put(std::string_view text)
    {
        if (!text.empty()) std::memcpy(mAt, text.data(), text.size());
        mAt += text.size();
    }
    void fill(std::size_t count, char c)
    {
        std::memset(mAt, c, count);
        mAt += count;
    }
    // For writers of their own that return the end of what they wrote.
    char* at() const { return mAt; }
    void moveTo(char* end) { mAt = end; }

private:
    std::string& mOut;
    std::size_t mStart;
    char* mAt;
};

}  // namespace zelklog
