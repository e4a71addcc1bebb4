#include "tslib/TSTDBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NS_ParseTS3 {

namespace {

constexpr uint64_t kOneSecond = 27000000;
constexpr uint32_t kEBHeadroom = 20;

}  // namespace

// ---- AccessUnitTable ----

void AccessUnitTable::Clear() {
    for (uint32_t i = 0; i < kSlots; ++i) {
        m_dts[i] = 0;
        m_position[i] = kEmpty;
        m_header[i] = 0;
    }
}

bool AccessUnitTable::Add(uint64_t dts, uint32_t position, uint32_t headerBytes) {
    for (uint32_t i = 0; i < kSlots; ++i) {
        if (m_position[i] == kEmpty) {
            m_dts[i] = dts;
            m_position[i] = position;
            m_header[i] = headerBytes;
            return true;
        }
    }
    return false;
}

int32_t AccessUnitTable::FindDue(uint64_t time) const {
    for (uint32_t i = 0; i < kSlots; ++i)
        if (m_position[i] != kEmpty && m_dts[i] <= time) return int32_t(i);
    return -1;
}

int32_t AccessUnitTable::FindBefore(uint32_t bytes) const {
    for (uint32_t i = 0; i < kSlots; ++i)
        if (m_position[i] != kEmpty && m_position[i] < bytes) return int32_t(i);
    return -1;
}

bool AccessUnitTable::Get(int32_t slot, Entry* out) const {
    if (slot < 0 || uint32_t(slot) >= kSlots || m_position[slot] == kEmpty || !out) return false;
    out->DTS = m_dts[slot];
    out->Position = m_position[slot];
    out->HeaderBytes = m_header[slot];
    const uint32_t next = uint32_t(slot) + 1;
    out->HasLength =
        next < kSlots && m_position[next] != kEmpty && m_position[next] >= out->Position;
    out->Length = out->HasLength ? m_position[next] - out->Position : 0;
    return true;
}

void AccessUnitTable::Remove(int32_t slot) {
    if (slot < 0 || uint32_t(slot) >= kSlots) return;
    for (uint32_t i = uint32_t(slot); i + 1 < kSlots; ++i) {
        m_dts[i] = m_dts[i + 1];
        m_position[i] = m_position[i + 1];
        m_header[i] = m_header[i + 1];
    }
    m_dts[kSlots - 1] = 0;
    m_position[kSlots - 1] = kEmpty;
    m_header[kSlots - 1] = 0;
}

void AccessUnitTable::ShiftDown(uint32_t bytes) {
    for (uint32_t i = 0; i < kSlots; ++i)
        if (m_position[i] != kEmpty)
            m_position[i] = m_position[i] > bytes ? m_position[i] - bytes : 0;
}

void AccessUnitTable::ShiftUp(uint32_t bytes) {
    for (uint32_t i = 0; i < kSlots; ++i)
        if (m_position[i] != kEmpty) m_position[i] += bytes;
}

uint32_t AccessUnitTable::Count() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < kSlots; ++i)
        if (m_position[i] != kEmpty) ++n;
    return n;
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
    if (m_auSent == 0) m_headerTotal += m_au.HeaderBytes;
    m_payloadTotal += bytes;
    m_auSent += bytes;
    return S_OK;
}

HRESULT VESBufSim_CBR::CannotAccept(uint32_t) {
    // No vbv_delay means no earliest time, whatever the DTS.
    if (m_au.SendAhead != kNoSendAhead) {
        const uint64_t earliest = m_au.DTS > m_au.SendAhead ? m_au.DTS - m_au.SendAhead : 0;
        if (earliest > m_now) return 1;
    }
    if (m_firstByteTime == kNoTime) return 0;
    if (m_now <= m_firstByteTime) return 1;  // no time elapsed: the rate is unbounded
    const double esBits = double(m_payloadTotal - std::min(m_headerTotal, m_payloadTotal)) * 8.0;
    const double seconds = double(m_now - m_firstByteTime) / 27000.0 / 1000.0;
    return double(m_params.BitRate) >= esBits / seconds ? 0 : 1;
}

// ---- VESBufSim_LeakMethod ----

void VESBufSim_LeakMethod::EmptyTracker::Reset() {
    threshold = 0;
    reachedTime = kNoTime;
    accumulated = 0;
    lastTime = kNoTime;
    wasEmpty = false;
}

void VESBufSim_LeakMethod::EmptyTracker::Update(uint32_t bytes, uint64_t time) {
    if (bytes == 0) {
        if (wasEmpty && time >= lastTime) {
            accumulated += time - lastTime;
            if (accumulated >= threshold) reachedTime = time;
        }
    } else {
        accumulated = 0;
    }
    lastTime = time;
    wasEmpty = bytes == 0;
}

HRESULT VESBufSim_LeakMethod::Init(const VESBufSimParams* params) {
    if (!params) return E_POINTER;
    m_params = *params;
    if (m_params.DelayMs == 0 && m_params.LeakRate != 0)
        m_params.DelayMs =
            uint32_t(double(m_params.BufferSize) * 8.0 / double(m_params.LeakRate) * 1000.0 + 0.5);
    m_tracker.Reset();
    m_tracker.threshold = m_params.EmptyThreshold;
    m_windowArmed = true;
    m_now = m_params.StartTime;
    m_mainBytes = 0;
    m_mainHeaderBytes = 0;
    m_ebBytes = 0;
    m_mainTable.Clear();
    m_ebTable.Clear();
    m_currentDTS = kNoTime;
    m_acceptMargin = m_params.AcceptMargin;
    return S_OK;
}

HRESULT VESBufSim_LeakMethod::SetAccessUnit(const VESBufSimAccessUnit* au) {
    if (!au) return E_POINTER;
    m_currentDTS = au->DTS;
    return S_OK;
}

uint32_t VESBufSim_LeakMethod::FreeMainBytes() const {
    const uint64_t held = uint64_t(m_mainHeaderBytes) + m_mainBytes;
    return held < m_params.BufferSize ? uint32_t(m_params.BufferSize - held) : 0;
}

HRESULT VESBufSim_LeakMethod::AddFirstBytes(uint32_t bytes, const VESBufSimAccessUnit* au) {
    if (!au) return E_POINTER;
    if (au->HeaderBytes > bytes) return E_INVALIDARG;
    if (bytes > FreeMainBytes()) return E_OUTOFMEMORY;
    m_mainTable.Add(au->DTS, m_mainBytes, au->HeaderBytes);
    m_mainHeaderBytes += au->HeaderBytes;
    m_mainBytes += bytes - au->HeaderBytes;
    return S_OK;
}

HRESULT VESBufSim_LeakMethod::AddBytes(uint32_t bytes) {
    if (bytes > FreeMainBytes()) return E_OUTOFMEMORY;
    m_mainBytes += bytes;
    return S_OK;
}

void VESBufSim_LeakMethod::Leak(uint64_t ticks) {
    if (ticks == 0) return;
    const uint32_t ebFree = m_params.VBVBytes > m_ebBytes ? m_params.VBVBytes - m_ebBytes : 0;
    const double bits = std::trunc(double(ticks) / 27000000.0 * double(m_params.LeakRate));
    const uint64_t byRate = bits >= 8.0 * double(std::numeric_limits<uint32_t>::max())
                                ? std::numeric_limits<uint32_t>::max()
                                : uint64_t(bits) / 8;
    const uint32_t n = uint32_t(std::min<uint64_t>({ebFree, m_mainBytes, byRate}));
    if (n == 0) return;
    // Every access unit that starts within the leaked bytes moves on with
    // them, so that no main-buffer position is left pointing before the
    // buffer's output.
    for (int32_t slot; (slot = m_mainTable.FindBefore(n)) >= 0;) {
        AccessUnitTable::Entry e{};
        m_mainTable.Get(slot, &e);
        m_mainHeaderBytes -= std::min(m_mainHeaderBytes, e.HeaderBytes);
        m_ebTable.Add(e.DTS, m_ebBytes + e.Position);
        m_mainTable.Remove(slot);
    }
    m_ebBytes += n;
    m_mainTable.ShiftDown(n);
    m_mainBytes -= n;
}

HRESULT VESBufSim_LeakMethod::AdvanceTo(uint64_t time) {
    if (time < m_now) return E_INVALIDARG;
    if (time == m_now) return S_FALSE;
    HRESULT hr = S_OK;
    const int32_t due = m_ebTable.FindDue(time);
    if (due >= 0) {
        AccessUnitTable::Entry e{};
        m_ebTable.Get(due, &e);
        const uint64_t decodeTime = std::max(e.DTS, m_now);
        Leak(decodeTime - m_now);
        m_now = decodeTime;
        m_ebTable.Get(due, &e);  // the leak may have brought the next unit, which ends it
        uint32_t removed;
        if (e.HasLength) {
            removed = std::min(m_ebBytes, e.Position + e.Length);
        } else {
            // Its end has not arrived: what is here of it leaves at its DTS,
            // and the rest, when it arrives, ahead of the next access unit.
            removed = m_ebBytes;
            hr = kTSTDUnknownAccessUnitSize;
        }
        m_ebBytes -= removed;
        m_ebTable.Remove(due);
        m_ebTable.ShiftDown(removed);
    }
    Leak(time - m_now);
    m_tracker.Update(m_mainBytes, time);
    m_now = time;
    return hr;
}

bool VESBufSim_LeakMethod::EmptyRuleHolds() {
    if (m_tracker.reachedTime == kNoTime) return true;
    if (!m_windowArmed) {
        // Ticks minus milliseconds, as the rule has always been.
        if (m_now >= m_tracker.reachedTime && int64_t(m_now - m_tracker.reachedTime) >=
                                                  int64_t(kOneSecond) - int64_t(m_params.DelayMs))
            m_windowArmed = true;
        return true;
    }
    if (m_tracker.accumulated < m_tracker.threshold) return true;
    m_windowArmed = false;
    return false;
}

HRESULT VESBufSim_LeakMethod::CannotAccept(uint32_t) {
    bool wait = FreeMainBytes() <= m_acceptMargin;
    if (!wait && m_params.KeepEBHeadroom) {
        const uint32_t ebFree = m_params.VBVBytes > m_ebBytes ? m_params.VBVBytes - m_ebBytes : 0;
        wait = ebFree < kEBHeadroom;
    }
    if (!wait && m_params.LimitDTSDistance)
        wait = m_currentDTS != kNoTime && m_currentDTS > m_now + kOneSecond;
    if (!wait && m_params.CheckEmptyOncePerSecond) wait = EmptyRuleHolds();
    if (!wait) m_currentDTS = kNoTime;
    return wait ? 1 : 0;
}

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
    const uint64_t drained = (time - m_lastTime) * 2 / 27 / 8;
    m_transportBytes = drained >= m_transportBytes ? 0 : uint32_t(m_transportBytes - drained);
    HRESULT hr = S_OK;
    const int32_t due = m_table.FindDue(time);
    if (due >= 0) {
        AccessUnitTable::Entry e{};
        m_table.Get(due, &e);
        uint32_t removed;
        if (e.HasLength) {
            removed = std::min(m_mainBytes, e.Position + e.Length);
        } else {
            removed = m_mainBytes;  // all that has arrived of the last unit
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
    const uint32_t transportFree =
        m_transportBytes < kTransportBufferBytes ? kTransportBufferBytes - m_transportBytes : 0;
    const uint32_t mainFree = m_mainBytes < m_mainSize ? m_mainSize - m_mainBytes : 0;
    return std::min(transportFree, mainFree);
}

HRESULT AudioTSTDBuffer::AddBytes(uint32_t bytes, const uint64_t* dts) {
    const uint32_t mainFree = m_mainBytes < m_mainSize ? m_mainSize - m_mainBytes : 0;
    if (bytes > mainFree) return E_OUTOFMEMORY;
    if (dts) m_table.Add(*dts, m_mainBytes);
    m_transportBytes += bytes;
    m_mainBytes += bytes;
    return S_OK;
}

}  // namespace NS_ParseTS3
