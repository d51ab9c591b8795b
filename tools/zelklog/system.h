#pragma once

#include <string>
#include <vector>

// What the tool needs of the operating system, one definition per platform
// (system_posix.cpp, system_win32.cpp).
namespace zelklog::sys {

// The command line as UTF-8, program name first. Windows takes the UTF-16
// command line, as argv there is in the ANSI code page.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Standard output and error take UTF-8 bytes as they are.
void prepareConsole();

// The library writes debug and performance lines in the C runtime's locale:
// choose UTF-8 where the runtime offers it, otherwise the user's locale.
void selectLogLocale();

// Whether every character of the text has a form in that locale.
bool localeCanEncode(const std::string& utf8);

// The locale's name, for messages.
std::string localeName();

// A log line that is not UTF-8, converted from the encoding that field lines
// of this platform's programs most likely have: the ANSI code page on
// Windows. Elsewhere the bytes stay as they are.
std::string legacyLineToUtf8(std::string bytes);

// Sets a variable in this process's environment, where the library's getenv
// looks. Nothing outside this process changes.
void setEnvironmentVariable(const char* name, const char* value);

// A log path as the product family's programs spell it, so that the mutex,
// which is named after the text behind the last separator, is the same.
std::string nativeLogPath(const std::string& utf8);

// The separator the library puts between a folder and a file name.
const char* pathSeparator();

// Where the named mutexes of the loggers live.
std::string lockLocationDescription();

}  // namespace zelklog::sys
