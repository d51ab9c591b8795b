#pragma once

// The texts a record takes from the error-code table, read in place: the
// lookups of ZelkErrorTable give a TStr, a copy of the text for every
// record, where a view into the loaded document serves as well.

#include <string_view>

#include "zelk/errortable.h"

namespace zelk::detail {

// One text that the table answers: a view into the loaded table, or the
// table's own TStr answer where a view could differ from it (a text that is
// not plain ASCII, which TStr checks and may repair; a table without an
// index). Valid while the table stays loaded as it is; not copyable, since
// the view may point into the copy.
class TableText {
public:
    TableText() = default;
    TableText(const TableText&) = delete;
    TableText& operator=(const TableText&) = delete;

    std::string_view view() const { return mView; }
    bool isEmpty() const { return mView.empty(); }

private:
    friend struct TableTexts;
    void setView(const char* text);
    void setCopy(TStr text);

    std::string_view mView;
    TStr mCopy;
};

struct TableTexts {
    // The bytes of GetVendorName(vendorId).
    static void vendorName(ZelkErrorTable& table, int vendorId, TableText& text);
    // The bytes of GetErrorDescription(vendorId, code).
    static void errorDescription(ZelkErrorTable& table, int vendorId, int code, TableText& text);
};

}  // namespace zelk::detail
