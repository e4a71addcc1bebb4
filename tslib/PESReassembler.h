#pragma once

// Turns the payloads of transport packets back into PES payload chunks: the
// first chunk of a PES packet comes with its parsed header, the rest follow as
// continuation chunks. A header may be cut by the end of its transport packet.

#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/PESHeader.h"

namespace NS_ParseTS3 {

inline constexpr uint64_t kNoCount = ~uint64_t(0);

struct PESChunk {
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
    const PESHeaderInfo* Header = nullptr;  // on the first chunk of a packet only
    const StreamPosition* Position = nullptr;
    // On a first chunk: the payload bytes of the PES packet before it (all
    // ones when there was none since Reset).
    uint64_t Count = kNoCount;
};

using PESChunkCallback = void (*)(const PESChunk* chunk, void* context);

// One transport packet's payload.
struct PESPushRecord {
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
    uint8_t PayloadUnitStart = 0;
    const StreamPosition* Position = nullptr;
};

class PESReassembler {
public:
    void SetCallback(PESChunkCallback callback, void* context);
    void ClearCallback();
    // Between packets, no count.
    void Reset();

    HRESULT Push(const uint8_t* data, uint32_t n, bool payloadUnitStart,
                 const StreamPosition* position);
    // E_POINTER for a null record.
    HRESULT PushRecord(const PESPushRecord* record);

private:
    void Deliver(const uint8_t* data, uint32_t n, const PESHeaderInfo* header,
                 const StreamPosition* position);

    // 0 between packets, 1 inside a header that continues, 2 skipping a refused packet
    uint32_t m_state = 0;
    PESHeaderInfo m_header;
    StreamPosition m_position;
    uint32_t m_headerBytesSeen = 0;
    uint64_t m_payloadCount = kNoCount;
    PESChunkCallback m_callback = nullptr;
    void* m_context = nullptr;
};

}  // namespace NS_ParseTS3
