#include "memory_internal.h"

#include <cstdlib>

#include "zelkutil/tstr.h"

namespace zelkutil_detail {

void* allocateBlock(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

}  // namespace zelkutil_detail

void memory_free(void* block) { std::free(block); }
