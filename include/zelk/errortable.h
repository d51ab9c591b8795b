#pragma once

#include <memory>

#include <pugixml.hpp>

#include <zelkutil/zelkutil.h>

#include "zelk/export.h"

namespace zelk::errortable {
class TableIndex;
}

// Component names and status-code descriptions from "ZelkErrorCodes.xml".
// Every miss gives an empty text.
class ZELK_API ZelkErrorTable {
public:
    ZelkErrorTable(const TStr& pathName = TStr());
    ~ZelkErrorTable();

    ZelkErrorTable(const ZelkErrorTable&) = delete;
    ZelkErrorTable& operator=(const ZelkErrorTable&) = delete;

    void SetPathName(const TStr& pathName);
    bool Load();
    TStr GetVendorName(int vendorId);
    TStr GetErrorDescription(int vendorId, int code);

protected:
    TStr GetVendorErrorDescription(pugi::xml_node table, int code);

private:
    TStr mPathName;
    bool mLoaded;
    pugi::xml_document mDocument;
    // The answers of the loaded document by number, built by each Load that
    // succeeds; null otherwise (or when memory ran out: lookups then walk).
    std::unique_ptr<zelk::errortable::TableIndex> mIndex;
};
