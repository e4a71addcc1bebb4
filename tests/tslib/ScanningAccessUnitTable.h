/*
 * Keeps pending access units in three parallel arrays, a slot being free while its position is
 * kEmpty. Add takes the first free slot and Remove closes the gap, so the used slots stay packed
 * at the front in order of insertion. Get depends on that order, as it measures a unit up to the
 * position in the slot behind it.
 */
#pragma once

// The access-unit table as the buffer models first had it: every lookup and
// shift scans all 150 slots. Kept to show that the library's incremental
// table gives the models the same answers.

#include <cstdint>

#include "tslib/TSTDBuffer.h"

namespace tstest {

class ScanningAccessUnitTable {
public:
    static constexpr uint32_t kSlots = NS_ParseTS3::AccessUnitTable::kSlots;
    static constexpr uint32_t kEmpty = NS_ParseTS3::AccessUnitTable::kEmpty;
    using Entry = NS_ParseTS3::AccessUnitTable::Entry;

    ScanningAccessUnitTable() { Clear(); }

    void Clear() {
        for (uint32_t i = 0; i < kSlots; ++i) {
            m_dts[i] = 0;
            m_position[i] = kEmpty;
            m_header[i] = 0;
        }
    }
    bool Add(uint64_t dts, uint32_t position, uint32_t headerBytes = 0) {
        for (uint32_t i = 0; i < kSlots; ++i) {
            if (m_position[i] == kEmpty) {
                m_dts[i] = dts;
                m_position[i] = position;
                m_header[i] = headerBytes;
                return true;
            }
        }
        // A full table refuses the new unit and keeps the old ones unchanged.
        return false;
    }
    // The answer is the lowest matching slot, which need not have the smallest DTS.
    int32_t FindDue(uint64_t time) const {
        for (uint32_t i = 0; i < kSlots; ++i)
            if (m_position[i] != kEmpty && m_dts[i] <= time) return int32_t(i);
        return -1;
    }
    int32_t FindBefore(uint32_t bytes) const {
        for (uint32_t i = 0; i < kSlots; ++i)
            if (m_position[i] != kEmpty && m_position[i] < bytes) return int32_t(i);
        return -1;
    }
    // Units at 100 and 350 give the first a length of 250. The unit in the last used slot has no
    // length yet, and neither has one whose successor lies lower. On false, out is left untouched.
    bool Get(int32_t slot, Entry* out) const {
        if (slot < 0 || uint32_t(slot) >= kSlots || m_position[slot] == kEmpty || !out)
            return false;
        out->DTS = m_dts[slot];
        out->Position = m_position[slot];
        out->HeaderBytes = m_header[slot];
        const uint32_t next = uint32_t(slot) + 1;
        out->HasLength =
            next < kSlots && m_position[next] != kEmpty && m_position[next] >= out->Position;
        out->Length = out->HasLength ? m_position[next] - out->Position : 0;
        return true;
    }
    // An invalid slot is ignored, so the -1 of a failed search changes nothing.
    void Remove(int32_t slot) {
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
    // Positions stop at 0 instead of wrapping: 300 bytes taken from a unit at 100 leave it at 0.
    void ShiftDown(uint32_t bytes) {
        for (uint32_t i = 0; i < kSlots; ++i)
            if (m_position[i] != kEmpty)
                m_position[i] = m_position[i] > bytes ? m_position[i] - bytes : 0;
    }
    void ShiftUp(uint32_t bytes) {
        for (uint32_t i = 0; i < kSlots; ++i)
            if (m_position[i] != kEmpty) m_position[i] += bytes;
    }
    uint32_t Count() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < kSlots; ++i)
            if (m_position[i] != kEmpty) ++n;
        return n;
    }

private:
    uint64_t m_dts[kSlots];
    uint32_t m_position[kSlots];
    uint32_t m_header[kSlots];
};

}  // namespace tstest
