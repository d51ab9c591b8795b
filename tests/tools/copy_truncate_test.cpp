// A followed log rotated by copy and truncate: what the follower had not
// read yet is only in the copy beside the log, which it reads on from where
// it stopped, plain or gzip, under each name rotation gives it; a copy that
// does not hold what it read is not taken, and then it says how many bytes
// are lost. Driven through the follower's own interface, so that "written
// after the last read" is exact and nothing depends on timing.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "read/log_input.h"
#include "read/rotated_copy.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

namespace {

// An error record as the library writes it, its reason the given text.
std::string recordText(const std::string& reason)
{
    const std::string header = "2027/01/02 15:05:09 812\t";
    return header + "Reason=" + reason + "\n" + header + "ComputerName=WS-0417\n" + header + "OS=6.2.9200.\n" + header +
           "File=setup.cpp,Line=88\n" + header + "VendorID=1 [Core]\n" + header +
           "VendorError=12 [Disk full] [while saving]\n";
}

std::string recordsText(const std::string& prefix, int from, int to)
{
    std::string text;
    for (int k = from; k <= to; ++k) text += recordText(prefix + " " + std::to_string(k));
    return text;
}

void append(const std::string& file, const std::string& bytes)
{
    std::ofstream out(std::filesystem::u8path(file), std::ios::binary | std::ios::app);
    out << bytes;
}

void truncate(const std::string& file) { std::filesystem::resize_file(std::filesystem::u8path(file), 0); }

// The reasons of what the follower hands out before it first has nothing
// more.
std::vector<std::string> handedOut(zelklog::LogInput& input)
{
    std::vector<std::string> reasons;
    zelklog::LogRecord record;
    while (input.next(record, true) == zelklog::LogInput::Status::Record) {
        std::string reason = "(no reason)";
        for (const zelklog::LogEntry& entry : record.entries) {
            if (entry.key == "Reason") reason = std::string(entry.value);
        }
        reasons.push_back(reason);
    }
    return reasons;
}

std::vector<std::string> reasons(const std::string& prefix, int from, int to)
{
    std::vector<std::string> out;
    for (int k = from; k <= to; ++k) out.push_back(prefix + " " + std::to_string(k));
    return out;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CopyTruncateTest : public ToolTest {
protected:
    static constexpr std::size_t kCut = 35;

    // A folder of its own per case, for the copies beside its log.
    std::string folder(const std::string& name)
    {
        const std::string made = path(name);
        std::filesystem::create_directory(std::filesystem::u8path(made));
        return made + zelktest::separator();
    }

    // zelklog rotate --copytruncate --keep 3 LOG, which must succeed.
    static void copyAndTruncate(const std::string& log)
    {
        const zelktest::ToolResult rotated = zelktest::runTool({"rotate", "--copytruncate", "--keep", "3", log});
        ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
    }

    // A follower of log that has read three records and the first kCut
    // bytes of a fourth, which stop inside its first line ("...Reason=betw").
    void startReading(zelklog::LogInput& input, const std::string& log)
    {
        ASSERT_TRUE(zelktest::writeFile(log, recordsText("before", 1, 3)));
        std::string message;
        ASSERT_TRUE(input.open(message)) << message;
        ASSERT_EQ(handedOut(input), reasons("before", 1, 3));
        const std::string fourth = recordText("between 4");
        append(log, fourth.substr(0, kCut));
        ASSERT_EQ(handedOut(input), std::vector<std::string>{});
        // The rest of it and one more, written after the last read.
        append(log, fourth.substr(kCut) + recordText("between 5"));
    }
};

}  // namespace

// Each name rotation gives a copy, plain and compressed, with and without the
// log growing back past the old read position before the follower looks or
// reads;
// an older copy that does not hold what was read lies beside it. The record
// cut at the last read is joined whole, and every record comes once.
TEST_F(CopyTruncateTest, FollowerReadsOnInTheCopyBesideTheLog)
{
    struct Case {
        const char* log;
        const char* copy;  // nullptr: zelklog rotate --copytruncate makes it
        bool gzip;
        bool growBack;
    };
    const Case cases[] = {
        {"app.log", "app.log.1", false, false},
        {"app.log", "app.log.1.gz", true, false},
        {"app.log", "app.log-20270102", false, true},
        {"app.log", "app.log-20270102.gz", true, true},
        {"app.log", "app-20270102.log", false, false},
        {"app.log", "app.1.log.gz", true, true},
        {"app.log", nullptr, false, false},
        {"app.log", nullptr, false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string where = folder("case" + std::to_string(index++));
        const std::string log = where + c.log;
        SCOPED_TRACE(std::string(c.copy != nullptr ? c.copy : "rotate --copytruncate") +
                     (c.growBack ? ", grown back" : ""));
        // An older copy, larger than the log, that holds other records.
        ASSERT_TRUE(zelktest::writeFile(where + "app.log.2", recordsText("older", 1, 9)));
        zelklog::LogInput input(log);
        startReading(input, log);
        if (c.copy == nullptr) {
            copyAndTruncate(log);
        } else {
            const std::string bytes = zelktest::readFile(log);
            ASSERT_TRUE(zelktest::writeFile(where + c.copy, c.gzip ? gzipped(bytes) : bytes));
            truncate(log);
        }
        // Grown back, far past the old read position: asked for records
        // before it looks, the follower takes none of what now lies behind
        // that position (the middle of other records).
        const int after = c.growBack ? 60 : 2;
        if (c.growBack) {
            append(log, recordsText("after", 1, after));
            EXPECT_EQ(handedOut(input), std::vector<std::string>{});
        }
        const std::string note = input.checkRotation();
        EXPECT_TRUE(contains(note, "reading the rest of the copy first")) << note;
        EXPECT_TRUE(contains(note, c.copy != nullptr ? c.copy : "app.log.1")) << note;
        if (!c.growBack) append(log, recordsText("after", 1, after));
        EXPECT_EQ(handedOut(input), joined(reasons("between", 4, 5), reasons("after", 1, after)));
        // Nothing more, and the log goes on being followed.
        EXPECT_EQ(input.checkRotation(), "");
        append(log, recordText("later"));
        EXPECT_EQ(handedOut(input), std::vector<std::string>{"later"});
    }
}

// No copy holds what was read last: one whose bytes before the read
// position differ (plain and gzip), or none at all. Or the copy ends before
// the read position and all of it had been read (logrotate copies without
// the writers' locks, and writes go on until it truncates). None is read,
// and the note says how many bytes were lost: those the follower saw past
// its last read before the log was emptied.
TEST_F(CopyTruncateTest, FollowerTakesNoCopyThatDoesNotHoldWhatItRead)
{
    // How the copy differs from the log as it was when it was emptied.
    enum class Edit { CutShort, LastByteRead, FirstByte };
    struct Case {
        const char* copy;  // nullptr: no copy
        bool gzip;
        Edit edit;
        const char* note;
    };
    const Case cases[] = {
        {nullptr, false, Edit::CutShort, "no copy"},
        {"app.log.1", false, Edit::LastByteRead, "no copy"},
        {"app.log-20270102", false, Edit::FirstByte, "no copy"},
        {"app.log.1.gz", true, Edit::FirstByte, "no copy"},
        {"app.log.1", false, Edit::CutShort, "all of the copy had been read"},
        {"app.log-20270102.gz", true, Edit::CutShort, "all of the copy had been read"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string where = folder("case" + std::to_string(index++));
        const std::string log = where + "app.log";
        SCOPED_TRACE(std::string(c.copy != nullptr ? c.copy : "no copy") + ", " + std::to_string(int(c.edit)));
        zelklog::LogInput input(log);
        startReading(input, log);
        // The follower has looked once since the last read: what it saw past
        // that read is what it can say is lost.
        EXPECT_EQ(input.checkRotation(), "");
        const std::string bytes = zelktest::readFile(log);
        const std::size_t readTo = recordsText("before", 1, 3).size() + kCut;
        const std::size_t unread = bytes.size() - readTo;
        if (c.copy != nullptr) {
            std::string copy = bytes;
            if (c.edit == Edit::CutShort) {
                copy.resize(readTo - 1);
            } else {
                const std::size_t at = c.edit == Edit::LastByteRead ? readTo - 1 : 0;
                copy[at] = copy[at] == 'x' ? 'y' : 'x';
            }
            ASSERT_TRUE(zelktest::writeFile(where + c.copy, c.gzip ? gzipped(copy) : copy));
        }
        truncate(log);
        append(log, recordText("after 1"));
        const std::string note = input.checkRotation();
        EXPECT_TRUE(contains(note, c.note)) << note;
        EXPECT_TRUE(contains(note, " " + std::to_string(unread) + " bytes")) << note;
        // What was read of the record cut off, as it stands, then the new one.
        EXPECT_EQ(handedOut(input), (std::vector<std::string>{"betw", "after 1"}));
    }
}

// A log that replaced the one being read (rotation by rename) is copied and
// truncated before the follower got to it: its records come from the copy,
// then what was written to it since.
TEST_F(CopyTruncateTest, FollowerFindsTheCopyOfALogItHadNotReadYet)
{
    const std::string where = folder("queued");
    const std::string log = where + "app.log";
    ASSERT_TRUE(zelktest::writeFile(log, recordsText("first", 1, 2)));
    zelklog::LogInput input(log);
    std::string message;
    ASSERT_TRUE(input.open(message)) << message;
    ASSERT_EQ(handedOut(input), reasons("first", 1, 2));
    // Renamed away, written once more, and a new log in its place.
    std::filesystem::rename(std::filesystem::u8path(log), std::filesystem::u8path(where + "app.log.1"));
    append(where + "app.log.1", recordText("first 3"));
    ASSERT_TRUE(zelktest::writeFile(log, recordsText("second", 1, 2)));
    EXPECT_TRUE(contains(input.checkRotation(), "has been replaced"));
    // The new log copied and emptied while the old one is still being read.
    append(log, recordText("second 3"));
    std::filesystem::rename(std::filesystem::u8path(where + "app.log.1"), std::filesystem::u8path(where + "app.log.2"));
    ASSERT_TRUE(zelktest::writeFile(where + "app.log.1", zelktest::readFile(log)));
    truncate(log);
    append(log, recordText("third 1"));
    const std::string note = input.checkRotation();
    EXPECT_TRUE(contains(note, "before it was read; reading the copy first")) << note;
    EXPECT_EQ(handedOut(input),
              joined(joined(std::vector<std::string>{"first 3"}, reasons("second", 1, 3)), {"third 1"}));
}

// The log being followed had records the follower had seen at its last look
// but not read yet when it was copied and emptied.
TEST_F(CopyTruncateTest, FollowerFindsTheCopyOfWhatItHadSeenButNotRead)
{
    const std::string where = folder("unread");
    const std::string log = where + "app.log";
    ASSERT_TRUE(zelktest::writeFile(log, ""));
    zelklog::LogInput input(log);
    std::string message;
    ASSERT_TRUE(input.open(message)) << message;
    EXPECT_EQ(handedOut(input), std::vector<std::string>{});
    append(log, recordsText("first", 1, 2));
    EXPECT_EQ(input.checkRotation(), "");
    ASSERT_TRUE(zelktest::writeFile(where + "app.log.1", zelktest::readFile(log)));
    truncate(log);
    append(log, recordText("second 1"));
    const std::string note = input.checkRotation();
    EXPECT_TRUE(contains(note, "reading the rest of the copy first")) << note;
    EXPECT_EQ(handedOut(input), joined(reasons("first", 1, 2), {"second 1"}));
}

namespace {

// A record handed out: its reason and its place.
struct Placed {
    std::string reason;
    zelklog::RecordPlace place;
};

std::vector<Placed> placesHandedOut(zelklog::LogInput& input)
{
    std::vector<Placed> out;
    zelklog::LogRecord record;
    while (input.next(record, true) == zelklog::LogInput::Status::Record) {
        Placed placed{"(no reason)", record.place};
        for (const zelklog::LogEntry& entry : record.entries) {
            if (entry.key == "Reason") placed.reason = std::string(entry.value);
        }
        out.push_back(placed);
    }
    return out;
}

// Where the record of each reason starts in data (the log's bytes as they
// were written, one emptying after the other).
std::uint64_t startIn(const std::string& data, const std::string& reason)
{
    const std::size_t at = data.find("\tReason=" + reason + "\n");
    return at == std::string::npos ? ~std::uint64_t(0) : data.rfind('\n', at) + 1;
}

// Every record is placed in the log's own file, where it starts in all the
// log ever held (data), with the places of its data behind every earlier
// one; their reasons, in order.
std::vector<std::string> expectPlacedIn(const std::vector<Placed>& records, const zelklog::RecordPlace& before,
                                        const zelklog::platform::FileIdentity& log, const std::string& data)
{
    std::vector<std::string> reasons;
    std::uint64_t last = before.end;
    for (const Placed& record : records) {
        reasons.push_back(record.reason);
        EXPECT_EQ(record.place.volume, log.volume) << record.reason;
        EXPECT_EQ(record.place.file, log.id) << record.reason;
        EXPECT_EQ(record.place.start, startIn(data, record.reason)) << record.reason;
        EXPECT_GE(record.place.start, last) << record.reason;
        EXPECT_GE(record.place.start, record.place.base) << record.reason;
        last = record.place.end;
    }
    return reasons;
}

}  // namespace

// A follower's records keep their places across copies and truncations:
// those read from the copy are placed as they were in the log, those of the
// log emptied and written again behind all it held, also when it was copied
// and emptied twice between two looks (LOG.2, then LOG.1, both read). So the
// places, from which `zelklog ship` makes its ids, never repeat.
TEST_F(CopyTruncateTest, RecordsKeepTheirPlacesAcrossCopiesAndTruncations)
{
    struct Case {
        const char* name;
        int rotations;  // by zelklog rotate --copytruncate; 0: a copy made here
        bool gzip;
    };
    const Case cases[] = {{"plain copy", 0, false}, {"gzip copy", 0, true}, {"rotated once", 1, false},
                          {"rotated twice between looks", 2, false}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string where = folder("places" + std::to_string(index++));
        const std::string log = where + "app.log";
        zelklog::LogInput input(log);
        startReading(input, log);
        const zelklog::platform::FileIdentity identity = zelklog::platform::pathIdentity(log);
        std::string data = zelktest::readFile(log);
        const zelklog::RecordPlace none;
        if (c.rotations == 0) {
            ASSERT_TRUE(zelktest::writeFile(where + "app.log.1", c.gzip ? gzipped(data) : data));
            truncate(log);
        }
        for (int r = 0; r < c.rotations; ++r) {
            if (r > 0) {
                append(log, recordsText("middle", 1, 2));
                data += recordsText("middle", 1, 2);
            }
            copyAndTruncate(log);
        }
        append(log, recordsText("after", 1, 2));
        data += recordsText("after", 1, 2);
        const std::string note = input.checkRotation();
        EXPECT_TRUE(contains(note, "reading the rest of the copy first")) << note;
        std::vector<std::string> expected = reasons("between", 4, 5);
        if (c.rotations == 2) expected = joined(expected, reasons("middle", 1, 2));
        EXPECT_EQ(expectPlacedIn(placesHandedOut(input), none, identity, data),
                  joined(expected, reasons("after", 1, 2)));
    }
}

// Emptied with no copy beside it: what the follower had not read is lost,
// and the new data is placed behind all the log held as far as it knew
// (its size at the last look).
TEST_F(CopyTruncateTest, WithoutACopyTheNewDataIsPlacedBehindAllTheLogHeld)
{
    const std::string where = folder("nocopy");
    const std::string log = where + "app.log";
    zelklog::LogInput input(log);
    startReading(input, log);
    EXPECT_EQ(input.checkRotation(), "");
    const std::uint64_t seen = zelktest::readFile(log).size();
    truncate(log);
    append(log, recordsText("after", 1, 2));
    EXPECT_TRUE(contains(input.checkRotation(), "no copy"));
    const std::vector<Placed> records = placesHandedOut(input);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].reason, "betw");
    EXPECT_EQ(records[1].place.base, seen);
    EXPECT_EQ(records[1].place.start, seen);
    EXPECT_EQ(records[2].place.start, seen + recordText("after 1").size());
}

// A later run goes on behind a record an earlier one read (as `zelklog ship
// --state` does), after the log was copied and emptied meanwhile (once,
// twice, into a gzip copy, grown back past the old position) or not at all:
// it reads the rest of the copy, then the log, and gives every record the
// place the earlier run would have given it. With no copy it says what is
// not accounted for and places the new data behind what it had read.
TEST_F(CopyTruncateTest, ALaterRunGoesOnBehindTheRecordAnEarlierOneRead)
{
    enum class Then { Nothing, CopyPlain, CopyGzip, GrownBack, RotatedTwice, NoCopy };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {{"not rotated", Then::Nothing},          {"plain copy", Then::CopyPlain},
                          {"gzip copy", Then::CopyGzip},            {"grown back past it", Then::GrownBack},
                          {"rotated twice", Then::RotatedTwice},    {"no copy", Then::NoCopy}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string where = folder("resumed" + std::to_string(index++));
        const std::string log = where + "app.log";
        ASSERT_TRUE(zelktest::writeFile(log, recordsText("before", 1, 3)));
        // The earlier run: three records, and what it read last.
        zelklog::RecordPlace last;
        std::shared_ptr<const zelklog::ReadMark> mark;
        {
            zelklog::LogInput earlier(log);
            std::string message;
            ASSERT_TRUE(earlier.open(message)) << message;
            const std::vector<Placed> records = placesHandedOut(earlier);
            ASSERT_EQ(records.size(), 3u);
            last = records.back().place;
            mark = earlier.lastRead();
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->known.at + mark->known.bytes.size(), last.end);
        }
        const zelklog::platform::FileIdentity identity = zelklog::platform::pathIdentity(log);
        // Written while no one reads.
        append(log, recordsText("between", 4, 5));
        std::string data = zelktest::readFile(log);
        std::vector<std::string> expected = reasons("between", 4, 5);
        switch (c.then) {
            case Then::Nothing:
                break;
            case Then::CopyPlain:
            case Then::CopyGzip:
                ASSERT_TRUE(zelktest::writeFile(where + (c.then == Then::CopyGzip ? "app.log.1.gz" : "app.log.1"),
                                                c.then == Then::CopyGzip ? gzipped(data) : data));
                truncate(log);
                break;
            case Then::GrownBack:
            case Then::RotatedTwice:
                copyAndTruncate(log);
                if (c.then == Then::RotatedTwice) {
                    append(log, recordsText("middle", 1, 2));
                    data += recordsText("middle", 1, 2);
                    expected = joined(expected, reasons("middle", 1, 2));
                    copyAndTruncate(log);
                }
                break;
            case Then::NoCopy:
                truncate(log);
                // Lost: the new data is placed behind what was read.
                data.resize(last.end);
                expected.clear();
                break;
        }
        const int after = c.then == Then::GrownBack ? 60 : 2;
        append(log, recordsText("after", 1, after));
        data += recordsText("after", 1, after);
        expected = joined(expected, reasons("after", 1, after));
        if (c.then == Then::GrownBack) {
            ASSERT_GT(zelktest::readFile(log).size(), last.end);
        }

        zelklog::LogInput later(log);
        std::string message;
        ASSERT_TRUE(later.open(message)) << message;
        const std::string note = later.resume(last.base, last.end, last.endLine, &mark->known);
        switch (c.then) {
            case Then::Nothing:
                EXPECT_EQ(note, "");
                break;
            case Then::NoCopy:
                EXPECT_TRUE(contains(note, "not accounted for")) << note;
                break;
            default:
                EXPECT_TRUE(contains(note, "reading the rest of the copy first")) << note;
                break;
        }
        EXPECT_EQ(expectPlacedIn(placesHandedOut(later), last, identity, data), expected);
    }
}

// The names rotation gives a copy of a log, and near misses.
TEST(RotatedNameTest, TellsTheNamesRotationGivesACopy)
{
    struct Row {
        const char* log;
        const char* name;
        bool rotated;
    };
    const Row rows[] = {
        {"app.log", "app.log.1", true},
        {"app.log", "app.log.12.gz", true},
        {"app.log", "app.log-20270102", true},
        {"app.log", "app.log-20270102.gz", true},
        {"app.log", "app.log-2027-01-02_15", true},
        {"app.log", "app-20270102.log", true},
        {"app.log", "app.1.log.gz", true},
        {"ZelkDebug", "ZelkDebug.3", true},
        {"app.log", "app.log", false},
        {"app.log", "app.log.gz", false},
        {"app.log", "app.log.1.gz.partial", false},
        {"app.log", "app.log.bak", false},
        {"app.log", "app.log.old.1", false},
        {"app.log", "app.logx.1", false},
        {"app.log", "other.log.1", false},
        {"app.log", "app-.log", false},
        {"app.log", "app.log.-", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(zelklog::isRotatedName(row.log, row.name), row.rotated) << row.log << " / " << row.name;
    }
}

// Rotated by rename and compressed at once (logrotate's compress without
// delaycompress), the new log empty at the follower's look: the new
// LOG.1.gz holds the file read already and is not read again.
TEST_F(CopyTruncateTest, ALogRenamedAndCompressedAtOnceIsNotReadAgain)
{
    const std::string where = folder("renamed");
    const std::string log = where + "app.log";
    ASSERT_TRUE(zelktest::writeFile(log, recordsText("first", 1, 2)));
    zelklog::LogInput input(log);
    std::string message;
    ASSERT_TRUE(input.open(message)) << message;
    ASSERT_EQ(handedOut(input), reasons("first", 1, 2));
    EXPECT_EQ(input.checkRotation(), "");
    std::filesystem::rename(std::filesystem::u8path(log), std::filesystem::u8path(where + "app.log.1"));
    ASSERT_TRUE(zelktest::writeFile(log, ""));
    EXPECT_TRUE(contains(input.checkRotation(), "has been replaced"));
    ASSERT_TRUE(zelktest::writeFile(where + "app.log.1.gz", gzipped(zelktest::readFile(where + "app.log.1"))));
    std::filesystem::remove(std::filesystem::u8path(where + "app.log.1"));
    append(log, recordText("second 1"));
    EXPECT_EQ(input.checkRotation(), "");
    EXPECT_EQ(handedOut(input), std::vector<std::string>{"second 1"});
}

// The same, the second rotation under way at a look (the new LOG.1 made,
// the log not truncated yet), that look the first since the first rotation
// or not, and the log read or not before its truncation: the new copy is
// not taken while the log still holds what it does; once the log is
// truncated, what it held is read from the copy. Every record once.
TEST_F(CopyTruncateTest, ACopyIsNotTakenBeforeTheLogIsTruncated)
{
    for (const bool lookedBetween : {true, false}) {
        for (const bool readBeforeTruncation : {true, false}) {
            SCOPED_TRACE(std::string(lookedBetween ? "looked between" : "no look between") +
                         (readBeforeTruncation ? ", read before the truncation" : ", not read before it"));
            const std::string where =
                folder(std::string("underway-") + (lookedBetween ? "l" : "n") + (readBeforeTruncation ? "r" : "n"));
            const std::string log = where + "app.log";
            zelklog::LogInput input(log);
            startReading(input, log);
            copyAndTruncate(log);
            if (lookedBetween) {
                EXPECT_TRUE(contains(input.checkRotation(), "reading the rest of the copy first"));
                EXPECT_EQ(input.checkRotation(), "");
            }
            append(log, recordsText("middle", 1, 2));
            std::filesystem::rename(std::filesystem::u8path(where + "app.log.1"),
                                    std::filesystem::u8path(where + "app.log.2"));
            ASSERT_TRUE(zelktest::writeFile(where + "app.log.1", zelktest::readFile(log)));
            const std::string note = input.checkRotation();
            if (!lookedBetween) {
                EXPECT_TRUE(contains(note, "reading the rest of the copy first")) << note;
            }
            std::vector<std::string> shown;
            if (readBeforeTruncation) shown = handedOut(input);
            truncate(log);
            append(log, recordsText("after", 1, 2));
            input.checkRotation();
            shown = joined(shown, handedOut(input));
            EXPECT_EQ(shown, joined(joined(reasons("between", 4, 5), reasons("middle", 1, 2)), reasons("after", 1, 2)));
        }
    }
}

// Copied and truncated again after the follower's last look but before it
// went on from the first copy to the log, the log written again since: what
// the log held at that look is read from the new copy, before what came
// after it. Every record once, in order.
TEST_F(CopyTruncateTest, CopiedAgainBeforeTheLogIsReadOnFromTheFirstCopy)
{
    const std::string where = folder("before-switch");
    const std::string log = where + "app.log";
    zelklog::LogInput input(log);
    startReading(input, log);
    copyAndTruncate(log);
    EXPECT_TRUE(contains(input.checkRotation(), "reading the rest of the copy first"));
    append(log, recordsText("middle", 1, 2));
    EXPECT_EQ(input.checkRotation(), "");
    copyAndTruncate(log);
    append(log, recordsText("after", 1, 2));
    // Nothing of what the log holds now is taken for what it held at the look.
    EXPECT_EQ(handedOut(input), reasons("between", 4, 5));
    EXPECT_TRUE(contains(input.checkRotation(), "reading the rest of the copy first"));
    EXPECT_EQ(handedOut(input), joined(reasons("middle", 1, 2), reasons("after", 1, 2)));
}

// The same with the log empty at that look: written, copied and truncated,
// and written again before the follower reads it. The new LOG.1 holds what
// came first: read before the log whether the follower looks again before
// it reads on (and reads on from the first copy to the new one), or reads
// on first (and takes nothing of what the log holds now for what it held
// at the look).
TEST_F(CopyTruncateTest, CopiedAgainAfterALookThatFoundTheLogEmpty)
{
    for (const bool looksFirst : {true, false}) {
        SCOPED_TRACE(looksFirst ? "looked at before it reads on" : "read on before it looks");
        const std::string where = folder(looksFirst ? "again" : "empty-look");
        const std::string log = where + "app.log";
        zelklog::LogInput input(log);
        startReading(input, log);
        copyAndTruncate(log);
        EXPECT_TRUE(contains(input.checkRotation(), "reading the rest of the copy first"));
        EXPECT_EQ(input.checkRotation(), "");
        append(log, recordsText("middle", 1, 2));
        copyAndTruncate(log);
        append(log, recordsText("after", 1, 2));
        std::vector<std::string> shown;
        if (looksFirst) {
            input.checkRotation();
        } else {
            shown = handedOut(input);
            EXPECT_EQ(shown, reasons("between", 4, 5));
            EXPECT_TRUE(contains(input.checkRotation(), "reading the rest of the copy first"));
        }
        shown = joined(shown, handedOut(input));
        EXPECT_EQ(shown, joined(joined(reasons("between", 4, 5), reasons("middle", 1, 2)), reasons("after", 1, 2)));
    }
}
