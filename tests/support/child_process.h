#pragma once

// Child processes for tests: a test binary starts itself again in a named
// role, talks with the child through a pipe, waits for it or kills it. The
// same launcher runs other programs (startProgram) with their output caught
// in files.
//
//   ZELK_CHILD_ROLE(holdLock) {             // args: what start() was given
//       ... take the lock ...
//       zelktest::tellParent("locked");
//       zelktest::awaitParent("release");   // holds until told, never for a set time
//       return 0;                           // the child's exit code
//   }
//
//   zelktest::ChildProcess child;
//   ASSERT_TRUE(child.start("holdLock", {dir}));
//   std::string line;
//   ASSERT_TRUE(child.readLine(line, 10000));   // "locked"
//   ... check what must hold while it holds ...
//   ASSERT_TRUE(child.tell("release"));
//   EXPECT_EQ(child.wait(10000), 0);
//
// Two programs can be joined as a shell's `writer | reader` joins them:
//
//   zelktest::ChildProcess writer, reader;
//   ASSERT_TRUE(writer.startProgramIntoPipe(tool, {"show", log}, errFile));
//   ASSERT_TRUE(reader.startProgramReading(writer, tool, {"show", "-"}, outFile, errFile2));
//
// Dispatch: test binaries made with zelk_add_test link support/test_main.cpp,
// whose main() calls runChildRoleIfRequested before GoogleTest starts. A
// binary with a main of its own must do the same.
//
// Linux: fork and exec of /proc/self/exe. Windows: CreateProcessW of the
// module's own path, inheriting only the two pipe handles it uses (this is
// what works under Wine as well). A role child keeps the parent's stdout
// and stderr; a program started with startProgram inherits only the three
// files it is given. Arguments may hold any UTF-8 text.

#include <optional>
#include <string>
#include <vector>

namespace zelktest {

using ChildRoleFunction = int (*)(const std::vector<std::string>& args);

// Registers a role by name; used by ZELK_CHILD_ROLE at static initialisation.
bool registerChildRole(const char* name, ChildRoleFunction function);

// When the command line asks for a child role, runs it, stores its result in
// exitCode and returns true (an unknown role gives 125). Otherwise false.
bool runChildRoleIfRequested(int argc, char** argv, int& exitCode);

// In a child: sends one line (a '\n' is added) to the parent. False when this
// process is no child or the parent stopped listening.
bool tellParent(const std::string& line);

// In a child: the next line (without its '\n') the parent sent with
// ChildProcess::tell. Blocks until one comes; false when the parent closed
// its end (it ended, or its ChildProcess went away) or this is no child, so
// a child that waits for its parent never outlives it.
bool readFromParent(std::string& line);

// In a child: reads the parent's lines until one equals expected. False when
// the parent closed its end first.
bool awaitParent(const std::string& expected);

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();  // kills and reaps a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts this test binary as a child running role with args. False when
    // the process cannot be started (or one was started already).
    bool start(const std::string& role, const std::vector<std::string>& args = {});

    // Starts another program with these UTF-8 arguments (its own name not
    // included), reading the null device and writing its standard output and
    // error to the files outFile and errFile. It inherits nothing else, and
    // it has no message channel: readLine and tell fail.
    bool startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                      const std::string& errFile);
    // The same, reading the file inFile as its standard input (a log, or a
    // terminal's device on Linux).
    bool startProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                               const std::string& inFile, const std::string& outFile, const std::string& errFile);

    // Starts another program as startProgram does, but with its standard
    // output going into a pipe, which this object holds until
    // startProgramReading hands it to the program that reads it.
    bool startProgramIntoPipe(const std::string& program, const std::vector<std::string>& args,
                              const std::string& errFile);

    // Starts another program as startProgram does, but reading as its
    // standard input the pipe of writer (started with startProgramIntoPipe).
    // Only the two programs hold the pipe then: the reader sees its end when
    // the writer ends. False when writer holds no pipe or the start fails
    // (writer then keeps its pipe).
    bool startProgramReading(ChildProcess& writer, const std::string& program, const std::vector<std::string>& args,
                             const std::string& outFile, const std::string& errFile);

    // The next line the child sent, without its '\n'. False when none came
    // within timeoutMs or the child closed the pipe (for example by exiting).
    bool readLine(std::string& line, int timeoutMs);

    // Sends one line (a '\n' is added) to the child, which reads it with
    // readFromParent. False when the child is gone or stopped reading.
    bool tell(const std::string& line);

    // Waits up to timeoutMs (negative: forever) for the child to end. Its exit
    // code, or nullopt while it still runs. A child killed by a signal reports
    // 128 + the signal's number; one ended by kill() under Windows 137.
    std::optional<int> wait(int timeoutMs);

    // Ends the child at once (SIGKILL / TerminateProcess). False when it is
    // not running.
    bool kill();

    // Asks the child to stop as Ctrl-C would (SIGTERM). False when it is not
    // running, and on Windows, where a process without a console has no such
    // request (kill ends it there).
    bool interrupt();

    // Stops the child where it is (SIGSTOP; NtSuspendProcess on Windows)
    // until resume(), as a scheduler that does not run it would. False when
    // it is not running or cannot be stopped.
    bool pause();
    bool resume();

    bool running() const;

    struct Impl;

private:
    Impl* mImpl;
};

}  // namespace zelktest

#define ZELK_CHILD_ROLE(name)                                              \
    static int zelkChildRole_##name(const std::vector<std::string>& args); \
    [[maybe_unused]] static const bool zelkChildRoleRegistered_##name =    \
        ::zelktest::registerChildRole(#name, &zelkChildRole_##name);       \
    static int zelkChildRole_##name([[maybe_unused]] const std::vector<std::string>& args)
