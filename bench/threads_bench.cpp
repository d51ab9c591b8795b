// Threads of one process logging error records into one file: through one
// logger object that they share, against a logger object each (the README's
// advice on loggers and threads rests on this pair), and one thread alone on
// a shared logger with as many records as sixteen threads write together.
// Every log call is timed (its waits included).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zelk/loggers.h>

#include "bench_support.h"

namespace {

using zelkbench::nowNs;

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
// range(1): records per thread; range(2): threads.
void BM_ThreadsOneFile(benchmark::State& state)
{
    const bool shared = state.range(0) == 1;
    const long recordsEach = static_cast<long>(state.range(1));
    const int threadCount = static_cast<int>(state.range(2));
    const std::string logPath = zelkbench::Workspace::get().path("threads.log");
    std::size_t lines = 0;
    double seconds = 0;
    std::vector<std::int64_t> latencies;
    for (auto _ : state) {
        zelkbench::removeFile(logPath);
        // Loggers are built (and their tables loaded) before the clock starts.
        std::vector<std::unique_ptr<ZelkLogger>> loggers;
        for (int i = 0; i < (shared ? 1 : threadCount); ++i) {
            loggers.push_back(std::make_unique<ZelkLogger>(TStr(logPath.c_str())));
            loggers.back()->startLogging();
        }
        const ZelkErrorBase record = zelkbench::exampleErrorRecord();
        std::vector<std::vector<std::int64_t>> perThread(static_cast<std::size_t>(threadCount));
        for (auto& samples : perThread) samples.reserve(static_cast<std::size_t>(recordsEach));
        StartLine start;
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            ZelkLogger* logger = loggers[shared ? 0 : static_cast<std::size_t>(t)].get();
            std::vector<std::int64_t>* samples = &perThread[static_cast<std::size_t>(t)];
            threads.emplace_back([&start, logger, &record, recordsEach, samples] {
                start.wait();
                for (long i = 0; i < recordsEach; ++i) {
                    const std::int64_t begin = nowNs();
                    logger->log(record);
                    samples->push_back(nowNs() - begin);
                }
            });
        }
        const auto begin = std::chrono::steady_clock::now();
        start.open();
        for (std::thread& thread : threads) thread.join();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        const std::string contents = zelkbench::readWholeFile(logPath);
        lines = static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\n'));
        latencies.clear();
        for (const auto& samples : perThread) latencies.insert(latencies.end(), samples.begin(), samples.end());
    }
    const auto total = static_cast<std::size_t>(threadCount) * static_cast<std::size_t>(recordsEach);
    zelkbench::removeFile(logPath);
    if (lines != total * 7) {
        state.SkipWithError("records are missing from the file");
        return;
    }
    state.counters["records_per_s"] = static_cast<double>(total) / seconds;
    state.counters["call_p50_us"] = static_cast<double>(zelkbench::percentile(latencies, 50)) / 1e3;
    state.counters["call_p99_us"] = static_cast<double>(zelkbench::percentile(latencies, 99)) / 1e3;
    state.counters["call_p999_us"] = static_cast<double>(zelkbench::percentile(latencies, 99.9)) / 1e3;
    state.counters["call_max_us"] = static_cast<double>(zelkbench::percentile(latencies, 100)) / 1e3;
}

constexpr long kRecordsEach = 2000;

}  // namespace

BENCHMARK(BM_ThreadsOneFile)
    ->Args({1, kRecordsEach, 8})
    ->Args({0, kRecordsEach, 8})
    ->Args({1, 16 * kRecordsEach, 1})
    ->Args({1, kRecordsEach, 16})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
