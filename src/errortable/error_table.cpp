#include "zelk/errortable.h"

#include "errortable/document_file.h"

namespace {

// Component and code numbers as the table writes them: decimal or 0x-hex,
// clamped to int, 0 when missing.
int readNumber(const pugi::xml_node& node, const char* attribute)
{
    return node.attribute(attribute).as_int(0);
}

TStr textOf(const pugi::xml_node& element) { return TStr(element.child_value()); }

}  // namespace

ZelkErrorTable::ZelkErrorTable(const TStr& pathName) : mPathName(pathName), mLoaded(false) {}

ZelkErrorTable::~ZelkErrorTable() = default;

void ZelkErrorTable::SetPathName(const TStr& pathName) { mPathName = pathName; }

bool ZelkErrorTable::Load()
{
    mLoaded = false;
    if (mPathName.isEmpty()) return false;
    mLoaded = zelk::errortable::loadDocumentFile(mDocument, mPathName);
    return mLoaded;
}

TStr ZelkErrorTable::GetVendorName(int vendorId)
{
    if (!mLoaded) return TStr();
    const pugi::xml_node tables = mDocument.child("ERRORTABLES");
    if (!tables) return TStr();
    for (const pugi::xml_node table : tables.children("TABLE")) {
        if (readNumber(table, "VENDORID") != vendorId) continue;
        // A matching table without NAME does not end the search.
        const pugi::xml_node name = table.child("NAME");
        if (name) return textOf(name);
    }
    return TStr();
}

TStr ZelkErrorTable::GetErrorDescription(int vendorId, int code)
{
    if (!mLoaded) return TStr();
    const pugi::xml_node tables = mDocument.child("ERRORTABLES");
    if (!tables) return TStr();
    for (const pugi::xml_node table : tables.children("TABLE")) {
        // Only the first table of the component is asked.
        if (readNumber(table, "VENDORID") == vendorId) return GetVendorErrorDescription(table, code);
    }
    return TStr();
}

TStr ZelkErrorTable::GetVendorErrorDescription(pugi::xml_node table, int code)
{
    for (const pugi::xml_node error : table.children("ERROR")) {
        if (readNumber(error, "CODE") != code) continue;
        const pugi::xml_node description = error.child("DESCRIPTION");
        return description ? textOf(description) : TStr();
    }
    return TStr();
}
