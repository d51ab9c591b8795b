/*
 * Runs the tool with CreateProcessW, its input taken from NUL and its output sent to two files in
 * a temporary folder. The arguments are converted to UTF-16 and quoted into the single command
 * line that Windows passes on. The process handle is the shared state: the constructor sets it,
 * wait closes it and puts it back to null, and the destructor ends a process whose handle is still
 * there.
 */
#include "tool_runner.h"

#include <windows.h>

#include <zelkutil/tstr.h>

#include "support/temp_dir.h"

namespace zelktest {
namespace {

std::wstring wide(const std::string& utf8)
{
    return reinterpret_cast<const wchar_t*>(TStr(utf8.c_str()).toUtf16LE());
}

// One argument quoted so that CommandLineToArgvW gives it back unchanged:
// backslashes are doubled only in front of a quote or the closing quote.
std::wstring quoted(const std::wstring& arg)
{
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3: two stand for the backslash and the
        // third escapes the quote. Before any other character the backslashes stay as they are.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

HANDLE inheritableFile(const std::string& utf8Path, bool write)
{
    // TRUE makes the handle inheritable. Without it the child could not use the file as a standard
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The share modes let the output be read by name while the child still has it open for
    // writing.
    return CreateFileW(wide(utf8Path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

struct ToolRun::Impl {
    TempDir outputDir;
    HANDLE process = nullptr;
    std::string startError;  // why the process could not be started
};

std::string toolPath()
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string path = TStr(std::wstring(self, length).c_str()).utf8();
    return path.substr(0, path.find_last_of("\\/") + 1) + "zelklog.exe";
}

ToolRun::ToolRun(const std::vector<std::string>& args) : mImpl(std::make_unique<Impl>())
{
    const std::wstring program = wide(toolPath());
    // The program comes first, since the child takes the first item of its command line as its own
    // name.
    std::wstring commandLine = quoted(program);
    for (const std::string& arg : args) commandLine += L" " + quoted(wide(arg));

    HANDLE in = inheritableFile("NUL", false);
    HANDLE out = inheritableFile(mImpl->outputDir.file("out"), true);
    HANDLE err = inheritableFile(mImpl->outputDir.file("err"), true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles set below would be ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant pointer.
        mImpl->startError = "the runner could not open the tool's standard streams";
    } else if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        mImpl->process = info.hProcess;
    } else {
        mImpl->startError = "CreateProcessW failed with error " + std::to_string(GetLastError());
    }
    // The child has its own inherited copies by now, so the parent's handles are closed whether
    // the start worked or not.
    for (HANDLE handle : {in, out, err}) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
}

ToolRun::~ToolRun()
{
    if (mImpl->process != nullptr) {
        TerminateProcess(mImpl->process, 137);
        // TerminateProcess only begins the end. The wait makes sure that the process is gone
        // before the handle is closed and the temporary folder destroyed.
        WaitForSingleObject(mImpl->process, INFINITE);
        CloseHandle(mImpl->process);
    }
}

ToolResult ToolRun::wait()
{
    ToolResult result;
    if (mImpl->process == nullptr) {
        result.err = "(not started: " + mImpl->startError + ")";
        return result;
    }
    if (WaitForSingleObject(mImpl->process, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(mImpl->process, 137);
        WaitForSingleObject(mImpl->process, INFINITE);
        result.err = "(hung for a minute and was killed)\n";
    } else {
        DWORD code = 0;
        if (GetExitCodeProcess(mImpl->process, &code)) result.exitCode = static_cast<int>(code);
    }
    CloseHandle(mImpl->process);
    // Keeps the destructor from ending and closing the same handle a second time.
    mImpl->process = nullptr;
    result.out = readFile(mImpl->outputDir.file("out"));
    result.err += readFile(mImpl->outputDir.file("err"));
    return result;
}

std::string ToolRun::outputSoFar() const { return readFile(mImpl->outputDir.file("out")); }
std::string ToolRun::errorsSoFar() const { return readFile(mImpl->outputDir.file("err")); }

// A console control event needs a console shared with the child, which a
// test run under the emulator does not have.
bool ToolRun::interrupt() { return false; }

ToolResult runTool(const std::vector<std::string>& args) { return ToolRun(args).wait(); }

}  // namespace zelktest
