#pragma once

// render/: records to text and JSON for the output (text_output.h,
// json_output.h), with the times, escapes and buffers they need. It
// includes read/'s record model and text helpers (log_reader.h,
// record_fields.h, utf8_text.h, plain_prefix.h) and platform/; never cli/,
// match/ or read/'s readers.

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Bytes on their way to the output. A record is written through a
// RecordWriter: every piece checks its room before it is stored, so no
// bound kept beside the writer can fall short; and no clearing of the room
// first, as std::string's resize would do.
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
    // The end of the writable room.
    char* limit() { return mData.get() + mCapacity; }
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

// Appends to an OutputBuffer; each piece makes room for itself first.
class RecordWriter {
public:
    explicit RecordWriter(OutputBuffer& out) : mOut(out), mAt(out.room(0)), mLimit(out.limit()) {}
    ~RecordWriter() { mOut.grow(mAt); }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void put(char c)
    {
        need(1);
        *mAt++ = c;
    }
    void put(std::string_view text)
    {
        need(text.size());
        if (!text.empty()) std::memcpy(mAt, text.data(), text.size());
        mAt += text.size();
    }
    void fill(std::size_t count, char c)
    {
        need(count);
        if (count > 0) std::memset(mAt, c, count);
        mAt += count;
    }
    // For writers of their own: write(at) stores at most most bytes from at
    // and returns the end of what it stored.
    template <typename Write>
    void write(std::size_t most, Write write)
    {
        need(most);
        char* const end = write(mAt);
        assert(end >= mAt && static_cast<std::size_t>(end - mAt) <= most);
        mAt = end;
    }

private:
    void need(std::size_t bytes)
    {
        if (static_cast<std::size_t>(mLimit - mAt) < bytes) {
            mOut.grow(mAt);
            mAt = mOut.room(bytes);
            mLimit = mOut.limit();
        }
    }

    OutputBuffer& mOut;
    char* mAt;
    char* mLimit;
};

}  // namespace zelklog
