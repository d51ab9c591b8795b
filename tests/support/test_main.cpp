// main() of every test binary: run as a child role when asked to, else the tests.

#include <gtest/gtest.h>

#include "support/child_process.h"

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (zelktest::runChildRoleIfRequested(argc, argv, exitCode)) return exitCode;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
