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
    struct Entry {
        TextPieces key;
        TextPieces value;
    };

    // As ZelkDelimitedFile::write with one entry or a list of entries.
    // piecesLock, when given, is a lock that the caller took before taking
    // the pieces (texts that another thread may change); it is released once
    // they are copied into the line, before the line is written out.
    static bool keyValue(ZelkDelimitedFile& file, TextPieces key, TextPieces value,
                         std::unique_lock<std::mutex>* piecesLock = nullptr);
    static bool keyValues(ZelkDelimitedFile& file, std::initializer_list<Entry> entries,
                          std::unique_lock<std::mutex>* piecesLock = nullptr);
    // As ZelkDelimitedFile::writeDebugLog.
    static bool fields(ZelkDelimitedFile& file, std::initializer_list<TextPieces> fields,
                       std::string_view separator, std::unique_lock<std::mutex>* piecesLock = nullptr);
};

}  // namespace zelk::detail
