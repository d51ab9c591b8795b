// Runs the benchmarks, then prints each target as a ratio against its
// baseline measured in the same run (medians over repetitions).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

struct Samples {
    std::vector<double> secondsPerIteration;
    std::map<std::string, std::vector<double>> counters;
};

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Shows the usual console table and keeps every iteration run for the summary.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                key += "/" + run.run_name.args;
            }
            Samples& samples = mSamples[key];
            samples.secondsPerIteration.push_back(run.real_accumulated_time /
                                                  static_cast<double>(run.iterations));
            for (const auto& counter : run.counters) {
                samples.counters[counter.first].push_back(counter.second.value);
            }
        }
    }

    bool has(const std::string& key) const { return mSamples.count(key) != 0; }
    double seconds(const std::string& key) const {
        auto it = mSamples.find(key);
        return it == mSamples.end() ? 0 : median(it->second.secondsPerIteration);
    }
    double counter(const std::string& key, const std::string& name) const {
        auto it = mSamples.find(key);
        if (it == mSamples.end()) {
            return 0;
        }
        auto c = it->second.counters.find(name);
        return c == it->second.counters.end() ? 0 : median(c->second);
    }

private:
    std::map<std::string, Samples> mSamples;
};

const char* verdict(bool holds) {
    return holds ? "holds" : "MISSED";
}

void printRatio(const CollectingReporter& r, const char* what, const std::string& measured,
                const std::string& baseline, double limit) {
    if (!r.has(measured) || !r.has(baseline)) {
        return;
    }
    const double ratio = r.seconds(measured) / r.seconds(baseline);
    if (limit <= 0) {
        std::printf("  %-44s %6.2fx\n", what, ratio);
        return;
    }
    std::printf("  %-44s %6.2fx (target <= %.2fx)  %s\n", what, ratio, limit, verdict(ratio <= limit));
}

void printOffCost(const CollectingReporter& r, const char* what, const std::string& measured) {
    if (!r.has(measured) || !r.has("BM_EmptyCall")) {
        return;
    }
    const double extraNs = (r.seconds(measured) - r.seconds("BM_EmptyCall")) * 1e9;
    const double ratio = r.seconds(measured) / r.seconds("BM_EmptyCall");
    std::printf("  %-44s %+6.2f ns over an empty call (%.2fx; target: a few ns)  %s\n", what, extraNs,
                ratio, verdict(extraNs <= 5.0));
}

void printSummary(const CollectingReporter& r) {
    std::printf("\nTargets (medians of the repetitions of this run)\n");
    printRatio(r, "1. error record / floor", "BM_ErrorRecord_Logger", "BM_ErrorRecord_Floor", 1.5);
    // A limit of 0: a breakdown, not a target.
    printRatio(r, "   floor + fstat + fcntl / floor", "BM_ErrorRecord_FloorWithChecks", "BM_ErrorRecord_Floor", 0);
    printRatio(r, "   error record / (floor + fstat + fcntl)", "BM_ErrorRecord_Logger",
               "BM_ErrorRecord_FloorWithChecks", 0);
    printRatio(r, "2. debug record / floor", "BM_DebugRecord_Logger", "BM_DebugRecord_Floor", 1.5);
    printRatio(r, "2. performance record / floor", "BM_PerfRecord_Logger", "BM_PerfRecord_Floor", 1.5);
    printOffCost(r, "3. debug logger switched off", "BM_DebugLoggerOff");
    printOffCost(r, "3. performance logger switched off", "BM_PerfLoggerOff");

    const std::string alone = "BM_Contention/1/160000";
    const std::string shared = "BM_Contention/8/20000";
    if (r.has(alone) && r.has(shared)) {
        const double rate = r.counter(shared, "records_per_s") / r.counter(alone, "records_per_s");
        std::printf("  %-44s %6.2fx (target >= 0.70x)  %s\n", "4. 8 processes / 1 process, records/s", rate,
                    verdict(rate >= 0.7));
        const double p999 = r.counter(shared, "wait_p999_us") / 1e3;
        std::printf("  %-44s %6.2f ms (max %.2f ms; target <= 100 ms)  %s\n",
                    "4. log call (lock wait + write), p99.9", p999, r.counter(shared, "wait_max_us") / 1e3,
                    verdict(p999 <= 100.0));
    }

    printRatio(r, "5. ZelkErrorTable::Load / pugixml load_file", "BM_TableLoad_ErrorTable",
               "BM_TableLoad_Pugixml", 1.1);
    const char* positions[][2] = {{"BM_TableLookup/0", "1st entry (component 1)"},
                                  {"BM_TableLookup/4999", "5,000th (last of component 5)"},
                                  {"BM_TableLookup/5000", "5,001st (first of component 6)"},
                                  {"BM_TableLookup/9999", "10,000th (last of component 10)"},
                                  {"BM_TableLookup/-1", "absent code, component 10"}};
    for (const auto& position : positions) {
        if (r.has(position[0])) {
            std::printf("  5. lookup, %-33s %9.1f ns\n", position[1], r.seconds(position[0]) * 1e9);
        }
    }

    const std::string memory = "BM_MillionRecordsMemory/1000000";
    if (r.has(memory)) {
        const double growth = r.counter(memory, "rss_growth_KiB");
        std::printf("  %-44s %6.0f KiB (target < 1024 KiB)  %s\n", "6. RSS growth over 1,000,000 records", growth,
                    verdict(growth < 1024));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    zelkbench::Workspace::get();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
