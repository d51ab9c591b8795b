#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// --grep: a fixed text or a regular expression, found in time linear in the
// text whatever the pattern. A fixed text is searched with Knuth-Morris-Pratt;
// a regular expression runs as a Thompson automaton (all its states at once,
// never backtracking), so a pattern such as (a*)*b cannot take exponential
// time. ignoreCase folds ASCII letters only.
//
// Regular expressions (extended form, as grep -E, a subset): literals, '.',
// bracket lists [abc] [a-z] [^...], the escapes \d \w \s \D \W \S and \ before
// any punctuation, groups ( ), alternation |, the repeats * + ?, and the
// anchors ^ $ (start and end of a key or value). Counted repeats {n,m} and
// back references are refused: they are what makes a pattern's automaton
// large or its matching slow.
namespace zelklog {

class TextMatcher {
public:
    // False with a message when the pattern is not one of the above, or is
    // a regular expression longer than kMaxPattern bytes (its automaton, and
    // so each step, grows with it).
    bool compile(std::string_view pattern, bool regex, bool ignoreCase, std::string& error);
    bool empty() const { return mEmpty; }
    bool find(std::string_view text) const;

    static constexpr std::size_t kMaxPattern = 4096;

    struct Instruction;

private:
    bool findFixed(std::string_view text) const;
    bool findRegex(std::string_view text) const;

    bool mEmpty = true;
    bool mRegex = false;
    bool mFold = false;
    std::string mNeedle;                // fixed text, folded when mFold
    std::vector<std::size_t> mFailure;  // its KMP failure function
    std::shared_ptr<const std::vector<Instruction>> mProgram;
};

}  // namespace zelklog
