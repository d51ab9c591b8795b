#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "records/bare_record.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

using zelktest::BareRecord;
using zelktest::SystemInfoProbe;

namespace {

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
              (std::vector<std::string>{head + name, head + os, head + "\tReason=Because", head + name, head + os,
                                        head + name, head + os}));

    // Assignment replaces only the reason.
    BareRecord source("Source");
    BareRecord target("Target");
    target = source;
    EXPECT_EQ(target.getReason(), TStr("Source"));
}

}  // namespace
