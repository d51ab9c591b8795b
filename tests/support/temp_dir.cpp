/*
 * Creates scratch directories for tests and reads, writes and checks files in them. Paths travel
 * as UTF-8 strings and become fs::path just before each file system call. A TempDir holds its
 * directory's path from construction until its destructor deletes the tree.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "support/platform.h"

namespace fs = std::filesystem;

namespace zelktest {
namespace {

fs::path toPath(const std::string& utf8) { return fs::u8path(utf8); }

std::string toUtf8(const fs::path& path)
{
    // The element type is char up to C++17 and char8_t from C++20; copying by iterators compiles
    // with both.
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "zelktest-" << processId() << '-' << stamp << '-' << counter++;
        fs::path candidate = fs::temp_directory_path() / name.str();
        std::error_code error;
        // False also when the name already exists, so a directory made by someone else is never
        // adopted; the next attempt has a higher counter.
        if (fs::create_directory(candidate, error)) {
            mPath = toUtf8(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir()
{
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code error;
    fs::remove_all(toPath(mPath), error);
}

std::string TempDir::file(const std::string& name) const { return mPath + separator() + name; }

std::string readFile(const std::string& utf8Path)
{
    std::ifstream in(toPath(utf8Path), std::ios::binary);
    if (!in) return {};
    std::ostringstream bytes;
    // An empty file sets failbit on bytes, yet str() still returns "".
    bytes << in.rdbuf();
    return bytes.str();
}

bool writeFile(const std::string& utf8Path, const std::string& bytes)
{
    std::ofstream out(toPath(utf8Path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool fileExists(const std::string& utf8Path)
{
    std::error_code error;
    return fs::exists(toPath(utf8Path), error);
}

bool isDirectory(const std::string& utf8Path)
{
    std::error_code error;
    return fs::is_directory(toPath(utf8Path), error);
}

}  // namespace zelktest
