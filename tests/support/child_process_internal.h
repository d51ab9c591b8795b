#pragma once

// What the two halves of the child-process support
// (platform/child_process_posix.cpp, platform/child_process_win32.cpp) share: the role table, the command line form and
// the line buffer of the message channel.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace zelktest::detail {

// Command line of a child: <exe> --zelk-child-role <role> <to>:<from> <args...>
// where <to> is the handle the child writes to its parent and <from> the one
// it reads its parent's lines from.
inline constexpr char kRoleFlag[] = "--zelk-child-role";

using Clock = std::chrono::steady_clock;

std::map<std::string, ChildRoleFunction>& roles();

// Milliseconds left until deadline; -1 for "forever" (negative timeout).
inline int remainingMs(int timeoutMs, Clock::time_point deadline)
{
    if (timeoutMs < 0) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

inline bool takeLine(std::string& buffer, std::string& line)
{
    const std::size_t end = buffer.find('\n');
    if (end == std::string::npos) return false;
    line = buffer.substr(0, end);
    buffer.erase(0, end + 1);
    return true;
}

// Runs the role named in words (the child's command line as UTF-8);
// connect() receives the pipe's text form before the role runs.
template <typename Connect>
bool dispatch(const std::vector<std::string>& words, int& exitCode, Connect connect)
{
    if (words.size() < 4 || words[1] != kRoleFlag) return false;
    connect(words[3]);
    const auto found = roles().find(words[2]);
    if (found == roles().end()) {
        std::fprintf(stderr, "unknown child role %s\n", words[2].c_str());
        exitCode = 125;
        return true;
    }
    exitCode = found->second(std::vector<std::string>(words.begin() + 4, words.end()));
    return true;
}

// Lines from the parent that arrived but were not read yet.
inline std::string gFromParentBuffer;

// Splits "<to>:<from>" into its two numbers.
inline std::pair<unsigned long long, unsigned long long> channelHandles(const std::string& text)
{
    const std::size_t colon = text.find(':');
    return {std::stoull(text.substr(0, colon)), std::stoull(text.substr(colon + 1))};
}

// Reads chunks with readChunk (bytes read, 0 at the end) until a whole line
// is buffered.
template <typename ReadChunk>
bool nextParentLine(std::string& line, ReadChunk readChunk)
{
    for (;;) {
        if (takeLine(gFromParentBuffer, line)) return true;
        char chunk[512];
        const std::size_t n = readChunk(chunk, sizeof chunk);
        if (n == 0) return false;
        gFromParentBuffer.append(chunk, n);
    }
}

}  // namespace zelktest::detail
