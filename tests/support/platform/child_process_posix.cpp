#include "support/child_process.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <thread>
#include <initializer_list>
#include <utility>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process_internal.h"

namespace zelktest {

using namespace detail;

namespace {

int gParentPipe = -1;
int gFromParent = -1;

}  // namespace

struct ChildProcess::Impl {
    pid_t pid = -1;
    int readFd = -1;
    int tellFd = -1;
    int pipeOut = -1;  // read end of the program's output pipe, until handed on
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
    if (mImpl->pipeOut >= 0) ::close(mImpl->pipeOut);
    delete mImpl;
}

namespace {

// This binary's own path rather than /proc/self/exe: under Valgrind the
// latter names Valgrind itself, while readlink is answered with the test
// binary, which then runs as a plain child.
std::string ownPath()
{
    char resolved[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length <= 0) return "/proc/self/exe";
    resolved[length] = '\0';
    return ::access(resolved, X_OK) == 0 ? std::string(resolved) : "/proc/self/exe";
}

// Starts words[0] with the arguments words. The descriptors in keep stay
// open in the child; stdio[i], when not negative, becomes its descriptor i.
// Every other descriptor of the test is close-on-exec.
pid_t spawn(std::vector<std::string> words, std::initializer_list<int> keep, const int (&stdio)[3])
{
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls until exec.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int fd : keep) ::fcntl(fd, F_SETFD, 0);
        for (int i = 0; i < 3; ++i) {
            if (stdio[i] >= 0 && ::dup2(stdio[i], i) < 0) ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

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
    std::vector<std::string> words = {ownPath(), kRoleFlag, role,
                                      std::to_string(fds[1]) + ":" + std::to_string(tellFds[1])};
    words.insert(words.end(), args.begin(), args.end());
    const pid_t pid = spawn(std::move(words), {fds[1], tellFds[1]}, {-1, -1, -1});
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

namespace {

int openOutput(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }

// Starts program with args and these three as its standard streams, or
// returns -1 (also when one of them did not open).
pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args, const int (&stdio)[3])
{
    if (stdio[0] < 0 || stdio[1] < 0 || stdio[2] < 0) return -1;
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    return spawn(std::move(words), {}, stdio);
}

void closeAll(std::initializer_list<int> fds)
{
    for (int fd : fds) {
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace

bool ChildProcess::startProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& outFile, const std::string& errFile)
{
    return startProgramWithInput(program, args, "/dev/null", outFile, errFile);
}

bool ChildProcess::startProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& inFile, const std::string& outFile,
                                         const std::string& errFile)
{
    if (mImpl->pid > 0) return false;
    // O_NOCTTY: a terminal given as input does not become this process's own.
    const int stdio[3] = {::open(inFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY), openOutput(outFile),
                          openOutput(errFile)};
    const pid_t pid = spawnProgram(program, args, stdio);
    closeAll({stdio[0], stdio[1], stdio[2]});
    if (pid < 0) return false;
    mImpl->pid = pid;
    return true;
}

bool ChildProcess::startProgramIntoPipe(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& errFile)
{
    if (mImpl->pid > 0) return false;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    const int stdio[3] = {::open("/dev/null", O_RDONLY | O_CLOEXEC), pipeEnds[1], openOutput(errFile)};
    const pid_t pid = spawnProgram(program, args, stdio);
    closeAll({stdio[0], stdio[1], stdio[2]});
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return false;
    }
    mImpl->pid = pid;
    mImpl->pipeOut = pipeEnds[0];
    return true;
}

bool ChildProcess::startProgramReading(ChildProcess& writer, const std::string& program,
                                       const std::vector<std::string>& args, const std::string& outFile,
                                       const std::string& errFile)
{
    if (mImpl->pid > 0 || writer.mImpl->pipeOut < 0) return false;
    const int stdio[3] = {writer.mImpl->pipeOut, openOutput(outFile), openOutput(errFile)};
    const pid_t pid = spawnProgram(program, args, stdio);
    closeAll({stdio[1], stdio[2]});
    if (pid < 0) return false;
    ::close(writer.mImpl->pipeOut);
    writer.mImpl->pipeOut = -1;
    mImpl->pid = pid;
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

bool ChildProcess::interrupt() { return running() && ::kill(mImpl->pid, SIGTERM) == 0; }

bool ChildProcess::pause() { return running() && ::kill(mImpl->pid, SIGSTOP) == 0; }

bool ChildProcess::resume() { return running() && ::kill(mImpl->pid, SIGCONT) == 0; }

bool ChildProcess::running() const { return mImpl->pid > 0 && !mImpl->exitCode; }

}  // namespace zelktest
