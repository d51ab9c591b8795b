#pragma once

#include <string>

namespace zelktest {

// A fresh, uniquely named directory under the system's temporary folder,
// removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's path, without a trailing separator (UTF-8).
    const std::string& path() const { return mPath; }
    // path() + native separator + name.
    std::string file(const std::string& name) const;

private:
    std::string mPath;
};

// The native path separator: "\\" on Windows, "/" elsewhere.
const char* separator();

// Whole contents of a file as bytes; empty when it cannot be read.
std::string readFile(const std::string& utf8Path);
// Writes bytes to a file, replacing it. False on failure.
bool writeFile(const std::string& utf8Path, const std::string& bytes);
bool fileExists(const std::string& utf8Path);
bool isDirectory(const std::string& utf8Path);

// The line break the text-mode log stream stores: "\r\n" on Windows, "\n" elsewhere.
const char* storedLineEnd();

}  // namespace zelktest
