// The tool's operating-system needs on Windows.

#include "system.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <zelkutil/zelkutil.h>

namespace zelklog::sys {
namespace {

std::wstring toWide(const std::string& utf8)
{
    const TStr text(utf8.c_str());
    return reinterpret_cast<const wchar_t*>(text.toUtf16LE());
}

}  // namespace

std::vector<std::string> utf8Arguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(TStr(wide[i]).utf8());
    LocalFree(wide);
    return arguments;
}

void prepareConsole()
{
    // Bytes pass unchanged (no CR added: JSON Lines stay one LF per line), and
    // a console shows them as UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

void selectLogLocale()
{
    // The universal C runtime knows a UTF-8 locale; msvcrt does not, and then
    // the user's ANSI code page is what the family's programs write too.
    if (std::setlocale(LC_CTYPE, ".UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
}

bool localeCanEncode(const std::string& utf8)
{
    const std::wstring text = toWide(utf8);
    char bytes[MB_LEN_MAX];
    for (wchar_t c : text) {
        if (std::wctomb(bytes, c) == -1) return false;
    }
    return true;
}

std::string localeName()
{
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name != nullptr ? name : "unknown";
}

std::string legacyLineToUtf8(std::string bytes)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return bytes;
    const int size = static_cast<int>(bytes.size());
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (wideSize <= 0) return bytes;
    std::u16string wide(static_cast<std::size_t>(wideSize), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(&wide[0]), wideSize);
    return TStr::fromUtf16(wide.data(), wide.size()).utf8();
}

void setEnvironmentVariable(const char* name, const char* value)
{
    // Both the C runtime's copy (getenv) and the process's block.
    _putenv_s(name, value);
    SetEnvironmentVariableA(name, value);
}

std::string nativeLogPath(const std::string& utf8)
{
    std::string path = utf8;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

const char* pathSeparator() { return "\\"; }

std::string lockLocationDescription()
{
    return "named kernel mutexes in the Global\\ namespace (e.g. Global\\ZelkDebug.log.Mutex)";
}

}  // namespace zelklog::sys
