#pragma once

#include <cstddef>
#include <string>

// The error log that the reader benchmarks read (bench/reader_bench.cpp,
// bench/reader_commands.py through zelk_bench_log) and that the tool tests
// read in parts: records as the library writes them, seven lines each, a
// description with a comma, one second apart, taking turns between seven
// processes.
namespace zelktest {

// Record n of the log, its line ends included.
std::string benchRecord(std::size_t n);

// Writes records 0, 1, ... to path until it holds at least bytes; how many
// records it wrote, or 0 when the file could not be written.
std::size_t writeBenchLog(const std::string& path, std::size_t bytes);

}  // namespace zelktest
