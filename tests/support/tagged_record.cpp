/*
 * Makes the tagged records that writers log and checks a finished log for exactly the expected
 * set. taggedRecord puts one tag into both the file name and the description, so that the checker
 * can spot a mixed record. taggedRecordProblems lets checkLogText parse the text, then adds the
 * stricter rules for a run in which no writer died.
 */
#include "support/tagged_record_text.h"
#include "support/tagged_records.h"

#include <map>
#include <utility>

#include "support/log_lines.h"

namespace zelktest {

ZelkErrorBase taggedRecord(int writer, int sequence, RecordSize size)
{
    const std::string tag = tagOf(writer, sequence);
    return ZelkErrorBase(Zelk::ZelkOrva, 12, TStr(("C:\\src\\" + tag + ".src").c_str()), sequence, TStr("2.5.1"),
                         TStr((tag + paddingOf(size)).c_str()));
}

std::vector<std::string> taggedRecordProblems(const std::string& bytes, RecordSize size, int writers, int recordsEach)
{
    const LogCheck check = checkLogText(bytes, size, Headers::Shared);
    std::vector<std::string> problems = check.problems;
    // checkLogText accepts an unfinished record as a dead writer's remains, so it has to be turned
    // into a problem here.
    for (const PartialRecord& partial : check.partials) {
        problems.push_back(lineNote(partial.firstLine, "an unfinished record, though no writer died"));
    }
    // Without a whole record both entries are empty, and comparing them would blame another
    // machine.
    if (check.records > 0 && (check.hostEntry != "ComputerName=" + SystemInfoProbe::hostName() ||
                              check.osEntry != "OS=" + SystemInfoProbe::platformOS())) {
        problems.push_back("records of another machine: " + check.hostEntry + ", " + check.osEntry);
    }
    std::map<std::pair<int, int>, int> seen;  // (writer, sequence) -> count
    for (const auto& [writer, sequences] : check.sequences) {
        for (int sequence : sequences) ++seen[{writer, sequence}];
    }
    for (int w = 0; w < writers; ++w) {
        for (int s = 0; s < recordsEach; ++s) {
            // A missing record counts 0 and a duplicate 2 or more, as in "w0-s1 seen 2 times".
            const auto found = seen.find({w, s});
            const int count = found == seen.end() ? 0 : found->second;
            if (count != 1) problems.push_back(tagOf(w, s) + " seen " + std::to_string(count) + " times");
        }
    }
    // Catches tags outside the expected range: with 2 writers of 3 records, a stray w5-s0 passes
    // the loop above but makes 7 of 6.
    if (check.records != static_cast<std::size_t>(writers * recordsEach)) {
        problems.push_back("records: " + std::to_string(check.records) + " of " +
                           std::to_string(writers * recordsEach));
    }
    return problems;
}

}  // namespace zelktest
