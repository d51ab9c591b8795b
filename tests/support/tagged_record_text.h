#pragma once

// The texts a tagged record is made of, shared by the record's maker
// (tagged_record.cpp, which needs the error-log library) and the checker
// (tagged_records.cpp, which does not).

#include <cstddef>
#include <string>

#include "support/tagged_records.h"

namespace zelktest {

// "w<writer>-s<sequence>".
std::string tagOf(int writer, int sequence);
// "line <index + 1>: " and the start of text, for a problem's note.
std::string lineNote(std::size_t index, const std::string& text);
// What follows the tag in the description.
const std::string& paddingOf(RecordSize size);

}  // namespace zelktest
