#pragma once

#include <cstdint>
#include <memory>

#include <pugixml.hpp>

#include "errortable/flat_map.h"

namespace zelk::detail {

// The answers of a loaded table, gathered in one pass when it is loaded, so
// that a lookup costs the same for the first code of the file and the last.
// It answers what the plain walks (table_walk.h) answer, and points into the
// document (its texts and ERROR elements): it must go before the document is
// emptied or reloaded.
class TableIndex {
public:
    // The index of the document, or null when there was no memory for it
    // (the table then walks the document instead).
    static std::unique_ptr<TableIndex> build(const pugi::xml_document& document) noexcept;

    // The text of the name, or null when the walk would give an empty TStr().
    const char* vendorName(int vendorId) const;
    // The text of the description, or null when the walk would give TStr().
    const char* errorDescription(int vendorId, int code) const;

private:
    // Fibonacci hashing: the high half of key times 2^64/phi, whose low bits
    // pick the slot, spreads runs of consecutive codes over the array.
    struct KeyHash {
        std::uint64_t operator()(std::uint64_t key) const { return (key * 0x9E3779B97F4A7C15ull) >> 32; }
    };

    void add(const pugi::xml_node& tables);

    // By component: the text of the first NAME among its tables, or kNoText
    // while it has none.
    FlatMap<KeyHash> mComponents;
    // By component and code, for each component's first table only: the
    // code's first ERROR. Its DESCRIPTION is found when asked for: a load
    // then reads one attribute of each ERROR instead of also walking to its
    // text, and a lookup walks one element's children, whatever the size of
    // the table.
    FlatMap<KeyHash, pugi::xml_node_struct*> mErrors;
};

}  // namespace zelk::detail
