#include "support/child_process.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <zelkutil/tstr.h>
#include <zelkutil_internal/wide_text.h>

#include "support/child_process_internal.h"

namespace zelktest {

using namespace detail;

namespace {

HANDLE gParentPipe = nullptr;
HANDLE gFromParentPipe = nullptr;

std::wstring wide(const std::string& utf8)
{
    const TStr text = TStr::fromUtf8(utf8.data(), utf8.size());
    return zelkutil::detail::wideOf(text);
}

// Quotes one argument so that CommandLineToArgvW (and the C runtime) give it back unchanged.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring result = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == argument.size()) {
            result.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            result.append(backslashes * 2 + 1, L'\\');
        } else {
            result.append(backslashes, L'\\');
        }
        result.push_back(argument[i]);
    }
    result.push_back(L'"');
    return result;
}

std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) return {};
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

struct ChildProcess::Impl {
    HANDLE process = nullptr;
    HANDLE readPipe = nullptr;
    HANDLE tellPipe = nullptr;
    HANDLE pipeOut = nullptr;  // read end of the program's output pipe, until handed on
    std::string buffer;
    std::optional<int> exitCode;
};

bool runChildRoleIfRequested(int, char**, int& exitCode)
{
    // The narrow argv is in the ANSI code page; read the UTF-16 command line.
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return false;
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) words.push_back(TStr(arguments[i]).utf8());
    LocalFree(arguments);
    return dispatch(words, exitCode, [](const std::string& pipes) {
        const auto handles = channelHandles(pipes);
        gParentPipe = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handles.first));
        gFromParentPipe = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handles.second));
    });
}

bool tellParent(const std::string& line)
{
    if (gParentPipe == nullptr) return false;
    const std::string bytes = line + "\n";
    DWORD written = 0;
    return WriteFile(gParentPipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool readFromParent(std::string& line)
{
    if (gFromParentPipe == nullptr) return false;
    return nextParentLine(line, [](char* chunk, std::size_t size) -> std::size_t {
        DWORD got = 0;
        // Fails with ERROR_BROKEN_PIPE once the parent closed its end.
        if (!ReadFile(gFromParentPipe, chunk, static_cast<DWORD>(size), &got, nullptr)) return 0;
        return got;
    });
}

ChildProcess::ChildProcess() : mImpl(new Impl) {}

ChildProcess::~ChildProcess()
{
    // Closing our end first lets a child that waits for a line end by itself.
    if (mImpl->tellPipe != nullptr) CloseHandle(mImpl->tellPipe);
    if (running()) {
        kill();
        wait(-1);
    }
    if (mImpl->process != nullptr) CloseHandle(mImpl->process);
    if (mImpl->readPipe != nullptr) CloseHandle(mImpl->readPipe);
    if (mImpl->pipeOut != nullptr) CloseHandle(mImpl->pipeOut);
    delete mImpl;
}

namespace {

// Starts exe with commandLine, inheriting only the handles in inherit. With
// stdio, those three become its standard input, output and error (and must
// be among inherit). The process handle, or nullptr.
HANDLE launch(const std::wstring& exe, std::wstring commandLine, std::vector<HANDLE> inherit, const HANDLE* stdio)
{
    // Inherit only these handles, not whatever else the test process has open.
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    if (stdio != nullptr) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = stdio[0];
        startup.StartupInfo.hStdOutput = stdio[1];
        startup.StartupInfo.hStdError = stdio[2];
    }
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    DWORD flags = 0;
    if (listSize != 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                      inherit.size() * sizeof(HANDLE), nullptr, nullptr)) {
            startup.lpAttributeList = list;
            flags = EXTENDED_STARTUPINFO_PRESENT;
        } else {
            DeleteProcThreadAttributeList(list);
        }
    }
    if (flags == 0) startup.StartupInfo.cb = sizeof(STARTUPINFOW);

    PROCESS_INFORMATION info{};
    // Under Wine, a CreateProcessW among many at once now and then fails once
    // for no reason of the test's; a few more tries, a little apart, get the
    // child. A failure that stays is reported with its error code.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 4 && !started; ++attempt) {
        if (attempt > 0) Sleep(50u << attempt);
        started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                 &startup.StartupInfo, &info);
        if (!started) error = GetLastError();
    }
    if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(list);
    if (!started) {
        std::fprintf(stderr, "CreateProcessW failed with error %lu\n", static_cast<unsigned long>(error));
        return nullptr;
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

// A pipe of which a child inherits one end (the read end when childReads);
// the other stays with this process alone.
bool pipeForChild(HANDLE& readEnd, HANDLE& writeEnd, bool childReads)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return false;
    SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// A file the child inherits as one of its standard streams.
HANDLE inheritableFile(const std::string& utf8Path, bool write)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(wide(utf8Path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inheritable, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool ChildProcess::start(const std::string& role, const std::vector<std::string>& args)
{
    if (mImpl->process != nullptr) return false;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!pipeForChild(readEnd, writeEnd, false)) return false;
    // The other way: the child reads what the parent tells it.
    HANDLE childReads = nullptr;
    HANDLE parentWrites = nullptr;
    if (!pipeForChild(childReads, parentWrites, true)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return false;
    }

    const std::wstring exe = ownPath();
    std::wstring commandLine = quoted(exe) + L" " + wide(kRoleFlag) + L" " + quoted(wide(role)) + L" " +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(writeEnd)) + L":" +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(childReads));
    for (const std::string& arg : args) commandLine += L" " + quoted(wide(arg));

    const HANDLE process = launch(exe, commandLine, {writeEnd, childReads}, nullptr);
    CloseHandle(writeEnd);
    CloseHandle(childReads);
    if (process == nullptr) {
        CloseHandle(readEnd);
        CloseHandle(parentWrites);
        return false;
    }
    mImpl->process = process;
    mImpl->readPipe = readEnd;
    mImpl->tellPipe = parentWrites;
    return true;
}

namespace {

// Starts program with args and these three as its standard streams, which it
// inherits and nothing else. The process handle, or nullptr (also when one
// of them did not open).
HANDLE launchProgram(const std::string& program, const std::vector<std::string>& args, const HANDLE (&stdio)[3])
{
    for (HANDLE handle : stdio) {
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return nullptr;
    }
    const std::wstring exe = wide(program);
    std::wstring commandLine = quoted(exe);
    for (const std::string& arg : args) commandLine += L" " + quoted(wide(arg));
    return launch(exe, commandLine, {stdio[0], stdio[1], stdio[2]}, stdio);
}

void closeAll(std::initializer_list<HANDLE> handles)
{
    for (HANDLE handle : handles) {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    }
}

}  // namespace

bool ChildProcess::startProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& outFile, const std::string& errFile)
{
    return startProgramWithInput(program, args, "NUL", outFile, errFile);
}

bool ChildProcess::startProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& inFile, const std::string& outFile,
                                         const std::string& errFile)
{
    if (mImpl->process != nullptr) return false;
    const HANDLE stdio[3] = {inheritableFile(inFile, false), inheritableFile(outFile, true),
                             inheritableFile(errFile, true)};
    mImpl->process = launchProgram(program, args, stdio);
    closeAll({stdio[0], stdio[1], stdio[2]});
    return mImpl->process != nullptr;
}

bool ChildProcess::startProgramIntoPipe(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& errFile)
{
    if (mImpl->process != nullptr) return false;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // The reader inherits the read end later; until then no child may.
    if (!pipeForChild(readEnd, writeEnd, false)) return false;
    const HANDLE stdio[3] = {inheritableFile("NUL", false), writeEnd, inheritableFile(errFile, true)};
    mImpl->process = launchProgram(program, args, stdio);
    closeAll({stdio[0], stdio[1], stdio[2]});
    if (mImpl->process == nullptr) {
        CloseHandle(readEnd);
        return false;
    }
    mImpl->pipeOut = readEnd;
    return true;
}

bool ChildProcess::startProgramReading(ChildProcess& writer, const std::string& program,
                                       const std::vector<std::string>& args, const std::string& outFile,
                                       const std::string& errFile)
{
    if (mImpl->process != nullptr || writer.mImpl->pipeOut == nullptr) return false;
    SetHandleInformation(writer.mImpl->pipeOut, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const HANDLE stdio[3] = {writer.mImpl->pipeOut, inheritableFile(outFile, true), inheritableFile(errFile, true)};
    mImpl->process = launchProgram(program, args, stdio);
    closeAll({stdio[1], stdio[2]});
    if (mImpl->process == nullptr) {
        SetHandleInformation(writer.mImpl->pipeOut, HANDLE_FLAG_INHERIT, 0);
        return false;
    }
    CloseHandle(writer.mImpl->pipeOut);
    writer.mImpl->pipeOut = nullptr;
    return true;
}

bool ChildProcess::tell(const std::string& line)
{
    if (mImpl->tellPipe == nullptr) return false;
    const std::string bytes = line + "\n";
    DWORD written = 0;
    return WriteFile(mImpl->tellPipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool ChildProcess::readLine(std::string& line, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (takeLine(mImpl->buffer, line)) return true;
        if (mImpl->readPipe == nullptr) return false;
        DWORD available = 0;
        if (!PeekNamedPipe(mImpl->readPipe, nullptr, 0, nullptr, &available, nullptr)) {
            CloseHandle(mImpl->readPipe);  // the child closed its end
            mImpl->readPipe = nullptr;
            continue;
        }
        if (available > 0) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            if (ReadFile(mImpl->readPipe, chunk.data(), available, &got, nullptr)) {
                mImpl->buffer.append(chunk.data(), got);
            }
            continue;
        }
        if (remainingMs(timeoutMs, deadline) == 0) return false;
        Sleep(1);
    }
}

std::optional<int> ChildProcess::wait(int timeoutMs)
{
    if (mImpl->exitCode || mImpl->process == nullptr) return mImpl->exitCode;
    if (WaitForSingleObject(mImpl->process, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(mImpl->process, &code);
    mImpl->exitCode = static_cast<int>(code);
    return mImpl->exitCode;
}

bool ChildProcess::kill() { return running() && TerminateProcess(mImpl->process, 137); }

// A console control event needs a console shared with the child, which a
// test run under the emulator does not have.
bool ChildProcess::interrupt() { return false; }

namespace {

// ntdll's NtSuspendProcess or NtResumeProcess on the process: every thread
// of it stopped, or let go.
bool callOnProcess(const char* name, HANDLE process)
{
    using Call = LONG(WINAPI*)(HANDLE);
    void* const found = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name));
    return found != nullptr && reinterpret_cast<Call>(found)(process) == 0;
}

}  // namespace

bool ChildProcess::pause() { return running() && callOnProcess("NtSuspendProcess", mImpl->process); }

bool ChildProcess::resume() { return running() && callOnProcess("NtResumeProcess", mImpl->process); }

bool ChildProcess::running() const
{
    return mImpl->process != nullptr && !mImpl->exitCode && WaitForSingleObject(mImpl->process, 0) == WAIT_TIMEOUT;
}

}  // namespace zelktest
