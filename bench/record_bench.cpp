// One record through a logger against the hand-written floor for the same
// bytes, and switched-off loggers against an empty virtual call.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <zelk/loggers.h>

#include "bench_support.h"

namespace {

using zelkbench::FloorWriter;
using zelkbench::Workspace;

// What one log call of this logger appends, taken from a real call so that the
// floor writes exactly the same bytes.
std::string bytesOfOneRecord(ZelkLogger& logger, const ZelkLoggable& record, const std::string& file)
{
    zelkbench::removeFile(file);
    logger.log(record);
    std::string bytes = zelkbench::readWholeFile(file);
    zelkbench::removeFile(file);
    return bytes;
}

void runLogger(benchmark::State& state, ZelkLogger& logger, const ZelkLoggable& record, const std::string& file,
               std::size_t expectedLines)
{
    const std::string bytes = bytesOfOneRecord(logger, record, file);
    if (static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) != expectedLines) {
        state.SkipWithError("the record did not produce the expected lines");
        return;
    }
    for (auto _ : state) {
        logger.log(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    zelkbench::removeFile(file);
}

void runFloor(benchmark::State& state, ZelkLogger& logger, const ZelkLoggable& record, const std::string& file,
              const std::string& floorName, FloorWriter::Calls calls = FloorWriter::Calls::SameCalls)
{
    const std::string bytes = bytesOfOneRecord(logger, record, file);
    const std::string floorFile = Workspace::get().path(floorName);
    FloorWriter floor(Workspace::get().lockDir() + "/" + floorName + ".lock", floorFile, bytes, calls);
    for (auto _ : state) {
        if (!floor.writeOnce()) {
            state.SkipWithError("floor write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    zelkbench::removeFile(floorFile);
}

std::string errorLogPath() { return Workspace::get().path("errors.log"); }

void BM_ErrorRecord_Logger(benchmark::State& state)
{
    ZelkLogger logger{TStr(errorLogPath().c_str())};
    logger.startLogging();
    const ZelkErrorBase record = zelkbench::exampleErrorRecord();
    runLogger(state, logger, record, errorLogPath(), 7);
}

void BM_ErrorRecord_Floor(benchmark::State& state)
{
    ZelkLogger logger{TStr(errorLogPath().c_str())};
    logger.startLogging();
    const ZelkErrorBase record = zelkbench::exampleErrorRecord();
    runFloor(state, logger, record, errorLogPath(), "floor-errors.log");
}

// The plain floor: a record with neither the torn-line check nor the lock
// on the file itself (see FloorWriter).
void BM_ErrorRecord_PlainFloor(benchmark::State& state)
{
    ZelkLogger logger{TStr(errorLogPath().c_str())};
    logger.startLogging();
    const ZelkErrorBase record = zelkbench::exampleErrorRecord();
    runFloor(state, logger, record, errorLogPath(), "plain-floor-errors.log", FloorWriter::Calls::Plain);
}

// The error record with codes that sit at the end of a 10,000-code table (the
// last code of its last component), against the same record and the same
// bytes answered from a table that lists only that code: what the lookups
// add as the table grows.
void runWithTable(benchmark::State& state, const std::string& tablePath, const std::string& logName)
{
    const std::string file = Workspace::get().path(logName);
    ZelkLogger logger{TStr(file.c_str())};
    logger.errorTable().SetPathName(TStr(tablePath.c_str()));
    if (!logger.errorTable().Load()) {
        state.SkipWithError("the table did not load");
        return;
    }
    logger.startLogging();
    const ZelkErrorBase record = zelkbench::lastCodeRecord();
    // Both tables name the component and describe the code: the same bytes.
    const std::string bytes = bytesOfOneRecord(logger, record, file);
    if (bytes.find("Description of status") == std::string::npos || bytes.find("Component ") == std::string::npos) {
        state.SkipWithError("the table did not answer the record's lookups");
        return;
    }
    runLogger(state, logger, record, file, 7);
}

void BM_ErrorRecord_LargeTable(benchmark::State& state)
{
    runWithTable(state, zelkbench::largeTablePath(), "large-table-errors.log");
}

void BM_ErrorRecord_OneCodeTable(benchmark::State& state)
{
    runWithTable(state, zelkbench::oneCodeTablePath(), "one-code-table-errors.log");
}

// Records of 1 KB to 1 MB: an error record whose description (one text
// without line breaks) makes its bytes exactly range(0), against the floor of
// its own calls for the same bytes. Each log is emptied (outside the timing)
// once 32 MB have gone into it, so that the run stays in a small file.
constexpr std::size_t kEmptyAfterBytes = std::size_t{32} << 20;

ZelkErrorBase sizedRecord(std::size_t descriptionBytes)
{
    std::string description(descriptionBytes, ' ');
    for (std::size_t i = 0; i < descriptionBytes; ++i) description[i] = static_cast<char>('a' + i % 26);
    return ZelkErrorBase(Zelk::ZelkOrva, 12, TStr("C:\\src\\net\\Socket.src"), 88, TStr("2.5.1"),
                         TStr(description.c_str()));
}

// The record of exactly `bytes` bytes for this logger, or false when the
// record's other lines are longer than that already.
bool sizedRecordFor(ZelkLogger& logger, const std::string& file, std::size_t bytes, std::optional<ZelkErrorBase>& record)
{
    // With a one-byte description: an empty one leaves its brackets out.
    const std::size_t rest = bytesOfOneRecord(logger, sizedRecord(1), file).size() - 1;
    if (rest >= bytes) return false;
    record.emplace(sizedRecord(bytes - rest));
    return bytesOfOneRecord(logger, *record, file).size() == bytes;
}

void BM_SizedRecord_Logger(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::string file = Workspace::get().path("sized.log");
    ZelkLogger logger{TStr(file.c_str())};
    logger.startLogging();
    std::optional<ZelkErrorBase> record;
    if (!sizedRecordFor(logger, file, bytes, record)) {
        state.SkipWithError("no record of that size");
        return;
    }
    std::size_t written = 0;
    for (auto _ : state) {
        logger.log(*record);
        if ((written += bytes) >= kEmptyAfterBytes) {
            state.PauseTiming();
            ::truncate(file.c_str(), 0);
            written = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    zelkbench::removeFile(file);
}

void BM_SizedRecord_Floor(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::string file = Workspace::get().path("sized.log");
    ZelkLogger logger{TStr(file.c_str())};
    logger.startLogging();
    std::optional<ZelkErrorBase> record;
    if (!sizedRecordFor(logger, file, bytes, record)) {
        state.SkipWithError("no record of that size");
        return;
    }
    const std::string floorFile = Workspace::get().path("floor-sized.log");
    FloorWriter floor(Workspace::get().lockDir() + "/floor-sized.log.lock", floorFile,
                      bytesOfOneRecord(logger, *record, file), FloorWriter::Calls::SameCalls);
    std::size_t written = 0;
    for (auto _ : state) {
        if (!floor.writeOnce()) {
            state.SkipWithError("floor write failed");
            break;
        }
        if ((written += bytes) >= kEmptyAfterBytes) {
            state.PauseTiming();
            ::truncate(floorFile.c_str(), 0);
            written = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    zelkbench::removeFile(floorFile);
}

std::string switchedOnFile(const char* variable, const char* fileName)
{
    ::setenv(variable, "1", 1);
    return Workspace::get().userDir() + "/" + fileName;
}

void BM_DebugRecord_Logger(benchmark::State& state)
{
    const std::string file = switchedOnFile("ZELK_DEBUG_MODE", "ZelkDebug.log");
    ZelkDebugLogger logger;
    logger.startLogging();
    const ZelkDebugLog record = zelkbench::exampleDebugRecord();
    runLogger(state, logger, record, file, 1);
}

void BM_DebugRecord_Floor(benchmark::State& state)
{
    const std::string file = switchedOnFile("ZELK_DEBUG_MODE", "ZelkDebug.log");
    ZelkDebugLogger logger;
    logger.startLogging();
    const ZelkDebugLog record = zelkbench::exampleDebugRecord();
    runFloor(state, logger, record, file, "floor-debug.log");
}

void BM_PerfRecord_Logger(benchmark::State& state)
{
    const std::string file = switchedOnFile("ZELK_PERF_LOG", "ZelkPerfLog.csv");
    ZelkPerfLogger logger;
    logger.startLogging();
    const ZelkPerfLog record = zelkbench::examplePerfRecord();
    runLogger(state, logger, record, file, 1);
}

void BM_PerfRecord_Floor(benchmark::State& state)
{
    const std::string file = switchedOnFile("ZELK_PERF_LOG", "ZelkPerfLog.csv");
    ZelkPerfLogger logger;
    logger.startLogging();
    const ZelkPerfLog record = zelkbench::examplePerfRecord();
    runFloor(state, logger, record, file, "floor-perf.csv");
}

// The baseline for a switched-off logger: a virtual log call that does nothing.
class EmptyLogger : public ZelkLogger {
public:
    EmptyLogger() : ZelkLogger(false) {}
    void log(ZelkLoggable* const record) override { benchmark::DoNotOptimize(record); }
    void log(const ZelkLoggable& record) override { log(const_cast<ZelkLoggable*>(&record)); }
};

void runCalls(benchmark::State& state, ZelkLogger& target, ZelkLoggable& record)
{
    ZelkLogger* logger = &target;
    ZelkLoggable* item = &record;
    for (auto _ : state) {
        // Hidden from the optimiser so that every call goes through the table.
        benchmark::DoNotOptimize(logger);
        logger->log(item);
    }
}

void BM_EmptyCall(benchmark::State& state)
{
    EmptyLogger logger;
    ZelkDebugLog record = zelkbench::exampleDebugRecord();
    runCalls(state, logger, record);
}

void BM_DebugLoggerOff(benchmark::State& state)
{
    ::unsetenv("ZELK_DEBUG_MODE");
    ZelkDebugLogger logger;
    logger.startLogging();
    if (logger.isDebugLogEnabled()) {
        state.SkipWithError("debug logger is on");
        return;
    }
    ZelkDebugLog record = zelkbench::exampleDebugRecord();
    runCalls(state, logger, record);
}

void BM_PerfLoggerOff(benchmark::State& state)
{
    ::unsetenv("ZELK_PERF_LOG");
    ZelkPerfLogger logger;
    logger.startLogging();
    if (logger.isPerfLogEnabled()) {
        state.SkipWithError("performance logger is on");
        return;
    }
    ZelkPerfLog record = zelkbench::examplePerfRecord();
    runCalls(state, logger, record);
}

}  // namespace

BENCHMARK(BM_ErrorRecord_Logger);
BENCHMARK(BM_ErrorRecord_Floor);
BENCHMARK(BM_ErrorRecord_PlainFloor);
BENCHMARK(BM_ErrorRecord_LargeTable);
BENCHMARK(BM_ErrorRecord_OneCodeTable);
BENCHMARK(BM_SizedRecord_Logger)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_SizedRecord_Floor)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_DebugRecord_Logger);
BENCHMARK(BM_DebugRecord_Floor);
BENCHMARK(BM_PerfRecord_Logger);
BENCHMARK(BM_PerfRecord_Floor);
BENCHMARK(BM_EmptyCall);
BENCHMARK(BM_DebugLoggerOff);
BENCHMARK(BM_PerfLoggerOff);
