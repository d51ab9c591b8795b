#include "errortable/table_index.h"

#include <cstddef>
#include <new>

#include "errortable/table_walk.h"


namespace zelk::detail {

namespace {

// Stored where the walk finds an element that gives no text: a matching
// TABLE without NAME, an ERROR without DESCRIPTION.
const char kNoText[] = "";

std::uint64_t componentKey(int vendorId) { return static_cast<std::uint32_t>(vendorId); }

std::uint64_t codeKey(int vendorId, int code)
{
    return (std::uint64_t{static_cast<std::uint32_t>(vendorId)} << 32) | static_cast<std::uint32_t>(code);
}

const char* answer(const char* text) { return text == kNoText ? nullptr : text; }

// Children of all TABLEs: at least as many as their ERRORs, counted without
// comparing names, to size the index once.
std::size_t childrenOfTables(const pugi::xml_node& tables)
{
    std::size_t count = 0;
    for (pugi::xml_node table = tables.first_child(); table; table = table.next_sibling()) {
        for (pugi::xml_node child = table.first_child(); child; child = child.next_sibling()) ++count;
    }
    return count;
}

}  // namespace

std::unique_ptr<TableIndex> TableIndex::build(const pugi::xml_document& document) noexcept
{
    try {
        std::unique_ptr<TableIndex> index(new TableIndex);
        index->add(document.child("ERRORTABLES"));
        return index;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void TableIndex::add(const pugi::xml_node& tables)
{
    mDescriptions.reserve(childrenOfTables(tables));
    for (const pugi::xml_node table : tables.children("TABLE")) {
        const int vendorId = readNumber(table, "VENDORID");
        const std::uint64_t component = componentKey(vendorId);
        bool firstTable = false;
        const char* name = mComponents.emplace(component, kNoText, &firstTable);
        if (name == kNoText) {
            const pugi::xml_node element = table.child("NAME");
            if (element) mComponents.replace(component, element.child_value());
        }
        // Later tables of a component are never asked for descriptions.
        if (!firstTable) continue;
        for (const pugi::xml_node error : table.children("ERROR")) {
            const pugi::xml_node description = error.child("DESCRIPTION");
            mDescriptions.emplace(codeKey(vendorId, readNumber(error, "CODE")),
                                  description ? description.child_value() : kNoText);
        }
    }
}

const char* TableIndex::vendorName(int vendorId) const { return answer(mComponents.find(componentKey(vendorId))); }

const char* TableIndex::errorDescription(int vendorId, int code) const
{
    return answer(mDescriptions.find(codeKey(vendorId, code)));
}

}  // namespace zelk::detail
