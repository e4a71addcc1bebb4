#include "tslib/MpegAudioFrameAssembler.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace NS_ParseTS3 {

namespace {

// The offset of the first sync (twelve one bits from a byte boundary) in the
// first n - 2 bytes, or -1.
int64_t FindSync(const uint8_t* data, uint32_t n) {
    uint32_t window = 0x7777;
    for (uint32_t i = 0; i + 2 < n; ++i) {
        window = ((window << 8) | data[i]) & 0xFFFF;
        if ((window & 0xFFF0) == 0xFFF0) return int64_t(i) - 1;
    }
    return -1;
}

}  // namespace

void MPEGAudioFrameAssembler::SetCallback(MPEGAudioFrameCallback callback, void* context) {
    m_callback = callback;
    m_context = context;
}

void MPEGAudioFrameAssembler::Restart() {
    m_state = 0;
    m_fill = 0;
    m_header = {};
    m_hasRecords = false;
    m_pesHeader.Clear();
    m_position.Clear();
}

void MPEGAudioFrameAssembler::Reset() {
    Restart();
    m_frames = 0;
}

void MPEGAudioFrameAssembler::Attach(const PESHeaderInfo* pesHeader,
                                     const StreamPosition* position) {
    if (!pesHeader && !position) return;
    m_hasRecords = true;
    m_recordsFrame = m_frames;
    m_pesHeader.Clear();
    m_position.Clear();
    if (pesHeader) m_pesHeader = *pesHeader;
    if (position) m_position = *position;
}

void MPEGAudioFrameAssembler::Deliver(uint32_t length) {
    MPEGAudioFrameRecord record;
    const bool withRecords = m_hasRecords && m_recordsFrame == m_frames;
    if (withRecords) {
        record.PESHeader = m_pesHeader;
        record.Position = m_position;
        m_hasRecords = false;
        m_pesHeader.Clear();
        m_position.Clear();
    }
    record.HeaderWord = GetBE32(m_buffer);
    record.Data = m_buffer;
    record.Length = length;
    if (m_callback) {
        m_callback(&record, m_context,
                   withRecords && IsPositionSet(record.Position) ? &record.Position : nullptr);
    }
    ++m_frames;
}

HRESULT MPEGAudioFrameAssembler::Push(const uint8_t* data, uint32_t n,
                                      const PESHeaderInfo* pesHeader,
                                      const StreamPosition* position) {
    if (n == 0) return S_OK;
    if (!data) return E_POINTER;
    bool recordsPending = true;  // the records of this call travel with one frame
    uint32_t at = 0;
    while (at < n) {
        const uint8_t* rest = data + at;
        const uint32_t left = n - at;
        if (m_state == 0) {
            const int64_t sync = FindSync(rest, left);
            MPEGAudioHeader header;
            if (sync < 0 || !ParseMPEGAudioHeader(&header, rest + sync, left - uint32_t(sync))) {
                return S_OK;
            }
            std::memcpy(m_buffer, rest + sync, 4);
            m_fill = 4;
            m_header = header;
            if (recordsPending) Attach(pesHeader, position);
            recordsPending = false;
            m_state = 1;
            at += uint32_t(sync) + 4;
            continue;
        }
        uint32_t length = 0;
        if (!GetAudioFrameBytes(m_header, &length) || length < 4 || length + 4 > kBufferBytes) {
            Restart();
            return S_OK;
        }
        const uint32_t need = length + 4 - m_fill;
        if (left < need) {
            std::memcpy(m_buffer + m_fill, rest, left);
            m_fill += left;
            return E_FAIL;  // more data needed
        }
        std::memcpy(m_buffer + m_fill, rest, need);
        m_fill += need;
        at += need;
        MPEGAudioHeader next;
        if (!ParseMPEGAudioHeader(&next, m_buffer + length, 4) ||
            !IsCompatibleAudioFormat(m_header, next)) {
            Restart();
            return S_OK;
        }
        Deliver(length);
        if (recordsPending) Attach(pesHeader, position);
        recordsPending = false;
        std::memmove(m_buffer, m_buffer + length, 4);
        m_fill = 4;
        m_header = next;
    }
    return S_OK;
}

HRESULT MPEGAudioFrameAssembler::PushWithTimestamps(const uint8_t* data, uint32_t n,
                                                    const uint64_t* pts, const uint64_t* dts) {
    // Audio PES packets carry a PTS alone: a record is made for either stamp.
    if (!pts && !dts) return Push(data, n, nullptr, nullptr);
    PESHeaderInfo header;
    MakePESHeaderInfo(&header, pts, dts);
    return Push(data, n, &header, nullptr);
}

HRESULT MPEGAudioFrameAssembler::PushRecord(const MPEGAudioPushRecord* record) {
    if (!record) return E_POINTER;
    return Push(record->Data, record->Length, record->PESHeader, record->Position);
}

HRESULT MPEGAudioFrameAssembler::Flush() {
    uint32_t length = 0;
    if (m_state == 1 && GetAudioFrameBytes(m_header, &length) && m_fill >= length) {
        Deliver(length);
    }
    Restart();
    return S_OK;
}

}  // namespace NS_ParseTS3
