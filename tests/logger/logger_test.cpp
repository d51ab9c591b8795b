#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <cstdio>

#include <gtest/gtest.h>

#include "logger/table_fixture.h"
#include "support/log_lines.h"
#include "support/env.h"
#include "support/temp_dir.h"

using zelktest::header;
using zelktest::readLines;

namespace {

// A record that writes one known line, so the tests see what the logger did.
class MarkRecord : public ZelkDebugLog {
public:
    explicit MarkRecord(const char* text) : ZelkDebugLog(Zelk::ZelkOrva, TStr(text)) {}
};

// Writes one line, then fails: the logger must not leave anything held.
class ThrowingRecord : public ZelkDebugLog {
public:
    ThrowingRecord() : ZelkDebugLog(Zelk::ZelkBimo, TStr("before the throw")) {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        ZelkDebugLog::dumpTechSupport(logger);
        throw std::runtime_error("dump failed");
    }
};

class LoggerTest : public zelktest::TableFixture<> {
protected:
    std::string path(const char* name) const { return mDir.file(name); }
    std::string line(const ZelkLogger& logger, const char* text) const
    {
        return header(logger) + " [ZelkOrva] " + text + " ";
    }
};

// log(nullptr) returns at once: not even the file is opened (and so created).
TEST_F(LoggerTest, NullRecordDoesNothing)
{
    ZelkLogger logger(TStr(path("null.log").c_str()));
    logger.startLogging();
    logger.log(static_cast<ZelkLoggable*>(nullptr));
    EXPECT_FALSE(zelktest::fileExists(path("null.log")));
}

// Before any section the file is created empty, and the logger keeps working.
TEST_F(LoggerTest, RecordBeforeFirstSectionCreatesEmptyFile)
{
    ZelkLogger logger(TStr(path("early.log").c_str()));
    EXPECT_TRUE(logger.getHeader().isEmpty());
    logger.log(MarkRecord("lost"));
    EXPECT_TRUE(zelktest::fileExists(path("early.log")));
    EXPECT_TRUE(zelktest::readFile(path("early.log")).empty());

    logger.startLogging();
    EXPECT_FALSE(logger.getHeader().isEmpty());
    logger.log(MarkRecord("kept"));
    EXPECT_EQ(readLines(path("early.log")), std::vector<std::string>{line(logger, "kept")});
}

// Records are appended; the file is closed between records, so others can empty it.
TEST_F(LoggerTest, AppendsAndClosesAfterEachRecord)
{
    zelktest::writeFile(path("append.log"), std::string("old") + zelktest::storedLineEnd());
    ZelkLogger logger(TStr(path("append.log").c_str()));
    logger.startLogging();
    logger.log(MarkRecord("one"));
    logger.log(MarkRecord("two"));
    EXPECT_EQ(readLines(path("append.log")),
              (std::vector<std::string>{"old", line(logger, "one"), line(logger, "two")}));

    // A still-open stream would not be cut by open(true).
    ASSERT_TRUE(logger.logFile().open(true));
    logger.logFile().close();
    EXPECT_TRUE(zelktest::readFile(path("append.log")).empty());
}

// An empty name: no lock, no file, nothing anywhere, and later names still work.
// A logger remembers how it left its file, to spare reading the last byte
// again; anything another writer did since (a fragment left by one that
// died, a rewrite of the same length) is still seen, and the next record
// starts on a line of its own.
TEST_F(LoggerTest, ChangesByOthersBetweenRecordsAreSeen)
{
    const std::string file = path("changed.log");
    ZelkLogger logger(TStr(file.c_str()));
    logger.startLogging();
    logger.log(MarkRecord("first"));
    const std::string afterFirst = zelktest::readFile(file);
    // Another writer's fragment.
    ASSERT_TRUE(zelktest::writeFile(file, afterFirst + "fragment"));
    logger.log(MarkRecord("second"));
    // The same size as the logger left it, but another file.
    const std::string whole = zelktest::readFile(file);
    const std::size_t lineEnd = std::string(zelktest::storedLineEnd()).size();
    ASSERT_TRUE(
        zelktest::writeFile(file + ".new", whole.substr(0, whole.size() - lineEnd) + std::string(lineEnd, 'x')));
    std::remove(file.c_str());
    std::rename((file + ".new").c_str(), file.c_str());
    logger.log(MarkRecord("third"));
    // The rewrite left the file ending inside the second record's line.
    EXPECT_EQ(readLines(file),
              (std::vector<std::string>{line(logger, "first"), "fragment",
                                        line(logger, "second") + std::string(lineEnd, 'x'), line(logger, "third")}));
}

TEST_F(LoggerTest, EmptyNameAndNameSwitching)
{
    ZelkLogger logger(TStr(""));
    logger.startLogging();
    logger.log(MarkRecord("nowhere"));
    EXPECT_TRUE(logger.getLogFileName().isEmpty());

    logger.setLogFileName(TStr(path("first.log").c_str()));
    logger.setLogFileName(TStr(""));  // ignored
    EXPECT_EQ(logger.getLogFileName(), TStr(path("first.log").c_str()));
    logger.log(MarkRecord("first"));

    logger.setLogFileName(TStr(path("second.log").c_str()));
    logger.log(MarkRecord("second"));
    EXPECT_EQ(readLines(path("first.log")), std::vector<std::string>{line(logger, "first")});
    EXPECT_EQ(readLines(path("second.log")), std::vector<std::string>{line(logger, "second")});
}

// A folder that does not exist: the record is dropped and nothing is created.
TEST_F(LoggerTest, MissingFolderDropsRecordSilently)
{
    const std::string missing = mDir.file("missing") + zelktest::separator() + "x.log";
    ZelkLogger logger(TStr(missing.c_str()));
    logger.startLogging();
    logger.log(MarkRecord("dropped"));
    EXPECT_FALSE(zelktest::fileExists(mDir.file("missing")));

    // A name that ends in a separator has an empty file name: no lock, no file.
    ZelkLogger folderOnly(TStr((mDir.path() + zelktest::separator()).c_str()));
    folderOnly.startLogging();
    folderOnly.log(MarkRecord("dropped"));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(mDir.path())));
}

// Each new section gives a new stamp; getHeader is the key/value line header.
TEST_F(LoggerTest, HeaderFollowsSections)
{
    ZelkLogger logger(false);
    EXPECT_TRUE(logger.getHeader().isEmpty());
    logger.startLoggingWMilliSecs();
    const TStr withMilliseconds = logger.getHeader();
    logger.startLogging();
    const TStr toTheSecond = logger.getHeader();
    EXPECT_NE(withMilliseconds, toTheSecond);
    EXPECT_EQ(logger.getHeader(), logger.logFile().getCurrentSection(TStr(" ")));
}

// Which constructors load the error-code table.
TEST_F(LoggerTest, ConstructorsLoadTableByTheirRule)
{
    EXPECT_EQ(ZelkLogger().errorTable().GetVendorName(1), TStr("Core"));
    EXPECT_EQ(ZelkLogger(true).errorTable().GetVendorName(1), TStr("Core"));
    EXPECT_EQ(ZelkLogger(TStr("a.log")).errorTable().GetVendorName(1), TStr("Core"));
    EXPECT_TRUE(ZelkLogger(false).errorTable().GetVendorName(1).isEmpty());
    EXPECT_TRUE(ZelkLogger(TStr("")).errorTable().GetVendorName(1).isEmpty());

    // A string literal names the file; it does not pick the bool form.
    ZelkLogger fromLiteral("literal.log");
    EXPECT_EQ(fromLiteral.getLogFileName(), TStr("literal.log"));
    EXPECT_EQ(fromLiteral.errorTable().GetVendorName(1), TStr("Core"));
    ZelkLogger fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.getLogFileName().isEmpty());
    EXPECT_TRUE(fromNull.errorTable().GetVendorName(1).isEmpty());
    // 0, as older callers pass for "no table", is the bool form, not a name.
    EXPECT_TRUE(ZelkLogger(0).errorTable().GetVendorName(1).isEmpty());
    const char* const pointer = "pointer.log";
    EXPECT_EQ(ZelkLogger(pointer).errorTable().GetVendorName(1), TStr("Core"));

    // The location with or without a trailing separator finds the same file.
    zelktest::ScopedEnv trailing("ZELK_DATA_DIR", mTableDir.path() + zelktest::separator());
    EXPECT_EQ(ZelkLogger().errorTable().GetVendorName(1), TStr("Core"));
}

// No table, a broken one, or an unknown location: the logger works unloaded.
TEST_F(LoggerTest, UnusableTableLeavesLoggerWorking)
{
    zelktest::TempDir broken;
    zelktest::writeFile(broken.file("ZelkErrorCodes.xml"), "<ERRORTABLES><TABLE");
    for (const std::string& dataDir : {broken.path(), mDir.file("nowhere")}) {
        zelktest::ScopedEnv data("ZELK_DATA_DIR", dataDir);
        ZelkLogger logger(TStr(path("unloaded.log").c_str()));
        EXPECT_TRUE(logger.errorTable().GetVendorName(1).isEmpty());
        logger.startLogging();
        logger.log(MarkRecord("still written"));
    }
    EXPECT_EQ(readLines(path("unloaded.log")).size(), 2u);
}

// A derived logger that overrides the pointer form also serves the reference form.
TEST_F(LoggerTest, ReferenceFormReachesDerivedPointerForm)
{
    class CountingLogger : public ZelkLogger {
    public:
        using ZelkLogger::log;
        using ZelkLogger::ZelkLogger;
        void log(ZelkLoggable* const record) override
        {
            ++calls;
            ZelkLogger::log(record);
        }
        int calls = 0;
    };
    CountingLogger logger(TStr(path("derived.log").c_str()));
    logger.startLogging();
    const MarkRecord record("via reference");
    logger.log(record);
    ZelkLogger& asBase = logger;
    asBase.log(record);
    EXPECT_EQ(logger.calls, 2);
    EXPECT_EQ(readLines(path("derived.log")).size(), 2u);
}

// A throwing dump: the exception reaches the caller, the half-written record
// is not written, the file is closed, the lock is free for another thread,
// and the next record is written.
TEST_F(LoggerTest, ThrowingRecordReleasesEverything)
{
    ZelkLogger logger(TStr(path("throw.log").c_str()));
    logger.startLogging();
    EXPECT_THROW(logger.log(ThrowingRecord()), std::runtime_error);
    EXPECT_TRUE(readLines(path("throw.log")).empty());

    bool otherThreadGotLock = false;
    std::thread other([&] {
        ZelkMutex mutex;
        if (mutex.create(TStr("throw.log.Mutex")) && mutex.wait(2000)) {
            otherThreadGotLock = true;
            mutex.release();
        }
    });
    other.join();
    EXPECT_TRUE(otherThreadGotLock);

    logger.log(MarkRecord("after"));
    const auto lines = readLines(path("throw.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], line(logger, "after"));

    // The stream was closed: open(true) cuts the file only when it opens it anew.
    EXPECT_THROW(logger.log(ThrowingRecord()), std::runtime_error);
    ASSERT_TRUE(logger.logFile().open(true));
    logger.logFile().close();
    EXPECT_TRUE(zelktest::readFile(path("throw.log")).empty());
}

// The two shared loggers: identities, and close() giving a fresh logger.
TEST_F(LoggerTest, SharedLoggers)
{
    ZelkLogger* shared = ZelkLogger::instance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(ZelkLogger::instance(), shared);
    EXPECT_EQ(ZelkDebugLogger::instance(), shared);
    EXPECT_EQ(dynamic_cast<ZelkDebugLogger*>(shared), nullptr);
    EXPECT_EQ(shared->errorTable().GetVendorName(1), TStr("Core"));

    ZelkLogger* managed = ZelkLogger::instance_m();
    ASSERT_NE(managed, nullptr);
    EXPECT_NE(managed, shared);
    EXPECT_EQ(ZelkLogger::instance_m(), managed);
    EXPECT_EQ(ZelkPerfLogger::instance_m(), managed);

    shared->setLogFileName(TStr(path("shared.log").c_str()));
    managed->setLogFileName(TStr(path("managed.log").c_str()));
    ZelkLogger::close();
    ZelkLogger::close();  // nothing left to destroy
    ZelkLogger* fresh = ZelkLogger::instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->getLogFileName().isEmpty());
    EXPECT_EQ(ZelkLogger::instance_m(), managed);
    EXPECT_EQ(managed->getLogFileName(), TStr(path("managed.log").c_str()));
    ZelkLogger::close();
}

}  // namespace
