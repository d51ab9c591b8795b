#pragma once

#include <string>

#include <zelk/errortable.h>

#include "record_fields.h"

namespace zelklog {

// The path of "ZelkErrorCodes.xml" that a logger loads, as the utility
// library gives it. Empty when the utility library knows no data location.
std::string errorTablePath();

// The error-code table at errorTablePath(), loaded once.
class ResolvedTable {
public:
    ResolvedTable();
    const std::string& path() const { return mPath; }
    bool loaded() const { return mLoaded; }
    ZelkErrorTable& table() { return mTable; }

private:
    std::string mPath;
    ZelkErrorTable mTable;
    bool mLoaded;
};

// The table's descriptions, loaded on first use and asked once per
// component and code.
DescriptionLookup tableLookup();

}  // namespace zelklog
