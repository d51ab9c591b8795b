#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Bytes on their way to the output. A record is written into room reserved
// for it at once (ReservedWriter): one bound for the whole record, then
// plain stores, and no clearing of the room first, as std::string's resize
// would do.
namespace zelklog {

class OutputBuffer {
public:
    const char* data() const { return mData.get(); }
    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    void clear() { mSize = 0; }
    std::string_view view() const { return std::string_view(mData.get(), mSize); }

    // At least most writable bytes behind the end, until the next grow or append.
    char* room(std::size_t most)
    {
        if (mCapacity - mSize < most) reallocate(most);
        return mData.get() + mSize;
    }
    // The bytes up to end (in the room) are written.
    void grow(const char* end) { mSize = static_cast<std::size_t>(end - mData.get()); }

    OutputBuffer& operator+=(std::string_view text)
    {
        char* at = room(text.size());
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        mSize += text.size();
        return *this;
    }
    OutputBuffer& operator+=(char c)
    {
        *room(1) = c;
        ++mSize;
        return *this;
    }

private:
    void reallocate(std::size_t most)
    {
        std::size_t capacity = mCapacity < 4096 ? 4096 : mCapacity;
        while (capacity - mSize < most) capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (mSize > 0) std::memcpy(data.get(), mData.get(), mSize);
        mData = std::move(data);
        mCapacity = capacity;
    }

    std::unique_ptr<char[]> mData;
    std::size_t mSize = 0;
    std::size_t mCapacity = 0;
};

class ReservedWriter {
public:
    ReservedWriter(OutputBuffer& out, std::size_t most) : mOut(out), mAt(out.room(most)) {}
    ~ReservedWriter() { mOut.grow(mAt); }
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
    OutputBuffer& mOut;
    char* mAt;
};

}  // namespace zelklog
