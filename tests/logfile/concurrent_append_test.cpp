// Writers on several threads append lines to one file without any lock.
// Each line leaves in one write() at the file's end (O_APPEND; on Windows a
// move to the end and one write), so lines never tear, and each writer's
// lines stand in the order it wrote them, even without the logger's mutex.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zelk/logfile.h>

#include "support/temp_dir.h"

namespace {

TEST(ConcurrentAppend, LinesStayWholeAndInOrder)
{
    constexpr int kWriters = 8;
    constexpr int kRecords = 200;
    constexpr int kLinesPerRecord = 3;
    constexpr std::size_t kPadding = 2000;  // a record is larger than glibc's default 4 KiB buffer
    zelktest::TempDir dir;
    const std::string path = dir.file("shared.log");

    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([&, writer] {
            ZelkDelimitedFile file(TStr(path.c_str()));
            file.updateCurrentSection(false);
            const TStr padding(std::string(kPadding, 'p').c_str());
            for (int record = 0; record < kRecords; ++record) {
                for (int line = 0; line < kLinesPerRecord; ++line) {
                    ZelkKeyValueList entries{{TStr("w"), TStr("%1").arg(writer)},
                                             {TStr("r"), TStr("%1").arg(record)},
                                             {TStr("l"), TStr("%1").arg(line)},
                                             {TStr("pad"), padding}};
                    EXPECT_TRUE(file.write(entries));
                }
                file.close();
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::istringstream lines(zelktest::readFile(path));
    std::string text;
    std::map<int, int> nextLine;  // per writer: record * kLinesPerRecord + line
    int total = 0;
    while (std::getline(lines, text)) {
        ++total;
        int writer = -1, record = -1, line = -1;
        const auto tab = text.find('\t');
        ASSERT_NE(tab, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + tab + 1, "w=%d,r=%d,l=%d,pad=", &writer, &record, &line), 3) << text;
        ASSERT_EQ(text.substr(text.find(",pad=")), ",pad=" + std::string(kPadding, 'p')) << text;
        ASSERT_EQ(record * kLinesPerRecord + line, nextLine[writer]) << text;
        ++nextLine[writer];
    }
    EXPECT_EQ(total, kWriters * kRecords * kLinesPerRecord);
    for (int writer = 0; writer < kWriters; ++writer) EXPECT_EQ(nextLine[writer], kRecords * kLinesPerRecord) << writer;
}

}  // namespace
