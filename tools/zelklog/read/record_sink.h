#pragma once

#include <memory>
#include <string>

#include "read/log_reader.h"

// Where the records of a reading go. Every command that reads logs (show,
// stats) hands its records to one sink; so does each part of a large log
// read on several threads, into a sink of its own that the command's sink
// takes back in file order.
namespace zelklog {

// The input a record came from.
struct RecordOrigin {
    const std::string& name;  // as named on the command line ("-": standard input)
    bool regularFile = true;  // false: a pipe or terminal, whose records are wanted one by one
};

class RecordSink {
public:
    virtual ~RecordSink() = default;

    // Each record, in the order it is read (several inputs: merged in time order).
    virtual void record(const LogRecord& record, const RecordOrigin& origin) = 0;

    // A sink of the same kind for one stretch of a single large log, read
    // on another thread; none: the log is read on the calling thread alone.
    // Called on the reading threads, one call at a time.
    virtual std::unique_ptr<RecordSink> newPart() { return nullptr; }
    // A part's sink once its stretch is read, in file order, on the calling
    // thread: what it holds counts as if its records had come here.
    virtual void takePart(RecordSink& part) { (void)part; }
    // Empties a part's sink for another stretch, keeping its buffers.
    virtual void clear() {}
    // Whether the records must carry their line numbers. A sink that only
    // counts records spares the reading in parts a pass over every part
    // to count its lines; its records are numbered from where each part
    // begins (LogRecord::numbered false).
    virtual bool wantsLineNumbers() const { return true; }

    // Following: everything there was at the start has been read. Without
    // following: at the end.
    virtual void caughtUp() {}
    // Following: nothing came for a moment (time to flush the output).
    virtual void idle() {}
    // Whether to end now (the output went away).
    virtual bool stopping() { return false; }
};

}  // namespace zelklog
