#pragma once

// What the library's own records and loggers ask of the log file writer
// beyond its public operations.
//
// A record's lines, as writeKeyValueText and writeFieldText write them, with
// pieces marked as lasting: texts that the record holds (its fields), which
// stay as they are until the logger has written the record. A long lasting
// piece leaves for the file from where it is, inserted into the record's
// one write, instead of being copied into the writer's buffer: a record of
// any size costs the write of its bytes and little more.
//
// And a record built without a file: a record that another record's dump
// logs is built into a buffer of its own (capture), and written once the
// outer record has given back its locks.

#include <initializer_list>
#include <string>
#include <string_view>

class ZelkDelimitedFile;

namespace zelk::platform {
class LateClose;
}

namespace zelk::detail {

// The pieces of a line (counted from 0, over all fields of a field line)
// that last until the record is written, as bits: lastingPiece(1) |
// lastingPiece(3).
constexpr unsigned lastingPiece(int index) { return 1u << index; }

struct RecordLines {
    // writeKeyValueText, with lasting pieces.
    static bool keyValue(ZelkDelimitedFile& file, std::initializer_list<std::string_view> pieces, unsigned lasting);
    // writeFieldText, with lasting pieces.
    static bool fields(ZelkDelimitedFile& file,
                       std::initializer_list<std::initializer_list<std::string_view>> fields,
                       std::string_view separator, unsigned lasting);

    // Writes the record's lines and closes the file, as close() does; with
    // later, the file itself closes when later goes (after the locks).
    static void closeRecord(ZelkDelimitedFile& file, zelk::platform::LateClose* later);

    // From now on the file takes a record's lines without a file: nothing
    // is opened, locked or written. False, and nothing changed, when the
    // file is open already or has no name (a log call would drop the record
    // then too).
    static bool beginCapture(ZelkDelimitedFile& file);
    // Ends the capture: the record's bytes as the file stores them (line
    // ends included), and the section header the lines began with.
    static std::string endCapture(ZelkDelimitedFile& file);
    // Ends the capture and forgets its lines (a dump that threw).
    static void dropCapture(ZelkDelimitedFile& file);

    // Bytes built by a capture, added as they are to the record being
    // written (between a logger's openForRecord and close).
    static void addRecordBytes(ZelkDelimitedFile& file, std::string_view bytes);
    // The key/value header of file's section ("date time pid" and a tab),
    // empty before the first; and the same given to another writer, so that
    // it counts as having that section begun.
    static const std::string& sectionHeader(const ZelkDelimitedFile& file);
    static void takeSectionHeader(ZelkDelimitedFile& file, std::string header);

    // The writer's own operations and the ones above share these.
    static bool keyValueLine(ZelkDelimitedFile& file, std::initializer_list<std::string_view> pieces,
                             unsigned lasting);
    static bool fieldLine(ZelkDelimitedFile& file,
                          const std::initializer_list<std::initializer_list<std::string_view>>* fields,
                          const void* list, std::string_view separator, unsigned lasting);
};

}  // namespace zelk::detail
