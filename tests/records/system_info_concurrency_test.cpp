// Runs alone in its binary: the first records of the process are made here,
// on many threads at once, so the cache fill meets other constructions and
// dumps. Under ThreadSanitizer an unguarded fill or read is reported.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_lines.h"
#include "support/temp_dir.h"

using zelktest::SystemInfoProbe;

namespace {

TEST(SystemInfoConcurrencyTest, FirstRecordsOnManyThreads)
{
    constexpr int kThreads = 8;
    constexpr int kRecords = 20;
    zelktest::TempDir dir;

    // Each thread gets its own logger and file, so lines of different threads cannot mix and the
    // threads meet only in state shared by the process.
    std::vector<std::unique_ptr<ZelkLogger>> loggers;
    for (int t = 0; t < kThreads; ++t) {
        loggers.push_back(std::make_unique<ZelkLogger>(TStr(dir.file("t" + std::to_string(t) + ".log").c_str())));
        loggers.back()->startLogging();
    }

    // A start gate: each thread adds itself and yields until all 8 have arrived. Without it, an
    // early thread could fill the cache before the others build their first record.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest, by reference,
        // outlives the threads thanks to the join below.
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kRecords; ++i) {
                const ZelkErrorBase error(Zelk::ZelkOrva, i, TStr("a.src"), i, TStr(""), TStr(""));
                const ZelkPerfLog perf(Zelk::Tavrin, ZelkPerfLogData());
                loggers[t]->log(error);
                loggers[t]->log(perf);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const std::string host = SystemInfoProbe::hostName();
    const std::string os = SystemInfoProbe::platformOS();
    // With empty texts, a bare "ComputerName=" or "OS=" entry would pass the comparisons below.
    ASSERT_FALSE(host.empty());
    ASSERT_FALSE(os.empty());
    // Every record saw the filled cache, whole.
    for (int t = 0; t < kThreads; ++t) {
        const auto lines = zelktest::readLines(dir.file("t" + std::to_string(t) + ".log"));
        // Each pass logs one error and one perf record, 7 lines together: 20 * 7 = 140 per file.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRecords * 7));
        int names = 0, versions = 0, perfs = 0;
        for (const auto& line : lines) {
            const auto tab = line.find('\t');
            if (tab == std::string::npos) {
                // The commas on both sides make a cut or lengthened text fail.
                EXPECT_NE(line.find("," + os + "," + host + ","), std::string::npos) << line;
                ++perfs;
                continue;
            }
            const std::string entry = line.substr(tab + 1);
            if (entry.rfind("ComputerName=", 0) == 0) {
                EXPECT_EQ(entry, "ComputerName=" + host);
                ++names;
            } else if (entry.rfind("OS=", 0) == 0) {
                EXPECT_EQ(entry, "OS=" + os);
                ++versions;
            }
        }
        // The counts catch entries that are missing, which the loop would pass over.
        EXPECT_EQ(names, kRecords);
        EXPECT_EQ(versions, kRecords);
        EXPECT_EQ(perfs, kRecords);
    }
}

}  // namespace
