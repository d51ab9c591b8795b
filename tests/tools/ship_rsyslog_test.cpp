// The shipping recipe of the README, end to end: each record that four
// writers log is followed by `zelklog show --follow --json`, sent by
// util-linux's logger over TCP to an rsyslogd (imtcp + mmjsonparse) that
// runs unprivileged in the foreground on 127.0.0.1, and stored there once,
// as JSON with its fields, in a file per host. Linux only: it is about the
// Linux collector.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/json_lines.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

using zelktest::eventually;

namespace {

constexpr int kWriters = 4;
constexpr int kRecordsEach = 25;

// The program name found on PATH, as a shell finds it; name itself when it
// is on none of them (its start then fails).
std::string onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        std::error_code error;
        if (end > start && std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        start = end + 1;
    }
    return name;
}

// Waits a minute at most for the program to end: its exit status, or nullopt
// (the ChildProcess kills it when it goes away).
std::optional<int> waitForEnd(zelktest::ChildProcess& process) { return process.wait(60000); }

std::size_t lineCount(const std::string& text)
{
    std::size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

// The collector's configuration, as in the README.
std::string collectorConfig(const std::string& dir)
{
    return "global(workDirectory=\"" + dir +
           "/work\" maxMessageSize=\"64k\")\n"
           "module(load=\"imtcp\")\n"
           "module(load=\"mmjsonparse\")\n"
           "template(name=\"zelkFile\" type=\"string\" string=\"" +
           dir +
           "/hosts/%$!host%.jsonl\")\n"
           "template(name=\"zelkRecord\" type=\"string\" string=\"%$!all-json%\\n\")\n"
           "ruleset(name=\"zelk\") {\n"
           "  action(type=\"mmjsonparse\" cookie=\"\")\n"
           "  if $parsesuccess == \"OK\" then action(type=\"omfile\" dynaFile=\"zelkFile\" template=\"zelkRecord\")\n"
           "}\n"
           "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"0\" listenPortFileName=\"" +
           dir + "/port\" ruleset=\"zelk\")\n";
}

}  // namespace

TEST_F(ToolTest, ShippedRecordsReachRsyslogOnceWithTheirFields)
{
    const std::string dir = path("collector");
    std::filesystem::create_directories(dir + "/work");
    std::filesystem::create_directories(dir + "/hosts");
    ASSERT_TRUE(zelktest::writeFile(dir + "/rsyslog.conf", collectorConfig(dir)));
    const std::string rsyslogd =
        std::filesystem::exists("/usr/sbin/rsyslogd") ? "/usr/sbin/rsyslogd" : onPath("rsyslogd");
    zelktest::ChildProcess collector;
    ASSERT_TRUE(collector.startProgram(rsyslogd, {"-n", "-f", dir + "/rsyslog.conf", "-i", dir + "/rsyslogd.pid"},
                                       dir + "/rsyslogd.out", dir + "/rsyslogd.err"))
        << "rsyslogd is missing (scripts/install-deps.sh installs it)";
    const auto collectorSays = [&] {
        return zelktest::readFile(dir + "/rsyslogd.out") + zelktest::readFile(dir + "/rsyslogd.err");
    };
    // It names its port once it listens.
    std::string port;
    ASSERT_TRUE(eventually([&] {
        port = zelktest::readFile(dir + "/port");
        // Written in one go, without a line end.
        return !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
    })) << collectorSays();

    // zelklog show --follow --json | logger ...
    const std::string log = path("app.log");
    zelktest::ChildProcess follower;
    zelktest::ChildProcess sender;
    ASSERT_TRUE(follower.startProgramIntoPipe(zelktest::toolPath(), {"show", "--follow", "--json", "-n", "all", log},
                                              path("follower.err")));
    ASSERT_TRUE(sender.startProgramReading(follower, onPath("logger"),
                                           {"--tcp", "--octet-count", "--rfc5424", "--server", "127.0.0.1", "--port",
                                            port, "--size", "65536", "-t", "zelklog"},
                                           path("sender.out"), path("sender.err")));

    std::vector<std::unique_ptr<zelktest::ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        const std::string script = "for i in $(seq 1 " + std::to_string(kRecordsEach) +
                                   "); do \"$0\" error --log \"$1\" "
                                   "--vendor 1 --status 12 --description \"writer " +
                                   std::to_string(w) + ", record $i, done=no\" || exit 1; done";
        writers.push_back(std::make_unique<zelktest::ChildProcess>());
        ASSERT_TRUE(writers.back()->startProgram("/bin/sh", {"-c", script, zelktest::toolPath(), log},
                                                 path("writer" + std::to_string(w) + ".out"),
                                                 path("writer" + std::to_string(w) + ".err")));
    }
    for (auto& writer : writers) EXPECT_EQ(waitForEnd(*writer), 0) << zelktest::readFile(path("writer0.err"));

    const std::string hostFile = [&] {
        std::string name;
        eventually([&] {
            for (const auto& entry : std::filesystem::directory_iterator(dir + "/hosts")) name = entry.path().string();
            return !name.empty();
        });
        return name;
    }();
    ASSERT_FALSE(hostFile.empty()) << collectorSays() << zelktest::readFile(path("follower.err"));
    ASSERT_TRUE(eventually([&] { return lineCount(zelktest::readFile(hostFile)) >= kWriters * kRecordsEach; }))
        << lineCount(zelktest::readFile(hostFile)) << " lines\n"
        << zelktest::readFile(path("follower.err"));

    // The follower stops cleanly; the sender ends with its input.
    ASSERT_TRUE(follower.interrupt());
    EXPECT_EQ(waitForEnd(follower), 0) << zelktest::readFile(path("follower.err"));
    EXPECT_EQ(waitForEnd(sender), 0) << zelktest::readFile(path("sender.err"));

    // A second pipe, then the collector stops: the sender ends when it can
    // no longer send, and the follower ends with it, so that a supervisor
    // can start the pipe again.
    zelktest::ChildProcess follower2;
    zelktest::ChildProcess sender2;
    ASSERT_TRUE(follower2.startProgramIntoPipe(zelktest::toolPath(), {"show", "--follow", "--json", "-n", "0", log},
                                               path("follower2.err")));
    ASSERT_TRUE(sender2.startProgramReading(follower2, onPath("logger"),
                                            {"--tcp", "--octet-count", "--rfc5424", "--server", "127.0.0.1", "--port",
                                             port, "--size", "65536", "-t", "zelklog"},
                                            path("sender2.out"), path("sender2.err")));
    // Records until one is stored: the new follower has started (it skips
    // what was there before) and the sender is connected.
    const std::size_t storedBefore = lineCount(zelktest::readFile(hostFile));
    ASSERT_TRUE(eventually([&] {
        const zelktest::ToolResult wrote = zelktest::runTool(
            {"error", "--log", log, "--vendor", "1", "--status", "12", "--description", "through the second pipe"});
        EXPECT_EQ(wrote.exitCode, 0) << wrote.err;
        return lineCount(zelktest::readFile(hostFile)) > storedBefore;
    })) << zelktest::readFile(path("sender2.err"))
        << zelktest::readFile(path("follower2.err")) << collectorSays();
    ASSERT_TRUE(collector.interrupt());
    EXPECT_EQ(waitForEnd(collector), 0) << collectorSays();
    // The sender notices the lost connection only when it sends: records
    // until it has ended (each one is new to the second follower).
    std::optional<int> senderEnd;
    ASSERT_TRUE(eventually([&] {
        const zelktest::ToolResult wrote = zelktest::runTool(
            {"error", "--log", log, "--vendor", "1", "--status", "12", "--description", "after the collector"});
        EXPECT_EQ(wrote.exitCode, 0) << wrote.err;
        senderEnd = sender2.wait(0);
        return senderEnd.has_value();
    })) << zelktest::readFile(path("sender2.err"));
    const std::optional<int> followerEnd = waitForEnd(follower2);
    ASSERT_TRUE(followerEnd.has_value()) << "the follower outlived its sender";
    EXPECT_EQ(*followerEnd, 0);  // its reader went away: no failure of its own
    EXPECT_EQ(zelktest::readFile(path("follower2.err")).find("failed"), std::string::npos)
        << zelktest::readFile(path("follower2.err"));

    const std::string stored = zelktest::readFile(hostFile);
    std::map<std::string, int> seen;
    // The stored file ends with a whole line.
    for (const nlohmann::json& record : zelktest::jsonLines(stored)) {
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
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 1; i <= kRecordsEach; ++i) {
            const std::string description =
                "writer " + std::to_string(w) + ", record " + std::to_string(i) + ", done=no";
            EXPECT_EQ(seen[description], 1) << description;
        }
    }
    // The records written after the collector stopped never arrived.
    EXPECT_GE(seen["through the second pipe"], 1);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kRecordsEach) + 1);
}
