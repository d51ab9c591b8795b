#pragma once

namespace zelktest {

// The error-code table the tests log against: component 1 is "Core" and its
// code 12 "Disk full", as in the product's sample table.
inline const char* coreErrorTableXml()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ERRORTABLES>\n"
           "  <TABLE VENDORID=\"1\"><NAME>Core</NAME>\n"
           "    <ERROR CODE=\"12\"><DESCRIPTION>Disk full</DESCRIPTION></ERROR>\n"
           "  </TABLE>\n"
           "</ERRORTABLES>\n";
}

}  // namespace zelktest
