/*
 * On POSIX the text comes back unchanged, byte for byte.
 */
#include "logfile/c_locale_text.h"

namespace zelktest {

std::string cLocaleFieldText(const std::string& utf8) { return utf8; }

}  // namespace zelktest
