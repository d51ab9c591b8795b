#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace zelk::detail {

// A hash map from 64-bit keys to texts, filled once and then only read. The
// entries sit in one array in the order they came; a second, smaller array of
// 32-bit entry numbers is probed linearly and is never more than half full.
// Small slots keep the probed array in the cache while a large table is
// indexed. The first text given for a key stays; no erase.
template <typename Hash>
class FlatMap {
public:
    // Room for `count` keys without growing.
    void reserve(std::size_t count)
    {
        mEntries.reserve(count);
        std::size_t capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        if (capacity > mSlots.size()) rehash(capacity);
    }

    // The text stored for key, after storing `text` when there was none.
    const char* emplace(std::uint64_t key, const char* text, bool* inserted = nullptr)
    {
        if ((mEntries.size() + 1) * 2 > mSlots.size()) rehash(mSlots.empty() ? 16 : mSlots.size() * 2);
        const std::size_t slot = slotOf(key);
        const bool isNew = mSlots[slot] == kEmpty;
        if (inserted != nullptr) *inserted = isNew;
        if (!isNew) return mEntries[mSlots[slot] - 1].text;
        if (mEntries.size() >= UINT32_MAX - 1) throw std::bad_alloc();
        mEntries.push_back(Entry{key, text});
        mSlots[slot] = static_cast<std::uint32_t>(mEntries.size());
        return text;
    }

    // Replaces the text of a key that is stored.
    void replace(std::uint64_t key, const char* text) { mEntries[mSlots[slotOf(key)] - 1].text = text; }

    // The text stored for key, or null.
    const char* find(std::uint64_t key) const
    {
        if (mSlots.empty()) return nullptr;
        const std::uint32_t entry = mSlots[slotOf(key)];
        return entry == kEmpty ? nullptr : mEntries[entry - 1].text;
    }

private:
    struct Entry {
        std::uint64_t key;
        const char* text;
    };
    static constexpr std::uint32_t kEmpty = 0;  // else the entry's number plus one

    // The slot that holds key, or the empty one where it would go; an empty
    // slot always ends the probe.
    std::size_t slotOf(std::uint64_t key) const
    {
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(Hash()(key)) & mask;; i = (i + 1) & mask) {
            const std::uint32_t entry = mSlots[i];
            if (entry == kEmpty || mEntries[entry - 1].key == key) return i;
        }
    }

    void rehash(std::size_t capacity)
    {
        mSlots.assign(capacity, kEmpty);
        for (std::size_t e = 0; e < mEntries.size(); ++e) {
            mSlots[slotOf(mEntries[e].key)] = static_cast<std::uint32_t>(e + 1);
        }
    }

    std::vector<Entry> mEntries;
    std::vector<std::uint32_t> mSlots;
};

}  // namespace zelk::detail
