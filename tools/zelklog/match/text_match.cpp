#include "match/text_match.h"

#include <bitset>

namespace zelklog {

struct TextMatcher::Instruction {
    enum Op { Set, Split, Jump, LineStart, LineEnd, Match } op = Match;
    std::bitset<256> set;      // Set: the bytes it takes
    std::size_t x = 0, y = 0;  // Split: both; Jump: x
};

namespace {

using Program = std::vector<TextMatcher::Instruction>;
using Instruction = TextMatcher::Instruction;

unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

std::bitset<256> classOf(char kind)
{
    std::bitset<256> set;
    for (int c = 0; c < 256; ++c) {
        const bool digit = c >= '0' && c <= '9';
        const bool word = digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        switch (kind) {
            case 'd':
                set[c] = digit;
                break;
            case 'w':
                set[c] = word;
                break;
            case 's':
                set[c] = space;
                break;
            case 'D':
                set[c] = !digit;
                break;
            case 'W':
                set[c] = !word;
                break;
            case 'S':
                set[c] = !space;
                break;
            default:
                break;
        }
    }
    return set;
}

// Recursive descent into a fragment list; each fragment is a piece of
// program with its own instructions, joined by the caller.
class Compiler {
public:
    Compiler(std::string_view pattern, bool fold) : mText(pattern), mFold(fold) {}

    bool compile(Program& program, std::string& error)
    {
        Program body;
        if (!alternation(body, 0) || mAt != mText.size()) {
            error = mError.empty() ? "unbalanced ')' in the pattern" : mError;
            return false;
        }
        program = std::move(body);
        Instruction match;
        match.op = Instruction::Match;
        program.push_back(match);
        return true;
    }

private:
    // Instructions are built with targets relative to the fragment's start,
    // then shifted when fragments are joined.
    static void append(Program& to, const Program& from)
    {
        const std::size_t base = to.size();
        for (Instruction instruction : from) {
            if (instruction.op == Instruction::Split || instruction.op == Instruction::Jump) {
                instruction.x += base;
                instruction.y += base;
            }
            to.push_back(instruction);
        }
    }

    bool alternation(Program& out, int depth)
    {
        if (depth > 100) return fail("groups nested too deeply");
        Program first;
        if (!sequence(first, depth)) return false;
        if (mAt >= mText.size() || mText[mAt] != '|') {
            out = std::move(first);
            return true;
        }
        ++mAt;
        Program rest;
        if (!alternation(rest, depth)) return false;
        // split L1, L2; L1: first; jump end; L2: rest; end:
        Instruction split;
        split.op = Instruction::Split;
        split.x = 1;
        split.y = first.size() + 2;
        out.push_back(split);
        append(out, first);
        Instruction jump;
        jump.op = Instruction::Jump;
        jump.x = first.size() + 2 + rest.size();
        out.push_back(jump);
        append(out, rest);
        return true;
    }

    bool sequence(Program& out, int depth)
    {
        while (mAt < mText.size() && mText[mAt] != '|' && mText[mAt] != ')') {
            Program atom;
            if (!this->atom(atom, depth)) return false;
            if (!repeat(atom)) return false;
            append(out, atom);
        }
        return true;
    }

    bool repeat(Program& atom)
    {
        if (mAt >= mText.size()) return true;
        const char op = mText[mAt];
        if (op == '{') return fail("counted repeats {n,m} are not supported: write the pieces out");
        if (op != '*' && op != '+' && op != '?') return true;
        ++mAt;
        if (mAt < mText.size() && (mText[mAt] == '*' || mText[mAt] == '+' || mText[mAt] == '?')) {
            return fail("a repeat right after a repeat");
        }
        Program body = std::move(atom);
        atom.clear();
        Instruction split;
        split.op = Instruction::Split;
        if (op == '?') {
            // split L1, end; L1: body; end:
            split.x = 1;
            split.y = body.size() + 1;
            atom.push_back(split);
            append(atom, body);
        } else if (op == '*') {
            // L0: split L1, end; L1: body; jump L0; end:
            split.x = 1;
            split.y = body.size() + 2;
            atom.push_back(split);
            append(atom, body);
            Instruction jump;
            jump.op = Instruction::Jump;
            jump.x = 0;
            atom.push_back(jump);
        } else {
            // L0: body; split L0, end; end:
            append(atom, body);
            split.x = 0;
            split.y = body.size() + 1;
            atom.push_back(split);
        }
        return true;
    }

    bool atom(Program& out, int depth)
    {
        const char c = mText[mAt++];
        Instruction instruction;
        instruction.op = Instruction::Set;
        switch (c) {
            case '(':
                if (!alternation(out, depth + 1)) return false;
                if (mAt >= mText.size() || mText[mAt] != ')') return fail("a '(' without its ')'");
                ++mAt;
                return true;
            case '*':
            case '+':
            case '?':
            case '{':
                return fail(std::string("nothing to repeat before '") + c + "'");
            case '^':
                instruction.op = Instruction::LineStart;
                break;
            case '$':
                instruction.op = Instruction::LineEnd;
                break;
            case '.':
                instruction.set.set();
                break;
            case '[':
                if (!bracket(instruction.set)) return false;
                break;
            case '\\':
                if (mAt >= mText.size()) return fail("a '\\' at the end of the pattern");
                if (!escaped(mText[mAt++], instruction.set)) return false;
                break;
            default:
                addByte(instruction.set, static_cast<unsigned char>(c));
        }
        out.push_back(instruction);
        return true;
    }

    bool escaped(char c, std::bitset<256>& set)
    {
        if (c == 'd' || c == 'w' || c == 's' || c == 'D' || c == 'W' || c == 'S') {
            set |= classOf(c);
            return true;
        }
        const bool punctuation =
            (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
        if (!punctuation) return fail(std::string("unknown escape '\\") + c + "'");
        addByte(set, static_cast<unsigned char>(c));
        return true;
    }

    bool bracket(std::bitset<256>& set)
    {
        bool negate = false;
        if (mAt < mText.size() && mText[mAt] == '^') {
            negate = true;
            ++mAt;
        }
        bool first = true;
        while (mAt < mText.size() && (mText[mAt] != ']' || first)) {
            first = false;
            unsigned char low = static_cast<unsigned char>(mText[mAt++]);
            if (low == '\\' && mAt < mText.size()) {
                const char next = mText[mAt++];
                if (!escaped(next, set)) return false;
                continue;
            }
            unsigned char high = low;
            if (mAt + 1 < mText.size() && mText[mAt] == '-' && mText[mAt + 1] != ']') {
                high = static_cast<unsigned char>(mText[mAt + 1]);
                mAt += 2;
                if (high < low) return fail("a range that runs backwards in '[...]'");
            }
            for (unsigned c = low; c <= high; ++c) addByte(set, static_cast<unsigned char>(c));
        }
        if (mAt >= mText.size()) return fail("a '[' without its ']'");
        ++mAt;
        if (negate) set.flip();
        return true;
    }

    // With folding, a letter stands for both of its cases.
    void addByte(std::bitset<256>& set, unsigned char c) const
    {
        set[c] = true;
        if (!mFold) return;
        if (c >= 'a' && c <= 'z') set[c - 32] = true;
        if (c >= 'A' && c <= 'Z') set[c + 32] = true;
    }

    bool fail(const std::string& message)
    {
        if (mError.empty()) mError = message;
        return false;
    }

    std::string_view mText;
    bool mFold;
    std::size_t mAt = 0;
    std::string mError;
};

// The states reachable from pc without taking a byte, added to list.
void addState(const Program& program, std::vector<std::size_t>& list, std::vector<std::size_t>& mark,
              std::size_t generation, std::size_t pc, std::size_t at, std::size_t size, std::vector<std::size_t>& stack)
{
    stack.clear();
    stack.push_back(pc);
    while (!stack.empty()) {
        const std::size_t state = stack.back();
        stack.pop_back();
        if (mark[state] == generation) continue;
        mark[state] = generation;
        const Instruction& instruction = program[state];
        switch (instruction.op) {
            case Instruction::Jump:
                stack.push_back(instruction.x);
                break;
            case Instruction::Split:
                stack.push_back(instruction.y);
                stack.push_back(instruction.x);
                break;
            case Instruction::LineStart:
                if (at == 0) stack.push_back(state + 1);
                break;
            case Instruction::LineEnd:
                if (at == size) stack.push_back(state + 1);
                break;
            default:
                list.push_back(state);
        }
    }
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
        auto program = std::make_shared<Program>();
        Compiler compiler(pattern, ignoreCase);
        if (!compiler.compile(*program, error)) return false;
        mProgram = std::move(program);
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
    const Program& program = *mProgram;
    std::vector<std::size_t> current, next, stack;
    std::vector<std::size_t> mark(program.size(), static_cast<std::size_t>(-1));
    std::size_t generation = 0;
    for (std::size_t at = 0;; ++at) {
        // A match may start at any byte: the start state joins every step.
        addState(program, current, mark, generation, 0, at, text.size(), stack);
        for (const std::size_t state : current) {
            if (program[state].op == Instruction::Match) return true;
        }
        if (at == text.size()) return false;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        ++generation;
        next.clear();
        for (const std::size_t state : current) {
            const Instruction& instruction = program[state];
            if (instruction.op == Instruction::Set && instruction.set[c]) {
                addState(program, next, mark, generation, state + 1, at + 1, text.size(), stack);
            }
        }
        current.swap(next);
    }
}

}  // namespace zelklog
