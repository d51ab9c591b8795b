#include "tool_runner.h"

#include <optional>

#include "support/child_process.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace zelktest {

struct ToolRun::Impl {
    TempDir outputDir;
    ChildProcess process;
    bool started = false;
};

std::string toolPath() { return programBeside("zelklog"); }

ToolRun::ToolRun(const std::vector<std::string>& args) : mImpl(std::make_unique<Impl>())
{
    mImpl->started =
        mImpl->process.startProgram(toolPath(), args, mImpl->outputDir.file("out"), mImpl->outputDir.file("err"));
}

ToolRun::ToolRun(const std::vector<std::string>& args, const std::string& inFile) : mImpl(std::make_unique<Impl>())
{
    mImpl->started = mImpl->process.startProgramWithInput(toolPath(), args, inFile, mImpl->outputDir.file("out"),
                                                          mImpl->outputDir.file("err"));
}

ToolRun::~ToolRun() = default;  // the ChildProcess kills a tool that still runs

ToolResult ToolRun::wait()
{
    ToolResult result;
    if (!mImpl->started) {
        result.err = "(" + toolPath() + " could not be started)";
        return result;
    }
    const std::optional<int> code = mImpl->process.wait(60000);
    if (code) {
        result.exitCode = *code;
    } else {
        mImpl->process.kill();
        // The killed process is waited for before its output files are read. The note about the
        // hang is set first, and the tool's own errors are appended to it.
        mImpl->process.wait(-1);
        result.err = "(hung for a minute and was killed)\n";
    }
    result.out = readFile(mImpl->outputDir.file("out"));
    result.err += readFile(mImpl->outputDir.file("err"));
    return result;
}

std::string ToolRun::outputSoFar() const { return readFile(mImpl->outputDir.file("out")); }
std::string ToolRun::errorsSoFar() const { return readFile(mImpl->outputDir.file("err")); }

bool ToolRun::interrupt() { return mImpl->process.interrupt(); }

bool ToolRun::pause() { return mImpl->process.pause(); }

bool ToolRun::resume() { return mImpl->process.resume(); }

ToolResult runTool(const std::vector<std::string>& args) { return ToolRun(args).wait(); }

ToolResult runToolReading(const std::string& inFile, const std::vector<std::string>& args)
{
    return ToolRun(args, inFile).wait();
}

}  // namespace zelktest
