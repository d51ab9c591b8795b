// --grep's matcher: what a pattern finds, and patterns that make a
// backtracking matcher take exponential time finish here in one pass.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match/text_match.h"

namespace {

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
        {"", "anything", true, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finds(c.pattern, c.text, c.regex, c.ignoreCase), c.found) << c.pattern << " in " << c.text;
    }
}

TEST(TextMatchTest, PathologicalPatternsEndInOnePass)
{
    const std::string text(100000, 'a');
    EXPECT_FALSE(finds("(a*)*b", text, true));
    EXPECT_FALSE(finds("(a|aa)*c", text, true));
    EXPECT_TRUE(finds("(a|aa)*$", text, true));
    EXPECT_FALSE(finds(std::string(50000, 'a') + "b", text, false));
}

TEST(TextMatchTest, RefusesWhatItCannotRunSafely)
{
    const std::string refused[] = {
        "a{2}", "(a", "a)", "[a", "*a", "a**", "\\q", "[z-a]", std::string(zelklog::TextMatcher::kMaxPattern + 1, 'a')};
    for (const std::string& pattern : refused) {
        zelklog::TextMatcher matcher;
        std::string error;
        EXPECT_FALSE(matcher.compile(pattern, true, false, error)) << pattern.substr(0, 20);
        EXPECT_FALSE(error.empty());
    }
}
