#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

// Checked command-line values: a bad value is a usage error, never a silent 0.
namespace zelklog {

// Plain decimal with an optional sign, within a 32-bit int. No blanks, no
// octal or hexadecimal forms: "010" is ten.
std::optional<int> parseInt32(std::string_view text);

// An option or positional whose value must pass parseInt32; stored in target.
CLI::Option* addIntOption(CLI::App& app, const std::string& name, int& target, const std::string& description);
CLI::Option* addIntOption(CLI::App& app, const std::string& name, std::function<void(int)> store,
                          const std::string& description);

// Texts go into the log as they are, so the ones that would break a line are
// refused: not UTF-8, or holding a line break. With forbidComma, a comma is
// refused too (it would shift the columns of the performance log).
CLI::Validator logText(bool forbidComma = false);

}  // namespace zelklog
