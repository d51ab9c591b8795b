/*
 * Exposes ZELKUTIL_VERSION_TEXT through a plain function call, so callers needn't name it.
 */
#include "zelkutil/locations.h"

const char* zelkUtilVersionString() { return ZELKUTIL_VERSION_TEXT; }
