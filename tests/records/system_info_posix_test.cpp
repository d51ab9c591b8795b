// What the system texts of a record hold on Linux, against the system's own
// answers.

#include <fstream>
#include <regex>
#include <string>

#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "records/bare_record.h"
#include "support/log_lines.h"

using zelktest::BareRecord;
using zelktest::SystemInfoProbe;

namespace {

// Linux: the host name in full, the kernel's numbers and the distribution's name.
TEST(SystemInfoTest, LinuxTextsComeFromTheSystem)
{
    const BareRecord record("r");
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(SystemInfoProbe::hostName(), name);

    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    std::smatch numbers;
    const std::string release = system.release;
    ASSERT_TRUE(std::regex_search(release, numbers, std::regex(R"(^(\d+)\.(\d+)(?:\.(\d+))?)")));
    const std::string os = SystemInfoProbe::platformOS();
    const std::string expectedStart =
        numbers[1].str() + "." + numbers[2].str() + "." + (numbers[3].matched ? numbers[3].str() : "0") + ".";
    ASSERT_EQ(os.compare(0, expectedStart.size(), expectedStart), 0) << os;

    std::string pretty;
    std::ifstream osRelease("/etc/os-release");
    for (std::string line; std::getline(osRelease, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            pretty = line.substr(12);
            if (pretty.size() >= 2 && pretty.front() == '"') pretty = pretty.substr(1, pretty.size() - 2);
        }
    }
    if (!pretty.empty()) {
        EXPECT_EQ(os.substr(expectedStart.size()), pretty);
    }
}

}  // namespace
