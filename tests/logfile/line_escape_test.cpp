// Line breaks and NULs inside texts, placed around the 16-byte blocks in
// which the writer searches a finished line, checked against a plain
// byte-by-byte escape of the same line.

#include <gtest/gtest.h>

#include <string>

#include "logfile/testable_file.h"
#include "support/temp_dir.h"

using zelktest::readFile;
using zelktest::TempDir;
using zelktest::TestableFile;
using zelktest::utf8;

namespace {

const std::string LE = zelktest::storedLineEnd();

// What a line of these bytes must look like: CR, LF and NUL written as
// "\r", "\n" and "\0"; the line keeps its end.
std::string escaped(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        if (c == '\0') {
            out += "\\0";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

TStr withNul(const std::string& bytes)
{
    // A TStr holds a NUL only through += '\0'.
    TStr text;
    for (const char c : bytes) {
        if (c == '\0') {
            text += '\0';
        } else {
            text += TStr(std::string(1, c));
        }
    }
    return text;
}

// If the search missed a break or a NUL at a block edge, or the in-place
// escape moved bytes wrongly, a line would differ from its plain escape
// (or a raw line break would split it).
TEST(LineEscape, BreaksAndNulsAtEveryPositionAroundBlockEdges)
{
    TempDir dir;
    const std::string path = dir.file("edges.log");
    TestableFile file(path);
    file.updateCurrentSection(false);
    const std::string kv = utf8(file.getCurrentSection(TStr(" "))) + "\t";
    const std::string fieldHeader = utf8(file.getCurrentSection(TStr(",")));

    std::string expected;
    for (const char special : {'\n', '\r', '\0'}) {
        for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 33u, 70u}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string value(length, 'v');
                value[at] = special;
                if (at + 2 < length) value[at + 2] = '\n';  // a second break behind the first
                SCOPED_TRACE(testing::Message() << "special " << int(special) << " length " << length << " at " << at);
                const TStr text = withNul(value);
                ASSERT_TRUE(file.write(TStr("k"), text));
                expected += kv + "k=" + escaped(value) + LE;
                ZelkStringList fields{text, TStr("f")};
                ASSERT_TRUE(file.writeDebugLog(fields, TStr(",")));
                expected += fieldHeader + "," + escaped(value) + ",f," + LE;
            }
        }
    }
    file.close();
    EXPECT_EQ(readFile(path), expected);
}

// A line far longer than the writer's kept buffer, then short ones: the
// buffer is given back and made again without losing a byte.
TEST(LineEscape, HugeLineThenShortOnes)
{
    TempDir dir;
    const std::string path = dir.file("huge.log");
    TestableFile file(path);
    file.updateCurrentSection(false);
    const std::string kv = utf8(file.getCurrentSection(TStr(" "))) + "\t";
    std::string huge(200 * 1024, 'h');
    huge[100000] = '\n';
    ASSERT_TRUE(file.write(TStr("big"), TStr(huge)));
    ASSERT_TRUE(file.write(TStr("small"), TStr("s\r")));
    ASSERT_TRUE(file.write(TStr("big"), TStr(huge)));
    file.close();
    const std::string hugeLine = kv + "big=" + escaped(huge) + LE;
    EXPECT_EQ(readFile(path), hugeLine + kv + "small=s\\r" + LE + hugeLine);
}

}  // namespace
