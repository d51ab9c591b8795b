// A million records through one logger: resident memory must stay flat.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include <zelk/loggers.h>

#include "bench_support.h"

namespace {

void BM_MillionRecordsMemory(benchmark::State& state)
{
    const long records = static_cast<long>(state.range(0));
    const std::string path = zelkbench::Workspace::get().path("memory.log");
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();
    const ZelkErrorBase record = zelkbench::exampleErrorRecord();
    long before = 0;
    long after = 0;
    for (auto _ : state) {
        // Warm up so that allocator pools and the cached system texts exist.
        for (int i = 0; i < 10000; ++i) {
            logger.log(record);
        }
        before = zelkbench::residentKiB();
        for (long i = 0; i < records; ++i) {
            logger.log(record);
            // Keep the file small; the logger reopens it for every record anyway.
            if (i % 100000 == 0) {
                ::truncate(path.c_str(), 0);
            }
        }
        after = zelkbench::residentKiB();
    }
    state.counters["rss_before_KiB"] = static_cast<double>(before);
    state.counters["rss_growth_KiB"] = static_cast<double>(after - before);
    zelkbench::removeFile(path);
}

}  // namespace

BENCHMARK(BM_MillionRecordsMemory)->Arg(1000000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
