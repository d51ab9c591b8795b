#include "logger/diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelk::detail {

const bool gDiagnosticsWanted = std::getenv("ZELK_DIAGNOSTICS") != nullptr;

bool outOfFiles(int error) { return error == EMFILE || error == ENFILE; }

std::string openError(int error)
{
    if (error == EMFILE) return "too many open files: this process has reached its limit of open files";
    if (error == ENFILE) return "too many open files: the system has reached its limit of open files";
    return std::strerror(error);
}

void diagnose(unsigned& reported, Cause cause, const TStr& logFile, const std::string& why)
{
    const unsigned bit = static_cast<unsigned>(cause);
    if (!diagnosticsWanted() || (reported & bit) != 0) return;
    // With reported 1, fileRefused (2) makes it 3; the next such call returns above.
    reported |= bit;
    const std::string file = logFile.isEmpty() ? std::string("(no log file name)") : std::string(logFile.utf8());
    std::fprintf(stderr, "zelkerrorLog: %s: %s\n", file.c_str(), why.c_str());
}

}  // namespace zelk::detail
