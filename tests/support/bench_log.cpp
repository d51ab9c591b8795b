#include "support/bench_log.h"

#include <cstdio>
#include <memory>

namespace zelktest {

std::string benchRecord(std::size_t n)
{
    char header[64];
    std::snprintf(header, sizeof header, "2024/03/%02zu %02zu:%02zu:%02zu %zu\t", 1 + n / 86400 % 28, n / 3600 % 24,
                  n / 60 % 60, n % 60, 800 + n % 7);
    const std::string h = header;
    return h + "Reason=Fatal error\n" + h + "ComputerName=WS-0417\n" + h + "OS=6.2.9200.\n" + h +
           "File=Socket.src,Line=88\n" + h + "VendorID=1 [Core]\n" + h +
           "VendorError=12 [Disk full] [while saving, retry=" + std::to_string(n % 5) + "]\n" + h + "Core=2.5.1\n";
}

std::size_t writeBenchLog(const std::string& path, std::size_t bytes)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out) return 0;
    std::size_t written = 0, records = 0;
    std::string chunk;
    while (written < bytes) {
        chunk.clear();
        while (chunk.size() < (std::size_t(1) << 20) && written + chunk.size() < bytes) chunk += benchRecord(records++);
        if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size()) return 0;
        written += chunk.size();
    }
    return records;
}

}  // namespace zelktest
