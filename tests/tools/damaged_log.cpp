#include "damaged_log.h"

#include <cstdint>
#include <random>
#include <vector>

namespace zelktest {

std::string damagedLog(std::size_t lineCount, unsigned seed)
{
    std::mt19937 random(seed);
    const auto pick = [&random](std::uint32_t n) { return random() % n; };
    const auto header = [&](char separator) {
        const char* const dates[] = {"2024/03/07", "2024/02/30", "2024/3/7"};
        return std::string(dates[pick(3)]) + separator + "14:05:0" + std::to_string(pick(3)) + separator +
               std::to_string(800 + pick(2));
    };
    std::vector<std::string> lines;
    while (lines.size() < lineCount) {
        const std::string kv = header(' ') + '\t';
        switch (pick(14)) {
            case 0:
            case 1:
                for (const char* entry : {"Reason=Fatal error", "ComputerName=WS-0417", "OS=6.2", "File=a,b.src,Line=8",
                                          "VendorID=1 [Core]", "VendorError=12 [Disk full]", "Core=2.5"}) {
                    lines.push_back(kv + entry);
                }
                break;
            case 2:  // a record that lost its end, or is its continuation
                lines.push_back(kv + (pick(2) ? "Reason=cut" : "VendorID=3 [Net]"));
                lines.push_back(kv + "A=1,B=x, y");
                break;
            case 3:  // a writer died inside its line; the next one is glued to it
                lines.push_back(kv + "VendorErr" + header(' ') + "\tReason=glued");
                break;
            case 4:
                lines.push_back(header(' ') + " [Tavrin] cache rebuilt ");
                break;
            case 5:  // a debug line cut short, with a record or a debug line glued behind
                lines.push_back(header(' ') + " [Tavrin] cach" + header(' ') +
                                (pick(2) ? "\tReason=x" : " [Tavrin] on "));
                break;
            case 6:
                lines.push_back(header(',') + ",6.2,WS,4.1,a:1,b:2,[Tavrin],7,");
                break;
            case 7:  // a perf line with one comma too many does not parse
                lines.push_back(header(',') + ",6.2,WS,4.1,a:1,b:2,3,[Tavrin],7,");
                break;
            case 8:
                for (std::uint32_t i = pick(4); i <= 3; ++i) lines.push_back("no header, line " + std::to_string(i));
                break;
            case 9:
                lines.push_back(kv + "Reason=Windows line end\r");
                lines.push_back(kv + "Note=caf\xe9");  // not UTF-8
                break;
            case 10:
                lines.emplace_back();
                break;
            case 11:  // longer than a record may be: handed out in pieces
                for (int i = 0; i < 70; ++i) lines.push_back(kv + "K" + std::to_string(i) + "=v");
                break;
            case 12:
                lines.push_back(kv + "no equals sign");
                break;
            case 13:
                lines.push_back(header(' ') + "\tReason=" + std::string(pick(2) ? 300 : 5, 'z'));
                break;
        }
    }
    std::string log;
    for (const std::string& line : lines) log += line + '\n';
    return log;
}

}  // namespace zelktest
