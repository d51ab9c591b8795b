#pragma once

#include <memory>
#include <string>
#include <vector>

// Runs the built zelklog program as a separate process, as a script would,
// with this process's environment, and captures what it prints.
namespace zelktest {

struct ToolResult {
    int exitCode = -1;  // -1: it could not be started, or it hung and was killed;
                        // 128 + the signal when one ended it
    std::string out;    // standard output, bytes as written
    std::string err;    // standard error
};

// The zelklog program beside this test binary (both land in the build's bin/).
std::string toolPath();

class ToolRun {
public:
    // Starts zelklog with these UTF-8 arguments (program name not included),
    // reading the null device, or the file inFile, as its standard input.
    explicit ToolRun(const std::vector<std::string>& args);
    ToolRun(const std::vector<std::string>& args, const std::string& inFile);
    ~ToolRun();  // kills the process if it still runs
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    // Waits for the end (at most a minute: a hung tool is killed) and
    // collects the output.
    ToolResult wait();

    // What it has printed so far, while it runs.
    std::string outputSoFar() const;
    std::string errorsSoFar() const;

    // Asks it to stop as Ctrl-C would (SIGTERM on Linux). False where the
    // platform has no such request for a process without a console (Windows:
    // the test then ends it with wait's kill).
    bool interrupt();

    // Stops it where it is until resume() (ChildProcess::pause).
    bool pause();
    bool resume();

    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

ToolResult runTool(const std::vector<std::string>& args);
// The same with the file inFile as its standard input (zelklog ... < inFile).
ToolResult runToolReading(const std::string& inFile, const std::vector<std::string>& args);

}  // namespace zelktest
