// Several processes logging error records to one file at once, against one
// process logging the same number of records alone. Each writer times every
// log call (lock waits included): the percentiles of one call come from all
// writers' calls together.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <zelk/loggers.h>

#include "bench_support.h"

namespace {

using zelkbench::nowNs;

// Runs in a forked child: waits for the start signal, logs, writes its
// per-call times to latencyFile and leaves without running any exit handlers
// of the parent.
[[noreturn]] void writerProcess(int startFd, const std::string& logPath, long records, const std::string& latencyFile)
{
    std::vector<std::int64_t> latencies;
    latencies.reserve(static_cast<std::size_t>(records));
    {
        ZelkLogger logger{TStr(logPath.c_str())};
        logger.startLogging();
        const ZelkErrorBase record = zelkbench::exampleErrorRecord();
        char signal = 0;
        // The parent closes its end: read returns 0 in every child at once.
        while (::read(startFd, &signal, 1) > 0) {}
        for (long i = 0; i < records; ++i) {
            const std::int64_t begin = nowNs();
            logger.log(record);
            latencies.push_back(nowNs() - begin);
        }
    }
    std::ofstream out(latencyFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(latencies.data()),
              static_cast<std::streamsize>(latencies.size() * sizeof(std::int64_t)));
    out.close();
    ::_exit(out ? 0 : 1);
}

struct RunResult {
    double seconds = 0;
    std::vector<std::int64_t> latencies;
    bool ok = true;
    std::size_t lines = 0;
};

RunResult runWriters(int processes, long recordsEach)
{
    const std::string logPath = zelkbench::Workspace::get().path("contended.log");
    zelkbench::removeFile(logPath);
    int start[2];
    RunResult result;
    if (::pipe(start) != 0) {
        result.ok = false;
        return result;
    }
    std::vector<pid_t> children;
    std::vector<std::string> latencyFiles;
    for (int p = 0; p < processes; ++p) {
        latencyFiles.push_back(zelkbench::Workspace::get().path("latency-" + std::to_string(p)));
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            writerProcess(start[0], logPath, recordsEach, latencyFiles.back());
        }
        if (pid < 0) {
            result.ok = false;
            break;
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    // Let every child reach its read before the clock starts.
    ::usleep(50 * 1000);
    const std::int64_t begin = nowNs();
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.ok = result.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    result.seconds = static_cast<double>(nowNs() - begin) / 1e9;
    for (const std::string& file : latencyFiles) {
        std::string bytes = zelkbench::readWholeFile(file);
        const auto* values = reinterpret_cast<const std::int64_t*>(bytes.data());
        result.latencies.insert(result.latencies.end(), values, values + bytes.size() / sizeof(std::int64_t));
        zelkbench::removeFile(file);
    }
    const std::string contents = zelkbench::readWholeFile(logPath);
    result.lines = static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\n'));
    zelkbench::removeFile(logPath);
    return result;
}

// range(0): processes; range(1): records per process.
void BM_Contention(benchmark::State& state)
{
    const int processes = static_cast<int>(state.range(0));
    const long recordsEach = static_cast<long>(state.range(1));
    RunResult result;
    for (auto _ : state) {
        result = runWriters(processes, recordsEach);
        state.SetIterationTime(result.seconds);
    }
    const auto total = static_cast<std::size_t>(processes) * static_cast<std::size_t>(recordsEach);
    if (!result.ok || result.latencies.size() != total || result.lines != total * 7) {
        state.SkipWithError("a writer failed, or records are missing from the file");
        return;
    }
    state.counters["records_per_s"] = static_cast<double>(total) / result.seconds;
    state.counters["wait_p50_us"] = static_cast<double>(zelkbench::percentile(result.latencies, 50)) / 1e3;
    state.counters["wait_p99_us"] = static_cast<double>(zelkbench::percentile(result.latencies, 99)) / 1e3;
    state.counters["wait_p999_us"] = static_cast<double>(zelkbench::percentile(result.latencies, 99.9)) / 1e3;
    state.counters["wait_max_us"] = static_cast<double>(zelkbench::percentile(result.latencies, 100)) / 1e3;
}

constexpr long kRecordsEach = 20000;

}  // namespace

// One process alone with all records, then eight and sixteen sharing them.
BENCHMARK(BM_Contention)
    ->Args({1, 8 * kRecordsEach})
    ->Args({8, kRecordsEach})
    ->Args({16, kRecordsEach / 2})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
