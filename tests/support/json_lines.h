#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelktest {

// The JSON objects of the whole lines of text (one object a line, as
// `zelklog show --json` prints them); a last line without its line feed is
// not one yet and is left out. A line that is no JSON fails the test that
// reads it (nlohmann's parse error).
inline std::vector<nlohmann::json> jsonLinesSoFar(const std::string& text)
{
    std::vector<nlohmann::json> objects;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
        objects.push_back(nlohmann::json::parse(text.substr(start, at - start)));
    }
    return objects;
}

// The same of output that has ended: its last line must be whole too.
inline std::vector<nlohmann::json> jsonLines(const std::string& text)
{
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "output does not end with a line feed";
    return jsonLinesSoFar(text);
}

}  // namespace zelktest
