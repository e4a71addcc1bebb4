/*
 * Models two buffers in series on a 27 MHz clock: bytes added to the main buffer leak at LeakRate
 * into the EB buffer, and each access unit leaves the EB buffer at its DTS. Init must come first;
 * then AddFirstBytes and AddBytes fill the main buffer, AdvanceTo moves the clock and CannotAccept
 * tells the caller whether to wait. Table positions count payload bytes from each buffer's output,
 * so whenever bytes leave, the table is shifted by the same amount.
 */
#pragma once

// The definitions of the leak-method buffer model, for each kind of access-unit
// table it is built with.

#include <algorithm>
#include <cmath>
#include <limits>

#include "tslib/TSTDBuffer.h"

namespace NS_ParseTS3 {

namespace leak_detail {

inline constexpr uint64_t kOneSecond = 27000000;
// Free bytes the EB buffer must keep when KeepEBHeadroom is set.
inline constexpr uint32_t kEBHeadroom = 20;

}  // namespace leak_detail

template <typename Table>
void VESBufSim_LeakMethodOn<Table>::EmptyTracker::Reset() {
    threshold = 0;
    reachedTime = kNoTime;
    accumulated = 0;
    lastTime = kNoTime;
    wasEmpty = false;
}

// An interval counts as empty only when both this update and the previous one saw zero bytes. Any
// byte seen restarts the sum, but reachedTime keeps the last time the threshold was met.
template <typename Table>
void VESBufSim_LeakMethodOn<Table>::EmptyTracker::Update(uint32_t bytes, uint64_t time) {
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

template <typename Table>
HRESULT VESBufSim_LeakMethodOn<Table>::Init(const VESBufSimParams* params) {
    if (!params) return E_POINTER;
    m_params = *params;
    // A zero DelayMs is derived as the time to drain a full buffer, rounded to the nearest
    // millisecond: 1,000,000 bytes at 8,000,000 bit/s give 1000.
    if (m_params.DelayMs == 0 && m_params.LeakRate != 0)
        m_params.DelayMs =
            uint32_t(double(m_params.BufferSize) * 8.0 / double(m_params.LeakRate) * 1000.0 + 0.5);
    m_tracker.Reset();
    // Must follow Reset, which zeroes the threshold.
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

template <typename Table>
HRESULT VESBufSim_LeakMethodOn<Table>::SetAccessUnit(const VESBufSimAccessUnit* au) {
    if (!au) return E_POINTER;
    m_currentDTS = au->DTS;
    return S_OK;
}

template <typename Table>
uint32_t VESBufSim_LeakMethodOn<Table>::FreeMainBytes() const {
    // Summed in 64 bits so that two large counts cannot wrap and look like free space.
    const uint64_t held = uint64_t(m_mainHeaderBytes) + m_mainBytes;
    return held < m_params.BufferSize ? uint32_t(m_params.BufferSize - held) : 0;
}

template <typename Table>
HRESULT VESBufSim_LeakMethodOn<Table>::AddFirstBytes(uint32_t bytes,
                                                     const VESBufSimAccessUnit* au) {
    if (!au) return E_POINTER;
    if (au->HeaderBytes > bytes) return E_INVALIDARG;
    if (bytes > FreeMainBytes()) return E_OUTOFMEMORY;
    // The position is the payload count before this unit is added. Headers are counted apart: 184
    // bytes with 20 of header add 20 to the header count and 164 to the payload.
    m_mainTable.Add(au->DTS, m_mainBytes, au->HeaderBytes);
    m_mainHeaderBytes += au->HeaderBytes;
    m_mainBytes += bytes - au->HeaderBytes;
    return S_OK;
}

template <typename Table>
HRESULT VESBufSim_LeakMethodOn<Table>::AddBytes(uint32_t bytes) {
    if (bytes > FreeMainBytes()) return E_OUTOFMEMORY;
    m_mainBytes += bytes;
    return S_OK;
}

// Moves the least of the EB room, the main payload and what the rate allows. At 8,000,000 bit/s,
// 27,000,000 ticks allow 1,000,000 bytes.
template <typename Table>
void VESBufSim_LeakMethodOn<Table>::Leak(uint64_t ticks) {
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
        typename Table::Entry e{};
        m_mainTable.Get(slot, &e);
        m_mainHeaderBytes -= std::min(m_mainHeaderBytes, e.HeaderBytes);
        // Needs m_ebBytes from before the leak: with 500 bytes in the EB buffer, a unit at main
        // position 100 lands at 600.
        m_ebTable.Add(e.DTS, m_ebBytes + e.Position);
        m_mainTable.Remove(slot);
    }
    m_ebBytes += n;
    m_mainTable.ShiftDown(n);
    m_mainBytes -= n;
}

// The interval is split at the decode time of a due unit, because its removal makes EB room for
// the second leak. At most one unit is removed per call.
template <typename Table>
HRESULT VESBufSim_LeakMethodOn<Table>::AdvanceTo(uint64_t time) {
    if (time < m_now) return E_INVALIDARG;
    if (time == m_now) return S_FALSE;
    HRESULT hr = S_OK;
    const int32_t due = m_ebTable.FindDue(time);
    if (due >= 0) {
        typename Table::Entry e{};
        m_ebTable.Get(due, &e);
        // A unit whose DTS has already passed is decoded at the current time, which keeps the
        // subtraction below from wrapping.
        const uint64_t decodeTime = std::max(e.DTS, m_now);
        Leak(decodeTime - m_now);
        m_now = decodeTime;
        m_ebTable.Get(due, &e);  // the leak may have brought the next unit, which ends it
        uint32_t removed;
        if (e.HasLength) {
            // Counted from the buffer's output, so bytes lying ahead of the unit leave with it.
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

// True means wait. Acceptance is granted once per armed window and disarms it; the call that arms
// it again still answers true, so the next grant comes at a later call at the earliest.
template <typename Table>
bool VESBufSim_LeakMethodOn<Table>::EmptyRuleHolds() {
    if (m_tracker.reachedTime == kNoTime) return true;
    if (!m_windowArmed) {
        // Ticks minus milliseconds, as the rule has always been.
        if (m_now >= m_tracker.reachedTime &&
            int64_t(m_now - m_tracker.reachedTime) >=
                int64_t(leak_detail::kOneSecond) - int64_t(m_params.DelayMs))
            m_windowArmed = true;
        return true;
    }
    if (m_tracker.accumulated < m_tracker.threshold) return true;
    m_windowArmed = false;
    return false;
}

// Answers 1 to wait and 0 to accept; both are success codes, so the caller must compare the value.
template <typename Table>
HRESULT VESBufSim_LeakMethodOn<Table>::CannotAccept(uint32_t) {
    bool wait = FreeMainBytes() <= m_acceptMargin;
    if (!wait && m_params.KeepEBHeadroom) {
        const uint32_t ebFree = m_params.VBVBytes > m_ebBytes ? m_params.VBVBytes - m_ebBytes : 0;
        wait = ebFree < leak_detail::kEBHeadroom;
    }
    if (!wait && m_params.LimitDTSDistance)
        wait = m_currentDTS != kNoTime && m_currentDTS > m_now + leak_detail::kOneSecond;
    // Asked last because it changes state: a grant spent while another rule demanded waiting would
    // be lost.
    if (!wait && m_params.CheckEmptyOncePerSecond) wait = EmptyRuleHolds();
    // The DTS limit applies up to the acceptance; the next SetAccessUnit sets it again.
    if (!wait) m_currentDTS = kNoTime;
    return wait ? 1 : 0;
}

}  // namespace NS_ParseTS3
