// Opening, appending, emptying and the failure cases of the log file writer,
// checked against the bytes that reach real files.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "logfile/refusal_check.h"
#include "logfile/testable_file.h"
#include "support/temp_dir.h"

using zelktest::expectRefused;
using zelktest::probeLine;
using zelktest::readFile;
using zelktest::TempDir;
using zelktest::TestableFile;
using zelktest::utf8;

namespace fs = std::filesystem;

namespace {

// The tests compare raw bytes, so expected lines end in LE. Text that a test puts in a file
// itself, such as "old\n", is read back with the end it was written with.
const std::string LE = zelktest::storedLineEnd();

TStr T(const char* text) { return TStr(text); }

// Expected headers are asked of the object itself, so no test has to guess the clock. Call it
// after updateCurrentSection; the separator matters because a header built with "," differs from
// one built with " ".
std::string header(const ZelkDelimitedFile& file, const char* separator)
{
    return utf8(file.getCurrentSection(TStr(separator)));
}

// The stamp is passed in with each line, so no section is set here, and fixed numbers let the
// expected text be spelled out in full.
TEST(DelimitedFile, WritesTheDocumentedExampleLines)
{
    TempDir dir;
    const std::string path = dir.file("example.log");
    TestableFile file(path);
    ASSERT_TRUE(file.open(false));
    // Single digits are padded to two: 2024, 3, 7 becomes 2024/03/07 and 14, 5, 9 becomes
    // 14:05:09. The space then joins date, time and 812.
    const TStr stamp =
        file.formatSection(file.formatDate(2024, 3, 7), file.formatTime(14, 5, 9), T("812"), TestableFile::space());
    EXPECT_TRUE(file.append(stamp, T("Reason"), T("Fatal error")));
    ZelkKeyValueList pairs{{T("File"), T("Socket.src")}, {T("Line"), T("88")}};
    EXPECT_TRUE(file.append(stamp, pairs));
    file.close();
    EXPECT_EQ(readFile(path), "2024/03/07 14:05:09 812\tReason=Fatal error" + LE +
                                  "2024/03/07 14:05:09 812\tFile=Socket.src,Line=88" + LE);
}

// Each public write form, the entries written as they are (no quoting, no
// padding), the field-line layout, and one header for the whole section.
TEST(DelimitedFile, WritesEveryLineFormUnderTheSectionHeader)
{
    TempDir dir;
    const std::string path = dir.file("forms.log");
    TestableFile file(path);
    file.updateCurrentSection(false);
    // Key and value lines use the header built with a space, followed by a tab. A writeDebugLog
    // line uses the header built with its own separator, hence three expected headers for one
    // section.
    const std::string spaceHeader = header(file, " ");
    const std::string commaHeader = header(file, ",");
    const std::string glueHeader = header(file, "");
    const std::string kv = spaceHeader + "\t";

    ZelkKeyValueList three{{T("a"), T("1")}, {T("b"), T("2")}, {T("c"), T("3")}};
    // The literal is split before the "e" because e is a hex digit: written together, \x9Fe would
    // be read as one escape that does not fit in a char.
    ZelkKeyValueList unicode{{T("Gr\xC3\xB6\xC3\x9F"
                                "e"),
                              T("\xE6\x97\xA5\xE6\x9C\xAC")}};
    ZelkStringList words{T("first"), T("second")};
    ZelkStringList letters{T("a"), T("b")};
    ZelkStringList glued{T(""), T("x")};
    EXPECT_TRUE(file.write(T("Reason"), T("Fatal error")));
    EXPECT_TRUE(file.write(T("Negative"), -5));
    EXPECT_TRUE(file.write(T("Digit"), 7));
    EXPECT_TRUE(file.write(three));
    // An empty key with an empty value is still an entry and gives the line "=", unlike an empty
    // list, which is refused.
    EXPECT_TRUE(file.write(T(""), T("")));
    EXPECT_TRUE(file.write(T("Odd"), T("x=y,z\t")));
    // A line break in a value is the one thing stored differently: it becomes a backslash and an
    // n, so that one call stays one line in the file.
    EXPECT_TRUE(file.write(T("Split"), T("one\ntwo")));
    EXPECT_TRUE(file.append(unicode, false));
    // The separator stands after the header and after each field, so a and b with "," end up as
    // ",a,b,". With an empty separator the empty first field leaves no trace and only "x" follows
    // the header.
    EXPECT_TRUE(file.writeDebugLog(words, T(" ")));
    EXPECT_TRUE(file.writeDebugLog(letters, T(",")));
    EXPECT_TRUE(file.writeDebugLog(glued, T("")));
    // The lists are left as they were.
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(utf8(three[2].second), "3");
    EXPECT_EQ(words.size(), 2u);

    // The stamp belongs to the section, not to the line.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // More than a second has passed, so a header built anew for each line would show a later time
    // and no longer match kv.
    EXPECT_TRUE(file.write(T("Later"), T("same header")));
    // Setting the section again replaces the header for later lines only. The expected text
    // therefore uses kv up to "Later" and preciseKv after it.
    file.updateCurrentSection(true);
    const std::string preciseKv = header(file, " ") + "\t";
    EXPECT_NE(preciseKv, kv);
    EXPECT_TRUE(file.write(T("Precise"), T("new header")));
    file.close();

    EXPECT_EQ(readFile(path), kv + "Reason=Fatal error" + LE + kv + "Negative=-5" + LE + kv + "Digit=7" + LE + kv +
                                  "a=1,b=2,c=3" + LE + kv + "=" + LE + kv + "Odd=x=y,z\t" + LE + kv +
                                  "Split=one\\ntwo" + LE + kv +
                                  "Gr\xC3\xB6\xC3\x9F"
                                  "e=\xE6\x97\xA5\xE6\x9C\xAC" +
                                  LE + spaceHeader + " first second " + LE + commaHeader + ",a,b," + LE + glueHeader +
                                  "x" + LE + kv + "Later=same header" + LE + preciseKv + "Precise=new header" + LE);
}

// A write without a section returns false but has already opened, and so created, the file.
// probeOpen leaves a line in the file when it finds it open, so the one probe that returns true
// accounts for the whole expected content.
TEST(DelimitedFile, WithoutASectionWritesNothingButOpensTheFile)
{
    TempDir dir;
    const std::string path = dir.file("nosection.log");
    TestableFile file(path);
    ZelkKeyValueList pairs{{T("k"), T("v")}};
    ZelkStringList fields{T("f")};
    EXPECT_FALSE(file.write(T("k"), T("v")));
    EXPECT_FALSE(file.write(T("k"), 1));
    EXPECT_FALSE(file.write(pairs));
    EXPECT_FALSE(file.append(T("k"), T("v"), false));
    EXPECT_FALSE(file.append(pairs, false));
    EXPECT_FALSE(file.writeDebugLog(fields, T(" ")));
    EXPECT_TRUE(zelktest::fileExists(path));
    EXPECT_TRUE(file.probeOpen());
    // A true flag closes the file even though nothing could be written.
    EXPECT_FALSE(file.append(T("k"), T("v"), true));
    EXPECT_FALSE(file.probeOpen());
    // This refused write opens the file again, so the true flag on the next call has something to
    // close.
    EXPECT_FALSE(file.write(T("k"), T("v")));
    EXPECT_FALSE(file.append(pairs, true));
    EXPECT_FALSE(file.probeOpen());
    EXPECT_EQ(readFile(path), probeLine(LE));
}

// Here a section is set, but there is nothing to write or, with the empty TStr, no header to write
// it under. These calls return false and leave the file open, as the probe shows; its line comes
// first because it ran before the successful append.
TEST(DelimitedFile, EmptyListsAndHeadersWriteNothing)
{
    TempDir dir;
    const std::string path = dir.file("empty.log");
    TestableFile file(path);
    file.updateCurrentSection(false);
    ZelkKeyValueList noPairs;
    ZelkStringList noFields;
    EXPECT_FALSE(file.write(noPairs));
    EXPECT_FALSE(file.append(noPairs, false));
    EXPECT_FALSE(file.writeDebugLog(noFields, T(",")));
    EXPECT_FALSE(file.append(TStr(), T("k"), T("v")));
    EXPECT_TRUE(file.probeOpen());
    EXPECT_TRUE(file.append(T("k"), T("v"), true));
    EXPECT_FALSE(file.probeOpen());
    EXPECT_EQ(readFile(path), probeLine(LE) + header(file, " ") + "\tk=v" + LE);
}

// The path is a function because each case gets its own TempDir, which exists only once the loop
// runs. The function may also prepare that folder before the writer sees it.
struct RefusedPath {
    const char* situation;
    std::function<std::string(const TempDir&)> path;
};

TEST(DelimitedFile, RefusedPathsTable)
{
    const RefusedPath cases[] = {
        {"empty path", [](const TempDir&) { return std::string(); }},
        {"missing folder", [](const TempDir& d) { return d.file("missing") + zelktest::separator() + "log.txt"; }},
        {"folder itself", [](const TempDir& d) { return d.path(); }},
        {"folder that is a file",
         [](const TempDir& d) {
             // A regular file takes the place of the parent folder, so the path below it cannot be
             // opened.
             zelktest::writeFile(d.file("plain"), "content");
             return d.file("plain") + zelktest::separator() + "log.txt";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        TempDir dir;
        TestableFile file(c.path(dir));
        expectRefused(file, dir.path());
        // The writer must not create a missing parent folder to make the open succeed.
        EXPECT_FALSE(zelktest::fileExists(dir.file("missing")));
    }
}

TEST(DelimitedFile, ReadOnlyFileIsRefusedAndKeepsItsContents)
{
    TempDir dir;
    const std::string path = dir.file("readonly.log");
    ASSERT_TRUE(zelktest::writeFile(path, "kept\n"));
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(fs::u8path(path), readOnly);
    // The destructor also runs when the test leaves early through a skip or a failed ASSERT.
    // Declared after dir, restore is destroyed first, so the file is writable again when dir's
    // destructor runs.
    struct Restore {
        std::string path;
        ~Restore() { fs::permissions(fs::u8path(path), fs::perms::owner_all, fs::perm_options::add); }
    } restore{path};
    // Trying a real open is the reliable check, since root on POSIX ignores the permission bits.
    // Append mode neither cuts the file nor adds to it, so "kept\n" is still there for the
    // comparison below.
    if (std::ofstream(fs::u8path(path), std::ios::app)) {
        GTEST_SKIP() << "this process may write read-only files (administrator rights)";
    }
    TestableFile file(path);
    expectRefused(file, dir.path());
    EXPECT_EQ(readFile(path), "kept\n");
}

TEST(DelimitedFile, AppendsToWhatIsThereAndEmptiesOnlyOnRequest)
{
    TempDir dir;
    const std::string path = dir.file("existing.log");
    ASSERT_TRUE(zelktest::writeFile(path, "old\n"));
    TestableFile file(path);
    file.updateCurrentSection(false);
    const std::string line = header(file, " ") + "\tk=v" + LE;

    ASSERT_TRUE(file.open(false));
    EXPECT_TRUE(file.open(true));  // already open: not opened again, not cut
    EXPECT_TRUE(file.write(T("k"), T("v")));
    file.close();
    EXPECT_TRUE(file.write(T("k"), T("v")));  // a later open appends too
    // refresh leaves the file closed. The probe after it finds nothing open and adds no line, so
    // the content is the old text and two lines.
    file.refresh();
    EXPECT_FALSE(file.probeOpen());
    EXPECT_EQ(readFile(path), "old\n" + line + line);

    ASSERT_TRUE(file.open(false));
    file.clearContents();  // cuts the file while it is open and leaves it closed
    EXPECT_FALSE(file.probeOpen());
    EXPECT_TRUE(zelktest::fileExists(path));
    EXPECT_EQ(readFile(path), "");
    // Emptying concerns the file only; the section stays set for later writes.
    EXPECT_TRUE(file.isCurrentSectionSet());

    const std::string fresh = dir.file("fresh.log");
    TestableFile other(fresh);
    other.clearContents();  // a missing file is created empty
    EXPECT_TRUE(zelktest::fileExists(fresh));
    EXPECT_EQ(readFile(fresh), "");
}

TEST(DelimitedFile, SetFilenameClosesOnlyForAnotherPath)
{
    TempDir dir;
    const std::string first = dir.file("first.log");
    const std::string second = dir.file("second.log");
    TestableFile file(first);
    file.updateCurrentSection(false);
    const std::string kv = header(file, " ") + "\t";

    ASSERT_TRUE(file.write(T("to"), T("first")));
    // Setting the same path again keeps the file open. The probe proves it by leaving its line in
    // the first file, after "to=first".
    file.setFilename(TStr(first.c_str()));
    EXPECT_TRUE(file.probeOpen());
    file.setFilename(TStr(second.c_str()));
    EXPECT_FALSE(file.probeOpen());
    EXPECT_EQ(utf8(file.getFilename()), second);
    EXPECT_TRUE(file.isCurrentSectionSet());
    EXPECT_TRUE(file.write(T("to"), T("second")));
    // An empty name counts as another path: it closes the second file, and the write that follows
    // has nowhere to go and fails.
    file.setFilename(TStr());
    EXPECT_FALSE(file.probeOpen());
    EXPECT_FALSE(file.write(T("to"), T("nowhere")));

    EXPECT_EQ(readFile(first), kv + "to=first" + LE + probeLine(LE));
    EXPECT_EQ(readFile(second), kv + "to=second" + LE);
}

// If a stream wrote at its own offset instead of the file's end, the second
// writer's line would be overwritten.
TEST(DelimitedFile, TwoOpenWritersBothLandAtTheEnd)
{
    TempDir dir;
    const std::string path = dir.file("shared.log");
    ZelkDelimitedFile b(TStr(path.c_str()));
    b.updateCurrentSection(false);
    {
        ZelkDelimitedFile a(TStr(path.c_str()));
        a.updateCurrentSection(false);
        ASSERT_TRUE(a.write(T("writer"), T("a1")));
        ASSERT_TRUE(b.write(T("writer"), T("b")));
        b.close();
        // If a line takes L bytes, a's own offset is still L, which is where b's line now starts.
        // Only a write at the current end of the file puts a2 behind it.
        ASSERT_TRUE(a.write(T("writer"), T("a2")));
    }
    // Each line is in the file when its call returns: they stand in call order.
    const std::string kv = header(b, " ") + "\t";
    EXPECT_EQ(readFile(path), kv + "writer=a1" + LE + kv + "writer=b" + LE + kv + "writer=a2" + LE);
}

// A direct caller's lines, of both forms, can be read back from the file
// while it is still open: nothing waits for the close.
TEST(DelimitedFile, DirectLinesAreInTheFileBeforeClose)
{
    TempDir dir;
    const std::string path = dir.file("direct.log");
    ZelkDelimitedFile file(TStr(path.c_str()));
    file.updateCurrentSection(false);
    const std::string kv = header(file, " ") + "\t";
    ZelkKeyValueList pair{{T("a"), T("1")}, {T("b"), T("2")}};
    ZelkStringList fields{T("f")};
    ASSERT_TRUE(file.write(T("one"), T("1")));
    EXPECT_EQ(readFile(path), kv + "one=1" + LE);
    ASSERT_TRUE(file.write(pair));
    // The list form must land behind the pair line, so both forms have to reach the file in call
    // order, with no separate buffer for either.
    ASSERT_TRUE(file.writeDebugLog(fields, T(",")));
    EXPECT_EQ(readFile(path), kv + "one=1" + LE + kv + "a=1,b=2" + LE + header(file, ",") + ",f," + LE);
    file.close();
}

TEST(DelimitedFile, OpensPathsOutsideAscii)
{
    TempDir dir;
    const std::string folder = dir.file("\xD1\x82\xD0\xB5\xD1\x81\xD1\x82");  // тест
    // u8path takes the bytes as UTF-8 on each platform, while a path made from a plain std::string
    // on Windows would be read in the native narrow encoding and name another folder.
    ASSERT_TRUE(fs::create_directory(fs::u8path(folder)));
    const std::string path = folder + zelktest::separator() + "\xE6\x97\xA5\xE5\xBF\x97.log";  // 日志.log
    ZelkDelimitedFile file(TStr(path.c_str()));
    file.updateCurrentSection(false);
    EXPECT_TRUE(file.append(T("k"), T("v"), true));
    EXPECT_EQ(readFile(path), header(file, " ") + "\tk=v" + LE);
}

}  // namespace
