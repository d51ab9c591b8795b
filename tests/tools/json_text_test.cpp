// The tool writes JSON strings itself; nlohmann's dump (with invalid UTF-8
// replaced) is the reference each string must match byte for byte, and the
// result must parse back to the text.

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "read/log_reader.h"
#include "render/json_output.h"
#include "render/json_text.h"
#include "render/output_buffer.h"
#include "render/text_output.h"

namespace {

std::string reference(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string written(const std::string& text)
{
    std::string out;
    zelklog::appendJsonString(out, text);
    return out;
}

}  // namespace

TEST(JsonTextTest, StringsMatchTheReferenceEncoder)
{
    const std::string cases[] = {
        "",
        "plain ASCII, with / and ~ and \x7f",
        "quote \" backslash \\ tab \t line \n return \r",
        std::string("controls \x01\x08\x0c\x1f and NUL ") + '\0' + " inside",
        "UTF-8: \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "stray continuation \x80 and \xbf",
        "lead bytes that start nothing: \xc0\xaf \xc1\xbf \xf5\x80 \xff",
        "cut sequences: \xe2\x82 then \xf0\x9f\x98 then text",
        "surrogate \xed\xa0\x80 and beyond U+10FFFF \xf4\x90\x80\x80",
        "overlong \xe0\x80\xaf and \xf0\x80\x80\xaf",
        "ends inside a sequence \xe2\x82",
        "ends on a lead byte \xf0",
        "\xe2\x28\xa1 a lead whose second byte is ASCII",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(written(text), reference(text)) << text;
    }
}

// Texts are checked eight bytes at a time, their last bytes by a word that
// overlaps the ones before: a byte that needs escaping must be seen at every
// place of every length around those word edges.
TEST(JsonTextTest, EveryPlaceAroundTheWordEdgesIsChecked)
{
    const std::string awkward[] = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\xc3\xa9", "\xff", "\xe2\x82"};
    for (std::size_t size = 1; size <= 25; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (const std::string& bytes : awkward) {
                std::string text(size, 'a');
                text.replace(at, 1, bytes);
                ASSERT_EQ(written(text), reference(text)) << "size " << size << ", at " << at;
            }
        }
    }
}

TEST(JsonTextTest, ValidTextParsesBackWhole)
{
    const std::string text = std::string("a\"b\\c\td\ne\x01\xc3\xa9") + '\0' + "z";
    EXPECT_EQ(nlohmann::json::parse(written(text)).get<std::string>(), text);
}

TEST(JsonTextTest, NumbersArePlainDecimal)
{
    for (const long long value : {0LL, 7LL, -42LL, 9223372036854775807LL, -9223372036854775807LL - 1}) {
        std::string out;
        zelklog::appendJsonNumber(out, value);
        EXPECT_EQ(out, nlohmann::json(value).dump());
    }
}

// A record's text and JSON grow the output as they are written: a record many
// times the output's first room, starting just short of its end, comes out
// whole, each text escaped in full.
TEST(JsonTextTest, RecordsLargerThanTheOutputsRoomComeOutWhole)
{
    const std::string controls(20000, '\x01');  // six bytes each in JSON, four in text
    const std::string mixed = "caf\xC3\xA9 \"x\" \xFF" + std::string(30000, 'a');
    const std::string error = "12 [" + controls + "]";  // the record's views point into these
    zelklog::LogRecord record;
    record.form = zelklog::LineForm::KeyValue;
    record.hasHeader = true;
    record.header = {"2024/03/07", "14:05:09", "812"};
    record.firstLine = record.lastLine = 1;
    record.entries = {{"Reason", controls}, {"OS", mixed}, {"VendorError", error}};
    zelklog::RecordContext context;
    context.file = "log";

    const std::string before(4000, '-');
    zelklog::OutputBuffer json;
    json += before;
    zelklog::appendRecordJson(json, record, context);
    ASSERT_EQ(json.view().substr(0, before.size()), before);
    const nlohmann::json object = nlohmann::json::parse(json.view().substr(before.size()));
    EXPECT_EQ(object["entries"][0]["value"], controls);
    EXPECT_EQ(object["entries"][1]["value"], "caf\xC3\xA9 \"x\" \xEF\xBF\xBD" + std::string(30000, 'a'));
    EXPECT_EQ(object["fields"]["description"], controls);

    zelklog::OutputBuffer text;
    text += before;
    zelklog::appendRecordBlock(text, record, "log");
    std::string escaped;
    for (std::size_t i = 0; i < controls.size(); ++i) escaped += "\\x01";
    const std::string_view block = text.view().substr(before.size());
    EXPECT_NE(block.find("  Reason       " + escaped + "\n"), std::string_view::npos);
    EXPECT_NE(block.find("  VendorError  12 [" + escaped + "]\n"), std::string_view::npos);
    EXPECT_EQ(block.back(), '\n');
}
