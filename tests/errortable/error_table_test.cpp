// Loading the error-code table and the reading rules of its lookups, over
// small XML files written by the tests and the shipped fixtures.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include <zelk/errortable.h>

#include "errortable/error_table_files.h"
#include "support/platform.h"
#include "support/temp_dir.h"

using zelktest::ErrorTableFiles;

namespace fs = std::filesystem;

namespace {

std::string utf8(const TStr& text) { return text.toUtf8(); }

// Adds the top-level element the lookups expect. A document with another top-level element still
// loads, but its tables give no answers, as one of the reading cases shows.
std::string wrapped(const std::string& body) { return "<ERRORTABLES>" + body + "</ERRORTABLES>"; }

const std::string kExample = R"(<ERRORTABLES><TABLE VENDORID="3"><NAME>Updater</NAME><ERROR CODE="-5">)"
                             R"(<DESCRIPTION>Network unreachable</DESCRIPTION></ERROR></TABLE></ERRORTABLES>)";

// A fixture of this folder, from where the build puts them: beside the
// running test program.
std::string fixture(const std::string& relative)
{
    // The fixture folder is found from the program's own location, so the tests do not depend on
    // the current directory.
    std::string path = zelktest::programFolder() + zelktest::separator() + "errortable-data" + zelktest::separator();
    // Callers write their relative paths with '/', and each one is replaced by the platform's
    // separator.
    for (char c : relative) path += c == '/' ? zelktest::separator() : std::string(1, c);
    return path;
}

TEST_F(ErrorTableFiles, AnswersTheDocumentedExample)
{
    ZelkErrorTable table(file(kExample));
    // Constructing the table with a path reads nothing, so a component that is in the file has no
    // name yet.
    EXPECT_TRUE(table.GetVendorName(3).isEmpty());  // not loaded yet
    EXPECT_TRUE(table.GetErrorDescription(3, -5).isEmpty());
    ASSERT_TRUE(table.Load());
    EXPECT_EQ(utf8(table.GetVendorName(3)), "Updater");
    EXPECT_EQ(utf8(table.GetErrorDescription(3, -5)), "Network unreachable");
    EXPECT_TRUE(table.GetVendorName(4).isEmpty());
    EXPECT_TRUE(table.GetVendorName(0).isEmpty());
    // The sign is part of the code: the file holds -5, so 5 finds nothing even for the right
    // component. The next check turns this round, with a known code under an unknown component.
    EXPECT_TRUE(table.GetErrorDescription(3, 5).isEmpty());
    EXPECT_TRUE(table.GetErrorDescription(4, -5).isEmpty());
}

// Only Load reads the file; a failed or empty-path Load unloads the table.
TEST_F(ErrorTableFiles, LoadStateFollowsTheLastLoad)
{
    // The two files need different names, because both must exist at once for the path to be
    // switched between them.
    const TStr first = file(kExample, "first.xml");
    const TStr second = file(wrapped(R"(<TABLE VENDORID="3"><NAME>Second</NAME></TABLE>)"), "second.xml");

    // A table that was never given a path has nothing to open, so its load fails.
    ZelkErrorTable table;
    EXPECT_FALSE(table.Load());
    table.SetPathName(first);
    EXPECT_TRUE(table.GetVendorName(3).isEmpty());
    ASSERT_TRUE(table.Load());
    table.SetPathName(second);
    // The new path alone changes nothing: the entries of the first file keep answering until Load
    // runs again.
    EXPECT_EQ(utf8(table.GetVendorName(3)), "Updater");
    ASSERT_TRUE(table.Load());
    EXPECT_EQ(utf8(table.GetVendorName(3)), "Second");

    // An empty path fails like an unreadable file, and the name Second from the load before it is
    // gone afterwards.
    table.SetPathName(TStr());
    EXPECT_FALSE(table.Load());
    EXPECT_TRUE(table.GetVendorName(3).isEmpty());

    // Fills the table again so that the failing load of the missing file has entries to drop.
    // Without this step the empty answers below would prove nothing.
    table.SetPathName(first);
    ASSERT_TRUE(table.Load());
    table.SetPathName(TStr(mDir.file("missing.xml").c_str()));
    EXPECT_FALSE(table.Load());
    EXPECT_TRUE(table.GetVendorName(3).isEmpty());
    EXPECT_TRUE(table.GetErrorDescription(3, -5).isEmpty());
}

// One document, one question and its answer. An empty expected text means that the lookup finds
// nothing or finds an empty text, since both come back as an empty string.
struct ReadingCase {
    const char* rule;
    std::string document;
    int vendor;
    std::optional<int> code;  // none: ask for the name
    std::string expected;
};

// Runs each reading rule as a document of its own. All of these documents must load, including
// those whose answer is empty, so an empty answer here stems from the lookup rules and not from a
// refused file.
TEST_F(ErrorTableFiles, ReadingRulesTable)
{
    // The percent sign marks where withCode puts the CODE attribute's text, so number formats can
    // be tried without repeating the document.
    const std::string oneCode =
        R"(<TABLE VENDORID="1"><ERROR CODE="%"><DESCRIPTION>Found</DESCRIPTION></ERROR></TABLE>)";
    auto withCode = [&](const std::string& code) {
        // Works on a copy, so the marker is still in the template for the next call.
        std::string body = oneCode;
        body.replace(body.find('%'), 1, code);
        return wrapped(body);
    };
    // Numbers may have leading blanks, a sign and a 0x prefix; they end at the first other
    // character and are clamped to the int range. So 0xFFFFFFFF, which is 4294967295, becomes
    // INT_MAX and not -1, while 010 is ten and not eight. With several tables for one component,
    // the name comes from the first table that has a NAME, but codes are looked up in the first
    // table alone, even if it lacks the code. Elements count only at their exact depth and in
    // their exact case.
    const ReadingCase cases[] = {
        {"hex vendor", wrapped(R"(<TABLE VENDORID="0x10"><NAME>Hex</NAME></TABLE>)"), 16, {}, "Hex"},
        {"hex with 0X", wrapped(R"(<TABLE VENDORID="0X1f"><NAME>Hex</NAME></TABLE>)"), 31, {}, "Hex"},
        {"leading zero is decimal", wrapped(R"(<TABLE VENDORID="010"><NAME>Ten</NAME></TABLE>)"), 10, {}, "Ten"},
        {"blanks and plus sign", wrapped(R"(<TABLE VENDORID="  +7"><NAME>Seven</NAME></TABLE>)"), 7, {}, "Seven"},
        {"vendor clamped low",
         wrapped(R"(<TABLE VENDORID="-99999999999"><NAME>Low</NAME></TABLE>)"),
         INT_MIN,
         {},
         "Low"},
        {"missing vendor is 0", wrapped("<TABLE><NAME>Zero</NAME></TABLE>"), 0, {}, "Zero"},
        {"vendor without digits is 0", wrapped(R"(<TABLE VENDORID="abc"><NAME>Zero</NAME></TABLE>)"), 0, {}, "Zero"},
        {"digits then other text", withCode("12abc"), 1, 12, "Found"},
        {"code clamped high", withCode("0xFFFFFFFF"), 1, INT_MAX, "Found"},
        {"clamped code is not -1", withCode("0xFFFFFFFF"), 1, -1, ""},
        {"negative hex", withCode("-0x1"), 1, -1, "Found"},
        {"negative decimal", withCode("-1"), 1, -1, "Found"},
        {"missing code is 0", wrapped(R"(<TABLE VENDORID="1"><ERROR><DESCRIPTION>Zero</DESCRIPTION></ERROR></TABLE>)"),
         1, 0, "Zero"},
        {"first table without NAME",
         wrapped(R"(<TABLE VENDORID="2"/><TABLE VENDORID="2"><NAME>Second</NAME></TABLE>)"),
         2,
         {},
         "Second"},
        {"first matching table answers alone",
         wrapped(
             R"(<TABLE VENDORID="2"><NAME>First</NAME></TABLE>)"
             R"(<TABLE VENDORID="2"><NAME>Second</NAME><ERROR CODE="4"><DESCRIPTION>Late</DESCRIPTION></ERROR></TABLE>)"),
         2, 4, ""},
        {"first name of two",
         wrapped(R"(<TABLE VENDORID="2"><NAME>First</NAME><NAME>Other</NAME></TABLE>)"),
         2,
         {},
         "First"},
        {"first error without description",
         wrapped(
             R"(<TABLE VENDORID="2"><ERROR CODE="4"/><ERROR CODE="4"><DESCRIPTION>Late</DESCRIPTION></ERROR></TABLE>)"),
         2, 4, ""},
        {"name from a later table, codes from the first only",
         wrapped(
             R"(<TABLE VENDORID="2"><ERROR CODE="4"><DESCRIPTION>Early</DESCRIPTION></ERROR></TABLE>)"
             R"(<TABLE VENDORID="2"><NAME>Late</NAME><ERROR CODE="5"><DESCRIPTION>Late</DESCRIPTION></ERROR></TABLE>)"),
         2,
         {},
         "Late"},
        {"codes of the first table of a component found later",
         wrapped(
             R"(<TABLE VENDORID="1"/><TABLE VENDORID="2"><ERROR CODE="4"><DESCRIPTION>Early</DESCRIPTION></ERROR></TABLE>)"
             R"(<TABLE VENDORID="2"><NAME>Late</NAME></TABLE>)"),
         2, 4, "Early"},
        {"first error with description wins over a later one",
         wrapped(R"(<TABLE VENDORID="2"><ERROR CODE="4"><DESCRIPTION>One</DESCRIPTION></ERROR>)"
                 R"(<ERROR CODE="0x4"><DESCRIPTION>Two</DESCRIPTION></ERROR></TABLE>)"),
         2, 4, "One"},
        {"table nested deeper", wrapped(R"(<GROUP><TABLE VENDORID="5"><NAME>Deep</NAME></TABLE></GROUP>)"), 5, {}, ""},
        {"name nested deeper", wrapped(R"(<TABLE VENDORID="5"><X><NAME>Deep</NAME></X></TABLE>)"), 5, {}, ""},
        {"error nested deeper",
         wrapped(R"(<TABLE VENDORID="5"><X><ERROR CODE="1"><DESCRIPTION>Deep</DESCRIPTION></ERROR></X></TABLE>)"), 5, 1,
         ""},
        {"names are case-sensitive", wrapped(R"(<table VENDORID="5"><NAME>Lower</NAME></table>)"), 5, {}, ""},
        {"other top-level element", R"(<TABLES><TABLE VENDORID="5"><NAME>X</NAME></TABLE></TABLES>)", 5, {}, ""},
        {"surrounding blanks kept",
         wrapped(R"(<TABLE VENDORID="1"><ERROR CODE="1"><DESCRIPTION>  spaced  </DESCRIPTION></ERROR></TABLE>)"), 1, 1,
         "  spaced  "},
        {"references expanded",
         wrapped(R"(<TABLE VENDORID="1"><NAME>Disk &amp; Tape &#x41;&#66;</NAME></TABLE>)"),
         1,
         {},
         "Disk & Tape AB"},
        {"CDATA text", wrapped(R"(<TABLE VENDORID="1"><NAME><![CDATA[a<b & c]]></NAME></TABLE>)"), 1, {}, "a<b & c"},
        {"comment before the text",
         wrapped(R"(<TABLE VENDORID="1"><NAME><!-- note -->Named</NAME></TABLE>)"),
         1,
         {},
         "Named"},
        {"empty name", wrapped(R"(<TABLE VENDORID="1"><NAME/></TABLE>)"), 1, {}, ""},
        {"line ends normalised", wrapped("<TABLE VENDORID=\"1\"><NAME>a\r\nb</NAME></TABLE>"), 1, {}, "a\nb"},
        {"text outside ASCII",
         wrapped("<TABLE VENDORID=\"1\"><NAME>\xC3\x9C"
                 "berwachung</NAME></TABLE>"),
         1,
         {},
         "\xC3\x9C"
         "berwachung"},
        {"declaration, comment and processing instruction",
         "<?xml version=\"1.0\"?><!-- c --><?pi x?>" + wrapped(R"(<TABLE VENDORID="1"><NAME>Ok</NAME></TABLE>)"),
         1,
         {},
         "Ok"},
        {"declared Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
             wrapped("<TABLE VENDORID=\"1\"><NAME>caf\xE9</NAME></TABLE>"),
         1,
         {},
         "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The cases share one default file name, so each document has to be loaded before the next
        // one is written.
        ZelkErrorTable table(file(c.document));
        // A failed load ends the whole test here, while a wrong answer below is recorded and the
        // remaining cases still run.
        ASSERT_TRUE(table.Load());
        // The test is whether a code is present, not whether it is nonzero: the case for a missing
        // CODE attribute asks for code 0 and must reach the description lookup.
        const TStr answer = c.code ? table.GetErrorDescription(c.vendor, *c.code) : table.GetVendorName(c.vendor);
        EXPECT_EQ(utf8(answer), c.expected);
    }
}

// Component and code are one key together: (-1, 0) and (0, -1) differ, and
// the ends of the int range keep their own answers.
TEST_F(ErrorTableFiles, ComponentAndCodeStayApart)
{
    // The four entries pair -1 with 0 and INT_MIN with INT_MAX, each in both orders, so swapping
    // component and code would give a wrong letter.
    const std::string document = wrapped(
        R"(<TABLE VENDORID="-1"><ERROR CODE="0"><DESCRIPTION>A</DESCRIPTION></ERROR></TABLE>)"
        R"(<TABLE VENDORID="0"><ERROR CODE="-1"><DESCRIPTION>B</DESCRIPTION></ERROR></TABLE>)"
        R"(<TABLE VENDORID="-2147483648"><ERROR CODE="2147483647"><DESCRIPTION>C</DESCRIPTION></ERROR></TABLE>)"
        R"(<TABLE VENDORID="2147483647"><ERROR CODE="-2147483648"><DESCRIPTION>D</DESCRIPTION></ERROR></TABLE>)");
    ZelkErrorTable table(file(document));
    ASSERT_TRUE(table.Load());
    // The six pairs without an answer are made of numbers that do occur in the document, but never
    // together. They catch a key that mixes its halves: if a code of -1 were sign-extended into a
    // joined 64-bit number, it would overwrite the component, and (-1, -1) would find B, the entry
    // of (0, -1).
    const struct {
        int vendor;
        int code;
        const char* expected;
    } cases[] = {{-1, 0, "A"},      {0, -1, "B"},     {INT_MIN, INT_MAX, "C"}, {INT_MAX, INT_MIN, "D"},
                 {-1, -1, ""},      {0, 0, ""},       {INT_MAX, INT_MAX, ""},  {INT_MIN, INT_MIN, ""},
                 {INT_MIN, -1, ""}, {-1, INT_MAX, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.vendor) + "/" + std::to_string(c.code));
        EXPECT_EQ(utf8(table.GetErrorDescription(c.vendor, c.code)), c.expected);
    }
}

// Every entry of a table with thousands of codes answers, wherever it sits,
// and the numbers around them do not.
TEST_F(ErrorTableFiles, EveryEntryOfALargeTableAnswers)
{
    constexpr int kVendors = 40;
    constexpr int kCodes = 250;
    // Spreads the codes widely and alternates their sign: component 1 with i = 1 gives -(7919 +
    // 104729) = -112648. Within one component the magnitude grows by 104729 per step, so no code
    // repeats and code + 1 is never an entry. The largest magnitude is 26386362, well inside int.
    auto codeOf = [](int vendor, int i) { return (i % 2 ? -1 : 1) * (vendor * 7919 + i * 104729); };
    std::string body;
    for (int vendor = 0; vendor < kVendors; ++vendor) {
        // The IDs run from -50 to 67 in steps of three, which covers negative numbers, zero and
        // positive ones and leaves id + 1 unused for the checks of absent components.
        body +=
            "<TABLE VENDORID=\"" + std::to_string(vendor * 3 - 50) + "\"><NAME>N" + std::to_string(vendor) + "</NAME>";
        for (int i = 0; i < kCodes; ++i) {
            body += "<ERROR CODE=\"" + std::to_string(codeOf(vendor, i)) + "\"><DESCRIPTION>D" +
                    std::to_string(vendor) + "." + std::to_string(i) + "</DESCRIPTION></ERROR>";
        }
        body += "</TABLE>";
    }
    ZelkErrorTable table(file(wrapped(body)));
    ASSERT_TRUE(table.Load());
    for (int vendor = 0; vendor < kVendors; ++vendor) {
        const int id = vendor * 3 - 50;
        // Fatal checks stop at the first wrong answer; otherwise one broken lookup could report
        // thousands of failures over the 10000 entries.
        ASSERT_EQ(utf8(table.GetVendorName(id)), "N" + std::to_string(vendor));
        ASSERT_TRUE(table.GetVendorName(id + 1).isEmpty());
        for (int i = 0; i < kCodes; ++i) {
            const int code = codeOf(vendor, i);
            ASSERT_EQ(utf8(table.GetErrorDescription(id, code)),
                      "D" + std::to_string(vendor) + "." + std::to_string(i));
            // The neighbouring component and the neighbouring code must both miss, which a lookup
            // that settles for the nearest entry would not manage.
            ASSERT_TRUE(table.GetErrorDescription(id + 1, code).isEmpty());
            ASSERT_TRUE(table.GetErrorDescription(id, code + 1).isEmpty());
        }
    }
}

// encoding_auto: a UTF-16 file with a byte-order mark reads like UTF-8.
TEST_F(ErrorTableFiles, ReadsUtf16Files)
{
    // The text starts with the byte-order mark, U+FEFF, which the loop below turns into the bytes
    // FF FE. These tell the reader that the low byte comes first.
    const std::u16string text =
        u"\uFEFF<ERRORTABLES><TABLE VENDORID=\"9\"><NAME>\u0416\u0443\u043A</NAME></TABLE></ERRORTABLES>";
    std::string bytes;
    // Splits each unit by arithmetic instead of copying its memory, so the file is little-endian
    // whatever the byte order of the machine running the test.
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    ZelkErrorTable table(file(bytes));
    ASSERT_TRUE(table.Load());
    // The same three letters as UTF-8; U+0416, for example, becomes D0 96.
    EXPECT_EQ(utf8(table.GetVendorName(9)), "\xD0\x96\xD1\x83\xD0\xBA");
}

// Checks that malformed input makes Load fail and also leaves no entries of the earlier, good file
// behind.
TEST_F(ErrorTableFiles, BrokenFilesDoNotLoad)
{
    // The NUL case passes its length, 13 + 1 + 14 = 28, because a plain literal would end at the
    // NUL and turn into the unclosed element tested above it. The last case announces
    // little-endian UTF-16 and then holds D800, the first half of a surrogate pair, without its
    // second half.
    const std::string broken[] = {
        "",
        "   \n",
        "not xml at all",
        "<ERRORTABLES>",
        R"(<ERRORTABLES><TABLE VENDORID="1"><NAME>x</NAME></ERRORTABLES>)",
        R"(<ERRORTABLES><TABLE VENDORID="1></TABLE></ERRORTABLES>)",
        std::string("<ERRORTABLES>\0</ERRORTABLES>", 28),
        "\xFF\xFE\x00\xD8garbage",
    };
    const TStr good = file(kExample, "good.xml");
    for (const auto& contents : broken) {
        SCOPED_TRACE(contents);
        // Each round starts from a freshly loaded good table, so the empty answers at its end show
        // that the failed load removed the entries.
        ZelkErrorTable table(good);
        ASSERT_TRUE(table.Load());
        table.SetPathName(file(contents, "broken.xml"));
        EXPECT_FALSE(table.Load());
        EXPECT_TRUE(table.GetVendorName(3).isEmpty());
        EXPECT_TRUE(table.GetErrorDescription(3, -5).isEmpty());
    }
    // A folder can exist and still not be readable as a file; that too must be a failed load.
    ZelkErrorTable folder(TStr(mDir.path().c_str()));
    EXPECT_FALSE(folder.Load());
}

// Entity declarations are neither expanded nor fetched: the references stay
// as written, so no blow-up and no other file is read.
TEST_F(ErrorTableFiles, DeclaredEntitiesAreNotExpanded)
{
    // Lies in the same folder as the table file, where the relative name in the entity declaration
    // would lead if it were followed.
    const std::string secret = mDir.file("secret.txt");
    ASSERT_TRUE(zelktest::writeFile(secret, "TOP-SECRET"));
    std::string laughs = "<!ENTITY lol0 \"lol\">";
    // Each level refers ten times to the one below it, so expanding lol9 in full would give 10 to
    // the power of 9 copies of "lol", about three gigabytes of text.
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int copy = 0; copy < 10; ++copy) laughs += "&lol" + std::to_string(level - 1) + ";";
        laughs += "\">";
    }
    const std::string document =
        "<?xml version=\"1.0\"?><!DOCTYPE ERRORTABLES [" + laughs + "<!ENTITY xxe SYSTEM \"secret.txt\">" +
        "<!ENTITY % remote SYSTEM \"http://127.0.0.1:9/evil.dtd\"> %remote;]>" +
        wrapped(R"(<TABLE VENDORID="1"><NAME>&lol9;</NAME><ERROR CODE="1"><DESCRIPTION>&xxe;</DESCRIPTION></ERROR>)"
                "</TABLE>");
    ZelkErrorTable table(file(document));
    // The declarations do not make the document invalid: it loads, and its table answers as usual.
    ASSERT_TRUE(table.Load());
    // The answers must be the references themselves. Any "lol" text or the content of secret.txt
    // in their place would mean that a declaration had been used.
    EXPECT_EQ(utf8(table.GetVendorName(1)), "&lol9;");
    EXPECT_EQ(utf8(table.GetErrorDescription(1, 1)), "&xxe;");
}

// Guards against work that grows with the nesting depth on the call stack, and against trouble
// with many tables or one very long attribute.
TEST_F(ErrorTableFiles, DeepNestingAndLargeFiles)
{
    constexpr int kDepth = 100000;
    std::string deep = R"(<TABLE VENDORID="1"><NAME>Top</NAME>)";
    deep.reserve(kDepth * 40);
    // Every round opens two elements, a TABLE and an ERROR, so the innermost one lies more than
    // 200000 levels deep. Parsing or walking this with one function call per level could exhaust
    // the stack.
    for (int level = 0; level < kDepth; ++level) deep += R"(<TABLE VENDORID="2"><ERROR CODE="1">)";
    for (int level = 0; level < kDepth; ++level) deep += "</ERROR></TABLE>";
    deep += "</TABLE>";
    {
        ZelkErrorTable table(file(wrapped(deep), "deep.xml"));
        ASSERT_TRUE(table.Load());
        EXPECT_EQ(utf8(table.GetVendorName(1)), "Top");
        // The tables of component 2 all sit inside another table, so they do not count. For the
        // same reason code 1 is not found under component 1: its direct child is a TABLE, and the
        // ERROR elements belong to the nested ones.
        EXPECT_TRUE(table.GetVendorName(2).isEmpty());
        EXPECT_TRUE(table.GetErrorDescription(1, 1).isEmpty());
    }  // destroying the deep document must not exhaust the stack either

    constexpr int kTables = 100000;
    std::string many;
    many.reserve(kTables * 48 + 2 * 1024 * 1024);
    // IDs start at 100 and end at 100099, which keeps them clear of INT_MAX, the ID that the huge
    // number below is clamped to.
    for (int id = 0; id < kTables; ++id) {
        many += "<TABLE VENDORID=\"" + std::to_string(id + 100) + "\"><NAME>N" + std::to_string(id) + "</NAME></TABLE>";
    }
    // An attribute of 1048576 nines must be clamped while it is read; arithmetic that wrapped
    // round would give some other ID, and the lookup of INT_MAX would fail.
    many += "<TABLE VENDORID=\"" + std::string(1024 * 1024, '9') + "\"><NAME>Huge number</NAME></TABLE>";
    ZelkErrorTable table(file(wrapped(many), "large.xml"));
    ASSERT_TRUE(table.Load());
    // The last of the regular tables has ID 99999 + 100, which is kTables + 99.
    EXPECT_EQ(utf8(table.GetVendorName(kTables + 99)), "N99999");
    EXPECT_EQ(utf8(table.GetVendorName(INT_MAX)), "Huge number");
}

// Shipped under a folder named тест: a UTF-8 path must reach the file system
// unchanged (on Windows through the wide open, not the ANSI code page).
TEST(ErrorTableFixtures, LoadsFromANonAsciiFolder)
{
    // The folder name is spelled as UTF-8 bytes, so the path does not depend on the encoding the
    // compiler assumes for this source.
    ZelkErrorTable table(TStr(fixture("\xD1\x82\xD0\xB5\xD1\x81\xD1\x82/ZelkErrorCodes.xml").c_str()));
    ASSERT_TRUE(table.Load());
    // The literal is split after \x9C because the letters b and e are hexadecimal digits and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(utf8(table.GetVendorName(4)),
              "\xC3\x9C"
              "berwachung");
    EXPECT_EQ(utf8(table.GetErrorDescription(4, 3)),
              "\xD0\xA1\xD0\xBB\xD1\x83\xD0\xB6\xD0\xB1\xD0\xB0 "
              "\xD0\xBD\xD0\xB5\xD0\xB4\xD0\xBE\xD1\x81\xD1\x82\xD1\x83\xD0\xBF\xD0\xBD\xD0\xB0");
}

// The sample table names each component as its enumerator does, so the error
// log's [name] and the debug log's [label] agree for it.
TEST(ErrorTableFixtures, ShippedTableNamesEveryLabelledComponentAsItsEnumerator)
{
    ZelkErrorTable table(TStr(fixture("shipped/ZelkErrorCodes.xml").c_str()));
    ASSERT_TRUE(table.Load());
    // IDs 0 and 6 are left out because the debug log has no label of its own for them. A component
    // added to that label table needs a row here and in the sample file.
    const std::pair<int, const char*> labels[] = {{1, "ZelkOrva"}, {2, "ZelkBimo"}, {3, "Tavrin"},
                                                  {4, "Tavrup"},   {5, "ZelkNesh"}, {7, "ZelkQuar"},
                                                  {8, "ZelkDrem"}, {9, "ZelkFiln"}, {10, "ZelkUmber"}};
    for (const auto& [vendor, label] : labels) EXPECT_EQ(utf8(table.GetVendorName(vendor)), label) << vendor;
    EXPECT_EQ(utf8(table.GetErrorDescription(1, 12)), "Disk full");
    EXPECT_EQ(utf8(table.GetErrorDescription(3, -5)), "Network unreachable");
    EXPECT_EQ(utf8(table.GetErrorDescription(7, 10060)), "Connection timed out");
    // IDs without a label must have no name in the file either. For them the debug log writes
    // [None], while the error log leaves the brackets out after the VendorID number.
    for (int vendor : {0, 6, 11, -1}) EXPECT_TRUE(table.GetVendorName(vendor).isEmpty()) << vendor;
}

}  // namespace
