// Uses the installed library from outside, as a caller's program would: an
// error record with the component's name from the installed table, the
// std::string conversions of TStr, the ZELK_LOG_ERROR macros, the constructor
// forms that older callers use, and CZelkUtilSingleton for a logger class of
// the caller's own (its definitions must come from the header).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <zelk/loggers.h>
#include <zelk/macros.h>
#include <zelk/records.h>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path)
{
    // Binary mode keeps CR LF as stored, which containsLineEnd() and entriesOf() both allow for. A
    // file that cannot be opened gives an empty text, so the checks for expected text fail.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Shared by every check in the program: once false it stays false, and main() turns it into the
// exit code.
bool ok = true;

// Reports a failed check and carries on, so one run can show several failures. Code after a call
// cannot take the condition for granted.
void expect(bool condition, const char* what)
{
    if (!condition) std::cerr << "FAILED: " << what << '\n';
    ok &= condition;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A line that ends in a line feed, stored as CR LF on Windows.
bool containsLineEnd(const std::string& text, const std::string& part)
{
    // The line end pins the whole value: "Line=8" plus a line end is not found in "Line=88".
    return contains(text, part + "\n") || contains(text, part + "\r\n");
}

// The text behind the last backslash, as the error record logs a source file.
std::string loggedFileName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

// A logger class of the caller's own, held by the singleton template.
class AuditLogger : public ZelkLogger {
public:
    // Counts constructions, so that singletonOfOwnLogger() can tell one shared logger from two.
    AuditLogger() : ZelkLogger(false) { ++constructed; }
    static int constructed;
};
int AuditLogger::constructed = 0;

void errorRecordWithTableName(const fs::path& folder)
{
    const fs::path logPath = folder / "ZelkErrors.log";
    {
        // u8string() passes the path as UTF-8, the encoding that standardStrings() expects TStr to
        // read.
        ZelkLogger logger(TStr(logPath.u8string()));
        expect(logger.errorTable().GetVendorName(Zelk::ZelkOrva) == TStr("ZelkOrva"),
               "the installed sample table names component 1 as its enumerator does");
        logger.startLogging();
        logger.log(ZelkErrorBase(Zelk::ZelkOrva, 12, "C:\\src\\net\\Socket.src", 88, "2.5.1", "while saving settings"));
    }
    const std::string log = readAll(logPath);
    std::cout << log;
    // Only "Socket.src" is left of the path given above: the record drops everything up to the
    // last backslash. The leading tab ties the match to the start of an entry.
    expect(contains(log, "\tFile=Socket.src,Line=88"), "the source file and line are in the log");
    expect(contains(log, "\tVendorID=1 [ZelkOrva]"), "the component's table name is in the log");
    expect(contains(log, "\tVendorError=12 [Disk full] [while saving settings]"),
           "the code's description is in the log");
}

void standardStrings()
{
    // The literal is split because a hex escape takes in every hex digit that follows: joined up,
    // \x9F and the letter e would be read as the single escape \x9Fe.
    const std::string utf8 =
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln";
    const TStr fromString(utf8);
    // Seven bytes: G, r, two for each of the two non-ASCII letters, and e. No NUL follows them, so
    // a reader that ignored the length would run on into " aus".
    const TStr fromView(std::string_view(utf8).substr(0, 7));
    expect(fromString == TStr(utf8.c_str()), "a std::string reads as UTF-8");
    expect(fromString.toStdString() == utf8, "toStdString gives the UTF-8 bytes back");
    expect(fromString.toStringView() == utf8, "toStringView shows the UTF-8 bytes");
    expect(fromView == TStr("Gr\xC3\xBC\xC3\x9F"
                            "e"),
           "a string_view is taken for its length, not to a NUL");
    // The length 3 is needed to get the NUL into the std::string; without it the string would
    // already end after "a" and the check would prove nothing.
    expect(TStr(std::string("a\0b", 3)) == TStr("a"), "a std::string ends at its first NUL, like a C string");
    // A default string_view has a null data pointer as well as length zero.
    expect(TStr(std::string_view()).isEmpty(), "an empty view gives an empty text");
}

void macroAndStringRecords(const fs::path& folder)
{
    const fs::path logPath = folder / "macro.log";
    ZelkLogger logger(TStr(logPath.u8string()));
    logger.startLogging();
    ZelkLogger* pointer = &logger;
    ZelkLogger* none = nullptr;

    // clang-format off
    const int objectLine = __LINE__; ZELK_LOG_ERROR(logger, Zelk::Tavrin, -5, std::string("3.1"), "from the object form");
    // The macro logs the line it is called on, so __LINE__ must be read on that same line.
    // Formatting is off around these calls because a line break in between could make the two
    // differ.
    const int pointerLine = __LINE__; ZELK_LOG_ERROR(pointer, Zelk::ZelkBimo, 2, "1.0", std::string("from the pointer form"));
    // clang-format on
    ZELK_LOG_ERROR(none, Zelk::ZelkBimo, 2, "1.0", "never written: a null logger logs nothing");
    logger.log(ZelkDebugLog(Zelk::Tavrin, std::string("debug text from a std::string")));

    // The logger is still alive here, so the records must have reached the file by the time each
    // log call returned.
    const std::string log = readAll(logPath);
    // Without a backslash in __FILE__, find_last_of gives npos, and npos + 1 wraps to 0: the whole
    // path is then expected in the log.
    const std::string file = loggedFileName(__FILE__);
    expect(containsLineEnd(log, "\tFile=" + file + ",Line=" + std::to_string(objectLine)),
           "ZELK_LOG_ERROR on a logger object logs the caller's file and line");
    expect(containsLineEnd(log, "\tFile=" + file + ",Line=" + std::to_string(pointerLine)),
           "ZELK_LOG_ERROR on a logger pointer logs the caller's file and line");
    expect(containsLineEnd(log, "\tVendorID=3 [Tavrin]") && contains(log, "[from the object form]") &&
               containsLineEnd(log, "\tTavrin=3.1"),
           "the macro passes component, code, version and description on");
    expect(contains(log, "[from the pointer form]"), "the pointer form's record is in the log");
    // An empty log would pass this too; the checks above show that the other records were written.
    expect(!contains(log, "never written"), "a null logger writes nothing");
    expect(containsLineEnd(log, " [Tavrin] debug text from a std::string "), "a debug record takes a std::string");
    // The flag covers the whole run, so a failure in an earlier group prints this log as well.
    if (!ok) std::cout << log;
}

// The key/value text of each line of an error log: what follows the tab.
std::vector<std::string> entriesOf(const std::string& log)
{
    std::vector<std::string> entries;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // getline removes only the line feed; the CR of a CR LF pair would otherwise stay on the
        // value and break the exact comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Cuts at the first tab, so later tabs stay in the entry. A line with no tab is kept
        // whole, since npos + 1 is 0.
        entries.push_back(line.substr(line.find('\t') + 1));
    }
    return entries;
}

void macroWithReason(const fs::path& folder)
{
    const fs::path logPath = folder / "reason.log";
    ZelkLogger logger(TStr(logPath.u8string()));
    logger.startLogging();
    ZelkLogger* pointer = &logger;

    // clang-format off
    const int reasonLine = __LINE__; ZELK_LOG_ERROR_REASON(logger, Zelk::ZelkOrva, 12, "2.5.1", "while saving", std::string("Disk check"));
    // clang-format on
    ZELK_LOG_ERROR_REASON(pointer, Zelk::Tavrin, 3, "1.0", "without a reason", "");

    const std::string log = readAll(logPath);
    const std::vector<std::string> entries = entriesOf(log);
    const std::string file = loggedFileName(__FILE__);
    // Seven lines with the caller's reason, then six: an empty reason has no line.
    expect(entries.size() == 13, "two records: seven lines, then six without a Reason line");
    // The first record fills entries 0 to 6, with Reason at 0 and File at 3; the second starts at
    // 7 with ComputerName, as it has no Reason.
    expect(entries.size() > 3 && entries[0] == "Reason=Disk check" &&
               entries[3] == "File=" + file + ",Line=" + std::to_string(reasonLine),
           "ZELK_LOG_ERROR_REASON logs the caller's reason, file and line");
    expect(entries.size() > 8 && entries[7].rfind("ComputerName=", 0) == 0 &&
               entries[11] == "VendorError=3 [without a reason]" && entries[12] == "Tavrin=1.0",
           "an empty reason writes no Reason line; the record is whole");
    // Covers both records: the empty reason must not fall back to the default text either.
    expect(!contains(log, "Fatal error"), "a given reason replaces \"Fatal error\"");
    if (!ok) std::cout << log;
}

void constructorForms()
{
    // Older callers pass 0 or NULL for "no table"; they choose the bool form.
    ZelkLogger zero(0);
    ZelkLogger null(NULL);
    ZelkLogger literal("literal.log");
    const char* pointer = "pointer.log";
    // Pointer to bool is a built-in conversion and beats a user-defined one to TStr. Without a
    // constructor that takes the pointer itself, this call would pick the bool form and lose the
    // name.
    ZelkLogger fromPointer(pointer);
    ZelkLogger fromString(TStr(std::string("string.log")));

    // Component 1 has a name in the installed table, as errorRecordWithTableName() checks, so an
    // empty name here means that no table was loaded.
    expect(zero.getLogFileName().isEmpty() && zero.errorTable().GetVendorName(1).isEmpty(),
           "ZelkLogger(0) is ZelkLogger(false): no file name, no table");
    expect(null.getLogFileName().isEmpty() && null.errorTable().GetVendorName(1).isEmpty(),
           "ZelkLogger(NULL) is ZelkLogger(false): no file name, no table");
    expect(literal.getLogFileName() == TStr("literal.log") && !literal.errorTable().GetVendorName(1).isEmpty(),
           "a string literal names the log file and the table is loaded");
    expect(fromPointer.getLogFileName() == TStr("pointer.log") && !fromPointer.errorTable().GetVendorName(1).isEmpty(),
           "a const char* names the log file, it does not choose the bool form");
    expect(fromString.getLogFileName() == TStr("string.log"), "a std::string names the log file through TStr");
}

void singletonOfOwnLogger(const fs::path& folder)
{
    // The count of 1 below holds only while nothing else in the program constructs an AuditLogger.
    AuditLogger* first = CZelkUtilSingleton<AuditLogger>::instance();
    AuditLogger* second = CZelkUtilSingleton<AuditLogger>::instance();
    expect(first != nullptr && first == second && AuditLogger::constructed == 1,
           "CZelkUtilSingleton<AuditLogger> makes one logger and hands out the same one");
    expect(static_cast<ZelkLogger*>(first) != ZelkLogger::instance_m(),
           "the caller's singleton is not the library's instance_m() logger");
    expect(ZelkLogger::instance_m() == ZelkLogger::instance_m(), "instance_m() keeps its logger");

    const fs::path logPath = folder / "audit.log";
    // AuditLogger passes false to its base and so starts without a file name; it gets one here
    // before logging starts.
    first->setLogFileName(TStr(logPath.u8string()));
    first->startLogging();
    first->log(ZelkDebugLog(Zelk::ZelkQuar, "audit"));
    expect(containsLineEnd(readAll(logPath), " [ZelkQuar] audit "), "the caller's singleton logger writes");
}

}  // namespace

// Runs every group even after a failure and returns 1 if any check failed. The groups that write
// logs use separate file names in one folder.
int main()
{
    // The clock's tick count varies the folder name, to keep logs of an earlier run out of the
    // checks.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path folder = fs::temp_directory_path() / ("zelk-consumer-" + std::to_string(stamp));
    fs::create_directories(folder);

    errorRecordWithTableName(folder);
    standardStrings();
    macroAndStringRecords(folder);
    macroWithReason(folder);
    constructorForms();
    singletonOfOwnLogger(folder);

    // With an error_code, remove_all reports failure instead of throwing, so a file that cannot be
    // deleted does not change the result.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return ok ? 0 : 1;
}
