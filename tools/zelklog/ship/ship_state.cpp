#include "ship/ship_state.h"

#include <fstream>
#include <sstream>

#include "platform/durable_file.h"

// One line per log behind a first line that names the format:
//   zelklog-ship-state 3
//   VOLUME FILE BASE END LINES|- AT HEX|- COPY NAME
// AT and HEX: the known bytes and their offset; COPY: LOG.1 at a start on
// an empty log, VOLUME:FILE, or "none" when there was none, else "-"; NAME
// (the rest of the line) has '\' and line feeds escaped as \\ and \n.
// Read still: format 2, without COPY, and format 1, VOLUME FILE END LINES|-
// NAME (base 0, no bytes known).
namespace zelklog {
namespace {

constexpr const char* kFirstLine = "zelklog-ship-state 3";
constexpr const char* kFirstLineV2 = "zelklog-ship-state 2";
constexpr const char* kFirstLineV1 = "zelklog-ship-state 1";

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xf];
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unhex(const std::string& text, std::string& out)
{
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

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

std::string copyText(const std::optional<platform::FileIdentity>& copy)
{
    if (!copy) return "-";
    if (!copy->exists) return "none";
    return std::to_string(copy->volume) + ':' + std::to_string(copy->id);
}

bool parseCopy(const std::string& text, std::optional<platform::FileIdentity>& copy)
{
    if (text == "-") return true;
    copy.emplace();
    if (text == "none") return true;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
        text.find_first_not_of("0123456789:") != std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        return false;
    }
    try {
        copy->volume = std::stoull(text.substr(0, colon));
        copy->id = std::stoull(text.substr(colon + 1));
    } catch (const std::exception&) {
        return false;
    }
    copy->exists = true;
    return true;
}

}  // namespace

bool ShipState::load(const std::string& path, std::string& error)
{
    mLogs.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // no state yet (a missing file; an unreadable one fails at the first save)
    std::string line;
    const bool first = static_cast<bool>(std::getline(in, line));
    const bool v1 = first && line == kFirstLineV1;
    const bool v2 = first && line == kFirstLineV2;
    if (!first || (!v1 && !v2 && line != kFirstLine)) {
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
        std::uint64_t at = 0;
        std::string bytes;
        std::string copy = "-";
        if (v1) {
            fields >> position.volume >> position.file >> position.end >> lines;
        } else {
            fields >> position.volume >> position.file >> position.base >> position.end >> lines >> at >> bytes;
            if (!v2) fields >> copy;
        }
        const auto unparsed = [&] {
            error = path + ": line " + std::to_string(number) + " does not parse";
            return false;
        };
        if (!fields || fields.get() != ' ' || position.end < position.base || !parseCopy(copy, position.copyAtStart)) {
            return unparsed();
        }
        if (lines != "-") {
            try {
                position.lines = static_cast<std::size_t>(std::stoull(lines));
            } catch (const std::exception&) {
                return unparsed();
            }
        }
        if (!v1 && bytes != "-") {
            auto known = std::make_shared<KnownBytes>();
            known->at = at;
            if (!unhex(bytes, known->bytes) || known->bytes.empty()) return unparsed();
            position.known = std::move(known);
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
        const bool known = position.known && !position.known->bytes.empty();
        text += std::to_string(position.volume) + ' ' + std::to_string(position.file) + ' ' +
                std::to_string(position.base) + ' ' + std::to_string(position.end) + ' ' +
                (position.lines ? std::to_string(*position.lines) : "-") + ' ' +
                (known ? std::to_string(position.known->at) + ' ' + hex(position.known->bytes) : "0 -") + ' ' +
                copyText(position.copyAtStart) + ' ' + escaped(name) + '\n';
    }
    return text;
}

const ShipPosition* ShipState::find(const std::string& log) const
{
    const auto found = mLogs.find(log);
    return found == mLogs.end() ? nullptr : &found->second;
}

}  // namespace zelklog
