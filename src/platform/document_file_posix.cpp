#include "platform/document_file.h"

#include <sys/stat.h>

namespace zelk::platform {

bool loadDocumentFile(pugi::xml_document& document, const TStr& path)
{
    const char* native = path.toUtf8();
    // Only regular files: pugixml would block on a FIFO, and on a directory
    // it takes the huge size that lseek reports and tries to allocate it.
    struct stat status {};
    if (native == nullptr || ::stat(native, &status) != 0 || !S_ISREG(status.st_mode)) {
        document.reset();
        return false;
    }
    return document.load_file(native, pugi::parse_default, pugi::encoding_auto).status == pugi::status_ok;
}

}  // namespace zelk::platform
