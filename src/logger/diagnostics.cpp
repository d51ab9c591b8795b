/*
 * Writes a cause to standard error the first time the caller's mask lacks its bit.
 */
#include "logger/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace zelk::detail {

const bool gDiagnosticsWanted = std::getenv("ZELK_DIAGNOSTICS") != nullptr;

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
