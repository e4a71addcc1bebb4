#pragma once

// Private heaps. A heap keeps track of its blocks: freeing a block of another
// heap, or one already freed, is refused; destroying a heap frees what is left
// in it.

#include "win/WinTypes.h"

constexpr DWORD HEAP_ZERO_MEMORY = 0x8;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x10;

// Options are ignored; a maximum size of 0 means a growable heap, otherwise
// the bytes in use in the heap never exceed it. Null on failure.
HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
BOOL HeapDestroy(HANDLE heap);

// Null on failure (unknown heap, no memory, beyond the maximum).
void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

// With HEAP_REALLOC_IN_PLACE_ONLY the block keeps its address: it shrinks, or
// grows within the capacity it was allocated with, else null and the block is
// left as it was. Without it the block may move.
void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, SIZE_T bytes);

// The size of a block as last allocated or resized; (SIZE_T)-1 for a block
// that is not in the heap.
SIZE_T HeapSize(HANDLE heap, DWORD flags, const void* block);
