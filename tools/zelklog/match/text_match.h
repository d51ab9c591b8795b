#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// --grep: a fixed text or a regular expression, found in time linear in the
// text whatever the pattern. A fixed text is searched with Knuth-Morris-Pratt
// (ignoreCase folds ASCII letters only); a regular expression runs on RE2,
// which never backtracks, so a pattern such as (a*)*b cannot take
// exponential time.
//
// Regular expressions take POSIX extended syntax, as grep -E: bracket lists
// with classes such as [[:digit:]], counted repeats {n,m}, groups,
// alternation, and ^ $ at the start and end of a key or value; also \d \w \s
// (and \D \W \S) and \b. Back references are refused: no linear-time
// matcher has them. With ignoreCase every letter matches in either case.
namespace re2 {
class RE2;
}

namespace zelklog {

class TextMatcher {
public:
    // False with a message when the pattern is not one of the above, or is
    // a regular expression longer than kMaxPattern bytes.
    bool compile(std::string_view pattern, bool regex, bool ignoreCase, std::string& error);
    bool empty() const { return mEmpty; }
    bool find(std::string_view text) const;

    static constexpr std::size_t kMaxPattern = 4096;

private:
    bool findFixed(std::string_view text) const;
    bool findRegex(std::string_view text) const;

    bool mEmpty = true;
    bool mRegex = false;
    bool mFold = false;
    std::string mNeedle;                // fixed text, folded when mFold
    std::vector<std::size_t> mFailure;  // its KMP failure function
    std::shared_ptr<const re2::RE2> mExpression;
};

}  // namespace zelklog
