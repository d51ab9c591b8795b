#include "cli/options.h"

#include <cstdint>
#include <limits>

#include "read/utf8_text.h"

namespace zelklog {
std::optional<int> parseInt32(std::string_view text)
{
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) pos = 1;
    if (pos == text.size()) return std::nullopt;
    const long long limit =
        negative ? -static_cast<long long>(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    long long magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

CLI::Option* addIntOption(CLI::App& app, const std::string& name, int& target, const std::string& description)
{
    return addIntOption(
        app, name, [&target](int value) { target = value; }, description);
}

CLI::Option* addIntOption(CLI::App& app, const std::string& name, std::function<void(int)> store,
                          const std::string& description)
{
    CLI::Validator checked(
        [](std::string& value) -> std::string {
            if (parseInt32(value)) return {};
            return "'" + value + "' is not a whole number from -2147483648 to 2147483647";
        },
        "");
    auto convert = [store](const std::string& value) { store(*parseInt32(value)); };
    return app.add_option_function<std::string>(name, convert, description)->check(checked)->type_name("N");
}

CLI::Validator logText(bool forbidComma)
{
    return CLI::Validator(
        [forbidComma](std::string& value) -> std::string {
            if (!isValidUtf8(value)) return "the text is not valid UTF-8";
            if (value.find_first_of("\r\n") != std::string::npos) {
                return "the text holds a line break, which would split the log line";
            }
            if (forbidComma && value.find(',') != std::string::npos) {
                return "'" + value + "' holds a comma, which would shift the columns of the log";
            }
            return {};
        },
        "");
}

}  // namespace zelklog
