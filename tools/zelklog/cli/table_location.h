#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <zelk/errortable.h>

#include "read/record_fields.h"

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

// The table at errorTablePath(), loaded by whichever thread asks first;
// read by several at once after that.
class SharedTable {
public:
    ResolvedTable& get()
    {
        std::call_once(mOnce, [this] { mTable.emplace(); });
        return *mTable;
    }

private:
    std::once_flag mOnce;
    std::optional<ResolvedTable> mTable;
};

// The table's descriptions, loaded on first use and asked once per
// component and code. A lookup keeps its answers for itself: one per thread,
// each over the same table.
DescriptionLookup tableLookup(std::shared_ptr<SharedTable> table = std::make_shared<SharedTable>());

}  // namespace zelklog
