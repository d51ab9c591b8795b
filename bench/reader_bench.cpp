// zelklog's log reader on a 200 MB error log: records per second, against a
// plain line-by-line read of the same file in the same iteration (the
// baseline: no parsing at all), and how much the resident size grows.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "read/log_input.h"

namespace {

constexpr std::size_t kLogBytes = 200u << 20;

// Records as the library writes them (seven lines each, a description with a
// comma), taking turns between a few processes.
const std::string& bigLog()
{
    static const std::string path = [] {
        const std::string file = zelkbench::Workspace::get().path("reader-200MB.log");
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::size_t written = 0;
        for (int n = 0; written < kLogBytes; ++n) {
            char header[64];
            std::snprintf(header, sizeof header, "2024/03/%02d %02d:%02d:%02d %d\t", 1 + n / 86400 % 28, n / 3600 % 24,
                          n / 60 % 60, n % 60, 800 + n % 7);
            const std::string h = header;
            const std::string record = h + "Reason=Fatal error\n" + h + "ComputerName=WS-0417\n" + h +
                                       "OS=6.2.9200.\n" + h + "File=Socket.src,Line=88\n" + h + "VendorID=1 [Core]\n" +
                                       h + "VendorError=12 [Disk full] [while saving, retry=" + std::to_string(n % 5) +
                                       "]\n" + h + "Core=2.5.1\n";
            std::fwrite(record.data(), 1, record.size(), out);
            written += record.size();
        }
        std::fclose(out);
        return file;
    }();
    return path;
}

void BM_Reader200MB(benchmark::State& state)
{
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
            if (++records % 16384 == 0) peakGrowth = std::max(peakGrowth, zelkbench::residentKiB() - before);
        }
        readerSeconds += (zelkbench::nowNs() - start) / 1e9;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_per_s"] = records * iterations / readerSeconds;
    state.counters["MB_per_s"] = kLogBytes / 1e6 * iterations / readerSeconds;
    state.counters["reader_over_getline"] = readerSeconds / baselineSeconds;
    state.counters["rss_growth_KiB"] = static_cast<double>(peakGrowth);
}
BENCHMARK(BM_Reader200MB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
