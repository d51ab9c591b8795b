#include "cli/table_location.h"

#include <map>
#include <memory>
#include <optional>

#include <zelkutil/zelkutil.h>

namespace zelklog {

std::string errorTablePath() { return ZelkUtil::getZelkErrorTablePath().utf8(); }

ResolvedTable::ResolvedTable() : mPath(errorTablePath()), mTable(TStr(mPath.c_str())), mLoaded(false)
{
    mLoaded = mTable.Load();
}

DescriptionLookup tableLookup(std::shared_ptr<SharedTable> table)
{
    auto cache = std::make_shared<std::map<std::pair<long long, long long>, std::string>>();
    return [table = std::move(table), cache](long long vendor, long long code) -> std::optional<std::string> {
        ResolvedTable& resolved = table->get();
        if (!resolved.loaded()) return std::nullopt;
        const auto key = std::make_pair(vendor, code);
        auto found = cache->find(key);
        if (found == cache->end()) {
            const TStr text = resolved.table().GetErrorDescription(static_cast<int>(vendor), static_cast<int>(code));
            found = cache->emplace(key, text.utf8()).first;
        }
        return found->second;
    };
}

}  // namespace zelklog
