// Logs an error record through the installed library into a fresh folder and
// checks that it landed, with the component's name from the installed table.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <zelk/loggers.h>
#include <zelk/records.h>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool expect(bool condition, const char* what)
{
    if (!condition) std::cerr << "FAILED: " << what << '\n';
    return condition;
}

}  // namespace

int main()
{
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path folder = fs::temp_directory_path() / ("zelk-consumer-" + std::to_string(stamp));
    fs::create_directories(folder);
    const fs::path logPath = folder / "ZelkErrors.log";

    TStr componentName;
    {
        ZelkLogger logger(TStr(logPath.u8string().c_str()));
        componentName = logger.errorTable().GetVendorName(Zelk::ZelkOrva);
        logger.startLogging();
        logger.log(ZelkErrorBase(Zelk::ZelkOrva, 12, "C:\\src\\net\\Socket.src", 88, "2.5.1",
                                 "while saving settings"));
    }
    const std::string log = readAll(logPath);
    std::cout << log;

    bool ok = expect(!componentName.isEmpty(), "the installed error-code table names component 1");
    ok &= expect(log.find("Socket.src") != std::string::npos, "the source file is in the log");
    ok &= expect(log.find("while saving settings") != std::string::npos, "the description is in the log");
    if (!componentName.isEmpty())
        ok &= expect(log.find(componentName.toUtf8()) != std::string::npos, "the component's name is in the log");

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
