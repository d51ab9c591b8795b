#pragma once

#include <string>

#include <zelk/logfile.h>

namespace zelktest {

// Opens the writer's protected part to the tests.
class TestableFile : public ZelkDelimitedFile {
public:
    explicit TestableFile(const std::string& path = std::string()) : ZelkDelimitedFile(TStr(path.c_str())) {}

    using ZelkDelimitedFile::append;
    using ZelkDelimitedFile::formatDate;
    using ZelkDelimitedFile::formatKey;
    using ZelkDelimitedFile::formatSection;
    using ZelkDelimitedFile::formatTime;
    using ZelkDelimitedFile::formatTimeWMilliSecs;

    static TStr space() { return TStr(kSpace); }

    // The protected append does not open the file, so it writes this marker
    // line exactly when the stream is open.
    bool probeOpen() { return append(TStr("probe"), TStr("open"), TStr("yes")); }
};

// The line that probeOpen writes, as stored.
inline std::string probeLine(const std::string& lineEnd) { return "probe\topen=yes" + lineEnd; }

inline std::string utf8(const TStr& text) { return text.toUtf8(); }

}  // namespace zelktest
