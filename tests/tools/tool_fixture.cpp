#include "tool_fixture.h"

#include <filesystem>
#include <regex>

#include <zlib.h>

#include "support/sample_table.h"

namespace {

std::string made(const std::string& dir)
{
    std::filesystem::create_directories(std::filesystem::u8path(dir));
    return dir;
}

}  // namespace

// mDir is declared before the other members and so exists when their initializers ask it for
// paths. The user folder is named but not created here.
ToolTest::ToolTest()
    : mData("ZELK_DATA_DIR", made(mDir.file("data"))),
      mUser("ZELK_USER_DATA_DIR", mDir.file("user")),
      mLocks("ZELK_LOCK_DIR", made(mDir.file("locks"))),
      mDebug("ZELK_DEBUG_MODE", std::nullopt),
      mPerf("ZELK_PERF_LOG", std::nullopt)
{
    EXPECT_TRUE(
        zelktest::writeFile(dataDir() + zelktest::separator() + "ZelkErrorCodes.xml", zelktest::coreErrorTableXml()));
}

std::vector<std::string> logLines(const std::string& utf8Path)
{
    const std::string bytes = zelktest::readFile(utf8Path);
    const std::string end = zelktest::storedLineEnd();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A line counts only once its full line end is found. Leftover bytes are reported below, not
    // returned.
    for (std::size_t at; (at = bytes.find(end, start)) != std::string::npos; start = at + end.size()) {
        lines.push_back(bytes.substr(start, at - start));
    }
    EXPECT_EQ(start, bytes.size()) << "the file does not end with a whole line";
    return lines;
}

std::string keyValueBody(const std::string& line)
{
    static const std::regex header(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}(:\d{1,3})? \d+\t)");
    std::smatch match;
    if (!std::regex_search(line, match, header)) {
        ADD_FAILURE() << "no key/value header: " << line;
        return {};
    }
    return match.suffix();
}

std::string gzipped(const std::string& bytes)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string gunzipped(const std::string& data)
{
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[64 * 1024];
    while (z.avail_in > 0) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (result == Z_STREAM_END) {
            inflateReset(&z);  // another member may follow
        } else if (result != Z_OK) {
            ADD_FAILURE() << "damaged gzip data";
            break;
        }
    }
    inflateEnd(&z);
    return out;
}
