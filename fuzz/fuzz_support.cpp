/*
 * Gives the process one scratch folder, reads and writes whole files as raw bytes, and aborts with
 * a message when a check fails. The folder's path lives in a function-local static shared by
 * creation and removal, where an empty string means that no folder has been made yet.
 */
#include "fuzz_support.h"

#include <ftw.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace zelkfuzz {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

std::string& dirStorage()
{
    static std::string dir;
    return dir;
}

void removeScratch()
{
    // FTW_DEPTH visits a folder's contents before the folder itself, since remove() needs it
    // empty; FTW_PHYS keeps the walk from following symbolic links out of it.
    if (!dirStorage().empty()) {
        ::nftw(dirStorage().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

}  // namespace

const std::string& scratchDir()
{
    std::string& dir = dirStorage();
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelk-fuzz-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = buffer.data();
        // Registered after the static string is constructed, so at exit this runs before the
        // string is destroyed.
        std::atexit(removeScratch);
    }
    return dir;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

}  // namespace zelkfuzz
