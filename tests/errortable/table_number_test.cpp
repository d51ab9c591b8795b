// The index reads component and code numbers itself; every form must read as
// pugixml's as_int reads it, which the walks and so the answers rest on.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "errortable/table_number.h"

namespace {

int asInt(const std::string& text)
{
    pugi::xml_document document;
    pugi::xml_attribute attribute = document.append_child("E").append_attribute("N");
    attribute.set_value(text.c_str());
    return attribute.as_int();
}

void expectSameAsPugixml(const std::string& text)
{
    EXPECT_EQ(zelk::detail::readTableNumber(text.c_str()), asInt(text)) << "text \"" << text << "\"";
}

// The edges one at a time: each row is a rule that a hand-written reader
// could get wrong (wrap, clamp, prefix, what ends the digits).
TEST(TableNumber, ReadsEveryFormAsAsIntDoes)
{
    const char* const cases[] = {
        "",
        " ",
        "abc",
        "+",
        "-",
        "0",
        "-0",
        "+0",
        "7",
        "100000",
        "999999999",
        "000000000000000000012",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "3999999999",
        "4000000000",
        "4294967295",
        "4294967296",
        "4999999999",
        "5000000000",
        "9999999999",
        "99999999999",
        "10000000000",
        "-4294967296",
        "0x",
        "0X",
        "0xg",
        "-0x",
        "0x0",
        "0x7fffffff",
        "0x80000000",
        "-0x80000000",
        "-0x80000001",
        "0xFFFFFFFF",
        "0x00000000FFFFFFFF",
        "0x100000000",
        "0xffffffffffff",
        "-0xffffffffffff",
        "0xaBcDeF",
        "0x1G",
        "0x:",
        "0x@",
        "0x`",
        "0xF`",
        " \t\r\n12",
        "\v12",
        "\f12",
        "+-1",
        "-+1",
        "--1",
        "  -  1",
        "12abc",
        "12 34",
        "1.5",
        "1e5",
        "0012",
        "-0012",
        "00x12",
        "0 x12",
        "+0x10",
        "\xC3\x9C"
        "1",
        "1\xFF",
        "1\x80"
        "2",
        "\x80",
        "٣",
    };
    for (const char* text : cases) expectSameAsPugixml(text);
}

// Every combination of blanks, sign, prefix, zeros, digits and what follows
// them, so that the rules meet each other.
TEST(TableNumber, CombinedFormsReadAsAsIntDoes)
{
    const std::vector<std::string> blanks = {"", " ", "\t\n\r "};
    const std::vector<std::string> signs = {"", "+", "-"};
    const std::vector<std::string> prefixes = {"", "0x", "0X"};
    const std::vector<std::string> zeros = {"", "0", "0000000000"};
    const std::vector<std::string> digits = {"",           "1",          "9",          "12",         "123456789",
                                             "2147483647", "2147483648", "4294967295", "4294967296", "7fffffff",
                                             "80000000",   "FFFFFFFF",   "100000000",  "42949672950"};
    const std::vector<std::string> tails = {"", "\"", " 1", "z"};
    for (const auto& b : blanks)
        for (const auto& s : signs)
            for (const auto& p : prefixes)
                for (const auto& z : zeros)
                    for (const auto& d : digits)
                        for (const auto& t : tails) expectSameAsPugixml(b + s + p + z + d + t);
}

}  // namespace
