/*
 * Fills a TableText from the index when the table is loaded and has one, and otherwise from the
 * table's own lookup, whose TStr is kept; index text is viewed in place if ASCII and copied if
 * not.
 */
#include "errortable/table_texts.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "errortable/table_index.h"

namespace zelk::detail {
namespace {

bool isAscii(const char* data, std::size_t size)
{
    std::size_t i = 0;
    // The mask keeps the top bit of each byte, which is set from 0x80 up. With 11 bytes, one step
    // tests 8 and the loop below the last 3.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if ((word & 0x8080808080808080ull) != 0) return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
    }
    return true;
}

}  // namespace

void TableText::setView(const char* text)
{
    // TStr(text) holds these bytes unchanged when they are ASCII.
    const std::size_t size = std::strlen(text);
    if (isAscii(text, size)) {
        mView = std::string_view(text, size);
    } else {
        setCopy(TStr(text));
    }
}

void TableText::setCopy(TStr text)
{
    // Moved before the view is taken: the view must point into mCopy, as the parameter is gone
    // after the return.
    mCopy = std::move(text);
    mView = mCopy.toStringView();
}

void TableTexts::vendorName(ZelkErrorTable& table, int vendorId, TableText& text)
{
    if (table.mLoaded && table.mIndex) {
        // As GetVendorName: no text is an empty one.
        const char* name = table.mIndex->vendorName(vendorId);
        text.setView(name != nullptr ? name : "");
        return;
    }
    text.setCopy(table.GetVendorName(vendorId));
}

void TableTexts::errorDescription(ZelkErrorTable& table, int vendorId, int code, TableText& text)
{
    if (table.mLoaded && table.mIndex) {
        const char* description = table.mIndex->errorDescription(vendorId, code);
        text.setView(description != nullptr ? description : "");
        return;
    }
    text.setCopy(table.GetErrorDescription(vendorId, code));
}

}  // namespace zelk::detail
