// Reading a log in parts on several threads gives what one reader reading
// it from its first line gives: the lines a part may start at, and the
// parts read back in order, with their line numbers, whatever the damage.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/json_output.h"
#include "read/log_input.h"
#include "read/log_parts.h"
#include "read/log_reader.h"
#include "read/record_sink.h"
#include "damaged_log.h"
#include "support/temp_dir.h"

using namespace zelklog;

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// All a record holds, line numbers and damage included.
std::string shown(const LogRecord& record)
{
    RecordContext context;
    context.file = "log";
    return recordToJsonLine(record, context);
}

// The records of lines [begin, end), numbered as in the whole file.
std::vector<std::string> readLines(const std::vector<std::string>& lines, std::size_t begin, std::size_t end)
{
    RecordAssembler assembler;
    assembler.startNumberingAt(begin);
    std::vector<std::string> records;
    const auto takeAll = [&] {
        while (assembler.hasRecord()) records.push_back(shown(assembler.takeRecord()));
    };
    for (std::size_t i = begin; i < end; ++i) {
        assembler.addLine(lines[i]);
        takeAll();
    }
    assembler.flush();
    takeAll();
    return records;
}

// Each part's records; the target collects what the parts held, in the
// order they are taken back, and onTake sees each part first.
class CollectingSink : public RecordSink {
public:
    void record(const LogRecord& record, const RecordOrigin&) override { records.push_back(shown(record)); }
    std::unique_ptr<RecordSink> newPart() override { return std::make_unique<CollectingSink>(); }
    void takePart(RecordSink& sink) override
    {
        ++parts;
        if (onTake) onTake(sink);
        const auto& taken = static_cast<CollectingSink&>(sink).records;
        records.insert(records.end(), taken.begin(), taken.end());
    }
    void clear() override { records.clear(); }

    std::vector<std::string> records;
    std::size_t parts = 0;
    std::function<void(RecordSink&)> onTake;
    bool lineNumbers = true;

    bool wantsLineNumbers() const override { return lineNumbers; }
};

const std::string kLogName = "app.log";

struct Collected {
    PartsRead read;
    std::vector<std::string> records;
    std::size_t parts = 0;
};

// Reads the file in parts, then on from where they end as a single reader.
// lineNumbers: whether the target wants them.
Collected readWhole(const std::string& path, const PartsLayout& layout, std::function<void(RecordSink&)> onTake = {},
                    bool lineNumbers = true)
{
    Collected collected;
    LogInput input(path);
    std::string message;
    EXPECT_TRUE(input.open(message)) << message;
    CollectingSink target;
    target.onTake = std::move(onTake);
    target.lineNumbers = lineNumbers;
    collected.read =
        readInParts(*input.file(), input.file()->identity().size, target, RecordOrigin{kLogName}, {}, layout);
    collected.records = target.records;
    collected.parts = target.parts;
    EXPECT_TRUE(input.startAt(collected.read.end, collected.read.counted
                                                      ? std::optional<std::size_t>(collected.read.lines)
                                                      : std::nullopt));
    LogRecord record;
    while (input.next(record, false) == LogInput::Status::Record) collected.records.push_back(shown(record));
    return collected;
}

// numbered false: as a reader that does not count lines reads it.
std::vector<std::string> readAlone(const std::string& path, bool numbered = true)
{
    LogInput input(path);
    std::string message;
    EXPECT_TRUE(input.open(message)) << message;
    if (!numbered) {
        EXPECT_TRUE(input.startAt(0, std::nullopt));
    }
    std::vector<std::string> records;
    LogRecord record;
    while (input.next(record, false) == LogInput::Status::Record) records.push_back(shown(record));
    return records;
}

}  // namespace

// The lines a part may start at: those that start a record whatever came
// before. Splitting the log there gives the records of a whole read, with
// their numbers; the lines that may belong to the record before do not
// qualify.
TEST(LogParts, CutsOnlyWhereARecordStartsWhateverCameBefore)
{
    const std::string kv = "2024/03/07 14:05:09 812\t";
    const struct {
        std::string line;
        bool starts;
    } cases[] = {
        {kv + "Reason=Fatal error", true},
        {kv + "Reason=torn" + "2024/03/07 14:05:09 812\tVendorID=1", true},
        {kv + "Reason=Windows\r", true},
        {kv + "ComputerName=WS-0417", false},
        {kv + "VendorError=12 [Disk full]", false},
        {"2024/03/07 14:05:09 812 [Tavrin] cache rebuilt ", true},
        {"2024/03/07 14:05:09 812 [Tavrin] cach2024/03/07 14:05:09 812\tReason=x", false},
        {"2024/03/07 14:05:09 812 [Tavrin] cach2024/03/07 14:05:09 812 [Tavrin] on ", false},
        {"2024/03/07,14:05:09,812,6.2,WS,4.1,a:1,b:2,[Tavrin],7,", true},
        {"2024/03/07,14:05:09,812\tReason=x", false},
        {kv + "no equals sign", false},
        {"Reason=no header", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(alwaysStartsRecord(c.line), c.starts) << c.line;

    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<std::string> lines = linesOf(zelktest::damagedLog(2000, seed));
        const std::vector<std::string> whole = readLines(lines, 0, lines.size());
        std::size_t cuts = 0;
        for (std::size_t at = 1; at < lines.size(); ++at) {
            if (!alwaysStartsRecord(lines[at])) continue;
            ++cuts;
            std::vector<std::string> split = readLines(lines, 0, at);
            const std::vector<std::string> rest = readLines(lines, at, lines.size());
            split.insert(split.end(), rest.begin(), rest.end());
            ASSERT_EQ(split, whole) << "cut before line " << at + 1 << ": " << lines[at];
        }
        EXPECT_GT(cuts, 50u);
        EXPECT_LT(cuts, lines.size() / 2);
    }
}

// Parts of a few bytes to many, on two to four threads: the records, in
// order and numbered, are those of one reader; the caller reads on from the
// line the parts end at.
TEST(LogParts, ReadsInPartsWhatOneReaderReads)
{
    zelktest::TempDir dir;
    const std::string path = dir.file("app.log");
    const std::string log = zelktest::damagedLog(20000, 7);
    ASSERT_TRUE(zelktest::writeFile(path, log));
    const std::vector<std::string> alone = readAlone(path);

    const struct {
        std::size_t partBytes;
        unsigned threads;
    } layouts[] = {{1000, 2}, {4096, 3}, {64 * 1024, 4}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.partBytes);
        const Collected collected = readWhole(path, {layout.partBytes, layout.threads});
        // A part runs on to the next line that can end it.
        EXPECT_GE(collected.parts, log.size() / layout.partBytes / 4);
        EXPECT_GT(collected.read.end, log.size() - 3 * layout.partBytes);
        EXPECT_EQ(collected.read.lines, linesOf(log.substr(0, collected.read.end)).size());
        EXPECT_EQ(collected.records, alone);
    }
}

// A target that does not want line numbers (one that only counts records)
// gets the records of a reader that numbers none: the same records, damage
// and all, with no line named; and its parts' lines are not counted.
TEST(LogParts, ReadsWithoutLineNumbersForATargetThatWantsNone)
{
    zelktest::TempDir dir;
    const std::string path = dir.file("app.log");
    const std::string log = zelktest::damagedLog(20000, 11);
    ASSERT_TRUE(zelktest::writeFile(path, log));
    const std::vector<std::string> unnumbered = readAlone(path, false);
    ASSERT_NE(unnumbered, readAlone(path));

    for (const unsigned threads : {2u, 4u}) {
        SCOPED_TRACE(threads);
        const Collected collected = readWhole(path, {4096, threads}, {}, false);
        EXPECT_GT(collected.parts, 10u);
        EXPECT_FALSE(collected.read.counted);
        EXPECT_EQ(collected.records, unnumbered);
    }
}

// Where no line behind a part's planned end can start one (a run of lines
// without a header longer than the parts look ahead), the parts end before
// it and the caller reads the rest; small files are not cut at all.
TEST(LogParts, LeavesWhatCannotBeCutToTheCaller)
{
    zelktest::TempDir dir;
    const std::string path = dir.file("app.log");
    std::string junk;
    while (junk.size() < (std::size_t(5) << 20)) junk += "a line without a header, written by something else\n";
    const std::string head = zelktest::damagedLog(3000, 3);
    const std::string log = head + junk + zelktest::damagedLog(3000, 4);
    ASSERT_TRUE(zelktest::writeFile(path, log));
    const Collected collected = readWhole(path, {4096, 3});
    EXPECT_GT(collected.read.end, 0u);
    EXPECT_LE(collected.read.end, head.size());
    EXPECT_EQ(collected.records, readAlone(path));

    const std::string small = dir.file("small.log");
    ASSERT_TRUE(zelktest::writeFile(small, zelktest::damagedLog(100, 5)));
    const Collected unread = readWhole(small, {1 << 20, 4});
    EXPECT_EQ(unread.read.end, 0u);
    EXPECT_EQ(unread.parts, 0u);
    EXPECT_EQ(unread.records, readAlone(small));
}

// A sink that throws ends the reading with its exception, and reading that
// is asked to stop ends between parts; no thread is left behind either way.
TEST(LogParts, EndsOnAThrowingSinkAndWhenAskedToStop)
{
    zelktest::TempDir dir;
    const std::string path = dir.file("app.log");
    ASSERT_TRUE(zelktest::writeFile(path, zelktest::damagedLog(20000, 9)));
    LogInput input(path);
    std::string message;
    ASSERT_TRUE(input.open(message)) << message;
    const std::uint64_t size = input.file()->identity().size;

    class ThrowingSink : public RecordSink {
    public:
        void record(const LogRecord& record, const RecordOrigin&) override
        {
            if (record.firstLine > 5000) throw std::runtime_error("sink is full");
        }
        std::unique_ptr<RecordSink> newPart() override { return std::make_unique<ThrowingSink>(); }
    };
    ThrowingSink throwing;
    EXPECT_THROW(readInParts(*input.file(), size, throwing, RecordOrigin{kLogName}, {}, {2048, 3}), std::runtime_error);

    CollectingSink counting;
    const PartsRead read = readInParts(*input.file(), size, counting, RecordOrigin{kLogName},
                                       [&counting] { return counting.parts == 2; }, {2048, 3});
    EXPECT_EQ(counting.parts, 2u);
    EXPECT_GT(read.end, 2048u);
    EXPECT_LT(read.end, size / 2);
}
