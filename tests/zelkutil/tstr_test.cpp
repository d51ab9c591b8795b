/*
 * Exercises the text class from input to output: what it stores from UTF-8, UTF-16 and wide
 * characters, how it converts back, and how placeholders, slicing, searching and operators treat
 * the stored text. Most tests run a table of cases and put the case in a trace, so a failure tells
 * which row broke. Stored text is valid UTF-8, with malformed input replaced by U+FFFD, and
 * positions and lengths count code points rather than bytes. Two closing tests compare the fast
 * paths for ASCII input and integer arguments with the general ones.
 */
#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A heap copy of exactly size bytes, so that AddressSanitizer sees any read past the end.
std::unique_ptr<char[]> exactCopy(const std::string& bytes)
{
    // The copy has no terminator, so only calls that take a length may read it.
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

struct Utf8Case {
    const char* what;
    std::string input;
    std::string stored;
};

// Malformed UTF-8 must be repaired, never kept or read past its end.
TEST(TStrInput, Utf8IsValidatedAndRepaired)
{
    // A cut-off sequence, or a complete one with a forbidden value, becomes a single replacement:
    // E2 82 gives one, and so does ED A0 80. F8 cannot start a sequence, so it and the four bytes
    // behind it give one each, five in all. Some literals are split because a hex escape swallows
    // every hex digit that follows: "\xFFb" would be read as one escape.
    const std::vector<Utf8Case> cases = {
        {"ascii", "abc", "abc"},
        {"two-byte", "\xC3\xA9", "\xC3\xA9"},
        {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"invalid byte",
         "a\xFF"
         "b",
         "a" + kReplacement + "b"},
        {"truncated at end", "a\xE2\x82", "a" + kReplacement},
        {"truncated before ascii",
         "\xE2\x82"
         "A",
         kReplacement + "A"},
        {"lone continuation", "\x80x", kReplacement + "x"},
        {"overlong nul", "\xC0\x80", kReplacement},
        {"encoded surrogate", "\xED\xA0\x80", kReplacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kReplacement},
        {"five-byte lead", "\xF8\x88\x80\x80\x80",
         kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TStr(c.input.c_str()).utf8(), c.stored);
        auto exact = exactCopy(c.input);
        const TStr counted = TStr::fromUtf8(exact.get(), c.input.size());
        EXPECT_EQ(counted.utf8(), c.stored);
        EXPECT_STREQ(counted.toUtf8(), c.stored.c_str());
        // The standard string forms: a view over the exact copy has no
        // terminator to stop a read that ignores its length.
        EXPECT_EQ(TStr(c.input).utf8(), c.stored);
        EXPECT_EQ(TStr(std::string_view(exact.get(), c.input.size())).utf8(), c.stored);
        EXPECT_EQ(counted.toStdString(), c.stored);
        EXPECT_EQ(counted.toStringView(), c.stored);
    }
    // A default view holds a null pointer, so this and the next two lines cover null input; in the
    // last the length of 5 must not cause a read.
    EXPECT_TRUE(TStr(std::string_view()).isEmpty());
    EXPECT_TRUE(TStr(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(TStr::fromUtf8(nullptr, 5).isEmpty());
}

// A NUL inside a counted text would reach the C runtime's string output and cut
// a log line before its line feed; the text ends there instead.
TEST(TStrInput, CountedTextEndsAtItsFirstNul)
{
    // The array has no terminator of its own; its four bytes include the NUL, and the 'c' behind
    // it must be dropped.
    const char bytes[] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ(TStr::fromUtf8(bytes, sizeof bytes).utf8(), "ab");
    EXPECT_EQ(TStr(std::string(bytes, sizeof bytes)).utf8(), "ab");
    EXPECT_EQ(TStr(std::string_view(bytes, sizeof bytes)).utf8(), "ab");
    const char16_t units[] = {u'x', u'\0', u'y'};
    EXPECT_EQ(TStr::fromUtf16(units, 3).utf8(), "x");
    const zelkSTRING counted{units, 3};
    TStr converted;
    EXPECT_TRUE(ZelkUtil::zelkSTRINGToTStr(&counted, converted));
    EXPECT_EQ(converted.utf8(), "x");
}

struct Utf16Case {
    const char* what;
    std::u16string input;
    std::string stored;
};

// Shared by the counted UTF-16 test and, where wchar_t has two bytes, the wide text test, so both
// follow the same repair rules. In the last row the first high surrogate is alone and becomes
// U+FFFD, while the second still pairs with the low one: a failed pair must not consume the unit
// after it.
const std::vector<Utf16Case>& utf16Cases()
{
    static const std::vector<Utf16Case> cases = {
        {"bmp", u"A\u20AC", "A\xE2\x82\xAC"},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone high at end", {u'a', 0xD83D}, "a" + kReplacement},
        {"lone high before ascii", {0xD83D, u'A'}, kReplacement + "A"},
        {"lone low", {0xDE00, u'b'}, kReplacement + "b"},
        {"pair reversed", {0xDE00, 0xD83D}, kReplacement + kReplacement},
        {"two highs then low", {0xD83D, 0xD83D, 0xDE00}, kReplacement + "\xF0\x9F\x98\x80"},
    };
    return cases;
}

TEST(TStrInput, Utf16LoneSurrogatesBecomeReplacement)
{
    for (const Utf16Case& c : utf16Cases()) {
        SCOPED_TRACE(c.what);
        // Counted input without terminator, in a buffer of exactly that size.
        std::unique_ptr<char16_t[]> exact(new char16_t[c.input.size()]);
        std::memcpy(exact.get(), c.input.data(), c.input.size() * sizeof(char16_t));
        EXPECT_EQ(TStr::fromUtf16(exact.get(), c.input.size()).utf8(), c.stored);

        const zelkSTRING counted{exact.get(), static_cast<std::uint32_t>(c.input.size())};
        // The old content shows that the conversion replaces the target instead of appending to
        // it.
        TStr converted("old");
        EXPECT_TRUE(ZelkUtil::zelkSTRINGToTStr(&counted, converted));
        EXPECT_EQ(converted.utf8(), c.stored);
    }
}

TEST(TStrInput, WideTextIsUtf16OnWindowsAndUtf32Elsewhere)
{
    if constexpr (sizeof(wchar_t) == 2) {
        for (const Utf16Case& c : utf16Cases()) {
            SCOPED_TRACE(c.what);
            // Units are copied one to one, so lone surrogates reach the constructor unchanged.
            const std::wstring wide(c.input.begin(), c.input.end());
            EXPECT_EQ(TStr(wide.c_str()).utf8(), c.stored);
        }
    } else {
        struct Case {
            const char* what;
            // The units are kept as long because the rows include -1 and values above 16 bits. If
            // wchar_t is unsigned, -1 turns into a huge value, which is out of range as well and
            // gives the same replacement.
            std::vector<long> units;
            std::string stored;
        };
        const std::vector<Case> cases = {
            {"bmp and astral", {0x41, 0xE9, 0x1F600}, "A\xC3\xA9\xF0\x9F\x98\x80"},
            {"surrogate value", {0xD800, 0x41}, kReplacement + "A"},
            {"above U+10FFFF", {0x110000}, kReplacement},
            {"negative", {-1, 0x42}, kReplacement + "B"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::wstring wide;
            for (long unit : c.units) wide.push_back(static_cast<wchar_t>(unit));
            EXPECT_EQ(TStr(wide.c_str()).utf8(), c.stored);
        }
    }
    EXPECT_TRUE(TStr(static_cast<const wchar_t*>(nullptr)).isEmpty());
}

TEST(TStrInput, CountedUtf16RejectsOnlyNull)
{
    TStr out("kept");
    EXPECT_FALSE(ZelkUtil::zelkSTRINGToTStr(nullptr, out));
    // A null buffer is an error only together with a length; with length 0 it is a valid empty
    // text, which must also clear the earlier content of the target.
    const zelkSTRING nullWithLength{nullptr, 3};
    EXPECT_FALSE(ZelkUtil::zelkSTRINGToTStr(&nullWithLength, out));
    const zelkSTRING empty{nullptr, 0};
    EXPECT_TRUE(ZelkUtil::zelkSTRINGToTStr(&empty, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(TStrOutput, ConversionsAreTerminatedAndFollowChanges)
{
    // Three code points take 1 + 3 + 4 = 8 bytes in UTF-8 but four units in UTF-16, because the
    // last one needs a surrogate pair. Index 4 is therefore the terminator.
    TStr text("a\xE2\x82\xAC\xF0\x9F\x98\x80");  // a € 😀
    const std::u16string expected16 = {u'a', 0x20AC, 0xD83D, 0xDE00};
    EXPECT_EQ(std::u16string(text.toUtf16LE()), expected16);
    EXPECT_EQ(text.toUtf16LE()[4], u'\0');
    EXPECT_EQ(text.toUtf32(), (std::u32string{U'a', 0x20AC, 0x1F600}));
    EXPECT_EQ(text.length(), 3);
    EXPECT_EQ(text.byteLength(), 8);

    // The UTF-16 form is cached: every change must drop the cache.
    text += "b";
    EXPECT_EQ(std::u16string(text.toUtf16LE()), expected16 + u"b");
    text += 'c';
    EXPECT_EQ(std::u16string(text.toUtf16LE()), expected16 + u"bc");
    text = TStr("x");
    EXPECT_EQ(std::u16string(text.toUtf16LE()), u"x");
    text.clear();
    EXPECT_EQ(std::u16string(text.toUtf16LE()), u"");
    TStr path("dir\\file");
    // The result is dropped on purpose: the call fills the cache, without which the check after
    // popString could not notice a stale one.
    path.toUtf16LE();
    path.popString("\\");
    EXPECT_EQ(std::u16string(path.toUtf16LE()), u"dir");

    TStr moved(std::move(path));
    EXPECT_EQ(std::u16string(moved.toUtf16LE()), u"dir");
    EXPECT_TRUE(path.isEmpty());  // NOLINT(bugprone-use-after-move): moved-from texts are empty
}

TEST(TStrOutput, Utf8AllocIsAnIndependentCopy)
{
    TStr text("h\xC3\xA9llo");
    // The caller owns this buffer and returns it through memory_free, which also accepts null. It
    // must not alias the text's own buffer, since the append below may change or move that.
    char* copy = text.utf8_alloc();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "h\xC3\xA9llo");
    EXPECT_NE(copy, text.toUtf8());
    text += "!";
    EXPECT_STREQ(copy, "h\xC3\xA9llo");
    memory_free(copy);
    memory_free(nullptr);

    // An empty text still yields an allocated, terminated string, so callers need not handle null
    // for it.
    char* empty = TStr().utf8_alloc();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    memory_free(empty);
}

struct ArgCase {
    const char* what;
    // Each row builds its text only when called, inside the loop, so a failure or crash falls
    // under that row's trace.
    std::function<TStr()> make;
    std::string expected;
};

TEST(TStrArg, ReplacesLowestOpenPlaceholder)
{
    // Each call fills all occurrences of the lowest number still open. "%10 %9" first becomes "%10
    // 9" and then "10 9"; reading %10 as %1 followed by a zero would break it. After the value
    // come width, base and fill for integers, but width and fill for text. A positive width pads
    // on the left, a negative one on the right, and zero fill goes behind the sign: -5 in width 4
    // gives "-005".
    const std::vector<ArgCase> cases = {
        {"zero", [] { return TStr("%1").arg(0); }, "0"},
        {"negative int", [] { return TStr("n=%1;").arg(-42); }, "n=-42;"},
        {"int min", [] { return TStr("%1").arg(INT_MIN); }, std::to_string(INT_MIN)},
        {"long min", [] { return TStr("%1").arg(LONG_MIN); }, std::to_string(LONG_MIN)},
        {"long max", [] { return TStr("%1").arg(LONG_MAX); }, std::to_string(LONG_MAX)},
        {"lowest first", [] { return TStr("%2 %1").arg(1); }, "%2 1"},
        {"in order", [] { return TStr("%2 %1").arg(1).arg(2); }, "2 1"},
        {"every occurrence", [] { return TStr("%1-%1").arg(7); }, "7-7"},
        {"two digits", [] { return TStr("%10 %9").arg(9).arg(10); }, "10 9"},
        {"%0 is text", [] { return TStr("%0 %1").arg(5); }, "%0 5"},
        {"%% before digit", [] { return TStr("%%1").arg(3); }, "%3"},
        {"trailing percent", [] { return TStr("50%").arg(1); }, "50%"},
        {"no placeholder", [] { return TStr("plain").arg(TStr("x")); }, "plain"},
        {"empty text replaces", [] { return TStr("x%1y").arg(TStr()); }, "xy"},
        {"text keeps utf8", [] { return TStr("[%1]").arg(TStr("\xC3\xA9")); }, "[\xC3\xA9]"},
        {"hex", [] { return TStr("%1").arg(255, 0, 16); }, "ff"},
        {"negative hex", [] { return TStr("%1").arg(-255L, 0, 16); }, "-ff"},
        {"binary", [] { return TStr("%1").arg(5, 0, 2); }, "101"},
        {"bad base is decimal", [] { return TStr("%1").arg(12, 0, 99); }, "12"},
        {"right aligned", [] { return TStr("%1").arg(5, 3); }, "  5"},
        {"left aligned", [] { return TStr("%1").arg(5, -3, 10, '.'); }, "5.."},
        {"zero fill keeps sign first", [] { return TStr("%1").arg(-5, 4, 10, '0'); }, "-005"},
        {"width counts code points", [] { return TStr("%1").arg(TStr("\xC3\xA9"), 3, '*'); }, "**\xC3\xA9"},
        {"narrower than text", [] { return TStr("%1").arg(TStr("long"), 2); }, "long"},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.make().utf8(), c.expected);
    }
}

// A placeholder-like text inserted by arg is data, not a placeholder.
TEST(TStrArg, InsertedTextIsNeverSubstitutedLater)
{
    // Text put in by arg, fill characters included, is marked inert. In the percent fill row "%1
    // %3" becomes "%3 %3", where the first is padding plus digit, so the next call fills only the
    // second and gives "%3 9".
    const std::vector<ArgCase> cases = {
        {"later number", [] { return TStr("%1 %2").arg(TStr("%2")).arg(TStr("x")); }, "%2 x"},
        {"same number", [] { return TStr("%1 %2").arg(TStr("%1")).arg(TStr("x")); }, "%1 x"},
        {"through padding", [] { return TStr("%1|%2").arg(TStr("%2"), -4, '%').arg(1); }, "%2%%|1"},
        {"percent fill", [] { return TStr("%1 %3").arg(3, 2, 10, '%').arg(9); }, "%3 9"},
        {"survives a copy",
         [] {
             const TStr first = TStr("%1 %2").arg(TStr("%2"));
             TStr copy(first);
             // The copy must carry the inert marks along with the bytes, or "x" would replace both
             // occurrences of %2.
             return copy.arg(TStr("x"));
         },
         "%2 x"},
        {"survives +",
         [] {
             const TStr head = TStr("%1").arg(TStr("50%1"));  // "50%1", inert
             // Concatenation has to shift the marks of its right operand: the inert percent sign
             // moves one place when "<" goes in front. Only the last %1 is open.
             return (TStr("<") + head + " %1").arg(TStr("x"));
         },
         "<50%1 x"},
        {"survives +=",
         [] {
             TStr text("%1 ");
             // The left side is open and the appended part is inert, although both read %1, so the
             // append must keep the two apart.
             text += TStr("%2").arg(TStr("%1"));  // "%1 %1", second inert
             return text.arg(TStr("a"));
         },
         "a %1"},
        {"chain of three", [] { return TStr("%1%2%3").arg(TStr("%3")).arg(TStr("%3")).arg(TStr("z")); }, "%3%3z"},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.make().utf8(), c.expected);
    }
}

TEST(TStrSlicing, PopStringTakesTheTextBehindTheLastSeparator)
{
    struct Case {
        const char* text;
        const char* separator;
        const char* popped;
        const char* remaining;
    };
    // The separator itself ends up in neither part. If it is absent the whole text is popped and
    // nothing remains, and an empty separator counts as absent. A separator at the end pops an
    // empty text: "dir\" leaves "dir".
    const std::vector<Case> cases = {
        {"C:\\logs\\app.log", "\\", "app.log", "C:\\logs"},
        {"a\\b\\c", "\\", "c", "a\\b"},
        {"app.log", "\\", "app.log", ""},
        {"dir\\", "\\", "", "dir"},
        {"\\", "\\", "", ""},
        {"", "\\", "", ""},
        {"\xC3\xA9\\\xC3\xBC", "\\", "\xC3\xBC", "\xC3\xA9"},
        {"a::b::c", "::", "c", "a::b"},
        {"no separator", "", "no separator", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStr text(c.text);
        const TStr popped = text.popString(c.separator);
        EXPECT_EQ(popped.utf8(), c.popped);
        EXPECT_EQ(text.utf8(), c.remaining);
    }
}

TEST(TStrSlicing, RightAndLeftCountCodePoints)
{
    // The three code points have one, three and four bytes, so cutting by bytes would split a
    // sequence. Counts beyond the length return the whole text, and zero or negative ones return
    // an empty text.
    const TStr text("a\xE2\x82\xAC\xF0\x9F\x98\x80");  // a € 😀
    EXPECT_EQ(text.right(1).utf8(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(text.right(2).utf8(), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(text.right(3).utf8(), text.utf8());
    EXPECT_EQ(text.right(50).utf8(), text.utf8());
    EXPECT_TRUE(text.right(0).isEmpty());
    EXPECT_TRUE(text.right(-1).isEmpty());
    EXPECT_EQ(text.left(2).utf8(), "a\xE2\x82\xAC");
    EXPECT_EQ(text.left(9).utf8(), text.utf8());
    EXPECT_TRUE(text.left(-3).isEmpty());
    EXPECT_TRUE(TStr().right(1).isEmpty());
    EXPECT_EQ(TStr("x\\").right(1), "\\");
}

TEST(TStrFind, PositionsAreCodePointsAndMinusOneWhenAbsent)
{
    struct Case {
        const char* haystack;
        const char* needle;
        long start;
        bool caseSensitive;
        long expected;
    };
    // A negative start counts as 0. An empty needle is found at the start position itself, up to
    // and including the end: in "abc" start 3 gives 3, but start 4 gives -1. The last row holds
    // U+0130, whose full lower-case form has two code points; the result must still be 2, the
    // position in the original text and not in a folded copy.
    const std::vector<Case> cases = {
        {"hello", "l", 0, true, 2},
        {"hello", "l", 3, true, 3},
        {"hello", "l", 4, true, -1},
        {"hello", "lo", -5, true, 3},
        {"hello", "x", 0, true, -1},
        {"h\xC3\xA9llo w\xC3\xB6rld", "w\xC3\xB6", 0, true, 6},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80x", "x", 1, true, 2},
        {"abc", "", 1, true, 1},
        {"abc", "", 3, true, 3},
        {"abc", "", 4, true, -1},
        {"abc", "a", 9, true, -1},
        {"Hello", "hELLO", 0, false, 0},
        {"Hello", "hELLO", 0, true, -1},
        {"xx\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC", 0, false, 2},  // ÄÖÜ / äöü
        {"\xCE\xA3\xCE\x91 \xD0\x96", "\xD0\xB6", 0, false, 3},                   // ΣΑ Ж / ж
        {"a\xC4\xB0"
         "b",
         "b", 0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.haystack) + " / " + c.needle);
        const TStr haystack(c.haystack);
        // Both names, each with a text and a C string needle, must give the same answer.
        EXPECT_EQ(haystack.find(TStr(c.needle), c.start, c.caseSensitive), c.expected);
        EXPECT_EQ(haystack.find(c.needle, c.start, c.caseSensitive), c.expected);
        EXPECT_EQ(haystack.indexOf(TStr(c.needle), c.start, c.caseSensitive), c.expected);
        EXPECT_EQ(haystack.indexOf(c.needle, c.start, c.caseSensitive), c.expected);
    }
    const TStr path("C:\\a\\B");
    EXPECT_EQ(path.indexOf('\\'), 2);
    EXPECT_EQ(path.find('\\', 3), 4);
    EXPECT_EQ(path.indexOf('b', 0, false), 5);
    EXPECT_EQ(path.indexOf('b', 0, true), -1);
}

TEST(TStrOperators, ConcatenationAndComparison)
{
    const TStr a("a\xC3\xA9");
    const TStr joined = a + TStr("-") + "b" + "\xFF";
    EXPECT_EQ(joined.utf8(), "a\xC3\xA9-b" + kReplacement);
    EXPECT_EQ(a.utf8(), "a\xC3\xA9");  // + leaves its operands alone

    TStr text("x");
    text += 'y';
    // One byte above 127 is never complete UTF-8, so appending it as a char gives a replacement.
    text += static_cast<char>(0xE9);  // not ASCII
    text += TStr("z");
    // Null appends nothing.
    text += static_cast<const char*>(nullptr);
    EXPECT_EQ(text.utf8(), "xy" + kReplacement + "z");

    // Appending a text to itself, also through its own buffer.
    TStr twice("ab\xC3\xA9");
    // The source lies in the buffer being extended, so growing it must not invalidate the bytes
    // still to be copied.
    twice += twice;
    EXPECT_EQ(twice.utf8(),
              "ab\xC3\xA9"
              "ab\xC3\xA9");
    // The text has six code points here, and doubling it six times gives 6 * 64 = 384.
    for (int i = 0; i < 6; ++i) twice += twice.toUtf8();  // grows past every buffer size
    EXPECT_EQ(twice.length(), 6 * 64);

    EXPECT_TRUE(TStr("abc") == TStr("abc"));
    EXPECT_FALSE(TStr("abc") == TStr("abd"));
    EXPECT_TRUE(TStr("abc") != TStr("ab"));
    EXPECT_TRUE(TStr("abc") == "abc");
    EXPECT_TRUE(TStr("abc") != "abcd");
    // A null C string compares equal to an empty text.
    EXPECT_TRUE(TStr() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(TStr() == "");
    // Malformed input compares as the text it becomes.
    EXPECT_TRUE(TStr("a\xFF") == "a\xFF");
    EXPECT_TRUE(TStr(("a" + kReplacement).c_str()) == "a\xFF");
    EXPECT_TRUE(TStr("a\xFF") != "a");
    // ED A0 80 and its replacement EF BF BD are both three bytes long, so equal lengths do not
    // prove that the raw bytes can be compared directly.
    EXPECT_TRUE(TStr("\xED\xA0\x80") == "\xED\xA0\x80") << "repaired to as many bytes as it had";
}

TEST(TStrOperators, CopiesAreIndependent)
{
    TStr original("one");
    TStr copy(original);
    TStr assigned;
    assigned = original;
    // The source changes after both copies were taken, so a buffer shared without separation would
    // show up in them.
    original += " two";
    EXPECT_EQ(copy, "one");
    EXPECT_EQ(assigned, "one");
    assigned = assigned;  // self-assignment keeps the text
    EXPECT_EQ(assigned, "one");

    TStr target("old");
    // The move replaces the old content of the target and leaves the source empty.
    target = std::move(original);
    EXPECT_EQ(target, "one two");
    EXPECT_TRUE(original.isEmpty());  // NOLINT(bugprone-use-after-move)

    target.clear();
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.length(), 0);
}

// The macro is fixed when the test is built, while the function answers from the library, so a
// mismatch between the two fails here.
TEST(ZelkUtilVersion, IsTheLibraryVersion) { EXPECT_STREQ(zelkUtilVersionString(), ZELK_PROJECT_VERSION); }

}  // namespace

namespace {

// Texts built from a C string or counted bytes skip validation when they are
// ASCII; appending runs the validating path. A high byte at each position
// around the eight-byte words of the ASCII check must still be validated
// (repaired, or kept when it is part of a good sequence), exactly as append does.
TEST(TStrInput, AsciiShortcutAgreesWithValidation)
{
    // The pieces mix malformed bytes, good sequences and 7F, the highest ASCII value, which must
    // pass without repair.
    const std::string pieces[] = {"\xFF", "\xC3\xA9", "\xE2\x82", "\x80", "\xF0\x9F\x98\x80", "\x7F"};
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
        // The position runs up to and including the length, so the piece also lands at the very
        // end, where E2 82 is cut off by the end of input instead of by an 'a'.
        for (std::size_t at = 0; at <= length; ++at) {
            for (const std::string& piece : pieces) {
                std::string input(length, 'a');
                input.insert(at, piece);
                SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
                TStr appended;
                // Appending to an empty text takes the validating path and serves as the reference
                // for both constructors.
                appended += input.c_str();
                const TStr fromLiteral(input.c_str());
                const TStr counted = TStr::fromUtf8(input.data(), input.size());
                for (const TStr* text : {&fromLiteral, &counted}) {
                    EXPECT_EQ(text->utf8(), appended.utf8());
                    // The repair flag is compared too, since equal bytes alone would not show a
                    // shortcut that forgets to set it.
                    EXPECT_EQ(text->isRepaired(), appended.isRepaired());
                }
            }
        }
    }
}

// The integer forms write the digits straight into the text; a placeholder
// that is the whole text takes a shortcut. Both must agree with the text
// around a placeholder, and the '%' of an inserted text stays inert.
TEST(TStrArg, IntegerShortcutsAgreeWithTheGeneralForm)
{
    const long values[] = {0, 7, -5, 42, INT_MAX, INT_MIN, LONG_MAX, LONG_MIN};
    for (const long value : values) {
        SCOPED_TRACE(value);
        for (int base : {2, 10, 16, 36}) {
            // The angle brackets force the general path, while the bare placeholder in the next
            // line takes the shortcut; apart from the brackets the results must match.
            const std::string general = TStr("<%1>").arg(value, 0, base).utf8();
            const std::string whole = TStr("%1").arg(value, 0, base).utf8();
            EXPECT_EQ("<" + whole + ">", general);
            // Width 25 pads the short numbers, while long binary forms exceed it and must not be
            // cut. The substr below strips one bracket from each end.
            const std::string padded = TStr("<%1>").arg(value, 25, base, '0').utf8();
            EXPECT_EQ(TStr("%1").arg(value, 25, base, '0').utf8(), padded.substr(1, padded.size() - 2));
        }
        // Where long is wider than int, LONG_MAX and LONG_MIN would change in the cast, so the int
        // form is tried only with values that fit.
        if (value >= INT_MIN && value <= INT_MAX) {
            EXPECT_EQ(TStr("%1").arg(static_cast<int>(value)).utf8(), std::to_string(value));
        }
    }
    EXPECT_EQ(TStr("%1").arg(TStr("%2")).arg(3).utf8(), "%2");
    // The inserted "%1" is inert and %2 becomes 3, giving "%13". The 3 merely stands behind the
    // inert text and does not form placeholder 13.
    EXPECT_EQ(TStr("%1%2").arg(TStr("%1")).arg(3).utf8(), "%13");
    EXPECT_EQ(TStr("%1 %1").arg(-1, 3, 10, '0').utf8(), "-01 -01");
}

}  // namespace
