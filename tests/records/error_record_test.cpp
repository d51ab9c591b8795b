#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_lines.h"
#include "support/env.h"
#include "support/temp_dir.h"

using zelktest::header;
using zelktest::readLines;
using zelktest::SystemInfoProbe;

namespace {

// A logger with its own log file and, optionally, the "Core" error table.
class ErrorRecordTest : public ::testing::Test {
protected:
    // The table has to exist before a test body builds its logger. The tests rely on vendor 1
    // being named Core and its code 12 described as Disk full, and on code 13 and vendor 2 having
    // no text.
    void SetUp() override { zelktest::writeFile(mTableDir.file("ZelkErrorCodes.xml"), zelktest::coreErrorTableXml()); }

    // A logger whose table comes from dataDir (the Core table by default).
    std::unique_ptr<ZelkLogger> makeLogger(const std::string& dataDir)
    {
        // This object lives only until the function returns, so the logger has to take its data
        // directory while it is being built and started, not when a record is logged later.
        zelktest::ScopedEnv data("ZELK_DATA_DIR", dataDir);
        auto logger = std::make_unique<ZelkLogger>(TStr(logPath().c_str()));
        logger->startLogging();
        return logger;
    }
    std::unique_ptr<ZelkLogger> makeLogger() { return makeLogger(mTableDir.path()); }

    // One path serves every logger of a test, so a second logger finds what the first one wrote
    // unless the file is emptied.
    std::string logPath() const { return mLogDir.file("error.log"); }
    std::vector<std::string> lines() const { return readLines(logPath()); }

    // Table and log are kept apart so that a test can point a logger at another data directory
    // while lines() still reads the same log. Loggers are locals of the test bodies and are
    // therefore destroyed before these directories.
    zelktest::TempDir mTableDir;
    zelktest::TempDir mLogDir;
};

// Vendor 1 with status 12 hits both lookups in the Core table, and the path has backslashes so
// that its shortening shows. No reason is passed: the constructor sets "Fatal error" itself.
ZelkErrorBase workedExampleRecord()
{
    return ZelkErrorBase(Zelk::ZelkOrva, 12, TStr("C:\\src\\net\\Socket.src"), 88, TStr("2.5.1"),
                         TStr("while saving settings"));
}

// Builds the expected lines of one record, whose entries share one header: head H with entries A
// and B gives H, tab, A and then H, tab, B.
std::vector<std::string> prefixed(const std::string& head, const std::vector<std::string>& entries)
{
    std::vector<std::string> lines;
    for (const auto& entry : entries) lines.push_back(head + "\t" + entry);
    return lines;
}

// The seven lines of the worked example, entry order included, byte for byte.
TEST_F(ErrorRecordTest, WorkedExampleWritesSevenLinesInOrder)
{
    auto logger = makeLogger();
    ZelkErrorBase record = workedExampleRecord();
    logger->log(record);

    const std::string head = header(*logger);
    // With an empty header each expected line would start with a bare tab, so the test stops here
    // instead of comparing against that.
    ASSERT_FALSE(head.empty());
    // The error entry puts the table's description before the record's own. The last line takes
    // its key from the table's vendor name and its value from the record's version.
    EXPECT_EQ(lines(), prefixed(head, {
                                          "Reason=Fatal error",
                                          "ComputerName=" + SystemInfoProbe::hostName(),
                                          "OS=" + SystemInfoProbe::platformOS(),
                                          "File=Socket.src,Line=88",
                                          "VendorID=1 [Core]",
                                          "VendorError=12 [Disk full] [while saving settings]",
                                          "Core=2.5.1",
                                      }));
    // The file holds exactly these lines, each with the platform's line end.
    std::string expected;
    // The comparison above works on split lines and can't see their ends. Joining them again and
    // comparing with the raw bytes shows that the last line is ended too and that nothing follows
    // it.
    for (const auto& line : lines()) expected += line + zelktest::storedLineEnd();
    EXPECT_EQ(zelktest::readFile(logPath()), expected);
}

// Without a usable table the bracketed names disappear and the version line goes.
TEST_F(ErrorRecordTest, TableMissFormsForMissingBrokenAndUnknownTables)
{
    zelktest::TempDir broken;
    // The elements are never closed, so this is not well-formed XML.
    zelktest::writeFile(broken.file("ZelkErrorCodes.xml"), "<ERRORTABLES><TABLE VENDORID=\"1\">");
    zelktest::TempDir otherVendor;
    // This table is well-formed and knows code 12, but under vendor 2. A lookup by code alone
    // would wrongly bring "Other full" into the line.
    zelktest::writeFile(otherVendor.file("ZelkErrorCodes.xml"),
                        "<ERRORTABLES><TABLE VENDORID=\"2\"><NAME>Other</NAME>"
                        "<ERROR CODE=\"12\"><DESCRIPTION>Other full</DESCRIPTION></ERROR>"
                        "</TABLE></ERRORTABLES>");
    zelktest::TempDir empty;

    // The four cases are a directory without a table file, a broken table, a table for another
    // vendor, and a directory that does not exist. All must give the same six lines.
    for (const std::string& dataDir : {empty.path(), broken.path(), otherVendor.path(), empty.file("missing")}) {
        SCOPED_TRACE(dataDir);
        zelktest::writeFile(logPath(), "");
        auto logger = makeLogger(dataDir);
        ZelkErrorBase record = workedExampleRecord();
        logger->log(record);
        EXPECT_EQ(lines(), prefixed(header(*logger), {
                                                         "Reason=Fatal error",
                                                         "ComputerName=" + SystemInfoProbe::hostName(),
                                                         "OS=" + SystemInfoProbe::platformOS(),
                                                         "File=Socket.src,Line=88",
                                                         "VendorID=1",
                                                         "VendorError=12 [while saving settings]",
                                                     }));
    }
}

// The table's description alone, and neither description.
TEST_F(ErrorRecordTest, ErrorEntryBracketsOnlyWhatIsKnown)
{
    struct Case {
        int status;
        const char* description;
        const char* expected;
    };
    // Code 12 is in the table, so its text appears without a description from the record. Codes 13
    // and -7 are not, so only the record's own text can add a bracket, and the minus sign is kept.
    const Case cases[] = {
        {12, "", "VendorError=12 [Disk full]"},
        {13, "", "VendorError=13"},
        {13, "retry", "VendorError=13 [retry]"},
        {-7, "", "VendorError=-7"},
    };
    auto logger = makeLogger();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        zelktest::writeFile(logPath(), "");
        ZelkErrorBase record(Zelk::ZelkOrva, c.status, TStr("a.src"), 1, TStr("2.5.1"), TStr(c.description));
        logger->log(record);
        const auto written = lines();
        // Guards the index below. Seven lines are still due for an unknown code, because the
        // version line depends on the vendor name and the version, not on the status.
        ASSERT_EQ(written.size(), 7u);
        EXPECT_EQ(written[5], header(*logger) + "\t" + c.expected);
    }
}

// The table's name and description reach the lines as the table's lookups
// give them: ASCII, UTF-8 and bytes that are not UTF-8 (which the lookups
// repair), in the component and version entries alike.
TEST_F(ErrorRecordTest, TableTextsAreWrittenAsTheLookupsGiveThem)
{
    // Some literals are split after a hex escape because the next letter, b, is itself a hex digit
    // and would otherwise be read as part of the escape.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"ASCII", "Core"},
        {"UTF-8",
         "\xC3\x9C"
         "berwachung \xE2\x82\xAC"},
        {"not UTF-8",
         "Bad\xFF"
         "byte \xC3"},
        {"long, past ASCII at its end", "A name that runs past sixteen bytes \xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelktest::TempDir dataDir;
        zelktest::writeFile(dataDir.file("ZelkErrorCodes.xml"),
                            std::string("<ERRORTABLES><TABLE VENDORID=\"1\"><NAME>") + c.text +
                                "</NAME><ERROR CODE=\"12\"><DESCRIPTION>" + c.text +
                                " full</DESCRIPTION></ERROR></TABLE></ERRORTABLES>");
        zelktest::writeFile(logPath(), "");
        auto logger = makeLogger(dataDir.path());
        // The expected texts come from the logger's own table, not from c.text, since the lookups
        // change bytes that are not UTF-8. The test thus ties the lines to the lookups without
        // fixing how the repair looks.
        const std::string name = logger->errorTable().GetVendorName(1).utf8();
        const std::string description = logger->errorTable().GetErrorDescription(1, 12).utf8();
        // An empty name would remove the bracket and the version line, and the checks below would
        // then fail for a reason that is hard to see.
        ASSERT_FALSE(name.empty());
        ZelkErrorBase record = workedExampleRecord();
        logger->log(record);
        const auto written = lines();
        ASSERT_EQ(written.size(), 7u);
        const std::string head = header(*logger) + "\t";
        EXPECT_EQ(written[4], head + "VendorID=1 [" + name + "]");
        EXPECT_EQ(written[5], head + "VendorError=12 [" + description + "] [while saving settings]");
        EXPECT_EQ(written[6], head + name + "=2.5.1");
    }
}

// The "File" entry keeps the last backslash component; slashes are no separators.
TEST_F(ErrorRecordTest, FileEntryKeepsLastBackslashComponent)
{
    struct Case {
        const char* thrownFile;
        int line;
        const char* expected;
    };
    // The third path ends in a backslash, so nothing follows the last one and the whole path is
    // kept. In the fifth, the slash is passed over and the cut falls at the second backslash,
    // leaving "a b.src". An empty file name still gives an entry, and line numbers from -1 to the
    // largest 32-bit int are written as they are.
    const Case cases[] = {
        {"C:\\src\\net\\Socket.src", 88, "File=Socket.src,Line=88"},
        {"Socket.src", 7, "File=Socket.src,Line=7"},
        {"C:\\src\\net\\", 0, "File=C:\\src\\net\\,Line=0"},
        {"src/net/Socket.src", 5, "File=src/net/Socket.src,Line=5"},
        {"C:\\src/net\\a b.src", 5, "File=a b.src,Line=5"},
        {"", -1, "File=,Line=-1"},
        {"x", 2147483647, "File=x,Line=2147483647"},
    };
    auto logger = makeLogger();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrownFile);
        zelktest::writeFile(logPath(), "");
        ZelkErrorBase record(Zelk::ZelkOrva, 12, TStr(c.thrownFile), c.line, TStr("2.5.1"), TStr(""));
        logger->log(record);
        const auto written = lines();
        ASSERT_EQ(written.size(), 7u);
        EXPECT_EQ(written[3], header(*logger) + "\t" + c.expected);
    }
}

// The reason line follows setReason and clear; clear resets every field.
TEST_F(ErrorRecordTest, ReasonAndClear)
{
    auto logger = makeLogger();
    ZelkErrorBase record = workedExampleRecord();
    EXPECT_EQ(record.getReason(), TStr("Fatal error"));

    // An empty reason drops its line instead of writing "Reason=", so six lines remain and
    // ComputerName moves up to index 0.
    record.setReason(TStr(""));
    logger->log(record);
    auto written = lines();
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(written[0], header(*logger) + "\tComputerName=" + SystemInfoProbe::hostName());

    record.setReason(TStr("Recovered"));
    zelktest::writeFile(logPath(), "");
    logger->log(record);
    written = lines();
    ASSERT_EQ(written.size(), 7u);
    EXPECT_EQ(written[0], header(*logger) + "\tReason=Recovered");

    // The using-declarations make clear() public in this local type and let it be built with the
    // base's constructor arguments.
    struct Clearing : ZelkErrorBase {
        using ZelkErrorBase::clear;
        using ZelkErrorBase::ZelkErrorBase;
    } cleared(Zelk::ZelkOrva, 12, TStr("C:\\a.src"), 3, TStr("2.5.1"), TStr("d"));
    cleared.clear();
    // Clearing does not go back to the constructor's "Fatal error": the reason ends up empty. The
    // line number becomes -1, while both ids become 0.
    EXPECT_TRUE(cleared.getReason().isEmpty());
    EXPECT_TRUE(cleared.getThrownFile().isEmpty());
    EXPECT_EQ(cleared.getThrownLine(), -1);
    EXPECT_EQ(static_cast<int>(cleared.getVendorID()), 0);
    EXPECT_EQ(cleared.getVendorStatusID(), 0);
    EXPECT_TRUE(cleared.getVendorVersion().isEmpty());

    zelktest::writeFile(logPath(), "");
    logger->log(cleared);
    const std::string head = header(*logger);
    // Only the reason and version lines disappear; the file and vendor entries stay with their
    // cleared values. That "VendorError=0" has no bracket shows that the description "d" is gone
    // as well.
    EXPECT_EQ(lines(), prefixed(head, {
                                          "ComputerName=" + SystemInfoProbe::hostName(),
                                          "OS=" + SystemInfoProbe::platformOS(),
                                          "File=,Line=-1",
                                          "VendorID=0",
                                          "VendorError=0",
                                      }));
}

// A name without a version, or a version without a name, gives no version line.
TEST_F(ErrorRecordTest, VersionLineNeedsNameAndVersion)
{
    auto logger = makeLogger();
    // Vendor 1 has a name in the table, so the empty version alone removes the seventh line.
    ZelkErrorBase noVersion(Zelk::ZelkOrva, 12, TStr("a.src"), 1, TStr(""), TStr(""));
    logger->log(noVersion);
    EXPECT_EQ(lines().size(), 6u);

    zelktest::writeFile(logPath(), "");
    // Here the version is set, but vendor 2 is not in the table, so the vendor entry also loses
    // its bracket.
    ZelkErrorBase noName(Zelk::ZelkBimo, 12, TStr("a.src"), 1, TStr("2.5.1"), TStr(""));
    logger->log(noName);
    const auto written = lines();
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(written[4], header(*logger) + "\tVendorID=2");
}

// Reads the constructor's values back, changes them through the setters, and judges copies by what
// they log, which also covers the description that no getter here returns.
TEST_F(ErrorRecordTest, AccessorsCopiesAndAssignment)
{
    ZelkErrorBase record = workedExampleRecord();
    EXPECT_EQ(record.getThrownFile(), TStr("C:\\src\\net\\Socket.src"));
    EXPECT_EQ(record.getThrownLine(), 88);
    EXPECT_EQ(record.getVendorID(), Zelk::ZelkOrva);
    EXPECT_EQ(record.getVendorStatusID(), 12);
    EXPECT_EQ(record.getVendorVersion(), TStr("2.5.1"));
    EXPECT_EQ(record.getVendorIDStr(), TStr("1"));
    EXPECT_EQ(record.getVendorStatusIDStr(), TStr("12"));

    record.setThrownFile(TStr("b.src"));
    record.setThrownLine(-3);
    record.setVendorID(Zelk::ZelkUmber);
    record.setVendorStatusID(-40);
    record.setVendorVersion(TStr("9"));
    // The string getters give the ids in decimal, so ZelkUmber, whose value is 10, reads "10". For
    // a plain record the status text equals the status id text; a derived record may replace it.
    EXPECT_EQ(record.getVendorIDStr(), TStr("10"));
    EXPECT_EQ(record.getVendorStatusIDStr(), TStr("-40"));
    EXPECT_EQ(record.getVendorStatusStr(), TStr("-40"));

    // A copy and an assigned record write what the source writes, description included.
    auto logger = makeLogger();
    ZelkErrorBase source = workedExampleRecord();
    // A reason other than the constructor's default shows whether copying carries the field over
    // or merely sets it afresh.
    source.setReason(TStr("Copied"));
    ZelkErrorBase copy(source);
    // Starts with other values in its fields, so anything the assignment left behind would show in
    // the lines.
    ZelkErrorBase assigned(Zelk::ZelkBimo, 1, TStr(""), 0, TStr(""), TStr(""));
    assigned = source;
    logger->log(source);
    const auto fromSource = lines();
    for (ZelkErrorBase* other : {&copy, &assigned}) {
        zelktest::writeFile(logPath(), "");
        logger->log(*other);
        EXPECT_EQ(lines(), fromSource);
    }
    // If the source had written nothing, the loop above would have compared empty with empty and
    // passed; the size check rules that out.
    ASSERT_EQ(fromSource.size(), 7u);
    EXPECT_EQ(fromSource[0], header(*logger) + "\tReason=Copied");
}

// A derived record replaces virtual steps: the status text only changes the
// error entry, and a replaced source-location step keeps its place in the order.
TEST_F(ErrorRecordTest, DerivedRecordReplacesVirtualSteps)
{
    class HexStatus : public ZelkErrorBase {
    public:
        using ZelkErrorBase::ZelkErrorBase;
        // Replaces only the text shown. The table lookup still uses the numeric status 12, which
        // is why "[Disk full]" stays in the expected line.
        TStr getVendorStatusStr() const override { return TStr("0xC"); }

    protected:
        void dumpGeneralInfo(ZelkLogger* logger) const override
        {
            // A replaced step has to handle a null logger itself. The key and value given to
            // write() come out as "Where=here", in the place where the base writes its "File"
            // entry.
            if (logger != nullptr) logger->logFile().write(TStr("Where"), TStr("here"));
        }
    };

    auto logger = makeLogger();
    HexStatus record(Zelk::ZelkOrva, 12, TStr("a.src"), 1, TStr("2.5.1"), TStr("why"));
    logger->log(record);
    EXPECT_EQ(lines(), prefixed(header(*logger), {
                                                     "Reason=Fatal error",
                                                     "ComputerName=" + SystemInfoProbe::hostName(),
                                                     "OS=" + SystemInfoProbe::platformOS(),
                                                     "Where=here",
                                                     "VendorID=1 [Core]",
                                                     "VendorError=0xC [Disk full] [why]",
                                                     "Core=2.5.1",
                                                 }));
}

// A record's texts go into its lines piece by piece, the header's part of
// the line unsearched. A break or a NUL at any place of a reason, a source
// file or a description, short or long enough to go into the write from
// where it is (searched apart, 16 KB at a time: breaks at those edges too),
// must come out as the public write escapes it: written as "\\n", "\\r" or
// "\\0", every line whole with its own line end.
TEST_F(ErrorRecordTest, BreaksAndNulsInRecordTextsAreEscapedAsWritesEscapeThem)
{
    const auto escaped = [](const std::string& bytes) {
        std::string out;
        for (const char c : bytes) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\0' ? "\\0" : std::string(1, c);
        return out;
    };
    const auto withNul = [](const std::string& bytes) {
        TStr text;
        for (const char c : bytes) text += c;  // += '\0' is the one way into a TStr
        return text;
    };

    auto logger = makeLogger();
    const std::string head = header(*logger);
    std::string expected;
    std::size_t records = 0;
    // (length, where the break is); a place past the end: none.
    std::vector<std::pair<std::size_t, std::size_t>> cases;
    for (const std::size_t length : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 16u, 17u, 32u, 33u}) {
        for (std::size_t at = 0; at < length; at += (length > 9 ? 5 : 1)) cases.emplace_back(length, at);
    }
    for (const std::size_t length : {2047u, 2048u, 16384u, 16385u, 40000u}) {
        for (const std::size_t at : {std::size_t{0}, std::size_t{16383}, std::size_t{16384}, std::size_t{32768},
                                     length - 1, length}) {
            if (at <= length) cases.emplace_back(length, at);
        }
    }
    for (const char special : {'\n', '\r', '\0'}) {
        for (const auto& [length, at] : cases) {
            std::string text(length, 't');
            if (at < length) text[at] = special;
            ZelkErrorBase record(Zelk::ZelkOrva, 12, withNul(text), 88, TStr("2.5.1"), withNul(text));
            record.setReason(withNul(text));
            logger->log(record);
            ++records;

            const std::string body = escaped(text);
            const auto line = [&](const std::string& entry) {
                expected += head + "\t" + entry + zelktest::storedLineEnd();
            };
            line("Reason=" + body);
            line("ComputerName=" + SystemInfoProbe::hostName());
            line("OS=" + SystemInfoProbe::platformOS());
            line("File=" + body + ",Line=88");
            line("VendorID=1 [Core]");
            line("VendorError=12 [Disk full] [" + body + "]");
            line("Core=2.5.1");
        }
    }
    ASSERT_GT(records, 100u);
    EXPECT_EQ(zelktest::readFile(logPath()), expected);
}

// Every step, called with a null logger, does nothing and does not crash.
TEST_F(ErrorRecordTest, NullLoggerWritesNothing)
{
    // A derived type can reach the base's protected steps and addDescription(), so each can be
    // called on its own.
    struct Steps : ZelkErrorBase {
        using ZelkErrorBase::ZelkErrorBase;
        void runAll() const
        {
            dumpHeaderInfo(nullptr);
            dumpSystemInfo(nullptr);
            dumpGeneralInfo(nullptr);
            dumpErrorInfo(nullptr);
            dumpVendorVersionInfo(nullptr);
            dumpTechSupport(nullptr);
        }
        TStr describe(const char* text, const char* description) const
        {
            return addDescription(TStr(text), TStr(description));
        }
    } record(Zelk::ZelkOrva, 12, TStr("a.src"), 1, TStr("2.5.1"), TStr("why"));
    auto logger = makeLogger();
    record.runAll();
    // The logger is started on this path but never receives the record, so any text in the file
    // would have come from a step that ignored its null argument.
    EXPECT_TRUE(zelktest::readFile(logPath()).empty());

    // An empty description adds nothing, not even a blank. An empty text does not suppress the
    // bracket, and the blank before it stays.
    EXPECT_EQ(record.describe("12", ""), TStr("12"));
    EXPECT_EQ(record.describe("12", "Disk full"), TStr("12 [Disk full]"));
    EXPECT_EQ(record.describe("", "x"), TStr(" [x]"));
}

// Without a section, the logger opens the file but the record leaves no line.
TEST_F(ErrorRecordTest, NoSectionNoLines)
{
    zelktest::ScopedEnv data("ZELK_DATA_DIR", mTableDir.path());
    // Built directly because makeLogger() would call startLogging(). The environment object is
    // declared first and so outlives the logger.
    ZelkLogger logger(TStr(logPath().c_str()));
    ZelkErrorBase record = workedExampleRecord();
    logger.log(record);
    EXPECT_TRUE(zelktest::fileExists(logPath()));
    EXPECT_TRUE(zelktest::readFile(logPath()).empty());
}

}  // namespace
