// Eight threads of one process logging error records into one file: through
// one logger object that they share, against a logger object each. The
// README's advice on loggers and threads rests on this pair.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zelk/loggers.h>

#include "bench_support.h"

namespace {

constexpr int kThreads = 8;

// Holds every thread until all are ready, then lets them go at once.
class StartLine {
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mGo.wait(lock, [this] { return mOpen; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOpen = true;
        }
        mGo.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mGo;
    bool mOpen = false;
};

// range(0): 1 for one shared logger, 0 for a logger per thread;
// range(1): records per thread.
void BM_ThreadsOneFile(benchmark::State& state)
{
    const bool shared = state.range(0) == 1;
    const long recordsEach = static_cast<long>(state.range(1));
    const std::string logPath = zelkbench::Workspace::get().path("threads.log");
    std::size_t lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        zelkbench::removeFile(logPath);
        // Loggers are built (and their tables loaded) before the clock starts.
        std::vector<std::unique_ptr<ZelkLogger>> loggers;
        for (int i = 0; i < (shared ? 1 : kThreads); ++i) {
            loggers.push_back(std::make_unique<ZelkLogger>(TStr(logPath.c_str())));
            loggers.back()->startLogging();
        }
        const ZelkErrorBase record = zelkbench::exampleErrorRecord();
        StartLine start;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            ZelkLogger* logger = loggers[shared ? 0 : static_cast<std::size_t>(t)].get();
            threads.emplace_back([&start, logger, &record, recordsEach] {
                start.wait();
                for (long i = 0; i < recordsEach; ++i) logger->log(record);
            });
        }
        const auto begin = std::chrono::steady_clock::now();
        start.open();
        for (std::thread& thread : threads) thread.join();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        const std::string contents = zelkbench::readWholeFile(logPath);
        lines = static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\n'));
    }
    const auto total = static_cast<std::size_t>(kThreads) * static_cast<std::size_t>(recordsEach);
    zelkbench::removeFile(logPath);
    if (lines != total * 7) {
        state.SkipWithError("records are missing from the file");
        return;
    }
    state.counters["records_per_s"] = static_cast<double>(total) / seconds;
}

constexpr long kRecordsEach = 2000;

}  // namespace

BENCHMARK(BM_ThreadsOneFile)
    ->Args({1, kRecordsEach})
    ->Args({0, kRecordsEach})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
