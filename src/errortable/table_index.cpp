#include "errortable/table_index.h"

#include <cstddef>
#include <new>
#include <utility>

#include "errortable/table_number.h"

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

template <std::size_t... I>
bool sameBytes(const char* actual, const char* expected, std::index_sequence<I...>)
{
    return ((actual[I] == expected[I]) && ...);
}

// Whether a node's or attribute's name is `expected`, compared as pugixml's
// named lookups compare names (whole, case-sensitive). Unrolled into
// compares with constants, since the index compares a few names for every
// code of the file; it stops at the first byte that differs, so it never
// reads past the end of `actual`.
template <std::size_t N>
bool isNamed(const char* actual, const char (&expected)[N])
{
    return sameBytes(actual, expected, std::make_index_sequence<N>());
}

// The value of the node's first attribute with this name, "" when it has none
// (which reads as 0, as a missing attribute does for as_int). A null
// attribute's name is "", so the usual case, the first attribute, needs no
// test of its own.
template <std::size_t N>
const char* attributeValue(const pugi::xml_node& node, const char (&name)[N])
{
    const pugi::xml_attribute first = node.first_attribute();
    if (isNamed(first.name(), name)) return first.value();
    for (pugi::xml_attribute attribute = first.next_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (isNamed(attribute.name(), name)) return attribute.value();
    }
    return "";
}

// The text of the element's first DESCRIPTION child, or kNoText when it has
// none. In a table as it is usually written, the DESCRIPTION comes first.
const char* descriptionOf(const pugi::xml_node& error)
{
    const pugi::xml_node first = error.first_child();
    if (isNamed(first.name(), "DESCRIPTION")) return first.child_value();
    const pugi::xml_node description = error.child("DESCRIPTION");
    return description ? description.child_value() : kNoText;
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

// Walks with first_child and next_sibling and compares the names itself:
// pugixml's named iteration compares every name through strcmp, and each call
// into the shared pugixml is a large part of what a code costs here.
void TableIndex::add(const pugi::xml_node& tables)
{
    for (pugi::xml_node table = tables.first_child(); table; table = table.next_sibling()) {
        if (!isNamed(table.name(), "TABLE")) continue;
        const int vendorId = readTableNumber(attributeValue(table, "VENDORID"));
        const std::uint64_t component = componentKey(vendorId);
        bool firstTable = false;
        const char* name = mComponents.emplace(component, kNoText, &firstTable);
        // Later tables of a component are never asked for descriptions, only
        // for the name that the tables before them lacked.
        if (!firstTable) {
            if (name == kNoText) {
                const pugi::xml_node element = table.child("NAME");
                if (element) mComponents.replace(component, element.child_value());
            }
            continue;
        }
        // One pass over the children finds the first NAME and every ERROR.
        // A null node's name is "", so the test for the end of the children
        // waits until the name is not ERROR.
        bool named = false;
        for (pugi::xml_node child = table.first_child();; child = child.next_sibling()) {
            const char* childName = child.name();
            if (isNamed(childName, "ERROR")) {
                mErrors.append(codeKey(vendorId, readTableNumber(attributeValue(child, "CODE"))),
                               child.internal_object());
            } else if (!child) {
                break;
            } else if (!named && isNamed(childName, "NAME")) {
                named = true;
                mComponents.replace(component, child.child_value());
            }
        }
    }
    mErrors.index();
}

const char* TableIndex::vendorName(int vendorId) const { return answer(mComponents.find(componentKey(vendorId))); }

const char* TableIndex::errorDescription(int vendorId, int code) const
{
    pugi::xml_node_struct* const error = mErrors.find(codeKey(vendorId, code));
    return error == nullptr ? nullptr : answer(descriptionOf(pugi::xml_node(error)));
}

}  // namespace zelk::detail
