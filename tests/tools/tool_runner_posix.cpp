/*
 * Runs the tool with posix_spawn, its standard input taken from /dev/null and its output sent to
 * two files in a temporary folder. The constructor starts the child, wait polls until it ends or a
 * minute has passed, and the destructor kills one that was not waited for. The pid ties them
 * together: a positive value means a child that has still to be reaped.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace zelktest {

struct ToolRun::Impl {
    TempDir outputDir;
    pid_t pid = -1;
};

std::string toolPath()
{
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A test
    // binary at /b/bin/tests gives /b/bin/zelklog.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "zelklog";
    std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "zelklog";
}

ToolRun::ToolRun(const std::vector<std::string>& args) : mImpl(std::make_unique<Impl>())
{
    const std::string program = toolPath();
    // The array points into program and args, which both outlive the spawn call, and must end with
    // a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const std::string outPath = mImpl->outputDir.file("out");
    const std::string errPath = mImpl->outputDir.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn returns an error number instead of setting errno. The pid is not to be relied on
    // after a failure, so it is put back to -1.
    if (posix_spawn(&mImpl->pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        mImpl->pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ToolRun::~ToolRun()
{
    if (mImpl->pid > 0) {
        ::kill(mImpl->pid, SIGKILL);
        ::waitpid(mImpl->pid, nullptr, 0);
    }
}

ToolResult ToolRun::wait()
{
    ToolResult result;
    if (mImpl->pid <= 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    pid_t done = 0;
    // With WNOHANG waitpid returns 0 while the child still runs, so done stays 0 only when the
    // deadline passed first.
    while ((done = ::waitpid(mImpl->pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == 0) {
        ::kill(mImpl->pid, SIGKILL);
        ::waitpid(mImpl->pid, &status, 0);
    } else if (done == mImpl->pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    // The child has been reaped and its pid may be given to another process, so the destructor
    // must not signal it.
    mImpl->pid = -1;
    result.out = readFile(mImpl->outputDir.file("out"));
    result.err = readFile(mImpl->outputDir.file("err"));
    return result;
}

std::string ToolRun::outputSoFar() const { return readFile(mImpl->outputDir.file("out")); }
std::string ToolRun::errorsSoFar() const { return readFile(mImpl->outputDir.file("err")); }

// The test for a positive pid matters: kill with -1 would signal every process this user may
// signal.
bool ToolRun::interrupt() { return mImpl->pid > 0 && ::kill(mImpl->pid, SIGTERM) == 0; }

ToolResult runTool(const std::vector<std::string>& args) { return ToolRun(args).wait(); }

}  // namespace zelktest
