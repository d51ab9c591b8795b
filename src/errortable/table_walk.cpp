/*
 * Scans the parsed document anew on each call, comparing numbers through readNumber, so an element
 * without the attribute matches 0, and returns a default TStr when nothing is found.
 */
#include "errortable/table_walk.h"

namespace zelk::detail {

TStr walkVendorName(const pugi::xml_document& document, int vendorId)
{
    const pugi::xml_node tables = document.child("ERRORTABLES");
    for (const pugi::xml_node table : tables.children("TABLE")) {
        if (readNumber(table, "VENDORID") != vendorId) continue;
        // A matching table without NAME does not end the search.
        const pugi::xml_node name = table.child("NAME");
        if (name) return TStr(name.child_value());
    }
    return TStr();
}

TStr walkErrorDescription(const pugi::xml_document& document, int vendorId, int code)
{
    // Without this element the node is null and has no children, so the loop is skipped.
    const pugi::xml_node tables = document.child("ERRORTABLES");
    for (const pugi::xml_node table : tables.children("TABLE")) {
        // Only the first table of the component is asked.
        if (readNumber(table, "VENDORID") == vendorId) return walkTableDescription(table, code);
    }
    return TStr();
}

TStr walkTableDescription(const pugi::xml_node& table, int code)
{
    for (const pugi::xml_node error : table.children("ERROR")) {
        // The first ERROR with the code decides: if it lacks a DESCRIPTION, a later duplicate that
        // has one is not reached.
        if (readNumber(error, "CODE") != code) continue;
        const pugi::xml_node description = error.child("DESCRIPTION");
        return description ? TStr(description.child_value()) : TStr();
    }
    return TStr();
}

}  // namespace zelk::detail
