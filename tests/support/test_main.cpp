// main() of every test binary: run as a child role when asked to, else the tests.

#include <memory>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/env.h"
#include "support/temp_dir.h"

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (zelktest::runChildRoleIfRequested(argc, argv, exitCode)) return exitCode;

    // Lock files go to a folder of this test run (children inherit it), so
    // runs in parallel, or other programs on the machine, never share a lock
    // with the tests and make a timed test wait.
    std::unique_ptr<zelktest::TempDir> lockDir;
    std::unique_ptr<zelktest::ScopedEnv> lockDirSetting;
    if (!zelktest::getEnv("ZELK_LOCK_DIR")) {
        lockDir = std::make_unique<zelktest::TempDir>();
        lockDirSetting = std::make_unique<zelktest::ScopedEnv>("ZELK_LOCK_DIR", lockDir->path());
    }

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
