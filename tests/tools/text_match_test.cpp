// --grep's matcher: what a pattern finds, grep -E's syntax read as grep
// reads it, and patterns that make a backtracking matcher take exponential
// time finish here in one pass.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match/text_match.h"

namespace {

// Compiles the pattern and searches the text once. A pattern that is refused fails the test here
// with the matcher's own message, so a false result is not mistaken for a plain mismatch.
bool finds(const std::string& pattern, const std::string& text, bool regex, bool ignoreCase = false)
{
    zelklog::TextMatcher matcher;
    std::string error;
    EXPECT_TRUE(matcher.compile(pattern, regex, ignoreCase, error)) << pattern << ": " << error;
    return matcher.find(text);
}

}  // namespace

TEST(TextMatchTest, FindsWhatThePatternDescribes)
{
    const struct {
        const char* pattern;
        const char* text;
        bool regex, ignoreCase, found;
    } cases[] = {
        {"abab", "xabababx", false, false, true},  // the KMP restart inside a partial match
        {"aab", "aaab", false, false, true},
        {"Disk", "disk full", false, false, false},
        {"DISK", "disk full", false, true, true},
        {"^12 \\[", "12 [Disk full]", true, false, true},
        {"^2 \\[", "12 [Disk full]", true, false, false},
        {"full\\]$", "12 [Disk full]", true, false, true},
        {"[0-9]+ \\[d", "12 [Disk full]", true, true, true},
        {"[^a-z ]", "disk full", true, false, false},
        {"s(k|x) f", "disk full", true, false, true},
        {"\\d\\s\\w", "12 [x", true, false, false},
        {"\\d\\s\\W", "12 [x", true, false, true},
        {"a.c", "abc", true, false, true},
        {"colou?r", "color", true, false, true},
        {"ERROR|disk", "DISK FULL", true, true, true},
        {"\\bfull\\b", "disk full", true, false, true},
        {"\\bful\\b", "disk full", true, false, false},
        {"", "anything", true, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finds(c.pattern, c.text, c.regex, c.ignoreCase), c.found) << c.pattern << " in " << c.text;
    }
}

// POSIX classes, counted repeats, alternation and anchors, with the lines
// each pattern finds as grep -E finds them. The matcher before RE2 read
// [[:digit:]] as the list "[:digt" followed by "]" and refused {n,m}.
const std::vector<std::string> kGrepLines = {
    "12345", "disk full", "memory full", "Disk 12 full", "abc_def", "_",           "xx",      "xxx",
    "xxxx",  "x",         "color",       "colour",       "a-c",     "Hello World", "C:\\logs",
};

const struct GrepCase {
    const char* pattern;
    std::set<std::string> found;
} kGrepCases[] = {
    {"[[:digit:]]+", {"12345", "Disk 12 full"}},
    {"^[[:digit:]]+$", {"12345"}},
    {"[[:alpha:]_]",
     {"disk full", "memory full", "Disk 12 full", "abc_def", "_", "xx", "xxx", "xxxx", "x", "color", "colour", "a-c",
      "Hello World", "C:\\logs"}},
    {"^[[:alpha:]_]+$", {"abc_def", "_", "xx", "xxx", "xxxx", "x", "color", "colour"}},
    {"x{2,3}", {"xx", "xxx", "xxxx"}},
    {"^x{2,3}$", {"xx", "xxx"}},
    {"^x{2}$", {"xx"}},
    {"disk|memory", {"disk full", "memory full"}},
    {"^(disk|memory) full$", {"disk full", "memory full"}},
    {"^abc", {"abc_def"}},
    {"def$", {"abc_def"}},
    {"[[:space:]]", {"disk full", "memory full", "Disk 12 full", "Hello World"}},
    {"^[[:upper:]][[:lower:]]+ ", {"Disk 12 full", "Hello World"}},
    {"a.c", {"abc_def", "a-c"}},
    {"colou?r", {"color", "colour"}},
    {"[^[:alnum:] _]", {"a-c", "C:\\logs"}},
    {"[[:punct:]]", {"abc_def", "_", "a-c", "C:\\logs"}},
};

TEST(TextMatchTest, ReadsExtendedSyntaxAsGrepDoes)
{
    for (const GrepCase& c : kGrepCases) {
        zelklog::TextMatcher matcher;
        std::string error;
        ASSERT_TRUE(matcher.compile(c.pattern, true, false, error)) << c.pattern << ": " << error;
        for (const std::string& line : kGrepLines) {
            EXPECT_EQ(matcher.find(line), c.found.count(line) == 1) << c.pattern << " in " << line;
        }
    }
}

// The lines of kGrepLines that grep -E finds, where this machine runs grep.
class Grep {
public:
    Grep() : mDir(std::filesystem::path(testing::TempDir()) / "text_match_grep")
    {
        std::filesystem::create_directories(mDir);
        std::ofstream out(mDir / "lines", std::ios::binary);
        for (const std::string& line : kGrepLines) out << line << '\n';
    }
    ~Grep() { std::filesystem::remove_all(mDir); }

    std::set<std::string> found(const std::string& pattern) const
    {
        const std::string command = "LC_ALL=C.UTF-8 /bin/grep -E -e '" + pattern + "' '" + (mDir / "lines").string() +
                                    "' > '" + (mDir / "found").string() + "'";
        std::set<std::string> matched;
        if (std::system(command.c_str()) == -1) return matched;
        std::ifstream in(mDir / "found", std::ios::binary);
        for (std::string line; std::getline(in, line);) matched.insert(line);
        return matched;
    }

private:
    std::filesystem::path mDir;
};

// The table above is grep's own answer: checked against grep -E where this
// machine runs it (not under Wine, whose shell runs no /bin/grep).
TEST(TextMatchTest, GrepAgreesWithTheTable)
{
    const Grep grep;
    if (grep.found("^12345$") != std::set<std::string>{"12345"}) GTEST_SKIP() << "grep -E does not run here";
    for (const GrepCase& c : kGrepCases) EXPECT_EQ(grep.found(c.pattern), c.found) << c.pattern;
}

TEST(TextMatchTest, PathologicalPatternsEndInOnePass)
{
    // The text holds neither b nor c, so a backtracking matcher would try every way of splitting
    // the run of a's before giving up.
    const std::string text(100000, 'a');
    EXPECT_FALSE(finds("(a*)*b", text, true));
    EXPECT_FALSE(finds("(a|aa)*c", text, true));
    EXPECT_TRUE(finds("(a|aa)*$", text, true));
    // A plain search would compare about 50000 characters at each of 50000 starting points, 2.5
    // billion in all.
    EXPECT_FALSE(finds(std::string(50000, 'a') + "b", text, false));
}

TEST(TextMatchTest, RefusesWhatItCannotRunSafely)
{
    const std::string refused[] = {
        "(a", "a)", "[a", "*a", "\\q", "[z-a]", "(a)\\1", "[[:nothing:]]", "x{2,1}",
        std::string(zelklog::TextMatcher::kMaxPattern + 1, 'a')};
    for (const std::string& pattern : refused) {
        zelklog::TextMatcher matcher;
        std::string error;
        EXPECT_FALSE(matcher.compile(pattern, true, false, error)) << pattern.substr(0, 20);
        EXPECT_FALSE(error.empty());
    }
}
