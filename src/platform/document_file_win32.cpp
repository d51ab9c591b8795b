#include "platform/document_file.h"

namespace zelk::platform {

bool loadDocumentFile(pugi::xml_document& document, const TStr& path)
{
    // The narrow load_file would read the path in the ANSI code page; the wide
    // one takes UTF-16 as the system does.
    const auto* wide = reinterpret_cast<const wchar_t*>(path.toUtf16LE());
    if (wide == nullptr) {
        document.reset();
        return false;
    }
    return document.load_file(wide, pugi::parse_default, pugi::encoding_auto).status == pugi::status_ok;
}

}  // namespace zelk::platform
