// Where each record's bytes are (its file and byte range), as a shipper
// keeps it: a reading started at a record's end gives exactly the records
// that start there or later, with the same places and line numbers; a
// record cut out of a line ends at that line's start, so that going on from
// it never skips the rest of the line.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "read/log_input.h"
#include "support/temp_dir.h"

using namespace zelklog;

namespace {

struct Read {
    RecordPlace place;
    std::size_t firstLine = 0;
    LineForm form = LineForm::Unparsed;
};

// Every record of the file, read from offset (lines counted from lines).
std::vector<Read> readFrom(const std::string& path, std::uint64_t offset = 0, std::size_t lines = 0)
{
    LogInput input(path);
    std::string message;
    EXPECT_TRUE(input.open(message)) << message;
    if (offset > 0) {
        EXPECT_TRUE(input.startAt(offset, lines));
    }
    std::vector<Read> records;
    LogRecord record;
    while (input.next(record, false) == LogInput::Status::Record) {
        records.push_back({record.place, record.firstLine, record.form});
    }
    return records;
}

const std::string kRecord = "2024/03/07 14:05:09 812\tReason=Fatal error\n"
                            "2024/03/07 14:05:09 812\tVendorID=1\n"
                            "2024/03/07 14:05:09 812\tVendorError=12 [a]\n";
const std::string kCrLf = "2024/03/07 14:05:10 813 [Core] a Windows line end \r\n";
const std::string kFragment = "2024/03/07 14:05:11 814\tReason=Fatal er";
const std::string kGlued = "2024/03/07 14:05:12 815 [Core] glued to a writer's fragment \n";
const std::string kLast = "2024/03/07 14:05:13 816 [Core] no line end yet";

}  // namespace

TEST(RecordPlace, EachRecordKnowsItsFileAndBytesAndReadingGoesOnFromItsEnd)
{
    zelktest::TempDir dir;
    const std::string log = dir.file("app.log");
    const std::string text = kRecord + kCrLf + kFragment + kGlued + kLast;
    ASSERT_TRUE(zelktest::writeFile(log, text));
    const platform::FileIdentity identity = platform::pathIdentity(log);

    const std::uint64_t fifthLine = kRecord.size() + kCrLf.size();
    struct Expected {
        std::uint64_t start, end;
        std::size_t firstLine, endLine;
    };
    const Expected expected[] = {
        {0, kRecord.size(), 1, 3},
        {kRecord.size(), fifthLine, 4, 4},
        // The fragment ends where its line starts: the glued record behind
        // it is read again from there.
        {fifthLine, fifthLine, 5, 4},
        {fifthLine + kFragment.size(), fifthLine + kFragment.size() + kGlued.size(), 5, 5},
        {fifthLine + kFragment.size() + kGlued.size(), text.size(), 6, 6},
    };
    const std::vector<Read> all = readFrom(log);
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        EXPECT_EQ(all[i].place.volume, identity.volume);
        EXPECT_EQ(all[i].place.file, identity.id);
        EXPECT_EQ(all[i].place.start, expected[i].start);
        EXPECT_EQ(all[i].place.end, expected[i].end);
        EXPECT_EQ(all[i].firstLine, expected[i].firstLine);
        EXPECT_EQ(all[i].place.endLine, expected[i].endLine);
    }

    // Going on from each record's end.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        SCOPED_TRACE("from the end of record " + std::to_string(i + 1));
        const std::vector<Read> rest = readFrom(log, all[i].place.end, all[i].place.endLine);
        std::vector<Read> wanted;
        for (const Read& record : all) {
            if (record.place.start >= all[i].place.end) wanted.push_back(record);
        }
        ASSERT_EQ(rest.size(), wanted.size());
        for (std::size_t k = 0; k < rest.size(); ++k) {
            EXPECT_EQ(rest[k].place.start, wanted[k].place.start);
            EXPECT_EQ(rest[k].place.end, wanted[k].place.end);
            EXPECT_EQ(rest[k].firstLine, wanted[k].firstLine);
            EXPECT_EQ(rest[k].form, wanted[k].form);
        }
    }
}
