#include "match/text_match.h"

#include <re2/re2.h>

namespace zelklog {
namespace {

unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// grep -E's reading of a pattern, as near as RE2 comes: POSIX syntax and
// leftmost-longest matching; ^ and $ at the start and end of the text (a key
// or value); \d \w \s and \b kept from the matcher that came before.
RE2::Options grepOptions(bool ignoreCase)
{
    RE2::Options options;
    options.set_posix_syntax(true);
    options.set_longest_match(true);
    options.set_one_line(true);
    options.set_perl_classes(true);
    options.set_word_boundary(true);
    options.set_case_sensitive(!ignoreCase);
    options.set_log_errors(false);
    return options;
}

}  // namespace

bool TextMatcher::compile(std::string_view pattern, bool regex, bool ignoreCase, std::string& error)
{
    mEmpty = pattern.empty();
    mRegex = regex;
    mFold = ignoreCase;
    if (regex && pattern.size() > kMaxPattern) {
        error = "the pattern is longer than " + std::to_string(kMaxPattern) + " bytes";
        return false;
    }
    if (regex) {
        auto expression = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()),
                                                      grepOptions(ignoreCase));
        if (!expression->ok()) {
            error = expression->error();
            return false;
        }
        mExpression = std::move(expression);
        return true;
    }
    mNeedle.assign(pattern);
    if (mFold) {
        for (char& c : mNeedle) c = static_cast<char>(foldByte(static_cast<unsigned char>(c)));
    }
    mFailure.assign(mNeedle.size() + 1, 0);
    for (std::size_t i = 1, k = 0; i < mNeedle.size(); ++i) {
        while (k > 0 && mNeedle[i] != mNeedle[k]) k = mFailure[k];
        if (mNeedle[i] == mNeedle[k]) ++k;
        mFailure[i + 1] = k;
    }
    return true;
}

bool TextMatcher::find(std::string_view text) const { return mRegex ? findRegex(text) : findFixed(text); }

bool TextMatcher::findFixed(std::string_view text) const
{
    if (mNeedle.empty()) return true;
    if (!mFold) {
        // The usual case, a short needle: the library's search, which is
        // linear in practice; long needles take the guaranteed route below.
        if (mNeedle.size() <= 16) return text.find(mNeedle) != std::string_view::npos;
    }
    std::size_t k = 0;
    for (const char raw : text) {
        const char c = mFold ? static_cast<char>(foldByte(static_cast<unsigned char>(raw))) : raw;
        while (k > 0 && c != mNeedle[k]) k = mFailure[k];
        if (c == mNeedle[k]) ++k;
        if (k == mNeedle.size()) return true;
    }
    return false;
}

bool TextMatcher::findRegex(std::string_view text) const
{
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *mExpression);
}

}  // namespace zelklog
