#pragma once

// The fixture most logger tests start from: a folder for their logs, and a
// data folder that holds the core error table, named by ZELK_DATA_DIR for
// the test's lifetime. Base is ::testing::Test or a TestWithParam.

#include <gtest/gtest.h>

#include "support/env.h"
#include "support/sample_table.h"
#include "support/temp_dir.h"

namespace zelktest {

template <typename Base = ::testing::Test>
class TableFixture : public Base {
protected:
    void SetUp() override { writeFile(mTableDir.file("ZelkErrorCodes.xml"), coreErrorTableXml()); }

    TempDir mTableDir;
    TempDir mDir;
    ScopedEnv mData{"ZELK_DATA_DIR", mTableDir.path()};
};

}  // namespace zelktest
