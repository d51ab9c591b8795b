#pragma once

#include <memory>

#include <pugixml.hpp>

#include <zelkutil/zelkutil.h>

#include "zelk/export.h"

namespace zelk::detail {
class TableIndex;
struct TableTexts;
}  // namespace zelk::detail

// Component names and status-code descriptions from "ZelkErrorCodes.xml":
// <ERRORTABLES><TABLE VENDORID="n"><NAME>..</NAME><ERROR CODE="c">
// <DESCRIPTION>..</DESCRIPTION></ERROR>..</TABLE>..</ERRORTABLES>, codes in
// decimal or behind 0x. The whole document is kept in memory from Load() to
// the next Load() or destruction. Every miss, and every lookup while not
// loaded, gives an empty text. Lookups answer as a walk of the file in order
// would (the first TABLE of a component answers), from an index built once
// per Load().
class ZELK_API ZelkErrorTable {
public:
    // Keeps the path (UTF-8); loads nothing.
    ZelkErrorTable(const TStr& pathName = TStr());
    ~ZelkErrorTable();

    ZelkErrorTable(const ZelkErrorTable&) = delete;
    ZelkErrorTable& operator=(const ZelkErrorTable&) = delete;

    // Changes the path for the next Load(); what is loaded stays.
    void SetPathName(const TStr& pathName);
    // Reads and parses the file anew. False, and nothing loaded, when the path
    // is empty or the file is missing, unreadable or not valid XML.
    bool Load();
    // The NAME of component vendorId.
    TStr GetVendorName(int vendorId);
    // The DESCRIPTION of status code `code` of component vendorId.
    TStr GetErrorDescription(int vendorId, int code);

protected:
    // The DESCRIPTION of `code` inside one TABLE element, loaded or not.
    TStr GetVendorErrorDescription(pugi::xml_node table, int code);

private:
    friend struct zelk::detail::TableTexts;  // the library's records read the texts in place

    TStr mPathName;
    bool mLoaded;
    pugi::xml_document mDocument;
    // The answers of the loaded document by number, built by each Load that
    // succeeds; null otherwise (or when memory ran out: lookups then walk).
    std::unique_ptr<zelk::detail::TableIndex> mIndex;
};
