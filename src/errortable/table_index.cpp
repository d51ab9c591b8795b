#include "errortable/table_index.h"

#include <cstdint>
#include <new>

#include "errortable/table_walk.h"

namespace zelk::errortable {

namespace {

std::uint64_t componentKey(int vendorId) { return static_cast<std::uint32_t>(vendorId); }

std::uint64_t codeKey(int vendorId, int code)
{
    return (std::uint64_t{static_cast<std::uint32_t>(vendorId)} << 32) | static_cast<std::uint32_t>(code);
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
    for (const pugi::xml_node table : tables.children("TABLE")) {
        const int vendorId = readNumber(table, "VENDORID");
        bool firstTable = false;
        Component& component = mComponents.emplace(componentKey(vendorId), Component{nullptr}, &firstTable);
        if (component.name == nullptr) {
            const pugi::xml_node name = table.child("NAME");
            if (name) component.name = name.child_value();
        }
        // Later tables of a component are never asked for descriptions.
        if (!firstTable) continue;
        for (const pugi::xml_node error : table.children("ERROR")) {
            const pugi::xml_node description = error.child("DESCRIPTION");
            mDescriptions.emplace(codeKey(vendorId, readNumber(error, "CODE")),
                                  description ? description.child_value() : nullptr);
        }
    }
}

const char* TableIndex::vendorName(int vendorId) const
{
    const Component* component = mComponents.find(componentKey(vendorId));
    return component != nullptr ? component->name : nullptr;
}

const char* TableIndex::errorDescription(int vendorId, int code) const
{
    const char* const* description = mDescriptions.find(codeKey(vendorId, code));
    return description != nullptr ? *description : nullptr;
}

}  // namespace zelk::errortable
