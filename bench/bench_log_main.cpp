// Writes the reader benchmarks' error log (tests/support/bench_log.h):
//   zelk_bench_log PATH BYTES      records until the file holds BYTES
//   zelk_bench_log PATH --records N  records 0 to N-1
// Prints how many records it wrote.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/bench_log.h"

int main(int argc, char** argv)
{
    const std::string usage = "usage: zelk_bench_log PATH BYTES | PATH --records N\n";
    if (argc < 3) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    const std::string path = argv[1];
    std::size_t records = 0;
    if (std::string(argv[2]) == "--records" && argc == 4) {
        const unsigned long long count = std::strtoull(argv[3], nullptr, 10);
        std::string text;
        for (std::size_t n = 0; n < count; ++n) text += zelktest::benchRecord(n);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (out != nullptr && std::fclose(out) != 0) written = false;
        records = written ? static_cast<std::size_t>(count) : 0;
    } else if (argc == 3) {
        records = zelktest::writeBenchLog(path, std::strtoull(argv[2], nullptr, 10));
    } else {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    if (records == 0) {
        std::fprintf(stderr, "zelk_bench_log: could not write %s\n", path.c_str());
        return 1;
    }
    std::printf("%zu\n", records);
    return 0;
}
