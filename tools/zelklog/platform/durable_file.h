#pragma once

#include <string>

// A small file replaced whole, so that a reader (or a restart after a crash
// or power loss) finds either the old content or the new, never a mix.
namespace zelklog::platform {

// Writes content to PATH.tmp, flushes it to the disk, renames it over path
// and flushes the folder's entry. False with the reason in error.
bool replaceFileDurably(const std::string& utf8Path, const std::string& content, std::string& error);

}  // namespace zelklog::platform
