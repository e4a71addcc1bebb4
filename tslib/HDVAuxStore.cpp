/*
 * Keeps the last few aux records in fixed arrays and finds them again by time or key. The owner
 * calls Init first; then a Put checks its pointer, takes the guard and appends, and a Find scans
 * the same array from oldest to newest under the same guard. Records go in and come out as copies,
 * so callers hold no pointers into the array. The lookup by PTS can also derive a result for a
 * time that was not stored.
 */
#include "tslib/HDVAuxStore.h"

#include <new>

#include "tslib/HDVAux.h"

namespace NS_ParseTS3 {

// The new array is allocated before the lock is taken, so a failed call leaves the old entries
// usable. A successful call drops them, even at the same capacity.
template <typename Entry>
HRESULT AuxHistory<Entry>::Init(const uint32_t* capacity) {
    const uint32_t n = capacity ? *capacity : kDefaultAuxStoreCapacity;
    if (n == 0) return E_INVALIDARG;
    std::unique_ptr<Entry[]> entries(new (std::nothrow) Entry[n]());
    if (!entries) return E_OUTOFMEMORY;
    Guard guard(m_lock);
    m_entries = std::move(entries);
    m_capacity = n;
    m_count = 0;
    return S_OK;
}

// Just the count goes back to zero; the array stays, so Put works on without another Init.
template <typename Entry>
void AuxHistory<Entry>::Clear() {
    Guard guard(m_lock);
    m_count = 0;
}

// After this Append returns E_UNEXPECTED until Init has run again.
template <typename Entry>
void AuxHistory<Entry>::Free() {
    Guard guard(m_lock);
    m_entries.reset();
    m_capacity = 0;
    m_count = 0;
}

template <typename Entry>
HRESULT AuxHistory<Entry>::Append(const Entry& entry) {
    if (m_capacity == 0) return E_UNEXPECTED;
    if (m_count == m_capacity) {
        // Index 0 is the oldest entry. With 10 of 10 slots used, entries 1 to 9 move to 0 to 8,
        // the count drops to 9 and the new record lands in slot 9.
        for (uint32_t i = 1; i < m_count; ++i) m_entries[i - 1] = m_entries[i];
        --m_count;
    }
    m_entries[m_count++] = entry;
    return S_OK;
}

// The member bodies live in this source file, so another entry type needs its own line here or the
// link fails.
template class AuxHistory<AuxVStoreEntry>;
template class AuxHistory<EmbeddedStoreEntry>;
template class AuxHistory<EmbeddedPackRecord>;

// ---- CHDV2VAUXStore ----

HRESULT CHDV2VAUXStore::Put(const AuxVRecord* record, const CameraPackSet* packs) {
    if (!record) return E_POINTER;
    Guard guard(m_lock);
    return Append({*record, packs ? *packs : CameraPackSet{}});
}

namespace {

// The entry moved to the key's PTS: a whole number of frame periods away,
// its TTC moved on by as many frames.
HRESULT Carry(const AuxVRecord& entry, uint64_t pts, AuxVRecord* out) {
    AuxVRecord carried = entry;
    if (entry.PTS != pts) {
        uint64_t period = 0;
        if (!GetFramePeriod90kHz(entry, &period) || period == 0) return E_FAIL;
        // Signed, so the key may lie on either side. With a period of 3600, an entry at 183600 and
        // a key at 180000, k is 1 and the frame count drops by one; a key at 187200 gives k = -1
        // and adds one.
        const int64_t diff = int64_t(entry.PTS) - int64_t(pts);
        if (diff % int64_t(period) != 0) return E_FAIL;
        const int64_t k = diff / int64_t(period);
        uint32_t h, m, s, f, mode;
        // A record without a readable TTC still succeeds and is returned unchanged. Otherwise the
        // four TTC fields change, while the PTS stays the stored one.
        if (GetTTCFromAuxV(&entry, &h, &m, &s, &f, &mode)) {
            const int64_t frames = int64_t(TimeCodeToFrames(1, h, m, s, f, mode)) - k;
            if (frames < 0) return E_FAIL;
            FramesToTimeCode(uint32_t(frames), mode, &h, &m, &s, &f);
            carried.TTCHours = uint8_t(h);
            carried.TTCMinutes = uint8_t(m);
            carried.TTCSeconds = uint8_t(s);
            carried.TTCFrames = uint8_t(f);
        }
    }
    if (out) *out = carried;
    return S_OK;
}

}  // namespace

HRESULT CHDV2VAUXStore::Find(const AuxVStoreKey& key, AuxVMatchInfo* match, AuxVRecord* record) {
    return Find(key, match, record, nullptr);
}

HRESULT CHDV2VAUXStore::Find(const AuxVStoreKey& key, AuxVMatchInfo* match, AuxVRecord* record,
                             CameraPackSet* packs) {
    Guard guard(m_lock);
    // Reset first, so a failed lookup leaves Exact at 0.
    if (match) *match = AuxVMatchInfo{};
    if (m_count == 0) return E_FAIL;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].Record.PTS != key.PTS) continue;
        if (record) *record = m_entries[i].Record;
        if (packs) *packs = m_entries[i].Packs;
        if (match) match->Exact = 1;
        return S_OK;
    }
    if (!key.NearestAllowed) return E_FAIL;
    uint32_t best = 0;
    uint64_t bestDistance = ~uint64_t(0);
    for (uint32_t i = 0; i < m_count; ++i) {
        const uint64_t pts = m_entries[i].Record.PTS;
        const uint64_t d = pts > key.PTS ? pts - key.PTS : key.PTS - pts;
        // Strictly less, so of two entries equally far away the one stored first wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // Milliseconds become 90 kHz ticks: a tolerance of 20 allows a distance of 1800.
    if (bestDistance > uint64_t(double(key.ToleranceMs) * 90 + 0.5)) return E_FAIL;
    // Carry can still refuse an entry within the tolerance; record and packs then stay untouched.
    const HRESULT hr = Carry(m_entries[best].Record, key.PTS, record);
    if (hr != S_OK) return hr;
    if (packs) *packs = m_entries[best].Packs;
    if (match) match->Source = m_entries[best].Record;
    return S_OK;
}

// ---- CHD1EmbeddedPack_Store ----

HRESULT CHD1EmbeddedPack_Store::Put(const DVPKRecord* record, uint64_t key1, uint64_t key2) {
    if (!record) return E_POINTER;
    Guard guard(m_lock);
    return Append({*record, key1, key2});
}

HRESULT CHD1EmbeddedPack_Store::Find(uint64_t key1, uint64_t key2, DVPKRecord* record) {
    Guard guard(m_lock);
    for (uint32_t i = 0; i < m_count; ++i) {
        const EmbeddedStoreEntry& e = m_entries[i];
        // The scan stops at the first hit, so kAnyKey for both keys returns the oldest entry.
        if ((key1 == kAnyKey || e.Key1 == key1) && (key2 == kAnyKey || e.Key2 == key2)) {
            if (record) *record = e.Record;
            return S_OK;
        }
    }
    return E_FAIL;
}

// ---- CMMVAuxStore ----

HRESULT CMMVAuxStore::Put(const EmbeddedPackRecord* record) {
    if (!record) return E_POINTER;
    Guard guard(m_lock);
    return Append(*record);
}

HRESULT CMMVAuxStore::Find(uint64_t timeValue, EmbeddedPackRecord* record) {
    Guard guard(m_lock);
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].TimeValue != timeValue) continue;
        if (record) *record = m_entries[i];
        return S_OK;
    }
    return E_FAIL;
}

}  // namespace NS_ParseTS3
