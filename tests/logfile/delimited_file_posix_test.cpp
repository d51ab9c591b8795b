// The log file writer off Windows: when a record reaches the file, and what
// a failing device does to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <string>

#include "logfile/testable_file.h"
#include "support/temp_dir.h"

using zelktest::TempDir;
using zelktest::utf8;

namespace fs = std::filesystem;

namespace {

TStr T(const char* text) { return TStr(text); }

// A full disk (or device) fails every line at once, small or large: no
// write is reported as landed when it did not.
TEST(DelimitedFile, ReportsOutputErrors)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ZelkDelimitedFile file(T("/dev/full"));
    file.updateCurrentSection(false);
    const TStr huge(std::string(200 * 1024, 'x').c_str());
    for (const TStr& value : {T("small"), huge}) {
        ZelkStringList fields{value};
        ZelkKeyValueList entries{{T("k"), value}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(file.write(T("Big"), value));
            EXPECT_FALSE(file.write(entries));
            EXPECT_FALSE(file.append(T("k"), value, false));
            EXPECT_FALSE(file.writeDebugLog(fields, T(" ")));
        }
    }
    file.close();
}

// A file size limit fails the write that would pass it, instead of the
// signal that would end the process; the caller's signal mask is as it was
// and no SIGXFSZ is left pending.
TEST(DelimitedFile, FileSizeLimitFailsTheWrite)
{
    TempDir dir;
    const std::string path = dir.file("limited.log");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ZelkDelimitedFile file(TStr(path.c_str()));
    file.updateCurrentSection(false);
    const TStr value(std::string(3000, 'v').c_str());
    const bool first = file.write(T("k"), value);
    const bool second = file.write(T("k"), value);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    file.close();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(sigismember(&pending, SIGXFSZ), 0);
    EXPECT_EQ(sigismember(&mask, SIGXFSZ), 0);
}

}  // namespace
