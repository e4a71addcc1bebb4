#pragma once

// The pools of buffers that the RYD export fills and the file manager writes:
// ten pools (0 video, 1 ANC, 2 to 9 the audio pairs 1 to 8) of at most 220
// buffers each, shared with the file manager's record callback. One mutex
// guards the pool table, the buffers and their in-use flags; every operation
// holds it for its whole run and calls nothing outside while holding it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "filemgr/FileMgr.h"
#include "threads/Mutex.h"

// AcquireBuffer and ReleaseBuffer answers.
inline constexpr int32_t kRydBufferOK = 4;
inline constexpr int32_t kRydBufferPoolExhausted = 2;
inline constexpr int32_t kRydBufferUnknown = 3;

inline constexpr int32_t kRydVideoPool = 0;
inline constexpr int32_t kRydAncPool = 1;
inline constexpr int32_t kRydFirstAudioPool = 2;
inline constexpr int32_t kRydPoolCount = 10;
inline constexpr int64_t kRydPoolLimit = 220;

struct RydBuffer {
    uint8_t inUse = 0;
    MEMBUF record;
    int32_t poolId = 0;
};

class RydBufferManager {
public:
    RydBufferManager();
    // Frees every buffer: none may still be with the file manager.
    ~RydBufferManager();
    RydBufferManager(const RydBufferManager&) = delete;
    RydBufferManager& operator=(const RydBufferManager&) = delete;

    // A free buffer of the pool whose data holds at least `size` bytes, its
    // record cleared but for data and capacity: kRydBufferOK and *out, or
    // kRydBufferPoolExhausted when the pool has `limit` buffers in use (or
    // there is no such pool). Raises "CORE_MEM_ALLOC_FAILED" when a data
    // block cannot be had; the pool is then as before.
    int32_t AcquireBuffer(uint32_t size, MEMBUF** out, int32_t pool);
    // Makes the buffer of this record free again: kRydBufferOK, or
    // kRydBufferUnknown for a record that is not one of ours or not in use.
    int32_t ReleaseBuffer(MEMBUF* record);

    // in use + n < limit.
    bool HasRoom(int32_t pool, int64_t n);
    // At least one audio pool has made buffers and each that has holds at
    // least n in use.
    bool AudioPoolsFull(int64_t n);

    int64_t InUse(int32_t pool);
    int64_t Created(int32_t pool);

private:
    struct Pool {
        int64_t limit = kRydPoolLimit;
        int64_t created = 0;
        int64_t inUse = 0;
    };

    // Makes the buffer's data block hold `size` bytes and clears its record
    // but for data and capacity.
    static void Prepare(RydBuffer& buffer, uint32_t size, int32_t pool);

    Threads::Mutex m_mutex;
    std::array<Pool, kRydPoolCount> m_pools{};
    std::map<const MEMBUF*, std::unique_ptr<RydBuffer>> m_buffers;
};
