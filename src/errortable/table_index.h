#pragma once

#include <memory>

#include <pugixml.hpp>

#include "errortable/flat_map.h"

namespace zelk::errortable {

// The answers of a loaded table, gathered in one pass when it is loaded, so
// that a lookup costs the same for the first code of the file and the last.
// It answers what the plain walks (table_walk.h) answer, and points into the
// document's texts: it must go before the document is emptied or reloaded.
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
    struct Component {
        const char* name;  // the first NAME among the component's tables; null while none
    };

    void add(const pugi::xml_node& tables);

    FlatMap<Component> mComponents;
    // Keyed by component and code; the codes of each component's first
    // table only. A null text: the code's first ERROR has no DESCRIPTION.
    FlatMap<const char*> mDescriptions;
};

}  // namespace zelk::errortable
