// Runs the benchmarks, then prints each target as a ratio against its
// baseline measured in the same run (medians over repetitions).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

// Everything collected for one benchmark key. Each repetition adds one element to the times and
// one to each counter it reported, so the medians run over repetitions.
struct Samples {
    std::vector<double> secondsPerIteration;
    std::map<std::string, std::vector<double>> counters;
};

// Takes a copy so that sorting leaves the stored samples in their order. An even count averages
// the middle two: {1, 2, 3, 10} gives 2.5. Empty input gives 0.
double median(std::vector<double> values)
{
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
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation; mixing them in would distort the medians. Failed runs are left out, so a
            // benchmark that only failed shows as "not run", and a run of zero iterations would
            // divide by zero below.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            // Only the function name and its arguments form the key, as in
            // "BM_Contention/8/20000". The full run name would also carry suffixes for iterations,
            // repetitions and manual time, and the lookups in printSummary would miss.
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                key += "/" + run.run_name.args;
            }
            Samples& samples = mSamples[key];
            // The accumulated time covers all iterations of the run, so it is divided down to
            // seconds for one. For a benchmark with manual time it is the time that benchmark set
            // itself.
            samples.secondsPerIteration.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
            for (const auto& counter : run.counters) {
                samples.counters[counter.first].push_back(counter.second.value);
            }
        }
    }

    bool has(const std::string& key) const { return mSamples.count(key) != 0; }
    // Gives 0 for an unknown key, so callers that divide by the result check has() first.
    double seconds(const std::string& key) const
    {
        auto it = mSamples.find(key);
        return it == mSamples.end() ? 0 : median(it->second.secondsPerIteration);
    }
    double counter(const std::string& key, const std::string& name) const
    {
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

const char* verdict(bool holds) { return holds ? "holds" : "NOT HOLDING"; }

// A duration in the unit that suits it.
std::string duration(double seconds)
{
    char text[32];
    // The unit changes at 1 us and 1 ms: 2.5e-6 s prints as "2.50 us". Longer times stay in
    // milliseconds, so 2 s prints as "2000.000 ms".
    if (seconds < 1e-6) {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    }
    return text;
}

// One row: what, its figure, its baseline, the comparison, the target and
// whether it holds (an empty target: a breakdown, not a target).
void row(const char* what, const std::string& figure, const std::string& baseline, const std::string& comparison,
         const std::string& target)
{
    // The widths are minimums: a longer text is printed whole and pushes the later columns to the
    // right.
    std::printf("  %-46s %12s %12s %10s  %s\n", what, figure.c_str(), baseline.c_str(), comparison.c_str(),
                target.c_str());
}

void printRatio(const CollectingReporter& r, const char* what, const std::string& measured, const std::string& baseline,
                double limit)
{
    // A command-line filter can leave out either side; the row is still printed so that the
    // summary keeps its shape.
    if (!r.has(measured) || !r.has(baseline)) {
        row(what, "-", "-", "not run", "");
        return;
    }
    const double ratio = r.seconds(measured) / r.seconds(baseline);
    char comparison[32];
    std::snprintf(comparison, sizeof comparison, "%.2fx", ratio);
    char target[64] = "";
    // A limit of 0 marks a breakdown row, which prints the ratio without a verdict. The verdict
    // uses the unrounded ratio: 1.204 against 1.2 shows as "1.20x" yet does not hold.
    if (limit > 0) {
        std::snprintf(target, sizeof target, "<= %.2fx  %s", limit, verdict(ratio <= limit));
    }
    row(what, duration(r.seconds(measured)), duration(r.seconds(baseline)), comparison, target);
}

void printOffCost(const CollectingReporter& r, const char* what, const std::string& measured)
{
    if (!r.has(measured) || !r.has("BM_EmptyCall")) {
        row(what, "-", "-", "not run", "");
        return;
    }
    // The cost is a difference, not a ratio: 3.2 ns against an empty call of 1.4 ns prints "+1.80
    // ns". The sign is always shown, because noise can make the result negative.
    const double extraNs = (r.seconds(measured) - r.seconds("BM_EmptyCall")) * 1e9;
    char comparison[32];
    std::snprintf(comparison, sizeof comparison, "%+.2f ns", extraNs);
    row(what, duration(r.seconds(measured)), duration(r.seconds("BM_EmptyCall")), comparison,
        std::string("<= +5 ns (a few)  ") + verdict(extraNs <= 5.0));
}

// The processors this process may use and the load average, which the
// figures of the rows with processes and threads depend on.
long onlineProcessors() { return ::sysconf(_SC_NPROCESSORS_ONLN); }

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " " + five + " " + fifteen : std::string("unknown");
}

std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string milliseconds(double us) { return duration(us / 1e6); }

// An aim that is only set on a machine of enough processors: on fewer, the
// figure is reported.
std::string aimText(const std::string& aim, bool holds, bool applies)
{
    if (!applies) return aim + "  reported, not aimed at (" + std::to_string(onlineProcessors()) + " CPUs)";
    return aim + "  " + verdict(holds);
}

// One call's p50, p99, p99.9 and max in run `key` (counters prefix_p50_us...),
// each against the same figure of `baseline`; the p99.9 aim in ms (0: none)
// and, for the max, an aim as a multiple of the run's own p99 (0: none).
void printCallRows(const CollectingReporter& r, const std::string& who, const std::string& key,
                   const std::string& baseline, const std::string& prefix, double p999AimMs, double maxAimP99,
                   bool applies)
{
    const char* names[] = {"p50", "p99", "p99.9", "max"};
    const char* counters[] = {"_p50_us", "_p99_us", "_p999_us", "_max_us"};
    for (int i = 0; i < 4; ++i) {
        const double figure = r.counter(key, prefix + counters[i]);
        const double base = r.counter(baseline, prefix + counters[i]);
        std::string target;
        std::string comparison = base > 0 ? formatted("%.2fx", figure / base) : std::string();
        if (i == 2 && p999AimMs > 0) {
            target = aimText(formatted("<= %.0f ms", p999AimMs), figure <= p999AimMs * 1e3, applies);
        }
        if (i == 3 && maxAimP99 > 0) {
            const double p99 = r.counter(key, prefix + "_p99_us");
            comparison = p99 > 0 ? formatted("%.1fx p99", figure / p99) : std::string();
            target = aimText(formatted("<= %.0fx p99", maxAimP99), p99 > 0 && figure <= maxAimP99 * p99, applies);
        }
        const std::string what = "   " + who + ", one call " + names[i];
        row(what.c_str(), milliseconds(figure), milliseconds(base), comparison, target);
    }
}

// Processes on one log: records/s against one process alone with as many
// records, and one call's percentiles against that process's.
void printProcessRows(const CollectingReporter& r)
{
    const std::string alone = "BM_Contention/1/160000";
    struct Shared {
        int processes;
        const char* key;
        double minRate;   // 0: no aim
        double p999AimMs;
    };
    const Shared runs[] = {{8, "BM_Contention/8/20000", 0.9, 1.0}, {16, "BM_Contention/16/10000", 0, 2.0}};
    if (!r.has(alone)) {
        row("3. processes on one log", "-", "-", "not run", "");
        return;
    }
    const bool applies = onlineProcessors() >= 8;
    printCallRows(r, "1 process", alone, alone, "wait", 0, 0, applies);
    for (const Shared& run : runs) {
        const std::string who = std::to_string(run.processes) + " processes";
        const std::string what = "3. records/s, " + who + " / 1 process";
        if (!r.has(run.key)) {
            row(what.c_str(), "-", "-", "not run", "");
            continue;
        }
        const double rate = r.counter(run.key, "records_per_s") / r.counter(alone, "records_per_s");
        const std::string target =
            run.minRate > 0 ? aimText(formatted(">= %.2fx", run.minRate), rate >= run.minRate, applies) : "";
        row(what.c_str(), formatted("%.0f/s", r.counter(run.key, "records_per_s")),
            formatted("%.0f/s", r.counter(alone, "records_per_s")), formatted("%.2fx", rate), target);
        printCallRows(r, who, run.key, alone, "wait", run.p999AimMs, 0, applies);
    }
}

// Threads of one process on one log.
void printThreadRows(const CollectingReporter& r)
{
    // A comparison for the README's advice, not a target: throughput and the
    // tail of one call, which pull apart. The shared logger's calls are set
    // against a logger each, a logger each against one thread alone.
    const std::string oneLogger = "BM_ThreadsOneFile/1/2000/8";
    const std::string ownLoggers = "BM_ThreadsOneFile/0/2000/8";
    const std::string single = "BM_ThreadsOneFile/1/32000/1";
    const bool applies = onlineProcessors() >= 8;
    if (r.has(oneLogger) && r.has(ownLoggers)) {
        row("3. 8 threads: one shared logger / one each", formatted("%.0f/s", r.counter(oneLogger, "records_per_s")),
            formatted("%.0f/s", r.counter(ownLoggers, "records_per_s")),
            formatted("%.2fx", r.counter(oneLogger, "records_per_s") / r.counter(ownLoggers, "records_per_s")), "");
        printCallRows(r, "8 threads, shared logger", oneLogger, ownLoggers, "call", 0, 0, applies);
        printCallRows(r, "8 threads, one logger each", ownLoggers, r.has(single) ? single : ownLoggers, "call", 0, 0,
                      applies);
    } else {
        row("3. 8 threads: one shared logger / one each", "-", "-", "not run", "");
    }

    const std::string sixteen = "BM_ThreadsOneFile/1/2000/16";
    if (!r.has(single) || !r.has(sixteen)) {
        row("3. 16 threads, one shared logger / 1 thread", "-", "-", "not run", "");
        return;
    }
    const double rate = r.counter(sixteen, "records_per_s") / r.counter(single, "records_per_s");
    row("3. 16 threads, one shared logger / 1 thread", formatted("%.0f/s", r.counter(sixteen, "records_per_s")),
        formatted("%.0f/s", r.counter(single, "records_per_s")), formatted("%.2fx", rate),
        aimText(">= 0.60x", rate >= 0.6, applies));
    printCallRows(r, "1 thread", single, single, "call", 0, 0, applies);
    printCallRows(r, "16 threads", sixteen, single, "call", 1.0, 20.0, applies);
}

void printSummary(const CollectingReporter& r)
{
    std::printf("\nTargets: medians of this run's repetitions; the baseline is measured in the same run\n");
    std::printf("  %ld CPUs online; load average %s\n", onlineProcessors(), loadAverage().c_str());
    row("", "figure", "baseline", "ratio", "target");
    printRatio(r, "1. error record / floor of its own calls", "BM_ErrorRecord_Logger", "BM_ErrorRecord_Floor", 1.2);
    printRatio(r, "1. error record / plain floor", "BM_ErrorRecord_Logger", "BM_ErrorRecord_PlainFloor", 1.0);
    printRatio(r, "   floor of its own calls / plain floor", "BM_ErrorRecord_Floor", "BM_ErrorRecord_PlainFloor", 0);
    printRatio(r, "1. debug record / floor", "BM_DebugRecord_Logger", "BM_DebugRecord_Floor", 1.2);
    printRatio(r, "1. performance record / floor", "BM_PerfRecord_Logger", "BM_PerfRecord_Floor", 1.2);
    printRatio(r, "1. record of 1 KB / floor of its own calls", "BM_SizedRecord_Logger/1024",
               "BM_SizedRecord_Floor/1024", 0);
    printRatio(r, "1. record of 64 KB / floor of its own calls", "BM_SizedRecord_Logger/65536",
               "BM_SizedRecord_Floor/65536", 0);
    printRatio(r, "1. record of 1 MB / floor of its own calls", "BM_SizedRecord_Logger/1048576",
               "BM_SizedRecord_Floor/1048576", 1.1);

    printRatio(r, "2. record, 10,000-code table / one-code table", "BM_ErrorRecord_LargeTable",
               "BM_ErrorRecord_OneCodeTable", 1.1);
    printRatio(r, "2. Load 10,000 codes / pugixml load_file", "BM_TableLoad_ErrorTable", "BM_TableLoad_Pugixml", 1.3);
    const char* positions[][2] = {{"BM_TableLookup/0", "   lookup, 1st entry / 1st entry"},
                                  {"BM_TableLookup/4999", "   lookup, 5,000th entry / 1st entry"},
                                  {"BM_TableLookup/5000", "   lookup, 5,001st entry / 1st entry"},
                                  {"BM_TableLookup/9999", "   lookup, 10,000th entry / 1st entry"},
                                  {"BM_TableLookup/-1", "   lookup, absent code / 1st entry"}};
    for (const auto& position : positions) {
        printRatio(r, position[1], position[0], "BM_TableLookup/0", 0);
    }
    printRatio(r, "   component name, 10th / 1st", "BM_TableVendorName/10", "BM_TableVendorName/1", 0);

    printProcessRows(r);
    printThreadRows(r);

    printOffCost(r, "4. debug logger switched off", "BM_DebugLoggerOff");
    printOffCost(r, "4. performance logger switched off", "BM_PerfLoggerOff");
    const std::string memory = "BM_MillionRecordsMemory/1000000";
    if (r.has(memory)) {
        const double growth = r.counter(memory, "rss_growth_KiB");
        char figure[32], target[64];
        std::snprintf(figure, sizeof figure, "%+.0f KiB", growth);
        std::snprintf(target, sizeof target, "< 1024 KiB  %s", verdict(growth < 1024));
        row("4. resident size over 1,000,000 records", figure, "start", "", target);
    } else {
        row("4. resident size over 1,000,000 records", "-", "-", "not run", "");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever is left is a mistake;
    // stopping here avoids creating the workspace for nothing.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Sets the library's environment variables before any benchmark builds a logger. Some
    // benchmarks, such as BM_EmptyCall, never ask for the workspace themselves, so a filtered run
    // would otherwise start without them.
    zelkbench::Workspace::get();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
