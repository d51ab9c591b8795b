// A tour of the three logs: one record of each kind, the error-code table's
// answers, and the files as they landed.
//
//   ZELK_DATA_DIR        folder of ZelkErrorCodes.xml (else the installed one)
//   ZELK_USER_DATA_DIR   folder of ZelkDebug.log and ZelkPerfLog.csv
//   ZELK_DEBUG_MODE, ZELK_PERF_LOG   switch the debug and performance logs on

#include <filesystem>
#include <fstream>
#include <iostream>

#include <zelk/loggers.h>
#include <zelk/records.h>

namespace {

// Callers pass temporaries such as the result of GetVendorName; these live until the end of the
// full output statement, so use the pointer there and do not store it.
const char* orNothing(const TStr& text) { return text.isEmpty() ? "(nothing)" : text.toUtf8(); }

// A log that cannot be opened is reported, not treated as an error, since the debug and
// performance logs may be switched off.
void printFile(const char* title, const TStr& path)
{
    std::cout << "\n== " << title << ": " << orNothing(path) << '\n';
    // The path is UTF-8 text; u8path converts it to the platform's own encoding, so names outside
    // ASCII still open.
    std::ifstream in(std::filesystem::u8path(path.toUtf8()), std::ios::binary);
    if (!in) {
        std::cout << "(not written)\n";
        return;
    }
    std::cout << in.rdbuf();
}

void logError(ZelkLogger& logger)
{
    logger.startLogging();
    ZelkErrorBase error(Zelk::ZelkOrva, 12, "C:\\src\\net\\Socket.src", 88, "2.5.1", "while saving settings");
    logger.log(error);
}

void logDebug(ZelkDebugLogger& logger)
{
    logger.startLoggingWMilliSecs();
    logger.log(ZelkDebugLog(Zelk::ZelkOrva, "settings written to the profile folder"));
}

void logPerformance(ZelkPerfLogger& logger)
{
    ZelkPerfLogData figures;
    figures.data1 = "saveSettings";
    figures.data2 = "42ms";
    figures.data3 = "bytes";
    figures.data4 = "1536";
    figures.data5 = "ok";
    logger.startLogging();
    logger.log(ZelkPerfLog(Zelk::ZelkOrva, figures));
}

// Takes the table of the error logger itself, so the answers come from the same table object that
// logger holds. An empty answer is shown as "(nothing)".
void showTable(ZelkErrorTable& table)
{
    std::cout << "Error-code table folder: "
              << orNothing(ZelkUtil::getZelkFileLocation(ZelkUtil::ZelkDataFiles, TStr())) << '\n';
    std::cout << "  name of component 1:           " << orNothing(table.GetVendorName(1)) << '\n';
    std::cout << "  code 12 of component 1:        " << orNothing(table.GetErrorDescription(1, 12)) << '\n';
    std::cout << "  name of component 6 (unknown): " << orNothing(table.GetVendorName(6)) << '\n';
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: zelk_demo FOLDER   (the error log goes to FOLDER/ZelkErrors.log)\n";
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::u8path(argv[1]);
    // Creates missing parent folders too and accepts a folder that already exists; it throws if
    // creation fails. It runs before the error logger is given a path inside that folder.
    std::filesystem::create_directories(folder);
    const TStr errorLogPath((folder / "ZelkErrors.log").u8string().c_str());

    ZelkLogger errors(errorLogPath);
    ZelkDebugLogger debug;
    ZelkPerfLogger performance;

    // All three records are logged whatever the environment says; the switches are only asked
    // about afterwards, to explain a log that is missing.
    logError(errors);
    logDebug(debug);
    logPerformance(performance);

    showTable(errors.errorTable());
    if (!debug.isDebugLogEnabled()) std::cout << "(ZELK_DEBUG_MODE is not set: no debug record)\n";
    if (!performance.isPerfLogEnabled()) std::cout << "(ZELK_PERF_LOG is not set: no performance record)\n";

    // The paths come from the loggers, because only the error log's place is chosen here.
    printFile("error log", errors.getLogFileName());
    printFile("debug log", debug.getLogFileName());
    printFile("performance log", performance.getLogFileName());
    return 0;
}
