// The shipping recipe of the README, end to end: each record that four
// writers log is followed by `zelklog show --follow --json`, sent by
// util-linux's logger over TCP to an rsyslogd (imtcp + mmjsonparse) that
// runs unprivileged in the foreground on 127.0.0.1, and stored there once,
// as JSON with its fields, in a file per host. Linux only: it is about the
// Linux collector.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

extern char** environ;

namespace {

constexpr int kWriters = 4;
constexpr int kRecordsEach = 25;

// A started program, killed and reaped by the destructor if still running.
class Process {
public:
    Process(const std::vector<std::string>& argv, int in, int out, const std::string& logPath)
    {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
        if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out < 0) posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawnp(&mPid, args[0], &actions, nullptr, args.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    bool started() const { return mPid > 0; }
    void signal(int number) const
    {
        if (mPid > 0) ::kill(mPid, number);
    }
    // The exit status, or -1 when it did not end in time (then it is killed).
    int wait(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (mPid > 0 && ::waitpid(mPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
                mPid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t mPid = -1;
};

template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::size_t lineCount(const std::string& text)
{
    std::size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

// The collector's configuration, as in the README.
std::string collectorConfig(const std::string& dir)
{
    return "global(workDirectory=\"" + dir + "/work\" maxMessageSize=\"64k\")\n"
           "module(load=\"imtcp\")\n"
           "module(load=\"mmjsonparse\")\n"
           "template(name=\"zelkFile\" type=\"string\" string=\"" + dir + "/hosts/%$!host%.jsonl\")\n"
           "template(name=\"zelkRecord\" type=\"string\" string=\"%$!all-json%\\n\")\n"
           "ruleset(name=\"zelk\") {\n"
           "  action(type=\"mmjsonparse\" cookie=\"\")\n"
           "  if $parsesuccess == \"OK\" then action(type=\"omfile\" dynaFile=\"zelkFile\" template=\"zelkRecord\")\n"
           "}\n"
           "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"0\" listenPortFileName=\"" + dir +
           "/port\" ruleset=\"zelk\")\n";
}

}  // namespace

TEST_F(ToolTest, ShippedRecordsReachRsyslogOnceWithTheirFields)
{
    const std::string dir = path("collector");
    std::filesystem::create_directories(dir + "/work");
    std::filesystem::create_directories(dir + "/hosts");
    ASSERT_TRUE(zelktest::writeFile(dir + "/rsyslog.conf", collectorConfig(dir)));
    const std::string rsyslogd = std::filesystem::exists("/usr/sbin/rsyslogd") ? "/usr/sbin/rsyslogd" : "rsyslogd";
    Process collector({rsyslogd, "-n", "-f", dir + "/rsyslog.conf", "-i", dir + "/rsyslogd.pid"}, -1, -1,
                      dir + "/rsyslogd.out");
    ASSERT_TRUE(collector.started()) << "rsyslogd is missing (scripts/install-deps.sh installs it)";
    // It names its port once it listens.
    std::string port;
    ASSERT_TRUE(eventually([&] {
        port = zelktest::readFile(dir + "/port");
        // Written in one go, without a line end.
        return !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
    })) << zelktest::readFile(dir + "/rsyslogd.out");

    const std::string log = path("app.log");
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    Process follower({zelktest::toolPath(), "show", "--follow", "--json", "-n", "all", log}, -1, pipeEnds[1],
                     path("follower.err"));
    Process sender({"logger", "--tcp", "--octet-count", "--rfc5424", "--server", "127.0.0.1", "--port", port,
                    "--size", "65536", "-t", "zelklog"},
                   pipeEnds[0], -1, path("sender.err"));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ASSERT_TRUE(follower.started() && sender.started());

    std::vector<std::unique_ptr<Process>> writers;
    for (int w = 0; w < kWriters; ++w) {
        const std::string script = "for i in $(seq 1 " + std::to_string(kRecordsEach) + "); do \"$0\" error --log \"$1\" "
                                   "--vendor 1 --status 12 --description \"writer " + std::to_string(w) +
                                   ", record $i, done=no\" || exit 1; done";
        writers.push_back(std::make_unique<Process>(
            std::vector<std::string>{"/bin/sh", "-c", script, zelktest::toolPath(), log}, -1, -1,
            path("writer" + std::to_string(w) + ".err")));
    }
    for (auto& writer : writers) EXPECT_EQ(writer->wait(), 0) << zelktest::readFile(path("writer0.err"));

    const std::string hostFile = [&] {
        std::string name;
        eventually([&] {
            for (const auto& entry : std::filesystem::directory_iterator(dir + "/hosts")) name = entry.path().string();
            return !name.empty();
        });
        return name;
    }();
    ASSERT_FALSE(hostFile.empty()) << zelktest::readFile(dir + "/rsyslogd.out") << zelktest::readFile(path("follower.err"));
    ASSERT_TRUE(eventually([&] { return lineCount(zelktest::readFile(hostFile)) >= kWriters * kRecordsEach; }))
        << lineCount(zelktest::readFile(hostFile)) << " lines\n" << zelktest::readFile(path("follower.err"));

    // The follower stops cleanly; the sender ends with its input.
    follower.signal(SIGTERM);
    EXPECT_EQ(follower.wait(), 0) << zelktest::readFile(path("follower.err"));
    EXPECT_EQ(sender.wait(), 0) << zelktest::readFile(path("sender.err"));
    collector.signal(SIGTERM);
    EXPECT_EQ(collector.wait(), 0) << zelktest::readFile(dir + "/rsyslogd.out");

    const std::string stored = zelktest::readFile(hostFile);
    std::map<std::string, int> seen;
    std::size_t start = 0;
    for (std::size_t at; (at = stored.find('\n', start)) != std::string::npos; start = at + 1) {
        const nlohmann::json record = nlohmann::json::parse(stored.substr(start, at - start));
        EXPECT_EQ(record["kind"], "error");
        EXPECT_EQ(record["file"], log);
        EXPECT_FALSE(record.contains("damaged")) << record.dump();
        EXPECT_EQ(std::filesystem::path(hostFile).stem().string(), record["host"].get<std::string>());
        const auto& fields = record["fields"];
        EXPECT_EQ(fields["vendor_id"], 1);
        EXPECT_EQ(fields["vendor_name"], "Core");
        EXPECT_EQ(fields["status"], 12);
        EXPECT_EQ(fields["status_text"], "Disk full");
        EXPECT_EQ(fields["reason"], "Fatal error");
        EXPECT_EQ(record["ts"].get<std::string>().size(), 25u) << record["ts"];
        ++seen[fields["description"].get<std::string>()];
        EXPECT_TRUE(record["pid"].is_number()) << record.dump();
    }
    EXPECT_EQ(start, stored.size()) << "the stored file ends inside a line";
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 1; i <= kRecordsEach; ++i) {
            const std::string description = "writer " + std::to_string(w) + ", record " + std::to_string(i) + ", done=no";
            EXPECT_EQ(seen[description], 1) << description;
        }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kRecordsEach));
}
