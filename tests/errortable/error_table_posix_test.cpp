// Loading the error-code table off Windows, from a FIFO.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zelk/errortable.h>

#include "errortable/error_table_files.h"

using zelktest::ErrorTableFiles;

namespace {

// A FIFO in place of the file must not block the load.
TEST_F(ErrorTableFiles, FifoIsRefusedWithoutBlocking)
{
    const std::string path = mDir.file("fifo.xml");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto loaded = std::async(std::launch::async, [&] {
        ZelkErrorTable table(TStr(path.c_str()));
        return table.Load();
    });
    if (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Free the blocked reader so that the test can end.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "Load blocked on a FIFO";
    }
    EXPECT_FALSE(loaded.get());
}

}  // namespace
