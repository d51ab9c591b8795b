#include "support/child_process.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#include <zelkutil/tstr.h>
#else
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zelktest {
namespace {

// Command line of a child: <exe> --zelk-child-role <role> <to>:<from> <args...>
// where <to> is the handle the child writes to its parent and <from> the one
// it reads its parent's lines from.
constexpr char kRoleFlag[] = "--zelk-child-role";

using Clock = std::chrono::steady_clock;

std::map<std::string, ChildRoleFunction>& roles()
{
    static std::map<std::string, ChildRoleFunction> table;
    return table;
}

// Milliseconds left until deadline; -1 for "forever" (negative timeout).
int remainingMs(int timeoutMs, Clock::time_point deadline)
{
    if (timeoutMs < 0) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool takeLine(std::string& buffer, std::string& line)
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
std::string gFromParentBuffer;

// Splits "<to>:<from>" into its two numbers.
std::pair<unsigned long long, unsigned long long> channelHandles(const std::string& text)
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

}  // namespace

bool awaitParent(const std::string& expected)
{
    std::string line;
    while (readFromParent(line)) {
        if (line == expected) return true;
    }
    return false;
}

bool registerChildRole(const char* name, ChildRoleFunction function)
{
    roles()[name] = function;
    return true;
}

#if defined(_WIN32)

namespace {

HANDLE gParentPipe = nullptr;
HANDLE gFromParentPipe = nullptr;

std::wstring wide(const std::string& utf8)
{
    const TStr text = TStr::fromUtf8(utf8.data(), utf8.size());
    return reinterpret_cast<const wchar_t*>(text.toUtf16LE());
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
    delete mImpl;
}

bool ChildProcess::start(const std::string& role, const std::vector<std::string>& args)
{
    if (mImpl->process != nullptr) return false;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The other way: the child reads what the parent tells it.
    HANDLE childReads = nullptr;
    HANDLE parentWrites = nullptr;
    if (!CreatePipe(&childReads, &parentWrites, &inheritable, 0)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return false;
    }
    SetHandleInformation(parentWrites, HANDLE_FLAG_INHERIT, 0);
    HANDLE childHandles[] = {writeEnd, childReads};

    const std::wstring exe = ownPath();
    std::wstring commandLine = quoted(exe) + L" " + wide(kRoleFlag) + L" " + quoted(wide(role)) + L" " +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(writeEnd)) + L":" +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(childReads));
    for (const std::string& arg : args) commandLine += L" " + quoted(wide(arg));

    // Inherit only the pipes, not whatever else the test process has open.
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    DWORD flags = 0;
    if (listSize != 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, childHandles, sizeof childHandles,
                                      nullptr, nullptr)) {
            startup.lpAttributeList = list;
            startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
            flags = EXTENDED_STARTUPINFO_PRESENT;
        }
    }
    if (flags == 0) startup.StartupInfo.cb = sizeof(STARTUPINFOW);

    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        nullptr, &startup.StartupInfo, &info);
    if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(list);
    CloseHandle(writeEnd);
    CloseHandle(childReads);
    if (!started) {
        CloseHandle(readEnd);
        CloseHandle(parentWrites);
        return false;
    }
    CloseHandle(info.hThread);
    mImpl->process = info.hProcess;
    mImpl->readPipe = readEnd;
    mImpl->tellPipe = parentWrites;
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

bool ChildProcess::running() const
{
    return mImpl->process != nullptr && !mImpl->exitCode &&
           WaitForSingleObject(mImpl->process, 0) == WAIT_TIMEOUT;
}

#else

namespace {

int gParentPipe = -1;
int gFromParent = -1;

}  // namespace

struct ChildProcess::Impl {
    pid_t pid = -1;
    int readFd = -1;
    int tellFd = -1;
    std::string buffer;
    std::optional<int> exitCode;
};

bool runChildRoleIfRequested(int argc, char** argv, int& exitCode)
{
    return dispatch(std::vector<std::string>(argv, argv + argc), exitCode, [](const std::string& pipes) {
        const auto fds = channelHandles(pipes);
        gParentPipe = static_cast<int>(fds.first);
        gFromParent = static_cast<int>(fds.second);
        // A parent that stopped listening must not kill the child with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
    });
}

bool tellParent(const std::string& line)
{
    if (gParentPipe < 0) return false;
    const std::string bytes = line + "\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(gParentPipe, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readFromParent(std::string& line)
{
    if (gFromParent < 0) return false;
    return nextParentLine(line, [](char* chunk, std::size_t size) -> std::size_t {
        for (;;) {
            const ssize_t n = ::read(gFromParent, chunk, size);
            if (n < 0 && errno == EINTR) continue;
            return n > 0 ? static_cast<std::size_t>(n) : 0;  // 0: the parent closed its end
        }
    });
}

ChildProcess::ChildProcess() : mImpl(new Impl) {}

ChildProcess::~ChildProcess()
{
    // Closing our end first lets a child that waits for a line end by itself.
    if (mImpl->tellFd >= 0) ::close(mImpl->tellFd);
    if (running()) {
        kill();
        wait(-1);
    }
    if (mImpl->readFd >= 0) ::close(mImpl->readFd);
    delete mImpl;
}

bool ChildProcess::start(const std::string& role, const std::vector<std::string>& args)
{
    if (mImpl->pid > 0) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // The parent's lines go through a socket pair rather than a pipe, so that
    // telling a child that has died fails (MSG_NOSIGNAL) instead of raising
    // SIGPIPE in the test.
    int tellFds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tellFds) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls until exec.
    // The binary's own path rather than /proc/self/exe: under Valgrind the
    // latter names Valgrind itself, while readlink is answered with the
    // test binary, which then runs as a plain child.
    std::string self = "/proc/self/exe";
    char resolved[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length > 0) {
        resolved[length] = '\0';
        if (::access(resolved, X_OK) == 0) self = resolved;
    }
    std::vector<std::string> words = {self, kRoleFlag, role,
                                      std::to_string(fds[1]) + ":" + std::to_string(tellFds[1])};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The two descriptors the child keeps.
        ::fcntl(fds[1], F_SETFD, 0);
        ::fcntl(tellFds[1], F_SETFD, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ::close(tellFds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        ::close(tellFds[0]);
        return false;
    }
    mImpl->pid = pid;
    mImpl->readFd = fds[0];
    mImpl->tellFd = tellFds[0];
    return true;
}

bool ChildProcess::tell(const std::string& line)
{
    if (mImpl->tellFd < 0) return false;
    const std::string bytes = line + "\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(mImpl->tellFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ChildProcess::readLine(std::string& line, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (takeLine(mImpl->buffer, line)) return true;
        if (mImpl->readFd < 0) return false;
        pollfd ready{mImpl->readFd, POLLIN, 0};
        const int left = remainingMs(timeoutMs, deadline);
        const int polled = ::poll(&ready, 1, left);
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) return false;
        char chunk[512];
        const ssize_t n = ::read(mImpl->readFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            mImpl->buffer.append(chunk, static_cast<std::size_t>(n));
        } else {
            ::close(mImpl->readFd);  // end of file: the child closed its end
            mImpl->readFd = -1;
        }
    }
}

std::optional<int> ChildProcess::wait(int timeoutMs)
{
    if (mImpl->exitCode || mImpl->pid <= 0) return mImpl->exitCode;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(mImpl->pid, &status, WNOHANG);
        if (done == mImpl->pid) {
            mImpl->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return mImpl->exitCode;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (remainingMs(timeoutMs, deadline) == 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool ChildProcess::kill() { return running() && ::kill(mImpl->pid, SIGKILL) == 0; }

bool ChildProcess::running() const { return mImpl->pid > 0 && !mImpl->exitCode; }

#endif

}  // namespace zelktest
