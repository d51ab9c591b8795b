#pragma once

// The library's own records write their lines through these, straight from
// the bytes they hold: the same lines, with the same checks, as the public
// write and writeDebugLog of ZelkDelimitedFile, without building a TStr or a
// list for each entry.

#include <initializer_list>
#include <mutex>
#include <string_view>

#include "zelk/logfile.h"

namespace zelk::detail {

// Pieces written one after the other as one key, value or field.
using TextPieces = std::initializer_list<std::string_view>;

class RecordLines {
public:
    // One key/value line: the section's header, a tab and the pieces, which
    // hold the keys, '=' and ',' as the line shows them ({"File=", name,
    // ",Line=", line}); as ZelkDelimitedFile::write with those entries.
    // piecesLock, when given, is a lock that the caller took before taking
    // the pieces (texts that another thread may change); it is released once
    // they are copied into the line, before the line is written out.
    static bool keyValueLine(ZelkDelimitedFile& file, TextPieces text,
                             std::unique_lock<std::mutex>* piecesLock = nullptr);
    // As ZelkDelimitedFile::writeDebugLog.
    static bool fields(ZelkDelimitedFile& file, std::initializer_list<TextPieces> fields,
                       std::string_view separator, std::unique_lock<std::mutex>* piecesLock = nullptr);
};

}  // namespace zelk::detail
