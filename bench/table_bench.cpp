// Loading a 10,000-code error table against pugixml's own load_file of the
// same file, and the cost of a lookup by where the entry sits in the file.

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>

#include <zelk/errortable.h>

#include "bench_support.h"

namespace {

constexpr int kVendors = zelkbench::kLargeVendors;
constexpr int kCodesPerVendor = zelkbench::kLargeCodesPerVendor;
using zelkbench::largeTablePath;

void BM_TableLoad_Pugixml(benchmark::State& state)
{
    pugi::xml_document document;
    for (auto _ : state) {
        pugi::xml_parse_result result = document.load_file(largeTablePath().c_str());
        if (result.status != pugi::status_ok) {
            state.SkipWithError("pugixml could not load the table");
            break;
        }
    }
}

void BM_TableLoad_ErrorTable(benchmark::State& state)
{
    ZelkErrorTable table(TStr(largeTablePath().c_str()));
    for (auto _ : state) {
        if (!table.Load()) {
            state.SkipWithError("the error table could not load the table");
            break;
        }
    }
}

// The entry at this position of the file, counting from 0 over all codes.
struct Entry {
    int vendor;
    int code;
};

Entry entryAt(int index)
{
    const int vendor = index / kCodesPerVendor + 1;
    return {vendor, vendor * 100000 + index % kCodesPerVendor};
}

void BM_TableLookup(benchmark::State& state)
{
    ZelkErrorTable table(TStr(largeTablePath().c_str()));
    if (!table.Load()) {
        state.SkipWithError("the error table could not load the table");
        return;
    }
    const bool absent = state.range(0) < 0;
    const Entry entry = absent ? Entry{kVendors, 1} : entryAt(static_cast<int>(state.range(0)));
    const std::string description = "Description of status " + std::to_string(entry.code) + " & what to do";
    const TStr expected = absent ? TStr() : TStr(description.c_str());
    if (!(table.GetErrorDescription(entry.vendor, entry.code) == expected)) {
        state.SkipWithError("lookup gave the wrong description");
        return;
    }
    for (auto _ : state) {
        TStr description = table.GetErrorDescription(entry.vendor, entry.code);
        benchmark::DoNotOptimize(description);
    }
}

void BM_TableVendorName(benchmark::State& state)
{
    ZelkErrorTable table(TStr(largeTablePath().c_str()));
    if (!table.Load()) {
        state.SkipWithError("the error table could not load the table");
        return;
    }
    const int vendor = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TStr name = table.GetVendorName(vendor);
        benchmark::DoNotOptimize(name);
    }
}

}  // namespace

BENCHMARK(BM_TableLoad_Pugixml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableLoad_ErrorTable)->Unit(benchmark::kMicrosecond);
// The first entry; the two in the middle of the file (the last code of
// component 5 and the first of component 6: a lookup walks the components,
// then the codes of the one it found); the last entry; and a code that the
// last component lacks (the longest walk).
BENCHMARK(BM_TableLookup)
    ->Arg(0)
    ->Arg(kVendors* kCodesPerVendor / 2 - 1)
    ->Arg(kVendors* kCodesPerVendor / 2)
    ->Arg(kVendors* kCodesPerVendor - 1)
    ->Arg(-1);
BENCHMARK(BM_TableVendorName)->Arg(1)->Arg(kVendors);
