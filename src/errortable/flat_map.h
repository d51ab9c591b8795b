#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk::errortable {

// An open-addressing hash map from 64-bit keys, filled once and then only
// read: one array, linear probing, no erase. The first value given for a key
// stays. Lookups cost a multiply and a probe or two whatever the size.
template <typename Value>
class FlatMap {
public:
    // Returns the value stored for key, inserting `value` when there is none.
    Value& emplace(std::uint64_t key, const Value& value, bool* inserted = nullptr)
    {
        if ((mSize + 1) * 2 > mSlots.size()) grow();
        Slot* slot = &mSlots[slotOf(key)];
        const bool isNew = !slot->used;
        if (isNew) {
            *slot = Slot{key, value, true};
            ++mSize;
        }
        if (inserted != nullptr) *inserted = isNew;
        return slot->value;
    }

    const Value* find(std::uint64_t key) const
    {
        if (mSlots.empty()) return nullptr;
        const Slot& slot = mSlots[slotOf(key)];
        return slot.used ? &slot.value : nullptr;
    }

    std::size_t size() const { return mSize; }

private:
    struct Slot {
        std::uint64_t key;
        Value value;
        bool used;
    };

    // Fibonacci hashing: the top bits of key times 2^64/phi spread runs of
    // consecutive numbers, as the codes of one component usually are.
    std::size_t home(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> mShift);
    }

    // The slot that holds key, or the empty one where it would go. The table
    // is never more than half full, so an empty slot always ends the probe.
    std::size_t slotOf(std::uint64_t key) const
    {
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            const Slot& slot = mSlots[i];
            if (!slot.used || slot.key == key) return i;
        }
    }

    void grow()
    {
        std::vector<Slot> old;
        old.swap(mSlots);
        const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
        mSlots.assign(capacity, Slot{0, Value(), false});
        mShift = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1) --mShift;
        for (const Slot& slot : old) {
            if (slot.used) mSlots[slotOf(slot.key)] = slot;
        }
    }

    std::vector<Slot> mSlots;
    std::size_t mSize = 0;
    unsigned mShift = 64;
};

}  // namespace zelk::errortable
