#include "tslib/PESReassembler.h"

namespace NS_ParseTS3 {

void PESReassembler::SetCallback(PESChunkCallback callback, void* context) {
    m_callback = callback;
    m_context = context;
}

void PESReassembler::ClearCallback() { SetCallback(nullptr, nullptr); }

void PESReassembler::Reset() {
    m_state = 0;
    m_header.Clear();
    m_position.Clear();
    m_headerBytesSeen = 0;
    m_payloadCount = kNoCount;
}

void PESReassembler::Deliver(const uint8_t* data, uint32_t n, const PESHeaderInfo* header,
                             const StreamPosition* position) {
    PESChunk chunk;
    chunk.Data = data;
    chunk.Length = n;
    chunk.Header = header;
    chunk.Position = position;
    if (header) {
        // The first chunk reports what the previous packet carried; the count
        // then runs for this packet, its own bytes included.
        chunk.Count = m_payloadCount;
        m_payloadCount = n;
    } else if (m_payloadCount != kNoCount) {
        m_payloadCount += n;
    }
    if (m_callback) m_callback(&chunk, m_context);
}

HRESULT PESReassembler::Push(const uint8_t* data, uint32_t n, bool payloadUnitStart,
                             const StreamPosition* position) {
    if (!data && n) return E_POINTER;
    if (payloadUnitStart) {
        m_state = 0;
        PESHeaderInfo header;
        if (FAILED(ParsePESHeader(&header, data, n)) || !header.IsValid()) {
            // The rest of a refused packet must not pass as more of the last one.
            m_state = 2;
            return S_OK;
        }
        StreamPosition where;
        if (position) where = *position;
        if (header.HeaderLength < n) {
            m_header = header;
            m_position = where;
            Deliver(data + header.HeaderLength, n - header.HeaderLength, &m_header, &m_position);
            return S_OK;
        }
        m_header = header;
        m_position = where;
        m_headerBytesSeen = n;
        m_state = 1;
        return S_OK;
    }
    if (m_state == 1) {
        if (uint64_t(m_headerBytesSeen) + n > m_header.HeaderLength) {
            const uint32_t rest = m_header.HeaderLength - m_headerBytesSeen;
            m_state = 0;
            Deliver(data + rest, n - rest, &m_header, &m_position);
        } else {
            m_headerBytesSeen += n;
        }
        return S_OK;
    }
    if (m_state == 2) return S_OK;
    if (n) Deliver(data, n, nullptr, position);
    return S_OK;
}

HRESULT PESReassembler::PushRecord(const PESPushRecord* record) {
    if (!record) return E_POINTER;
    return Push(record->Data, record->Length, record->PayloadUnitStart != 0, record->Position);
}

}  // namespace NS_ParseTS3
