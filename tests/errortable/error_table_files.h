#pragma once

#include <string>

#include <gtest/gtest.h>

#include <zelk/errortable.h>

#include "support/temp_dir.h"

namespace zelktest {

// Table files of one test, in a folder of its own.
class ErrorTableFiles : public ::testing::Test {
protected:
    // Writes a table file into the test's folder; returns its path.
    TStr file(const std::string& contents, const std::string& name = "ZelkErrorCodes.xml")
    {
        const std::string path = mDir.file(name);
        EXPECT_TRUE(writeFile(path, contents));
        return TStr(path.c_str());
    }
    TempDir mDir;
};

}  // namespace zelktest
