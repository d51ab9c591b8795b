#include "ship/ship_state.h"

#include <fstream>
#include <sstream>

#include "platform/durable_file.h"

// One line per log behind a first line that names the format:
//   zelklog-ship-state 1
//   VOLUME FILE END LINES|- NAME
// NAME (the rest of the line) has '\' and line feeds escaped as \\ and \n.
namespace zelklog {
namespace {

constexpr const char* kFirstLine = "zelklog-ship-state 1";

std::string escaped(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

bool ShipState::load(const std::string& path, std::string& error)
{
    mLogs.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // no state yet (a missing file; an unreadable one fails at the first save)
    std::string line;
    if (!std::getline(in, line) || line != kFirstLine) {
        error = path + " is not a state file of zelklog ship";
        return false;
    }
    std::size_t number = 1;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        std::istringstream fields(line);
        ShipPosition position;
        std::string lines;
        fields >> position.volume >> position.file >> position.end >> lines;
        if (!fields || fields.get() != ' ') {
            error = path + ": line " + std::to_string(number) + " does not parse";
            return false;
        }
        if (lines != "-") {
            try {
                position.lines = static_cast<std::size_t>(std::stoull(lines));
            } catch (const std::exception&) {
                error = path + ": line " + std::to_string(number) + " does not parse";
                return false;
            }
        }
        std::string name;
        std::getline(fields, name);
        mLogs[unescaped(name)] = position;
    }
    return true;
}

bool ShipState::save(const std::string& path, std::string& error) const
{
    return platform::replaceFileDurably(path, text(), error);
}

std::string ShipState::text() const
{
    std::string text = std::string(kFirstLine) + '\n';
    for (const auto& [name, position] : mLogs) {
        text += std::to_string(position.volume) + ' ' + std::to_string(position.file) + ' ' +
                std::to_string(position.end) + ' ' + (position.lines ? std::to_string(*position.lines) : "-") + ' ' +
                escaped(name) + '\n';
    }
    return text;
}

const ShipPosition* ShipState::find(const std::string& log) const
{
    const auto found = mLogs.find(log);
    return found == mLogs.end() ? nullptr : &found->second;
}

}  // namespace zelklog
