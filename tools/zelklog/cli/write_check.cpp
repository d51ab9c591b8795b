#include "cli/write_check.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <system_error>

#include "platform/system.h"

namespace fs = std::filesystem;

namespace zelklog {

std::uintmax_t fileSizeOrZero(const std::string& utf8Path)
{
    std::error_code error;
    const auto size = fs::file_size(fs::u8path(utf8Path), error);
    return error ? 0 : size;
}

namespace {

std::string utf8Of(const fs::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

ScratchFile::ScratchFile()
{
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error) return;
    std::random_device random;
    for (int attempt = 0; attempt < 8 && mPath.empty(); ++attempt) {
        const fs::path path =
            folder / ("zelklog-" + std::to_string(random()) + "-" + std::to_string(random()) + ".check");
        if (fs::exists(path, error)) continue;
        // Made here, empty, so that the rehearsal appends to nothing.
        std::ofstream create(path, std::ios::binary | std::ios::trunc);
        if (create) mPath = utf8Of(path);
    }
}

ScratchFile::~ScratchFile()
{
    if (mPath.empty()) return;
    std::error_code error;
    fs::remove(fs::u8path(mPath), error);
}

std::string fileBytes(const std::string& utf8Path)
{
    std::ifstream in(fs::u8path(utf8Path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool recordLandedAfter(const std::string& utf8Path, std::uintmax_t from, const std::string& record)
{
    platform::InputFile file;
    std::string error;
    return file.open(utf8Path, error) && recordLandedAfter(file, from, record);
}

bool recordLandedAfter(platform::InputFile& file, std::uintmax_t from, const std::string& record)
{
    // A device may never end (/dev/zero, /dev/full): only files are read.
    if (record.empty() || !file.isRegular()) return false;
    // One byte before the offset tells whether the record starts a line.
    const std::uintmax_t start = from > 0 ? from - 1 : 0;
    if (!file.seek(start)) return false;
    std::string tail;
    char buffer[64 * 1024];
    std::string error;
    for (long got; (got = file.read(buffer, sizeof buffer, error)) > 0;) {
        tail.append(buffer, static_cast<std::size_t>(got));
    }
    for (std::size_t at = tail.find(record); at != std::string::npos; at = tail.find(record, at + 1)) {
        const bool startsLine = at == 0 ? start == 0 : tail[at - 1] == '\n';
        if (startsLine) return true;
    }
    return false;
}

WrittenFile openWrittenFile(const std::string& utf8Path)
{
    WrittenFile written;
    auto file = std::make_unique<platform::InputFile>();
    std::string error;
    if (file->open(utf8Path, error)) {
        written.sizeBefore = file->isRegular() ? file->identity().size : 0;
        written.file = std::move(file);
    } else {
        written.sizeBefore = fileSizeOrZero(utf8Path);
    }
    return written;
}

std::string explainOpenFailure(const std::string& utf8Path)
{
    if (utf8Path.empty()) return "no log file name";
    const TStr refusal = ZelkDelimitedFile::openRefusal(TStr::fromUtf8(utf8Path.data(), utf8Path.size()));
    if (!refusal.isEmpty()) return "refused to open " + utf8Path + ": " + std::string(refusal.utf8());
    const fs::path path = fs::u8path(utf8Path);
    std::error_code error;
    if (fs::is_directory(path, error)) return utf8Path + " is a folder";
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = fs::current_path(error);
    const auto status = fs::status(folder, error);
    const auto folderText = folder.u8string();
    const std::string folderName(folderText.begin(), folderText.end());
    if (!fs::exists(status)) return "the folder " + folderName + " does not exist";
    if (!fs::is_directory(status)) return folderName + " is not a folder";
    if (fs::exists(path, error)) return "cannot open " + utf8Path + " for appending (no permission?)";
    return "cannot create " + utf8Path + " (no permission to write in " + folderName + "?)";
}

int reportOutcome(const std::string& utf8Path, bool reached, WrittenFile& written, const std::string& bytes,
                  const char* what)
{
    if (!reached) {
        std::cerr << "zelklog: " << what << " not written: " << explainOpenFailure(utf8Path) << '\n';
        return 1;
    }
    if (bytes.empty()) {
        std::cerr << "zelklog: " << what << " not confirmed: the record could not be written to a "
                  << "scratch file in the temporary folder to compare it with " << utf8Path << '\n';
        return 1;
    }
    std::error_code error;
    const bool regular = written.file ? written.file->isRegular() : fs::is_regular_file(fs::u8path(utf8Path), error);
    if (!regular) {
        std::cerr << "zelklog: " << what << " not confirmed: " << utf8Path
                  << " is not a regular file, so it cannot be read back\n";
        return 1;
    }
    const std::uintmax_t from = written.sizeBefore;
    bool landed;
    std::uintmax_t sizeNow;
    if (written.file) {
        // The file written, wherever a rotation has put it since; a copy
        // and truncation left the record in the copy, at the same offset.
        landed = recordLandedAfter(*written.file, from, bytes);
        sizeNow = written.file->identity().size;
        if (!landed && sizeNow < from + bytes.size()) landed = recordLandedAfter(utf8Path + ".1", from, bytes);
    } else {
        landed = recordLandedAfter(utf8Path, from, bytes);
        sizeNow = fileSizeOrZero(utf8Path);
    }
    if (!landed) {
        const std::string limit = platform::fileSizeLimitText(sizeNow + bytes.size());
        std::cerr << "zelklog: " << what << " not written whole: " << utf8Path
                  << " was opened, but the record's lines did not all reach it ("
                  << (limit.empty() ? std::string("disk full?") : limit) << ")\n";
        return 1;
    }
    return 0;
}

std::string switchedLogProblem(const ZelkLogger& logger, bool enabled, const char* variable)
{
    if (!enabled) {
        return std::string("the log is off: ") + variable +
               " is not set (set it, or pass --force to write this one record)";
    }
    if (logger.getLogFileName().isEmpty()) {
        return "no user data folder is known (set ZELK_USER_DATA_DIR)";
    }
    return {};
}

std::string encodingProblem(const std::string& utf8)
{
    if (platform::localeCanEncode(utf8)) return {};
    return "the text has characters that the locale " + platform::localeName() + " cannot write";
}

}  // namespace zelklog
