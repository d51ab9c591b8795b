/*
 * Pairs malloc with free; a zero size becomes one byte, so null means failure.
 */
#include "memory_internal.h"

#include <cstdlib>

#include "zelkutil/tstr.h"

namespace zelkutil::detail {

void* allocateBlock(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

}  // namespace zelkutil::detail

void memory_free(void* block) { std::free(block); }
