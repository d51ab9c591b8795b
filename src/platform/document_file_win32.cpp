#include "platform/document_file.h"

#include <zelkutil_internal/wide_text.h>

namespace zelk::platform {

bool loadDocumentFile(pugi::xml_document& document, const TStr& path)
{
    // The narrow load_file would read the path in the ANSI code page; the wide
    // one takes UTF-16 as the system does.
    const wchar_t* wide = zelkutil::detail::wideOf(path);
    if (wide == nullptr) {
        document.reset();
        return false;
    }
    return document.load_file(wide, pugi::parse_default, pugi::encoding_auto).status == pugi::status_ok;
}

}  // namespace zelk::platform
