#include <iostream>
#include <string>

#include <zelk/loggers.h>
#include <zelk/macros.h>
#include <zelk/records.h>

int main()
{
    // The error log lives where the program says: here setup.log in the
    // current folder. Its folder must exist; logging never says it failed.
    ZelkLogger errors("setup.log");
    errors.startLogging();  // a new section: date, time and process id
    errors.log(ZelkErrorBase(Zelk::ZelkOrva, 12, "C:\\src\\net\\Socket.src", 88, "2.5.1", "while saving settings"));
    // The same kind of record, with this file and line filled in.
    ZELK_LOG_ERROR(errors, Zelk::ZelkOrva, 5, "2.5.1", "while reading the profile");

    // The debug log is ZelkDebug.log in the user's data folder, written only
    // while ZELK_DEBUG_MODE is set.
    ZelkDebugLogger debug;
    debug.startLogging();
    const std::string message = "cache rebuilt";
    debug.log(ZelkDebugLog(Zelk::Tavrin, message));

    std::cout << "error log: " << errors.getLogFileName().toStdString() << '\n'
              << "debug log: " << debug.getLogFileName().toStdString()
              << (debug.isDebugLogEnabled() ? "" : " (off: ZELK_DEBUG_MODE is not set)") << '\n';
}
