/*
 * Lends out reusable memory records from numbered pools and takes them back. Acquiring picks an
 * idle buffer of the same pool, or makes a new one while the pool is below its limit. Releasing
 * only clears the in-use flag, so a data block stays allocated for the next caller until it is
 * outgrown or the destructor frees it. The map is keyed by the address of the record inside each
 * buffer, which is how a bare record pointer leads back to its buffer.
 */
#include "ImportExport/RydExport/RydBufferManager.h"

#include <utility>

#include "core/Memory.h"
#include "core/XError.h"

namespace {

// Pool numbers index m_pools directly, so a caller's number is checked first: -1 and 10 are both
// refused.
bool ValidPool(int32_t pool) { return pool >= 0 && pool < kRydPoolCount; }

}  // namespace

RydBufferManager::RydBufferManager() : m_mutex("RydBufferManagerMutex", 1) {}

RydBufferManager::~RydBufferManager() {
    // The map's unique_ptr frees the RydBuffer only; its data block is a raw NvNewPtr block and
    // has to go by hand.
    for (auto& [record, buffer] : m_buffers) NvDisposePtr(buffer->record.data);
}

// Blocks grow and never shrink: a 1000-byte block asked for 600 is kept, asked for 1500 it is
// replaced by a new one. Old contents are not copied over.
void RydBufferManager::Prepare(RydBuffer& buffer, uint32_t size, int32_t pool) {
    MEMBUF& record = buffer.record;
    uint8_t* data = record.data;
    uint32_t capacity = record.capacity;
    if (capacity < size) {
        // The old block goes only once the new one is there.
        auto* block = static_cast<uint8_t*>(NvNewPtr(size));
        if (block == nullptr) +XError("CORE_MEM_ALLOC_FAILED");
        NvDisposePtr(data);
        data = block;
        capacity = size;
    }
    // This wipes whatever the last use left in the record, so the block and its capacity are put
    // back from the locals.
    record = MEMBUF{};
    record.data = data;
    record.capacity = capacity;
    buffer.poolId = pool;
}

int32_t RydBufferManager::AcquireBuffer(uint32_t size, MEMBUF** out, int32_t pool) {
    Threads::MutexTenure tenure(m_mutex);
    if (!ValidPool(pool)) return kRydBufferPoolExhausted;
    Pool& p = m_pools[size_t(pool)];
    if (p.inUse >= p.limit) return kRydBufferPoolExhausted;

    RydBuffer* chosen = nullptr;
    for (auto& [record, buffer] : m_buffers) {
        if (buffer->inUse == 0 && buffer->poolId == pool) {
            chosen = buffer.get();
            break;
        }
    }
    if (chosen != nullptr) {
        Prepare(*chosen, size, pool);
    } else {
        if (p.created >= p.limit) return kRydBufferPoolExhausted;
        // Until the map takes it, this local owns the buffer. If Prepare raises, the buffer goes
        // with it and no counter has moved yet.
        auto made = std::make_unique<RydBuffer>();
        Prepare(*made, size, pool);
        chosen = made.get();
        // The key stays valid because moving the unique_ptr does not move the RydBuffer it points
        // to.
        m_buffers.emplace(&chosen->record, std::move(made));
        ++p.created;
    }
    chosen->inUse = 1;
    ++p.inUse;
    *out = &chosen->record;
    return kRydBufferOK;
}

int32_t RydBufferManager::ReleaseBuffer(MEMBUF* record) {
    Threads::MutexTenure tenure(m_mutex);
    const auto it = m_buffers.find(record);
    // A buffer given back twice must not count twice.
    if (it == m_buffers.end() || it->second->inUse == 0) return kRydBufferUnknown;
    it->second->inUse = 0;
    --m_pools[size_t(it->second->poolId)].inUse;
    return kRydBufferOK;
}

bool RydBufferManager::HasRoom(int32_t pool, int64_t n) {
    Threads::MutexTenure tenure(m_mutex);
    if (!ValidPool(pool)) return false;
    const Pool& p = m_pools[size_t(pool)];
    // The comparison is strict: with a limit of 220 and n = 1, 218 in use gives true (219 < 220)
    // and 219 gives false.
    return p.inUse + n < p.limit;
}

bool RydBufferManager::AudioPoolsFull(int64_t n) {
    Threads::MutexTenure tenure(m_mutex);
    bool anyMade = false;
    for (int32_t pool = kRydFirstAudioPool; pool < kRydPoolCount; ++pool) {
        const Pool& p = m_pools[size_t(pool)];
        // A pool that never made a buffer has no say. With n = 10 and two used pools at 12 and 9,
        // the second one makes the answer false.
        if (p.created == 0) continue;
        anyMade = true;
        if (p.inUse < n) return false;
    }
    return anyMade;
}

int64_t RydBufferManager::InUse(int32_t pool) {
    Threads::MutexTenure tenure(m_mutex);
    return ValidPool(pool) ? m_pools[size_t(pool)].inUse : 0;
}

int64_t RydBufferManager::Created(int32_t pool) {
    Threads::MutexTenure tenure(m_mutex);
    return ValidPool(pool) ? m_pools[size_t(pool)].created : 0;
}
