// zelklog's log reader on a 200 MB error log: records per second, against a
// plain line-by-line read of the same file in the same iteration (the
// baseline: no parsing at all), and how much the resident size grows.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench_support.h"
#include "support/bench_log.h"
#include "read/log_input.h"

namespace {

// 200 * 2^20 = 209,715,200 bytes. The file ends on a whole record, so it overshoots this by less
// than one record.
constexpr std::size_t kLogBytes = 200u << 20;

// The reader benchmarks' log (tests/support/bench_log.h), written once.
const std::string& bigLog()
{
    static const std::string path = [] {
        const std::string file = zelkbench::Workspace::get().path("reader-200MB.log");
        zelktest::writeBenchLog(file, kLogBytes);
        return file;
    }();
    return path;
}

void BM_Reader200MB(benchmark::State& state)
{
    // Called before the loop so that writing the file is not part of the measured time.
    const std::string& path = bigLog();
    std::size_t records = 0;
    long peakGrowth = 0;
    double readerSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        std::int64_t start = zelkbench::nowNs();
        {
            std::ifstream in(path, std::ios::binary);
            std::string line;
            std::size_t lines = 0;
            while (std::getline(in, line)) ++lines;
            benchmark::DoNotOptimize(lines);
        }
        baselineSeconds += (zelkbench::nowNs() - start) / 1e9;

        // Taken after the plain read, so memory that pass left resident is not charged to the
        // reader.
        const long before = zelkbench::residentKiB();
        start = zelkbench::nowNs();
        zelklog::LogInput input(path);
        std::string message;
        if (!input.open(message)) {
            state.SkipWithError(message.c_str());
            return;
        }
        zelklog::LogRecord record;
        records = 0;
        while (input.next(record, false) == zelklog::LogInput::Status::Record) {
            benchmark::DoNotOptimize(record.entries.data());
            // Reading the resident size takes time inside the measured section, so it is sampled
            // once per 16,384 records. The peak starts at 0 and never goes negative.
            if (++records % 16384 == 0) peakGrowth = std::max(peakGrowth, zelkbench::residentKiB() - before);
        }
        readerSeconds += (zelkbench::nowNs() - start) / 1e9;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(records);
    // records holds the count of the last iteration, while the seconds add up over all of them,
    // hence the factor.
    state.counters["records_per_s"] = records * iterations / readerSeconds;
    // Uses decimal megabytes: one pass counts as about 209.7 MB, not 200.
    state.counters["MB_per_s"] = kLogBytes / 1e6 * iterations / readerSeconds;
    state.counters["reader_over_getline"] = readerSeconds / baselineSeconds;
    state.counters["rss_growth_KiB"] = static_cast<double>(peakGrowth);
}
BENCHMARK(BM_Reader200MB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
