// The error-code table against a map built from the same document in one
// pass: random XML is written to a file, loaded, and every component and code
// that the file lists is looked up, together with some that it does not list.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <pugixml.hpp>

#include <zelk/errortable.h>

#include "fuzz_support.h"

namespace {

// What the table must answer: the first NAME among the TABLEs of a component,
// and the description of a code in the component's first TABLE only.
struct Expected {
    std::map<int, std::string> names;
    std::map<std::pair<int, int>, std::string> descriptions;
    std::set<int> seen;
    std::set<int> vendors;  // the components and codes to ask for
    std::set<int> codes;
};

// Queries per input stay bounded: at most this many components and codes.
constexpr std::size_t kMaxAsked = 48;

Expected expectedAnswers(const pugi::xml_document& document)
{
    Expected expected;
    const pugi::xml_node root = document.child("ERRORTABLES");
    for (pugi::xml_node table = root.first_child(); table; table = table.next_sibling()) {
        if (table.type() != pugi::node_element || std::string(table.name()) != "TABLE") continue;
        const int vendor = table.attribute("VENDORID").as_int();
        const bool firstTable = !expected.seen.count(vendor);
        expected.seen.insert(vendor);
        if (expected.vendors.size() < kMaxAsked) expected.vendors.insert(vendor);
        const pugi::xml_node name = table.child("NAME");
        if (name && !expected.names.count(vendor)) expected.names[vendor] = name.child_value();
        for (pugi::xml_node error = table.first_child(); error; error = error.next_sibling()) {
            if (error.type() != pugi::node_element || std::string(error.name()) != "ERROR") continue;
            const int code = error.attribute("CODE").as_int();
            if (expected.codes.size() < kMaxAsked) expected.codes.insert(code);
            if (!firstTable) continue;
            const std::pair<int, int> key{vendor, code};
            if (expected.descriptions.count(key)) continue;
            const pugi::xml_node description = error.child("DESCRIPTION");
            expected.descriptions[key] = description ? description.child_value() : "";
        }
    }
    return expected;
}

std::string lookupOr(const std::map<int, std::string>& map, int key)
{
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = zelkfuzz::scratchDir() + "/ZelkErrorCodes.xml";
    FUZZ_CHECK(zelkfuzz::writeFile(path, bytes));

    pugi::xml_document reference;
    const bool parses = reference.load_buffer(bytes.data(), bytes.size()).status == pugi::status_ok;

    ZelkErrorTable table{TStr(path.c_str())};
    FUZZ_CHECK(table.Load() == parses);

    Expected expected;
    if (parses) expected = expectedAnswers(reference);
    // Numbers the file does not list, and the ends of the int range.
    std::set<int> vendors = expected.vendors;
    std::set<int> codes = expected.codes;
    for (int extra : {0, -1, INT_MIN, INT_MAX}) {
        vendors.insert(extra);
        codes.insert(extra);
    }
    if (!expected.vendors.empty()) vendors.insert(*expected.vendors.rbegin() + (*expected.vendors.rbegin() < INT_MAX));

    for (int vendor : vendors) {
        FUZZ_CHECK(table.GetVendorName(vendor) == TStr(lookupOr(expected.names, vendor).c_str()));
        for (int code : codes) {
            auto it = expected.descriptions.find({vendor, code});
            const std::string want = it == expected.descriptions.end() ? std::string() : it->second;
            FUZZ_CHECK(table.GetErrorDescription(vendor, code) == TStr(want.c_str()));
        }
    }
    // A table whose last load failed answers nothing.
    table.SetPathName(TStr((zelkfuzz::scratchDir() + "/missing.xml").c_str()));
    FUZZ_CHECK(!table.Load());
    for (int vendor : expected.vendors) {
        FUZZ_CHECK(table.GetVendorName(vendor).isEmpty());
    }
    return 0;
}
