#pragma once

// History stores of recent aux records, keeping the newest ones: AUX-V
// records with their camera packs (found by PTS, exactly or the nearest one
// carried to the PTS asked for), "DVPK" records under two keys, and embedded
// pack records by their time value. The _MT forms lock every operation with
// their own critical section; a plain store locks only with the one it was
// given.

#include <cstdint>
#include <memory>

#include "win/Sync.h"
#include "win/WinTypes.h"

#include "tslib/HDVAuxRead.h"

namespace NS_ParseTS3 {

inline constexpr uint32_t kDefaultAuxStoreCapacity = 10;

// Entries in arrival order; when full, the oldest makes room.
template <typename Entry>
class AuxHistory {
public:
    explicit AuxHistory(CRITICAL_SECTION* lock) : m_lock(lock) {}
    virtual ~AuxHistory() = default;
    AuxHistory(const AuxHistory&) = delete;
    AuxHistory& operator=(const AuxHistory&) = delete;

    // capacity null: 10. E_OUTOFMEMORY when the arrays cannot be had;
    // E_INVALIDARG for a capacity of 0 (Put needs one slot).
    HRESULT Init(const uint32_t* capacity);
    void Clear();
    void Free();
    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }

protected:
    class Guard {
    public:
        explicit Guard(CRITICAL_SECTION* lock) : m_lock(lock) {
            if (m_lock) EnterCriticalSection(m_lock);
        }
        ~Guard() {
            if (m_lock) LeaveCriticalSection(m_lock);
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CRITICAL_SECTION* m_lock;
    };

    HRESULT Append(const Entry& entry);  // under the caller's guard
    CRITICAL_SECTION* m_lock;
    std::unique_ptr<Entry[]> m_entries;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
};

struct AuxVStoreKey {
    uint64_t PTS;  // 90 kHz
    uint8_t NearestAllowed;
    uint32_t ToleranceMs;
};

struct AuxVMatchInfo {
    uint8_t Exact;
    AuxVRecord Source;  // the stored entry a carried result came from
};

struct AuxVStoreEntry {
    AuxVRecord Record;
    CameraPackSet Packs;
};

class CHDV2VAUXStore : public AuxHistory<AuxVStoreEntry> {
public:
    explicit CHDV2VAUXStore(CRITICAL_SECTION* lock = nullptr) : AuxHistory(lock) {}
    // A null pack set stores an empty one.
    HRESULT Put(const AuxVRecord* record, const CameraPackSet* packs);
    // The entry of the key's PTS, or (when allowed) the nearest one within
    // the tolerance with its TTC carried to the key's PTS; E_FAIL when none.
    HRESULT Find(const AuxVStoreKey& key, AuxVMatchInfo* match, AuxVRecord* record);
    HRESULT Find(const AuxVStoreKey& key, AuxVMatchInfo* match, AuxVRecord* record,
                 CameraPackSet* packs);
};

inline constexpr uint64_t kAnyKey = ~uint64_t(0);

struct EmbeddedStoreEntry {
    DVPKRecord Record;
    uint64_t Key1, Key2;
};

class CHD1EmbeddedPack_Store : public AuxHistory<EmbeddedStoreEntry> {
public:
    explicit CHD1EmbeddedPack_Store(CRITICAL_SECTION* lock = nullptr) : AuxHistory(lock) {}
    HRESULT Put(const DVPKRecord* record, uint64_t key1, uint64_t key2);
    // kAnyKey matches every key.
    HRESULT Find(uint64_t key1, uint64_t key2, DVPKRecord* record);
};

class CMMVAuxStore : public AuxHistory<EmbeddedPackRecord> {
public:
    explicit CMMVAuxStore(CRITICAL_SECTION* lock = nullptr) : AuxHistory(lock) {}
    HRESULT Put(const EmbeddedPackRecord* record);
    HRESULT Find(uint64_t timeValue, EmbeddedPackRecord* record);
};

// The thread-safe forms, each with its own critical section.
template <typename Store>
class LockedStore : public Store {
public:
    LockedStore() : Store(&m_section) {}
    ~LockedStore() override { DeleteCriticalSection(&m_section); }

private:
    struct Section {
        Section(CRITICAL_SECTION* s) { InitializeCriticalSection(s); }
    };
    CRITICAL_SECTION m_section{};
    Section m_init{&m_section};
};

using CHDV2VAUXStore_MT = LockedStore<CHDV2VAUXStore>;
using CHD1EmbeddedPack_Store_MT = LockedStore<CHD1EmbeddedPack_Store>;
using CMMVAuxStore_MT = LockedStore<CMMVAuxStore>;

}  // namespace NS_ParseTS3
