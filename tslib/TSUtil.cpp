/*
 * Wraps Windows ticks, sleep and critical sections, and adds two block allocators and bounded
 * printf-style formatting. BlockPool cuts one allocation into equal blocks tracked by a flag
 * array, while PrivateHeap passes requests to its own Windows heap and keeps counters beside it.
 * The narrow and the wide formatter share one rule for their return value, and the variadic forms
 * only forward to them. Both allocators need Init or Create before blocks can be had.
 */
#include "tslib/TSUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unicode/unistr.h>

#include "win/Heap.h"
#include "win/Time.h"

namespace NS_ParseTS3 {

uint32_t GetTicks() { return GetTickCount(); }

// Unsigned subtraction handles the wrap: from 0xFFFFFFF0 to 0x10 gives 32.
uint32_t TicksElapsed(uint32_t start, uint32_t now) { return now - start; }

HRESULT SleepMs(uint32_t ms) {
    Sleep(ms);
    return S_OK;
}

namespace {

// The operation is a template argument, so the four wrappers below share one null check.
template <void (*Operation)(CRITICAL_SECTION*)>
HRESULT OnLock(CRITICAL_SECTION* lock) {
    if (!lock) return E_POINTER;
    Operation(lock);
    return S_OK;
}

}  // namespace

HRESULT InitLock(CRITICAL_SECTION* lock) { return OnLock<InitializeCriticalSection>(lock); }
HRESULT DeleteLock(CRITICAL_SECTION* lock) { return OnLock<DeleteCriticalSection>(lock); }
HRESULT Lock(CRITICAL_SECTION* lock) { return OnLock<EnterCriticalSection>(lock); }
HRESULT Unlock(CRITICAL_SECTION* lock) { return OnLock<LeaveCriticalSection>(lock); }

// ---- BlockPool

HRESULT BlockPool::Init(uint32_t count, uint32_t blockSize) {
    // A pool in use must be released first, or blocks already handed out would lose their memory.
    if (m_base || m_used) return E_UNEXPECTED;
    // Multiplied in 64 bits: 65536 blocks of 65536 bytes would be 0 in 32 bits. The check below
    // matters where size_t is narrower.
    const uint64_t bytes = uint64_t(count) * blockSize;
    if (bytes > SIZE_MAX) return E_OUTOFMEMORY;
    // Both arrays are held in locals until both exist, so a failure leaves the pool uninitialised.
    // The flags start at zero, meaning free; the block bytes are not cleared.
    std::unique_ptr<uint8_t[]> base(new (std::nothrow) uint8_t[size_t(bytes)]);
    std::unique_ptr<uint8_t[]> used(new (std::nothrow) uint8_t[count]());
    if ((bytes && !base) || !used) return E_OUTOFMEMORY;
    m_base = std::move(base);
    m_used = std::move(used);
    m_blockCount = count;
    m_blockSize = blockSize;
    return S_OK;
}

// Scans the flags from index 0, so the cost grows with the number of used blocks. The pool takes
// no lock itself; threads that share it must serialise their calls.
HRESULT BlockPool::Alloc(uint8_t** block, uint32_t* size) {
    if (!block || !size) return E_POINTER;
    if (!m_base || m_blockSize == 0) return E_FAIL;
    for (uint32_t i = 0; i < m_blockCount; ++i) {
        if (m_used[i]) continue;
        m_used[i] = 1;
        *block = m_base.get() + size_t(i) * m_blockSize;
        *size = m_blockSize;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT BlockPool::Free(const void* block, uint32_t size) {
    if (!m_base || !block || size != m_blockSize || m_blockSize == 0) return E_INVALIDARG;
    const auto* p = static_cast<const uint8_t*>(block);
    const uint8_t* base = m_base.get();
    if (p < base || p >= base + size_t(m_blockCount) * m_blockSize) return E_INVALIDARG;
    const size_t offset = size_t(p - base);
    // Only the start of a block is accepted: with 188-byte blocks, offset 376 is block 2 and 377
    // is refused.
    if (offset % m_blockSize != 0) return E_INVALIDARG;
    m_used[offset / m_blockSize] = 0;
    return S_OK;
}

// Ends the life of all blocks, so pointers from Alloc must not be used afterwards. Init may then
// be called again, and a repeated Release does no harm.
HRESULT BlockPool::Release() {
    m_base.reset();
    m_used.reset();
    m_blockCount = 0;
    m_blockSize = 0;
    return S_OK;
}

HRESULT BlockPool::GetInfo(uint32_t* count, uint32_t* blockSize) const {
    if (!m_used) return E_UNEXPECTED;
    if (count) *count = m_blockCount;
    if (blockSize) *blockSize = m_blockSize;
    return S_OK;
}

template <typename Char>
HRESULT BlockPool::UsageMapOf(Char* buffer, uint32_t length) const {
    if (!buffer || length == 0) return E_INVALIDARG;
    uint32_t written = 0;
    if (!m_used) {
        static constexpr char kNotInitialized[] = "not initialized";
        // Testing written + 1 keeps a place for the terminator: length 4 gives at most 3
        // characters.
        for (; written + 1 < length && kNotInitialized[written]; ++written) {
            buffer[written] = Char(kNotInitialized[written]);
        }
    } else {
        for (; written + 1 < length && written < m_blockCount; ++written) {
            buffer[written] = Char(m_used[written] ? 'x' : '.');
        }
    }
    buffer[written] = Char(0);
    return S_OK;
}

HRESULT BlockPool::UsageMap(char* buffer, uint32_t length) const {
    return UsageMapOf(buffer, length);
}

HRESULT BlockPool::UsageMap(char16_t* buffer, uint32_t length) const {
    return UsageMapOf(buffer, length);
}

// ---- PrivateHeap

PrivateHeap::~PrivateHeap() {
    if (m_heap) Destroy();
}

HRESULT PrivateHeap::Create(uint32_t initialSize, uint32_t blockSize) {
    // A second heap would leak the first one with its blocks.
    if (m_heap) return E_UNEXPECTED;
    // A maximum size of 0 makes the heap growable. Without HEAP_NO_SERIALIZE, Windows serialises
    // the heap calls, which lets several threads allocate.
    m_heap = HeapCreate(0, initialSize, 0);
    if (!m_heap) return E_OUTOFMEMORY;
    m_initialSize = initialSize;
    m_blockSize = blockSize;
    m_blocksInUse = 0;
    m_bytesInUse = 0;
    return S_OK;
}

// Frees every block still allocated. If Windows refuses, the handle and the counters stay as they
// were.
HRESULT PrivateHeap::Destroy() {
    if (!m_heap) return E_UNEXPECTED;
    if (!HeapDestroy(m_heap)) return E_FAIL;
    m_heap = nullptr;
    m_initialSize = 0;
    m_blockSize = 0;
    m_blocksInUse = 0;
    m_bytesInUse = 0;
    return S_OK;
}

HRESULT PrivateHeap::Alloc(void** block, uint32_t* size) {
    if (!m_heap) return E_UNEXPECTED;
    if (!block || !size) return E_POINTER;
    void* p = HeapAlloc(m_heap, 0, m_blockSize);
    if (!p) return E_FAIL;
    *block = p;
    *size = m_blockSize;
    // Counted only after success, so a failed allocation leaves the counters alone.
    m_blocksInUse.fetch_add(1);
    m_bytesInUse.fetch_add(int32_t(m_blockSize));
    return S_OK;
}

// The size is not checked against the block; it must be the block's current size, after any
// Resize, or the byte counter drifts.
HRESULT PrivateHeap::Free(void* block, uint32_t size) {
    if (!m_heap) return E_UNEXPECTED;
    if (!HeapFree(m_heap, 0, block)) return E_INVALIDARG;
    m_blocksInUse.fetch_sub(1);
    m_bytesInUse.fetch_sub(int32_t(size));
    return S_OK;
}

HRESULT PrivateHeap::Resize(void* block, uint32_t oldSize, uint32_t newSize) {
    if (!m_heap) return E_UNEXPECTED;
    void* p = HeapReAlloc(m_heap, HEAP_REALLOC_IN_PLACE_ONLY, block, newSize);
    // The block keeps its old size and the counter is unchanged. S_FALSE passes SUCCEEDED, so the
    // caller must test for it.
    if (!p) return S_FALSE;
    if (p != block) return E_FAIL;
    // The signed difference also covers shrinking: 4096 to 1024 adds -3072.
    m_bytesInUse.fetch_add(int32_t(newSize) - int32_t(oldSize));
    return S_OK;
}

// The two counters are loaded one after the other, so during other threads' calls they may not
// belong to the same moment.
HRESULT PrivateHeap::GetStats(int32_t* bytesInUse, int32_t* blocksInUse) const {
    if (!m_heap) return E_UNEXPECTED;
    if (bytesInUse) *bytesInUse = m_bytesInUse.load();
    if (blocksInUse) *blocksInUse = m_blocksInUse.load();
    return S_OK;
}

// ---- Formatting

namespace {

// The formatter's count of a text of `length` characters in `count`.
int32_t FormatterCount(int64_t length, uint32_t count) {
    // With count 10, a length of 9 gives 9, 10 gives 10 and 11 gives -1.
    if (length < 0 || length > int64_t(count)) return -1;
    return int32_t(length);
}

}  // namespace

int32_t VFormatA(char* buffer, uint32_t count, const char* format, va_list args) {
    if (!buffer || count == 0 || !format) return -1;
    const int length = std::vsnprintf(buffer, count, format, args);
    if (length < 0) buffer[0] = 0;
    return FormatterCount(length, count);
}

// Formats to a temporary UTF-8 string of the measured size, converts it whole and only then cuts
// it, so a cut cannot split a UTF-8 sequence. Lengths are in UTF-16 units, not bytes.
int32_t VFormatW(char16_t* buffer, uint32_t count, const char* format, va_list args) {
    if (!buffer || count == 0 || !format) return -1;
    va_list measure;
    // The measuring pass consumes its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(measure, args);
    const int bytes = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (bytes < 0) {
        buffer[0] = 0;
        return -1;
    }
    std::string narrow(size_t(bytes) + 1, '\0');
    std::vsnprintf(narrow.data(), narrow.size(), format, args);
    narrow.resize(size_t(bytes));
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(narrow);
    const uint32_t length = uint32_t(wide.length());
    const uint32_t kept = std::min(length, count - 1);
    std::copy_n(wide.getBuffer(), kept, buffer);
    buffer[kept] = 0;
    return FormatterCount(length, count);
}

int32_t FormatA(char* buffer, uint32_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t result = VFormatA(buffer, count, format, args);
    va_end(args);
    return result;
}

int32_t FormatW(char16_t* buffer, uint32_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t result = VFormatW(buffer, count, format, args);
    va_end(args);
    return result;
}

int32_t FormatWCapped(char16_t* buffer, uint32_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t result = VFormatW(buffer, count, format, args);
    va_end(args);
    // VFormatW answers count for a text of exactly count characters though the last one was cut;
    // here that becomes -1.
    return (result < 0 || uint32_t(result) >= count) ? -1 : result;
}

}  // namespace NS_ParseTS3
