// What one record costs in the process, independent of the machine's speed:
// run under callgrind by scripts/bench-run.sh, which counts the instructions
// executed inside measuredRecords (user space, libc included) and divides
// them by the number of records; and the heap allocations per record in
// steady state, counted here by a malloc interposer.
//   zelk_record_cost <error|error-built|error-1m|debug|perf|error-large-table|error-one-code-table> <records>
// (error-built: the error record built anew for each call, as the README's
// tour writes it; error: the same record made once and reused.)
// Prints "records=<n> allocations=<n> frees=<n>" for the measured records.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <zelk/loggers.h>

#include "bench_support.h"

// glibc's own allocator under its internal names: the interposer below
// counts the calls and forwards them (glibc supports replacing these four).
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

// Only the measured records are counted; the program is single-threaded.
bool gCounting = false;
long gAllocations = 0;
long gFrees = 0;

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept
{
    gAllocations += gCounting;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    gAllocations += gCounting;
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept
{
    gAllocations += gCounting;
    return __libc_realloc(block, size);
}

void free(void* block) noexcept
{
    gFrees += gCounting && block != nullptr;
    __libc_free(block);
}

// The record as the README's tour writes it, built for each call from its
// literals.
constexpr const char* kBuiltTexts[] = {"C:\\src\\net\\Socket.src", "2.5.1", "while saving settings"};

void logBuiltRecord(ZelkLogger* logger)
{
    logger->log(ZelkErrorBase(Zelk::ZelkOrva, 12, kBuiltTexts[0], 88, kBuiltTexts[1], kBuiltTexts[2]));
}

// The measured loop: callgrind collects only while this function runs
// (--toggle-collect), so set-up, warm-up and exit are left out. Without a
// record, each call builds its own.
__attribute__((noinline)) void zelk_measured_records(ZelkLogger* logger, const ZelkLoggable* record, long count)
{
    for (long i = 0; i < count; ++i) {
        if (record != nullptr)
            logger->log(*record);
        else
            logBuiltRecord(logger);
    }
}

}  // extern "C"

namespace {

struct Case {
    std::unique_ptr<ZelkLogger> logger;
    std::optional<ZelkErrorBase> error;
    std::optional<ZelkDebugLog> debug;
    std::optional<ZelkPerfLog> perf;
    const ZelkLoggable* record = nullptr;
    std::string file;
};

std::unique_ptr<ZelkLogger> errorLogger(const std::string& file, const std::string& table)
{
    auto logger = std::make_unique<ZelkLogger>(TStr(file.c_str()));
    if (!table.empty()) {
        logger->errorTable().SetPathName(TStr(table.c_str()));
        if (!logger->errorTable().Load()) {
            return nullptr;
        }
    }
    return logger;
}

bool makeCase(const std::string& kind, Case& c)
{
    zelkbench::Workspace& workspace = zelkbench::Workspace::get();
    if (kind == "error") {
        c.file = workspace.path("cost-errors.log");
        c.logger = errorLogger(c.file, "");
        c.record = &c.error.emplace(zelkbench::exampleErrorRecord());
    } else if (kind == "error-1m") {
        // One description of a megabyte, without line breaks.
        c.file = workspace.path("cost-errors-1m.log");
        c.logger = errorLogger(c.file, "");
        c.record = &c.error.emplace(Zelk::ZelkOrva, 12, TStr("C:\\src\\net\\Socket.src"), 88, TStr("2.5.1"),
                                    TStr(std::string(1024 * 1024, 'd')));
    } else if (kind == "error-built") {
        c.file = workspace.path("cost-errors-built.log");
        c.logger = errorLogger(c.file, "");
        c.record = nullptr;
    } else if (kind == "error-large-table" || kind == "error-one-code-table") {
        c.file = workspace.path("cost-" + kind + ".log");
        c.logger = errorLogger(
            c.file, kind == "error-large-table" ? zelkbench::largeTablePath() : zelkbench::oneCodeTablePath());
        c.record = &c.error.emplace(zelkbench::lastCodeRecord());
    } else if (kind == "debug") {
        ::setenv("ZELK_DEBUG_MODE", "1", 1);
        c.file = workspace.userDir() + "/ZelkDebug.log";
        c.logger = std::make_unique<ZelkDebugLogger>();
        c.record = &c.debug.emplace(zelkbench::exampleDebugRecord());
    } else if (kind == "perf") {
        ::setenv("ZELK_PERF_LOG", "1", 1);
        c.file = workspace.userDir() + "/ZelkPerfLog.csv";
        c.logger = std::make_unique<ZelkPerfLogger>();
        c.record = &c.perf.emplace(zelkbench::examplePerfRecord());
    } else {
        return false;
    }
    if (!c.logger) {
        return false;
    }
    c.logger->startLogging();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    Case c;
    if (count <= 0 || !makeCase(argv[1], c)) {
        std::fprintf(stderr, "usage: %s <error|error-built|error-1m|debug|perf|error-large-table|error-one-code-table> <records>\n",
                     argv[0]);
        return 2;
    }
    // Warm-up: caches of the library and of the C library are filled, so
    // that what follows is the steady state.
    zelk_measured_records(c.logger.get(), c.record, 51);
    const std::string before = zelkbench::readWholeFile(c.file);
    if (before.empty()) {
        std::fprintf(stderr, "the %s record wrote nothing\n", argv[1]);
        return 1;
    }
    gCounting = true;
    zelk_measured_records(c.logger.get(), c.record, count);
    gCounting = false;
    // Texts of the built record that do not fit a TStr's inline store, each
    // worth one allocation: the aim for a record built per call is the
    // mutex object plus these.
    const std::size_t inlineStore = std::string().capacity();
    int longTexts = 0;
    for (const char* text : kBuiltTexts) {
        longTexts += std::strlen(text) > inlineStore;
    }
    std::printf("records=%ld allocations=%ld frees=%ld bytes_per_record=%zu long_texts=%d inline_store=%zu\n", count,
                gAllocations, gFrees, before.size() / 51, longTexts, inlineStore);
    zelkbench::removeFile(c.file);
    return 0;
}
