#include "tslib/MpegAudioFrameAssembler.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"

namespace NS_ParseTS3 {

namespace {

// The offset of the first sync (a 0xFF byte and a byte whose upper four bits
// are ones) in data, or -1. A 0xFF in the last byte is no sync yet.
int64_t FindSync(const uint8_t* data, uint32_t n) {
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (data[i] == 0xFF && (data[i + 1] & 0xF0) == 0xF0) return i;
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

// While hunting, the buffer holds the bytes (fewer than four) of a header
// that may have begun at the end of the previous data.
bool MPEGAudioFrameAssembler::HuntInHeld(const uint8_t* data, uint32_t n, uint32_t& at) {
    while (m_fill > 0) {
        const uint32_t take = std::min(4 - m_fill, n - at);
        std::memcpy(m_buffer + m_fill, data + at, take);
        m_fill += take;
        at += take;
        if (m_fill < 4) return false;
        MPEGAudioHeader header;
        if (ParseMPEGAudioHeader(&header, m_buffer, 4)) {
            m_header = header;
            m_state = 1;
            return true;
        }
        // Not a header: the hunt goes on one byte later.
        uint32_t skip = 1;
        while (skip < m_fill && m_buffer[skip] != 0xFF) ++skip;
        std::memmove(m_buffer, m_buffer + skip, m_fill - skip);
        m_fill -= skip;
    }
    return false;
}

// Looks for the next frame header in data from at. Found: it is in the buffer
// and the state is 1. Not found: at is n, and the buffer keeps the bytes of a
// header the next data may complete.
bool MPEGAudioFrameAssembler::Hunt(const uint8_t* data, uint32_t n, uint32_t& at) {
    if (HuntInHeld(data, n, at)) return true;
    while (at < n) {
        const int64_t sync = FindSync(data + at, n - at);
        if (sync < 0) {
            if (data[n - 1] == 0xFF) {
                m_buffer[0] = 0xFF;
                m_fill = 1;
            }
            at = n;
            return false;
        }
        at += uint32_t(sync);
        if (n - at < 4) {
            m_fill = n - at;
            std::memcpy(m_buffer, data + at, m_fill);
            at = n;
            return false;
        }
        MPEGAudioHeader header;
        if (ParseMPEGAudioHeader(&header, data + at, 4)) {
            std::memcpy(m_buffer, data + at, 4);
            m_fill = 4;
            m_header = header;
            m_state = 1;
            at += 4;
            return true;
        }
        ++at;  // a false sync
    }
    return false;
}

HRESULT MPEGAudioFrameAssembler::Push(const uint8_t* data, uint32_t n,
                                      const PESHeaderInfo* pesHeader,
                                      const StreamPosition* position) {
    if (n == 0) return S_OK;
    if (!data) return E_POINTER;
    // The records of this call travel with one frame: the first whose header
    // is complete in this data.
    bool recordsPending = true;
    const auto attachOnce = [&] {
        if (m_state != 1 || !recordsPending) return;
        Attach(pesHeader, position);
        recordsPending = false;
    };
    uint32_t at = 0;
    while (at < n) {
        if (m_state == 0) {
            if (!Hunt(data, n, at)) return S_OK;
            attachOnce();
            continue;
        }
        uint32_t length = 0;
        if (!GetAudioFrameBytes(m_header, &length) || length < 4 || length + 4 > kBufferBytes) {
            // No frame can be cut at this header: hunt again behind its sync.
            Resynchronise(1);
            attachOnce();
            continue;
        }
        const uint32_t left = n - at;
        const uint32_t need = length + 4 - m_fill;
        if (left < need) {
            std::memcpy(m_buffer + m_fill, data + at, left);
            m_fill += left;
            return E_FAIL;  // more data needed
        }
        std::memcpy(m_buffer + m_fill, data + at, need);
        m_fill += need;
        at += need;
        MPEGAudioHeader next;
        if (!ParseMPEGAudioHeader(&next, m_buffer + length, 4) ||
            !IsCompatibleAudioFormat(m_header, next)) {
            // The frame is not confirmed: dropped, and the hunt starts again
            // where its successor should have begun.
            Resynchronise(length);
            attachOnce();
            continue;
        }
        Deliver(length);
        std::memmove(m_buffer, m_buffer + length, 4);
        m_fill = 4;
        m_header = next;
        attachOnce();
    }
    return S_OK;
}

// Forgets the frame being collected and hunts again in the buffered bytes
// from offset `from`: the records of the frame go with it.
void MPEGAudioFrameAssembler::Resynchronise(uint32_t from) {
    uint8_t held[kBufferBytes];
    const uint32_t count = m_fill - from;
    std::memcpy(held, m_buffer + from, count);
    Restart();
    uint32_t at = 0;
    if (!Hunt(held, count, at)) return;
    std::memcpy(m_buffer + m_fill, held + at, count - at);
    m_fill += count - at;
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
