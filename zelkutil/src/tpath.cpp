/*
 * Wraps TStr construction and appending so that a path keeps TStr's text rules and a chained +=
 * still yields a TPath.
 */
#include "zelkutil/tstr.h"

TPath::TPath() = default;
TPath::TPath(const TStr& path) : TStr(path) {}
TPath::TPath(const char* utf8) : TStr(utf8) {}
TPath::TPath(const TPath& other) = default;
TPath& TPath::operator=(const TPath& other) = default;
TPath::~TPath() = default;

TPath& TPath::operator+=(const char* utf8)
{
    TStr::operator+=(utf8);
    return *this;
}

TPath& TPath::operator+=(const TStr& other)
{
    TStr::operator+=(other);
    return *this;
}
