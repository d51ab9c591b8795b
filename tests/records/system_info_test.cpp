#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/log_lines.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>
#endif

using zelktest::SystemInfoProbe;

namespace {

// A record that runs its base's steps on their own.
class BareRecord : public ZelkLoggable {
public:
    explicit BareRecord(const char* reason) : ZelkLoggable(TStr(reason)) {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        dumpHeaderInfo(logger);
        dumpSystemInfo(logger);
    }
    using ZelkLoggable::clear;
    using ZelkLoggable::dumpHeaderInfo;
    using ZelkLoggable::dumpSystemInfo;
};

// The first record fills the cache; its texts keep the layout the lines rely on.
TEST(SystemInfoTest, CacheIsFilledWithUsableTexts)
{
    const BareRecord first("r");
    const std::string host = SystemInfoProbe::hostName();
    const std::string os = SystemInfoProbe::platformOS();
    EXPECT_FALSE(host.empty());
    EXPECT_TRUE(std::regex_match(os, std::regex(R"(\d+\.\d+\.\d+\.[^,\t\r\n]*)"))) << os;

    // Later records and copies leave the cache as it is.
    const BareRecord second("r");
    const BareRecord copy(second);
    EXPECT_EQ(SystemInfoProbe::hostName(), host);
    EXPECT_EQ(SystemInfoProbe::platformOS(), os);
}

#if !defined(_WIN32)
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
    const std::string expectedStart = numbers[1].str() + "." + numbers[2].str() + "." +
                                      (numbers[3].matched ? numbers[3].str() : "0") + ".";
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
#endif

// The reason entry follows the reason; the system entries come in their order.
TEST(SystemInfoTest, BaseStepsWriteReasonThenNameThenVersion)
{
    zelktest::TempDir dir;
    ZelkLogger logger(TStr(dir.file("base.log").c_str()));
    logger.startLogging();
    const std::string head = zelktest::header(logger);

    BareRecord record("");
    logger.log(record);
    record.setReason(TStr("Because"));
    EXPECT_EQ(record.getReason(), TStr("Because"));
    logger.log(record);
    record.clear();
    logger.log(record);
    record.dumpHeaderInfo(nullptr);
    record.dumpSystemInfo(nullptr);

    const std::string name = "\tComputerName=" + SystemInfoProbe::hostName();
    const std::string os = "\tOS=" + SystemInfoProbe::platformOS();
    EXPECT_EQ(zelktest::readLines(dir.file("base.log")),
              (std::vector<std::string>{head + name, head + os, head + "\tReason=Because", head + name,
                                        head + os, head + name, head + os}));

    // Assignment replaces only the reason.
    BareRecord source("Source");
    BareRecord target("Target");
    target = source;
    EXPECT_EQ(target.getReason(), TStr("Source"));
}

}  // namespace
