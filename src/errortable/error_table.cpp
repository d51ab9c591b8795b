/*
 * Answers vendor and error-code lookups from an XML document: Load reads it and tries to build an
 * index over it, and the lookups by number use that index, or walk the document when there is
 * none.
 */
#include "zelk/errortable.h"

#include "platform/document_file.h"
#include "errortable/table_index.h"
#include "errortable/table_walk.h"

ZelkErrorTable::ZelkErrorTable(const TStr& pathName) : mPathName(pathName), mLoaded(false) {}

ZelkErrorTable::~ZelkErrorTable() = default;

// Takes effect at the next Load; until then lookups keep answering from the table already loaded.
void ZelkErrorTable::SetPathName(const TStr& pathName) { mPathName = pathName; }

bool ZelkErrorTable::Load()
{
    // Cleared first, so a failed reload makes lookups by number return empty texts, not the
    // earlier table's.
    mLoaded = false;
    // The index points into the document, which the load below empties.
    mIndex.reset();
    if (mPathName.isEmpty()) return false;
    mLoaded = zelk::platform::loadDocumentFile(mDocument, mPathName);
    if (mLoaded) mIndex = zelk::detail::TableIndex::build(mDocument);
    return mLoaded;
}

TStr ZelkErrorTable::GetVendorName(int vendorId)
{
    if (!mLoaded) return TStr();
    if (!mIndex) return zelk::detail::walkVendorName(mDocument, vendorId);
    const char* name = mIndex->vendorName(vendorId);
    return name != nullptr ? TStr(name) : TStr();
}

TStr ZelkErrorTable::GetErrorDescription(int vendorId, int code)
{
    if (!mLoaded) return TStr();
    if (!mIndex) return zelk::detail::walkErrorDescription(mDocument, vendorId, code);
    const char* description = mIndex->errorDescription(vendorId, code);
    return description != nullptr ? TStr(description) : TStr();
}

// Works without a successful Load, since it reads neither mDocument nor mIndex.
TStr ZelkErrorTable::GetVendorErrorDescription(pugi::xml_node table, int code)
{
    // Any element may be passed here, from any document: always a walk.
    return zelk::detail::walkTableDescription(table, code);
}
