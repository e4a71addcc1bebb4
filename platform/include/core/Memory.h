#pragma once

// The core library's memory blocks.

#include <cstddef>
#include <memory>

// A new block of `size` bytes, zero-filled; null when memory is short (the
// caller raises "CORE_MEM_ALLOC_FAILED").
void* NvNewPtr(size_t size);
// A new block of `size` bytes at an address that is a multiple of `alignment`
// (a power of two), zero-filled, for unbuffered file I/O; null when memory is
// short or the alignment is not a power of two. Counted, scripted and freed
// as NvNewPtr blocks are.
void* NvNewAlignedPtr(size_t size, size_t alignment);
// Frees a block of NvNewPtr or NvNewAlignedPtr; null is allowed.
void NvDisposePtr(void* block);

struct NvPtrDeleter {
    void operator()(void* block) const { NvDisposePtr(block); }
};
// std::unique_ptr owning an NvNewPtr block.
template <class T = unsigned char>
using UniqueNvPtr = std::unique_ptr<T, NvPtrDeleter>;
