// One error record through ZelkLogger on Windows against a hand-written
// floor of the same Win32 and C runtime calls for the same bytes: the named
// mutex, the text-mode open, the type check, the lock on the file, the last
// byte read, one move to the end and one WriteFile, the unlock and the
// close. Rounds of each are interleaved, and the medians compared.
//   zelk_win32_record_bench [records per round]

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zelk/loggers.h>
#include <zelk/records.h>

namespace {

// Microseconds on the performance counter's own scale, so only the difference of two calls means
// anything. With a frequency of 10,000,000 ticks a second, 25 ticks give 25 * 1e6 / 1e7 = 2.5 us.
double nowUs()
{
    // The frequency stays constant while the system runs, so the static initialiser asks for it
    // once, on the first call.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// Binary mode keeps the line ends as they are on disk, so the floor can write the very same bytes.
// A file that cannot be opened gives an empty string, which the line count in main then rejects.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The calls the library makes for one record, by hand.
class Floor {
public:
    Floor(std::wstring path, std::string bytes) : mPath(std::move(path)), mBytes(std::move(bytes)) {}

    // Each result is combined as "call && ok", with the call first, so an earlier failure never
    // skips a later step and the unlock and the closes are still reached.
    bool writeOnce() const
    {
        // FALSE leaves the mutex unowned at creation; the wait below is what takes it.
        HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\zelk-floor-bench.log.Mutex");
        if (mutex == nullptr) return false;
        bool ok = WaitForSingleObject(mutex, 10000) == WAIT_OBJECT_0;
        FILE* stream = _wfopen(mPath.c_str(), L"a+tN");
        if (stream != nullptr) {
            // The handle still belongs to the stream: fclose closes it, so there is no CloseHandle
            // for it.
            const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
            ok = GetFileType(file) == FILE_TYPE_DISK && ok;
            OVERLAPPED region{};
            // One byte at offset 0x7FFFFFFFFFFFFFFE is locked, far past any real data. Windows
            // enforces byte-range locks against reads and writes, so a lock on the records
            // themselves would get in the way of other handles.
            region.Offset = 0xFFFFFFFEu;
            region.OffsetHigh = 0x7FFFFFFFu;
            ok = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region) && ok;
            LARGE_INTEGER size{};
            if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
                OVERLAPPED at{};
                // The 64-bit offset is split into two halves: a size of 0x100000001 puts the last
                // byte at 0x100000000, so Offset is 0 and OffsetHigh is 1. An empty file has no
                // last byte and skips this block.
                at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xFFFFFFFF);
                at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
                char last = 0;
                DWORD got = 0;
                ok = ReadFile(file, &last, 1, &got, &at) && last == '\n' && ok;
            }
            ok = GetFileType(file) == FILE_TYPE_DISK && ok;
            LARGE_INTEGER none{};
            // WriteFile bypasses the C runtime and its append mode, and writes at the handle's
            // current position, so that position must be the end.
            ok = SetFilePointerEx(file, none, nullptr, FILE_END) && ok;
            DWORD written = 0;
            ok = WriteFile(file, mBytes.data(), static_cast<DWORD>(mBytes.size()), &written, nullptr) &&
                 written == mBytes.size() && ok;
            // The unlock must name exactly the range that was locked, and must come before fclose,
            // which ends the handle.
            region = OVERLAPPED{};
            region.Offset = 0xFFFFFFFEu;
            region.OffsetHigh = 0x7FFFFFFFu;
            UnlockFileEx(file, 0, 1, 0, &region);
            std::fclose(stream);
        } else {
            ok = false;
        }
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return ok;
    }

private:
    std::wstring mPath;
    std::string mBytes;
};

// Takes a copy because it sorts. Seven values give index 3, the fourth smallest; the list must not
// be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int records = argc > 1 ? std::atoi(argv[1]) : 300;
    constexpr int kRounds = 7;
    const std::string logPath = "zelk-bench-errors.log";
    const std::string floorPath = "zelk-bench-floor.log";
    std::remove(logPath.c_str());
    std::remove(floorPath.c_str());

    ZelkLogger logger{TStr(logPath.c_str())};
    logger.startLogging();
    const ZelkErrorBase record(Zelk::ZelkOrva, 12, TStr("C:\\src\\net\\Socket.src"), 88, TStr("2.5.1"),
                               TStr("while saving settings"));
    // Whatever the log holds after this one record becomes the floor's payload.
    logger.log(record);
    const std::string bytes = readAll(logPath);
    // Seven lines with a table that names the component (ZELK_DATA_DIR), six without.
    if (std::count(bytes.begin(), bytes.end(), '\n') < 6) {
        std::fprintf(stderr, "the record did not come out whole\n");
        return 1;
    }
    const Floor floor(L"zelk-bench-floor.log", bytes);
    // An untimed trial that also creates the file, so the timed calls find a last byte to read.
    if (!floor.writeOnce()) {
        std::fprintf(stderr, "the floor's calls failed\n");
        return 1;
    }

    std::vector<double> loggerUs;
    std::vector<double> floorUs;
    for (int round = 0; round < kRounds; ++round) {
        double start = nowUs();
        for (int i = 0; i < records; ++i) logger.log(record);
        loggerUs.push_back((nowUs() - start) / records);
        start = nowUs();
        for (int i = 0; i < records; ++i) floor.writeOnce();
        floorUs.push_back((nowUs() - start) / records);
    }
    const double ours = median(loggerUs);
    const double base = median(floorUs);
    // The verdict is only printed: 11 us against 10 us gives 1.10x and holds, 13 us gives 1.30x
    // and does not, and the exit code is 0 either way.
    std::printf("  %-46s %9.2f us %9.2f us %9.2fx  %s\n", "W. error record under Wine / Win32 floor", ours, base,
                ours / base, ours / base <= 1.2 ? "<= 1.20x  holds" : "<= 1.20x  NOT HOLDING");
    std::remove(logPath.c_str());
    std::remove(floorPath.c_str());
    return 0;
}
