#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelklog {

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or code points above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The text with what a terminal would act on shown as "\xHH" instead: C0
// controls (tab included), DEL, C1 controls, and bytes that are not UTF-8.
// Escape sequences in a logged text (clear the screen, set the title) then
// print as harmless text, as journalctl does.
std::string escapeForTerminal(std::string_view text);
void appendForTerminal(std::string& out, std::string_view text);
// The same into room of at least kTerminalGrowth bytes for each byte of the
// text (a byte shown as \xHH takes four); the end of what it wrote.
constexpr std::size_t kTerminalGrowth = 4;
char* writeForTerminal(char* out, std::string_view text);

}  // namespace zelklog
