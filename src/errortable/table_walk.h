#pragma once

#include <pugixml.hpp>

#include <zelkutil/tstr.h>

namespace zelk::detail {

// The lookups as plain walks over a parsed table, in document order. The index
// answers from what these would find; the fuzz target holds the two side by
// side. Not exported.

// The NAME of the first TABLE with this VENDORID that has one.
TStr walkVendorName(const pugi::xml_document& document, int vendorId);

// The description of the code in the first TABLE with this VENDORID only.
TStr walkErrorDescription(const pugi::xml_document& document, int vendorId, int code);

// The DESCRIPTION of the first ERROR of the given element with this CODE.
TStr walkTableDescription(const pugi::xml_node& table, int code);

// Component and code numbers as the table writes them: decimal or 0x-hex,
// clamped to int, 0 when missing or without digits.
inline int readNumber(const pugi::xml_node& node, const char* attribute) { return node.attribute(attribute).as_int(0); }

}  // namespace zelk::detail
