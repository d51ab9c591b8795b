#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace zelk::detail {

// A hash map from 64-bit keys to pointers (texts, or elements of a
// document), filled once and then only read. The entries sit in blocks of
// fixed size in the order they came, so that a growing map never copies them
// and never touches more memory than they need; a second, smaller array of
// 32-bit entry numbers is probed linearly and is never more than half full.
// Small slots keep the probed array in the cache while a large table is
// indexed. The first value given for a key stays; no erase.
//
// A map takes its keys one way only: one at a time through emplace, or all
// at once: append them all, then index() them. The bulk way writes the
// entries in one pass and probes the slots in another, sized once.
template <typename Hash, typename Value = const char*>
class FlatMap {
public:
    // The value stored for key, after storing `text` when there was none.
    Value emplace(std::uint64_t key, Value text, bool* inserted = nullptr)
    {
        if ((mCount + 1) * 2 > mSlots.size()) rehash(mSlots.empty() ? 16 : mSlots.size() * 2);
        const std::size_t slot = slotOf(key);
        const bool isNew = mSlots[slot] == kEmpty;
        if (inserted != nullptr) *inserted = isNew;
        if (!isNew) return entry(mSlots[slot]).text;
        append(key, text);
        mSlots[slot] = mCount;
        return text;
    }

    // Stores key and text without indexing them: find sees them only after
    // index(), and of the texts appended for one key the first stays.
    void append(std::uint64_t key, Value text)
    {
        if ((mCount & kBlockMask) == 0) {
            if (mCount >= UINT32_MAX - kBlockSize) throw std::bad_alloc();
            mBlocks.emplace_back(new Entry[kBlockSize]);
        }
        mBlocks.back()[mCount & kBlockMask] = Entry{key, text};
        ++mCount;
    }

    // Indexes the appended entries.
    void index()
    {
        std::size_t capacity = 16;
        while (capacity < std::size_t{mCount} * 2) capacity *= 2;
        rehash(capacity);
    }

    // Replaces the text of a key that is stored.
    void replace(std::uint64_t key, Value text) { entry(mSlots[slotOf(key)]).text = text; }

    // The value stored for key, or null.
    Value find(std::uint64_t key) const
    {
        if (mSlots.empty()) return nullptr;
        const std::uint32_t number = mSlots[slotOf(key)];
        return number == kEmpty ? nullptr : entry(number).text;
    }

private:
    struct Entry {
        std::uint64_t key;
        Value text;
    };
    static constexpr std::uint32_t kEmpty = 0;  // else the entry's number plus one
    static constexpr std::uint32_t kBlockSize = 1024;
    static constexpr std::uint32_t kBlockMask = kBlockSize - 1;

    Entry& entry(std::uint32_t number) const
    {
        const std::uint32_t e = number - 1;
        return mBlocks[e / kBlockSize][e & kBlockMask];
    }

    // The slot that holds key, or the empty one where it would go; an empty
    // slot always ends the probe.
    std::size_t slotOf(std::uint64_t key) const
    {
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(Hash()(key)) & mask;; i = (i + 1) & mask) {
            const std::uint32_t number = mSlots[i];
            if (number == kEmpty || entry(number).key == key) return i;
        }
    }

    // In the order the entries came, so that an appended key met again
    // keeps the slot of its first entry.
    void rehash(std::size_t capacity)
    {
        static_assert(kEmpty == 0, "new slots are zeroed");
        mSlots.clear();
        mSlots.resize(capacity);
        for (std::uint32_t e = 0; e < mCount; ++e) {
            std::uint32_t& slot = mSlots[slotOf(mBlocks[e / kBlockSize][e & kBlockMask].key)];
            if (slot == kEmpty) slot = e + 1;
        }
    }

    std::vector<std::unique_ptr<Entry[]>> mBlocks;
    std::uint32_t mCount = 0;
    std::vector<std::uint32_t> mSlots;
};

}  // namespace zelk::detail
