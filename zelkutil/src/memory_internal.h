#pragma once

#include <cstddef>

namespace zelkutil::detail {

// Every block handed to callers comes from here, so that memory_free, compiled
// into the same module, always returns it to the same heap.
void* allocateBlock(std::size_t size);

}  // namespace zelkutil::detail
