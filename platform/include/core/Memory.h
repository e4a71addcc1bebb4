#pragma once

// The core library's memory blocks.

#include <cstddef>
#include <memory>

// A new block of `size` bytes, zero-filled; null when memory is short (the
// caller raises "CORE_MEM_ALLOC_FAILED").
void* NvNewPtr(size_t size);
// Frees a block of NvNewPtr; null is allowed.
void NvDisposePtr(void* block);

struct NvPtrDeleter {
    void operator()(void* block) const { NvDisposePtr(block); }
};
// std::unique_ptr owning an NvNewPtr block.
template <class T = unsigned char>
using UniqueNvPtr = std::unique_ptr<T, NvPtrDeleter>;
