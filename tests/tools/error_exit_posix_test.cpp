// zelklog error on a full disk, which only Linux can stage: a character
// device that refuses every write, a small tmpfs with a few bytes left, and
// a file size limit.

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

namespace {

std::vector<std::string> errorArgs(const std::string& log)
{
    return {"error", "--log", log, "--vendor", "1", "--status", "12", "--description", "mine"};
}

// A tmpfs of its own, unmounted at the end; mounted() is false where this
// process may not mount (not root, or in a container without the right).
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::string at) : mAt(std::move(at))
    {
        std::filesystem::create_directories(mAt);
        mMounted = ::mount("tmpfs", mAt.c_str(), "tmpfs", 0, "size=16k,nr_inodes=32") == 0;
        if (!mMounted) mError = std::strerror(errno);
    }
    ~SmallTmpfs()
    {
        if (mMounted) ::umount2(mAt.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mMounted; }
    const std::string& error() const { return mError; }

private:
    std::string mAt;
    bool mMounted = false;
    std::string mError;
};

// Appends bytes to the file until the file system refuses more; the bytes
// that went in.
std::size_t fillUp(const std::string& path)
{
    std::size_t written = 0;
    std::FILE* out = std::fopen(path.c_str(), "ab");
    if (out == nullptr) return 0;
    std::setvbuf(out, nullptr, _IONBF, 0);
    while (std::fputc('x', out) != EOF) ++written;
    std::fclose(out);
    return written;
}

// The device takes the open and refuses every byte.
TEST_F(ToolTest, ErrorRecordIntoAFullDeviceFails)
{
    const zelktest::ToolResult result = zelktest::runTool(errorArgs("/dev/full"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("/dev/full"), std::string::npos) << result.err;
}

// The record starts to land and the disk fills up inside it: the file
// grew, but the record is not whole, so the tool must fail.
TEST_F(ToolTest, ErrorRecordCutShortByAFullDiskFails)
{
    SmallTmpfs disk(path("disk"));
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    const std::string log = path("disk") + "/error.log";
    ASSERT_TRUE(zelktest::writeFile(log, "earlier\n"));
    // The log's first page has room for some bytes of the record, nothing
    // else does.
    ASSERT_GT(fillUp(path("disk") + "/filler"), 0u);
    ASSERT_LT(fillUp(log), 4096u);
    const std::uintmax_t before = std::filesystem::file_size(log);

    const zelktest::ToolResult result = zelktest::runTool(errorArgs(log));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("not written whole"), std::string::npos) << result.err;
    // Staged as meant: the record began to land.
    ASSERT_TRUE(std::filesystem::remove(path("disk") + "/filler"));
    EXPECT_GE(std::filesystem::file_size(log), before);

    // With room again, the next record is confirmed.
    const zelktest::ToolResult again = zelktest::runTool(errorArgs(log));
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

// Past the file size limit (ulimit -f), the tool neither dies of SIGXFSZ
// nor reports success: it exits 1 and names the limit. The limit is set in
// this process only while the tool starts, which inherits it.
TEST_F(ToolTest, ErrorRecordPastTheFileSizeLimitFails)
{
    const std::string log = path("limited.log");
    ASSERT_TRUE(zelktest::writeFile(log, std::string(4000, 'x') + "\n"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const zelktest::ToolResult result = zelktest::runTool(errorArgs(log));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("file size limit"), std::string::npos) << result.err;
}

}  // namespace
