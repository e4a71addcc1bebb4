#pragma once

// The operating-system layer and small tools of the transport-stream library:
// ticks, sleep, locks, a fixed-block pool, a private heap with counters that
// several threads may change, and bounded text formatting.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "win/Sync.h"
#include "win/WinTypes.h"

namespace NS_ParseTS3 {

// Milliseconds of the system tick count, wrapping at 2^32.
uint32_t GetTicks();
// now - start modulo 2^32, so a wrap between the two is no jump.
uint32_t TicksElapsed(uint32_t start, uint32_t now);
HRESULT SleepMs(uint32_t ms);

// Critical sections; a null lock is E_POINTER.
HRESULT InitLock(CRITICAL_SECTION* lock);
HRESULT DeleteLock(CRITICAL_SECTION* lock);
HRESULT Lock(CRITICAL_SECTION* lock);
HRESULT Unlock(CRITICAL_SECTION* lock);

// Holds a critical section for a scope.
class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION* lock) : m_lock(lock) { Lock(m_lock); }
    ~ScopedLock() { Unlock(m_lock); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

// count blocks of blockSize bytes in one allocation, handed out first-free.
class BlockPool {
public:
    BlockPool() = default;
    ~BlockPool() { Release(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // E_UNEXPECTED when already initialised; E_OUTOFMEMORY when the blocks
    // cannot be allocated.
    HRESULT Init(uint32_t count, uint32_t blockSize);
    // The first free block in index order; E_FAIL when none is free.
    HRESULT Alloc(uint8_t** block, uint32_t* size);
    // E_INVALIDARG unless size is the block size and block starts a block of
    // this pool.
    HRESULT Free(const void* block, uint32_t size);
    HRESULT Release();

    HRESULT GetInfo(uint32_t* count, uint32_t* blockSize) const;  // E_UNEXPECTED before Init
    uint32_t GetBlockSize() const { return m_blockSize; }         // 0 before Init
    uint32_t GetBlockCount() const { return m_blockCount; }

    // One character per block, "x" used and "." free, cut to length - 1 and
    // terminated; "not initialized" before Init. E_INVALIDARG for a null
    // buffer or length 0.
    HRESULT UsageMap(char* buffer, uint32_t length) const;
    HRESULT UsageMap(char16_t* buffer, uint32_t length) const;

private:
    template <typename Char>
    HRESULT UsageMapOf(Char* buffer, uint32_t length) const;

    std::unique_ptr<uint8_t[]> m_base;
    uint32_t m_blockSize = 0;
    uint32_t m_blockCount = 0;
    std::unique_ptr<uint8_t[]> m_used;  // 1 used, 0 free
};

// Fixed-size blocks from a private Windows heap, counted with atomics so that
// several threads may allocate and free.
class PrivateHeap {
public:
    PrivateHeap() = default;
    ~PrivateHeap();
    PrivateHeap(const PrivateHeap&) = delete;
    PrivateHeap& operator=(const PrivateHeap&) = delete;

    // E_OUTOFMEMORY when the heap cannot be made; E_UNEXPECTED when one exists.
    HRESULT Create(uint32_t initialSize, uint32_t blockSize);
    HRESULT Destroy();
    HRESULT Alloc(void** block, uint32_t* size);
    HRESULT Free(void* block, uint32_t size);
    // In place only: S_FALSE (1) when the block cannot grow where it is.
    HRESULT Resize(void* block, uint32_t oldSize, uint32_t newSize);
    HRESULT GetStats(int32_t* bytesInUse, int32_t* blocksInUse) const;

private:
    HANDLE m_heap = nullptr;
    uint32_t m_initialSize = 0;
    uint32_t m_blockSize = 0;
    std::atomic<int32_t> m_blocksInUse{0};
    std::atomic<int32_t> m_bytesInUse{0};
};

// printf formatting into count characters. The formats are narrow (UTF-8);
// the W forms write the text as UTF-16. The answer is the formatter's count:
// the characters written, count when the text filled the buffer exactly, -1
// when it did not fit or on an error. The buffer is always terminated (a text
// that fills or overflows it keeps count - 1 characters); count 0 writes
// nothing and answers -1.
int32_t VFormatA(char* buffer, uint32_t count, const char* format, va_list args);
int32_t VFormatW(char16_t* buffer, uint32_t count, const char* format, va_list args);
int32_t FormatA(char* buffer, uint32_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t FormatW(char16_t* buffer, uint32_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// As FormatW, but -1 whenever the text was cut, also when it filled the buffer.
int32_t FormatWCapped(char16_t* buffer, uint32_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace NS_ParseTS3
