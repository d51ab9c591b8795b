#pragma once

#include <pugixml.hpp>

#include <zelkutil/tstr.h>

namespace zelk::platform {

// Parses the XML file at path into document with pugixml's default options and
// automatic encoding detection. pugixml empties the document first; it stays
// empty when the file cannot be read. True when the parse succeeded.
bool loadDocumentFile(pugi::xml_document& document, const TStr& path);

}  // namespace zelk::platform
