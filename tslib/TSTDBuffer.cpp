/*
 * Decides when payload may be sent, by modelling the receiver's audio buffers and by holding video
 * to its bit rate. A caller advances a model to the current time, asks whether more data fits, and
 * then adds what it sent. The audio model records where each access unit starts in its main
 * buffer; when a unit falls due, its bytes leave and the remaining positions shift down, so a
 * position stays the distance from the buffer's front.
 */
#include "tslib/TSTDBuffer.h"

#include <algorithm>

#include "tslib/PacketWriter.h"
#include "tslib/TSTDLeakMethod.h"

namespace NS_ParseTS3 {

// ---- AccessUnitTable ----

void AccessUnitTable::Clear() {
    for (uint32_t i = 0; i < kSlots; ++i) {
        m_dts[i] = 0;
        m_position[i] = 0;
        m_header[i] = 0;
    }
    m_head = 0;
    m_count = 0;
    m_shift = 0;
    m_dtsOrdered = true;
    m_positionsOrdered = true;
}

// Example: an entry added at 400 with m_shift 0 reads 250 after ShiftDown(150). One added then at
// 300 is stored as 450 and reads 300. A shift beyond the stored value reads as 0.
uint32_t AccessUnitTable::PositionAt(uint32_t slot) const {
    const uint64_t stored = m_position[Index(slot)];
    return stored > m_shift ? uint32_t(stored - m_shift) : 0;
}

bool AccessUnitTable::Add(uint64_t dts, uint32_t position, uint32_t headerBytes) {
    if (m_count == kSlots) return false;
    if (position == kEmpty) return true;
    if (m_count > 0) {
        const uint32_t last = Index(m_count - 1);
        // The flags compare neighbours only, which is enough for a non-decreasing order. Once
        // false, a flag stays so until the table empties or CheckOrder runs; that costs a scan but
        // does not change an answer.
        if (dts < m_dts[last]) m_dtsOrdered = false;
        if (position < PositionAt(m_count - 1)) m_positionsOrdered = false;
    }
    const uint32_t i = Index(m_count);
    m_dts[i] = dts;
    m_position[i] = uint64_t(position) + m_shift;
    m_header[i] = headerBytes;
    ++m_count;
    return true;
}

int32_t AccessUnitTable::FindDue(uint64_t time) const {
    // In DTS order the first entry is the earliest, so if it is not due, none is. Out of order,
    // with DTS 300 and 100 at time 200, the scan returns slot 1.
    if (m_dtsOrdered) return m_count > 0 && m_dts[m_head] <= time ? 0 : -1;
    for (uint32_t s = 0; s < m_count; ++s)
        if (m_dts[Index(s)] <= time) return int32_t(s);
    return -1;
}

int32_t AccessUnitTable::FindBefore(uint32_t bytes) const {
    if (m_positionsOrdered) return m_count > 0 && PositionAt(0) < bytes ? 0 : -1;
    for (uint32_t s = 0; s < m_count; ++s)
        if (PositionAt(s) < bytes) return int32_t(s);
    return -1;
}

bool AccessUnitTable::Get(int32_t slot, Entry* out) const {
    if (slot < 0 || uint32_t(slot) >= m_count || !out) return false;
    const uint32_t s = uint32_t(slot);
    out->DTS = m_dts[Index(s)];
    out->Position = PositionAt(s);
    out->HeaderBytes = m_header[Index(s)];
    // A unit ends where the next one starts: positions 0 and 400 give the first a length of 400.
    // The last entry has no such end yet.
    out->HasLength = s + 1 < m_count && PositionAt(s + 1) >= out->Position;
    out->Length = out->HasLength ? PositionAt(s + 1) - out->Position : 0;
    return true;
}

void AccessUnitTable::Remove(int32_t slot) {
    if (slot < 0 || uint32_t(slot) >= m_count) return;
    if (slot == 0) {
        m_head = Index(1);
    } else {
        // Later entries move down one place to keep arrival order without gaps. This leaves an
        // ordered table ordered, so the flags need no new check.
        for (uint32_t s = uint32_t(slot); s + 1 < m_count; ++s) {
            const uint32_t to = Index(s), from = Index(s + 1);
            m_dts[to] = m_dts[from];
            m_position[to] = m_position[from];
            m_header[to] = m_header[from];
        }
    }
    if (--m_count == 0) Clear();
}

// Moves all entries in one step. Positions that stop at 0 still do not decrease from slot to slot,
// so the order flag holds.
void AccessUnitTable::ShiftDown(uint32_t bytes) { m_shift += bytes; }

void AccessUnitTable::ShiftUp(uint32_t bytes) {
    // Rare (no model uses it): positions are set anew, with the wrap of a
    // 32-bit position.
    for (uint32_t s = 0; s < m_count; ++s) m_position[Index(s)] = uint32_t(PositionAt(s) + bytes);
    // Only now, because PositionAt in the loop still needs the old shift. The order is checked
    // again since a wrapped position may have become smaller than its neighbour.
    m_shift = 0;
    CheckOrder();
}

void AccessUnitTable::CheckOrder() {
    m_dtsOrdered = true;
    m_positionsOrdered = true;
    for (uint32_t s = 1; s < m_count; ++s) {
        if (m_dts[Index(s)] < m_dts[Index(s - 1)]) m_dtsOrdered = false;
        if (PositionAt(s) < PositionAt(s - 1)) m_positionsOrdered = false;
    }
}

// ---- VESBufSim_CBR ----

void VESBufSim_CBR::ClearAccessUnit() {
    m_au = VESBufSimAccessUnit{0xFFFFFFFFu, 0, 0, 0};
    m_auSent = 0;
}

HRESULT VESBufSim_CBR::Init(const VESBufSimParams* params) {
    if (!params) return E_POINTER;
    m_params = *params;
    m_now = params->StartTime;
    ClearAccessUnit();
    m_firstByteTime = kNoTime;
    m_payloadTotal = 0;
    m_headerTotal = 0;
    return S_OK;
}

HRESULT VESBufSim_CBR::SetAccessUnit(const VESBufSimAccessUnit* au) {
    if (!au) return E_POINTER;
    ClearAccessUnit();
    m_au = *au;
    return S_OK;
}

HRESULT VESBufSim_CBR::AdvanceTo(uint64_t time) {
    m_now = time;
    return S_OK;
}

HRESULT VESBufSim_CBR::AddFirstBytes(uint32_t bytes, const VESBufSimAccessUnit*) {
    return AddBytes(bytes);
}

HRESULT VESBufSim_CBR::AddBytes(uint32_t bytes) {
    if (m_firstByteTime == kNoTime) m_firstByteTime = m_now;
    // m_auSent is 0 after SetAccessUnit, so the whole PES header is counted with the unit's first
    // bytes and left out of the rate test later.
    if (m_auSent == 0) m_headerTotal += m_au.HeaderBytes;
    m_payloadTotal += bytes;
    m_auSent += bytes;
    return S_OK;
}

HRESULT VESBufSim_CBR::CannotAccept(uint32_t) {
    // No vbv_delay means no earliest time, whatever the DTS.
    if (m_au.SendAhead != kNoSendAhead) {
        // Stops at 0 where the send-ahead time exceeds the DTS, as the unsigned difference would
        // wrap to a far future time.
        const uint64_t earliest = m_au.DTS > m_au.SendAhead ? m_au.DTS - m_au.SendAhead : 0;
        if (earliest > m_now) return 1;
    }
    if (m_firstByteTime == kNoTime) return 0;
    if (m_now <= m_firstByteTime) return 1;  // no time elapsed: the rate is unbounded
    // The header total can run ahead of the payload total when a first packet carries only part of
    // a header; the minimum keeps the difference from wrapping.
    const double esBits = double(m_payloadTotal - std::min(m_headerTotal, m_payloadTotal)) * 8.0;
    const double seconds = double(m_now - m_firstByteTime) / 27000.0 / 1000.0;
    // Example: at 8000000 bit/s, 100000 elementary bytes are 800000 bits and need 0.1 s, or
    // 2700000 ticks. After 1350000 ticks the average is 16000000 bit/s, so the payload waits.
    return double(m_params.BitRate) >= esBits / seconds ? 0 : 1;
}

// ---- VESBufSim_LeakMethod ----

template class VESBufSim_LeakMethodOn<AccessUnitTable>;

// ---- AudioTSTDBuffer ----

HRESULT AudioTSTDBuffer::Init(uint32_t mainBufferBytes, uint64_t startTime) {
    m_mainSize = mainBufferBytes;
    m_startTime = startTime;
    m_lastTime = startTime;
    m_transportBytes = 0;
    m_mainBytes = 0;
    m_table.Clear();
    return S_OK;
}

HRESULT AudioTSTDBuffer::AdvanceTo(uint64_t time) {
    if (time < m_lastTime) return E_INVALIDARG;
    // 2 Mbit/s is 2 bits in 27 ticks: 27000 ticks (1 ms) give 2000 bits, or 250 bytes.
    const uint64_t drained = (time - m_lastTime) * 2 / 27 / 8;
    m_transportBytes = drained >= m_transportBytes ? 0 : uint32_t(m_transportBytes - drained);
    HRESULT hr = S_OK;
    const int32_t due = m_table.FindDue(time);
    if (due >= 0) {
        AccessUnitTable::Entry e{};
        m_table.Get(due, &e);
        uint32_t removed;
        if (e.HasLength) {
            // Everything up to the unit's end leaves. With units at 0 and 400 and 700 bytes held,
            // 400 go, 300 stay and the second unit moves to position 0.
            removed = std::min(m_mainBytes, e.Position + e.Length);
        } else {
            removed = m_mainBytes;  // all that has arrived of the last unit
            // FAILED is true for this code, yet the call has taken effect: the bytes are gone and
            // the time has moved on.
            hr = kTSTDUnknownAccessUnitSize;
        }
        m_mainBytes -= removed;
        m_table.Remove(due);
        m_table.ShiftDown(removed);
    }
    m_lastTime = time;
    return hr;
}

uint32_t AudioTSTDBuffer::AcceptableBytes() const {
    // Compared before subtracting, because Add does not limit the transport level and it may stand
    // above 512.
    const uint32_t transportFree =
        m_transportBytes < kTransportBufferBytes ? kTransportBufferBytes - m_transportBytes : 0;
    const uint32_t mainFree = m_mainBytes < m_mainSize ? m_mainSize - m_mainBytes : 0;
    return std::min(transportFree, mainFree);
}

HRESULT AudioTSTDBuffer::AddBytes(uint32_t bytes, const uint64_t* dts) {
    return Add(bytes, bytes, dts);
}

HRESULT AudioTSTDBuffer::AddPacket(uint32_t payload, const uint64_t* dts) {
    if (payload > kTSPayloadBytes) return E_INVALIDARG;
    return Add(kTSPacketBytes, payload, dts);
}

HRESULT AudioTSTDBuffer::Add(uint32_t transportBytes, uint32_t mainBytes, const uint64_t* dts) {
    const uint32_t mainFree = m_mainBytes < m_mainSize ? m_mainSize - m_mainBytes : 0;
    if (mainBytes > mainFree) return E_OUTOFMEMORY;
    // Recorded before m_mainBytes grows, so the position is the offset of the unit's first byte.
    if (dts) m_table.Add(*dts, m_mainBytes);
    m_transportBytes += transportBytes;
    m_mainBytes += mainBytes;
    return S_OK;
}

}  // namespace NS_ParseTS3
