// The error-code table's index against the plain walk over the same document.
// The input drives a generator of tables: components and codes drawn from a
// few numbers so that they repeat, written in every form that pugixml's
// as_int reads (hex, signs, blanks, trailing text, overflow, nothing), with
// missing and repeated NAME, ERROR and DESCRIPTION elements, elements in the
// wrong place, texts of every kind, and now and then a broken file. Two tables
// are loaded in turn into one object, with a failed load, a SetPathName and
// an empty path between them, and after each step every number the files use
// is asked both ways.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include <pugixml.hpp>

#include <zelk/errortable.h>

#include "platform/document_file.h"
#include "errortable/table_walk.h"
#include "fuzz_support.h"

namespace {

using zelk::detail::walkErrorDescription;
using zelk::detail::walkTableDescription;
using zelk::detail::walkVendorName;

// Gives a test access to the protected lookup within one element.
class OpenTable : public ZelkErrorTable {
public:
    using ZelkErrorTable::GetVendorErrorDescription;
    using ZelkErrorTable::ZelkErrorTable;
};

class TableWriter {
public:
    explicit TableWriter(FuzzedDataProvider& input) : mInput(input) {}

    std::string document()
    {
        std::string xml;
        if (mInput.ConsumeBool()) xml += "<?xml version=\"1.0\"?>";
        if (mInput.ConsumeIntegralInRange(0, 7) == 0) xml += "<!-- before -->";
        const int roots = mInput.ConsumeIntegralInRange(0, 7) == 0 ? 2 : 1;
        for (int r = 0; r < roots; ++r) {
            const char* root =
                pick({"ERRORTABLES", "ERRORTABLES", "ERRORTABLES", "ERRORTABLES", "TABLES", "errortables"});
            xml += std::string("<") + root + ">";
            const int items = mInput.ConsumeIntegralInRange(0, 12);
            for (int i = 0; i < items && mInput.remaining_bytes() > 0; ++i) xml += topLevelItem();
            xml += std::string("</") + root + ">";
        }
        // A broken file: the load fails and the table must answer nothing.
        if (mInput.ConsumeIntegralInRange(0, 15) == 0 && !xml.empty()) {
            xml.resize(mInput.ConsumeIntegralInRange<std::size_t>(0, xml.size() - 1));
        }
        return xml;
    }

private:
    const char* pick(std::initializer_list<const char*> choices)
    {
        const std::size_t index = mInput.ConsumeIntegralInRange<std::size_t>(0, choices.size() - 1);
        return choices.begin()[index];
    }

    // Few values, so that components and codes meet again in one file.
    long long value()
    {
        static const long long values[] = {0, 1, 2, 3, -1, 16, 255, INT_MAX, INT_MIN, 4294967295LL};
        return values[mInput.ConsumeIntegralInRange<std::size_t>(0, sizeof values / sizeof values[0] - 1)];
    }

    // A number in one of the forms as_int reads, or one it reads as 0.
    std::string number()
    {
        const long long v = value();
        const unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
        const std::string sign = v < 0 ? "-" : "";
        char hex[32];
        switch (mInput.ConsumeIntegralInRange(0, 13)) {
            case 0:
                return std::to_string(v);
            case 1:
                std::snprintf(hex, sizeof hex, "0x%llx", magnitude);
                return sign + hex;
            case 2:
                std::snprintf(hex, sizeof hex, "0X%llX", magnitude);
                return sign + hex;
            case 3:
                return "  " + (v < 0 ? sign : "+") + std::to_string(magnitude);
            case 4:
                return sign + "00" + std::to_string(magnitude);
            case 5:
                return std::to_string(v) + pick({"abc", " 7", ".5", "x1"});
            case 6:
                return sign + "99999999999";
            case 7:
                return "0xFFFFFFFF";
            case 8:
                return "";
            case 9:
                return pick({"abc", "0x", "-", "+", " ", "0xg"});
            case 10:
                return "\t\n" + std::to_string(v);
            case 11:
                return std::to_string(v) + "000000000000";
            case 12:
                return sign + "0x" + std::string(12, 'f');
            default:
                return mInput.ConsumeRandomLengthString(12);
        }
    }

    std::string attribute(const char* name)
    {
        switch (mInput.ConsumeIntegralInRange(0, 9)) {
            case 0:
                return "";  // missing
            case 1:
                return std::string(" ") + name + "='" + number() + "'";
            case 2:
                return std::string(" OTHER=\"1\" ") + name + "=\"" + number() + "\"";
            case 3:
                return std::string(" ") + pick({"vendorid", "code", "ID"}) + "=\"" + number() + "\"";
            default:
                return std::string(" ") + name + "=\"" + number() + "\"";
        }
    }

    // Element content: child_value() is the first text or CDATA child.
    std::string text()
    {
        switch (mInput.ConsumeIntegralInRange(0, 11)) {
            case 0:
                return "";
            case 1:
                return "  spaced  ";
            case 2:
                return "Disk &amp; Tape &#x41;&#66;";
            case 3:
                return "<![CDATA[a<b & c]]>";
            case 4:
                return "<!-- note -->after";
            case 5:
                return "<X>inner</X>after";
            case 6:
                return "\xC3\x9C"
                       "berwachung";
            case 7:
                return "a\r\nb";
            case 8:
                return mInput.ConsumeRandomLengthString(16);  // may break the file
            default:
                return "Text" + std::to_string(mInput.ConsumeIntegralInRange(0, 99));
        }
    }

    std::string element(const char* name, const std::string& attributes, const std::string& content)
    {
        if (content.empty() && mInput.ConsumeBool()) return std::string("<") + name + attributes + "/>";
        return std::string("<") + name + attributes + ">" + content + "</" + name + ">";
    }

    std::string error(int depth)
    {
        std::string content;
        const int children = mInput.ConsumeIntegralInRange(0, 3);
        for (int c = 0; c < children; ++c) {
            switch (mInput.ConsumeIntegralInRange(0, 7)) {
                case 0:
                    content += element("NAME", "", text());
                    break;
                case 1:
                    if (depth < 3) content += error(depth + 1);
                    break;
                case 2:
                    content += text();
                    break;
                case 3:
                    content += element("X", "", element("DESCRIPTION", "", text()));
                    break;
                default:
                    content += element("DESCRIPTION", "", text());
                    break;
            }
        }
        return element("ERROR", attribute("CODE"), content);
    }

    std::string table(int depth)
    {
        std::string content;
        const int children = mInput.ConsumeIntegralInRange(0, 8);
        for (int c = 0; c < children && mInput.remaining_bytes() > 0; ++c) {
            switch (mInput.ConsumeIntegralInRange(0, 11)) {
                case 0:
                case 1:
                    content += element("NAME", "", text());
                    break;
                case 2:
                    content += element("DESCRIPTION", "", text());
                    break;
                case 3:
                    if (depth < 3) content += table(depth + 1);
                    break;
                case 4:
                    content += element("X", "", mInput.ConsumeBool() ? error(depth) : element("NAME", "", text()));
                    break;
                case 5:
                    content += text();
                    break;
                case 6:
                    content += element("error", attribute("CODE"), element("DESCRIPTION", "", text()));
                    break;
                default:
                    content += error(depth);
                    break;
            }
        }
        return element("TABLE", attribute("VENDORID"), content);
    }

    std::string topLevelItem()
    {
        switch (mInput.ConsumeIntegralInRange(0, 11)) {
            case 0:
                return element("GROUP", "", table(1));
            case 1:
                return element("NAME", "", text());
            case 2:
                return error(0);
            case 3:
                return "<!-- c --><?pi x?>";
            case 4:
                return text();
            case 5:
                return element("table", attribute("VENDORID"), element("NAME", "", text()));
            default:
                return table(0);
        }
    }

    FuzzedDataProvider& mInput;
};

// Every number written in an attribute anywhere in the document, read as
// as_int reads it.
void collectNumbers(const pugi::xml_node& node, std::vector<int>& numbers)
{
    for (const pugi::xml_attribute attribute : node.attributes()) numbers.push_back(attribute.as_int());
    for (const pugi::xml_node child : node.children()) collectNumbers(child, numbers);
}

// The numbers the files use first, then their neighbours and the ends of the
// int range; bounded, so that an input costs little.
std::vector<int> numbersToAsk(const pugi::xml_document& a, const pugi::xml_document& b)
{
    std::vector<int> used;
    collectNumbers(a, used);
    collectNumbers(b, used);
    std::vector<int> candidates = used;
    for (int n : used) {
        if (n != INT_MAX) candidates.push_back(n + 1);
        if (n != INT_MIN) candidates.push_back(n - 1);
    }
    candidates.insert(candidates.end(), {0, 1, -1, INT_MIN, INT_MAX});
    std::vector<int> asked;
    std::set<int> seen;
    for (int n : candidates) {
        if (asked.size() == 48) break;
        if (seen.insert(n).second) asked.push_back(n);
    }
    return asked;
}

// The table must answer what the walk over `reference` answers, or nothing at
// all when its last load failed.
void compare(OpenTable& table, const pugi::xml_document* reference, const std::vector<int>& numbers)
{
    for (int vendor : numbers) {
        const TStr name = reference ? walkVendorName(*reference, vendor) : TStr();
        FUZZ_CHECK(table.GetVendorName(vendor) == name);
        for (int code : numbers) {
            const TStr description = reference ? walkErrorDescription(*reference, vendor, code) : TStr();
            FUZZ_CHECK(table.GetErrorDescription(vendor, code) == description);
        }
    }
    if (reference == nullptr) return;
    // The protected lookup still walks the element it is given.
    int asked = 0;
    for (const pugi::xml_node element : reference->child("ERRORTABLES").children()) {
        if (++asked > 4) break;
        for (int code : numbers)
            FUZZ_CHECK(table.GetVendorErrorDescription(element, code) == walkTableDescription(element, code));
    }
}

struct TableFile {
    TStr path;
    pugi::xml_document document;
    bool loads = false;
};

void writeTable(TableFile& file, const std::string& name, const std::string& xml)
{
    const std::string path = zelkfuzz::scratchDir() + "/" + name;
    FUZZ_CHECK(zelkfuzz::writeFile(path, xml));
    file.path = TStr(path.c_str());
    // The reference is read the way the table reads its file.
    file.loads = zelk::platform::loadDocumentFile(file.document, file.path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    TableWriter writer(input);
    TableFile first;
    TableFile second;
    writeTable(first, "first.xml", writer.document());
    writeTable(second, "second.xml", writer.document());
    const std::vector<int> numbers = numbersToAsk(first.document, second.document);
    auto answers = [](const TableFile& file) { return file.loads ? &file.document : nullptr; };

    OpenTable table(first.path);
    compare(table, nullptr, numbers);  // not loaded yet
    FUZZ_CHECK(table.Load() == first.loads);
    compare(table, answers(first), numbers);

    // A new path alone changes nothing; the reload answers from the new file.
    table.SetPathName(second.path);
    compare(table, answers(first), numbers);
    FUZZ_CHECK(table.Load() == second.loads);
    compare(table, answers(second), numbers);

    // A failed load unloads; a good one after it answers again.
    table.SetPathName(TStr((zelkfuzz::scratchDir() + "/missing.xml").c_str()));
    FUZZ_CHECK(!table.Load());
    compare(table, nullptr, numbers);
    table.SetPathName(first.path);
    FUZZ_CHECK(table.Load() == first.loads);
    compare(table, answers(first), numbers);

    table.SetPathName(TStr());
    FUZZ_CHECK(!table.Load());
    compare(table, nullptr, numbers);
    return 0;
}
