// The log reader and its renderers with arbitrary bytes as a log. Every
// record one reader gives is rendered as text and as JSON, and the JSON
// parses; the log read in parts on several threads (parts of a few dozen
// bytes) gives the same records, byte for byte, as one reader; and the
// commands (show, show --json, stats, stats --json, a kind filter and a
// regular expression) run on it in this process, their JSON output parsing
// line by line.
//
// The first byte picks the part size; the first line is also tried as
// show's -E pattern.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "platform/system.h"
#include "read/log_input.h"
#include "read/log_parts.h"
#include "read/log_reader.h"
#include "read/record_sink.h"
#include "render/json_output.h"
#include "render/output_buffer.h"
#include "render/text_output.h"

#include "fuzz_support.h"

using namespace zelklog;

namespace {

bool isJson(std::string_view text)
{
    return nlohmann::json::accept(text.begin(), text.end());
}

// A record's text block and JSON line, after checking both.
std::string rendered(const LogRecord& record)
{
    RecordContext context;
    context.file = "log";
    context.defaultHost = "host";
    OutputBuffer out;
    appendRecordBlock(out, record, "log");
    FUZZ_CHECK(!out.empty() && out.view().back() == '\n');
    const std::size_t block = out.size();
    appendRecordJson(out, record, context);
    const std::string_view json = out.view().substr(block);
    FUZZ_CHECK(isJson(json));
    FUZZ_CHECK(json.find('\n') == std::string_view::npos);
    return std::string(out.view());
}

std::vector<std::string> readAlone(const std::string& path)
{
    LogInput input(path);
    std::string message;
    FUZZ_CHECK(input.open(message));
    std::vector<std::string> records;
    LogRecord record;
    while (input.next(record, false) == LogInput::Status::Record) records.push_back(rendered(record));
    return records;
}

// Each part's records; the target gathers them in the order the parts are
// taken back.
class CollectingSink : public RecordSink {
public:
    void record(const LogRecord& record, const RecordOrigin&) override { records.push_back(rendered(record)); }
    std::unique_ptr<RecordSink> newPart() override { return std::make_unique<CollectingSink>(); }
    void takePart(RecordSink& part) override
    {
        const auto& taken = static_cast<CollectingSink&>(part).records;
        records.insert(records.end(), taken.begin(), taken.end());
    }
    void clear() override { records.clear(); }
    std::vector<std::string> records;
};

// In parts of partBytes on two threads, then on from where they end as one reader.
std::vector<std::string> readInPartsThenOn(const std::string& path, std::size_t partBytes)
{
    LogInput input(path);
    std::string message;
    FUZZ_CHECK(input.open(message));
    CollectingSink target;
    const PartsRead read =
        readInParts(*input.file(), input.file()->identity().size, target, RecordOrigin{path}, {}, {partBytes, 2});
    FUZZ_CHECK(input.startAt(read.end, read.lines));
    std::vector<std::string> records = std::move(target.records);
    LogRecord record;
    while (input.next(record, false) == LogInput::Status::Record) records.push_back(rendered(record));
    return records;
}

// Standard output and error of the tool go to files while it runs.
class Redirected {
public:
    Redirected(const std::string& out, const std::string& err)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        mOut = dup(1);
        mErr = dup(2);
        FUZZ_CHECK(mOut >= 0 && mErr >= 0);
        into(1, out);
        into(2, err);
    }
    ~Redirected()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(mOut, 1);
        dup2(mErr, 2);
        close(mOut);
        close(mErr);
    }
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    static void into(int fd, const std::string& path)
    {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        FUZZ_CHECK(file >= 0);
        FUZZ_CHECK(dup2(file, fd) == fd);
        close(file);
    }
    int mOut;
    int mErr;
};

// The tool's exit status and standard output for a command line.
int runCommand(std::vector<std::string> arguments, std::string& out)
{
    const std::string outPath = zelkfuzz::scratchDir() + "/out", errPath = zelkfuzz::scratchDir() + "/err";
    arguments.insert(arguments.begin(), "zelklog");
    int status = 0;
    {
        Redirected redirected(outPath, errPath);
        status = runTool(arguments);
    }
    out = zelkfuzz::readFile(outPath);
    return status;
}

void checkJsonLines(const std::string& out)
{
    std::size_t start = 0;
    for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
        FUZZ_CHECK(isJson(std::string_view(out).substr(start, end - start)));
        start = end + 1;
    }
    FUZZ_CHECK(start == out.size());
}

// Every command gives the same exit status: 0 read, 3 not a log of this
// format (no line has a record header), 1 a gzip file that is damaged.
void runCommands(const std::string& log, const std::string& pattern, bool gzip)
{
    std::string out;
    const int status = runCommand({"show", log}, out);
    FUZZ_CHECK(status == 0 || status == 3 || (gzip && status == 1));
    FUZZ_CHECK(runCommand({"show", "--json", log}, out) == status);
    checkJsonLines(out);
    FUZZ_CHECK(runCommand({"show", "--json", "--kind", "debug", log}, out) == status);
    checkJsonLines(out);
    FUZZ_CHECK(runCommand({"show", "--kind", "perf", log}, out) == status);
    FUZZ_CHECK(runCommand({"stats", log}, out) == status);
    FUZZ_CHECK(runCommand({"stats", "--json", log}, out) == status);
    if (status == 0) FUZZ_CHECK(isJson(out));
    // A pattern that is refused stops show before it reads.
    const int grep = runCommand({"show", "--json", "-E", "--grep", pattern, log}, out);
    FUZZ_CHECK(grep == status || grep == 2);
    checkJsonLines(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::selectLogLocale();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string log = zelkfuzz::scratchDir() + "/log";
    FUZZ_CHECK(zelkfuzz::writeFile(log, bytes));

    const std::vector<std::string> alone = readAlone(log);
    const std::size_t partBytes = 16 + (size > 0 ? data[0] % 64 : 0);
    FUZZ_CHECK(readInPartsThenOn(log, partBytes) == alone);

    const std::string pattern = bytes.substr(0, bytes.find('\n'));
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    runCommands(log, pattern.empty() ? "." : pattern, gzip);
    return 0;
}
