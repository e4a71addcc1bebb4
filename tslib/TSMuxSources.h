#pragma once

// The input sources between the reader threads (producers) and the mux core
// (the consumer on the caller's thread): fixed rings of slots, each source
// behind its own critical section. The video source keeps coded pictures in
// decode order, times them from their picture types (DTS and PTS) and writes
// their PES headers in place; the audio source does the same for audio
// frames. A unit handed to the core is a whole PES packet.

#include <cstdint>
#include <memory>

#include "win/Sync.h"
#include "win/WinTypes.h"

#include "tslib/Mpeg2Video.h"
#include "tslib/TSMuxCore.h"

namespace NS_ParseTS3 {

// Answers of the sources' GetUnit.
inline constexpr int32_t kSourceUnit = 1;
inline constexpr int32_t kSourceEmpty = 2;
inline constexpr int32_t kSourceLastUnit = 3;

inline constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

// What a reader puts: one coded picture (with the headers in front of it) or
// one audio frame.
struct SourcePutRecord {
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
    const VideoAUInfo* Info = nullptr;  // video
    uint64_t Duration = 0;              // audio, 27 MHz; 0: the frame period
};

struct VESSourceConfig {
    uint8_t StreamId = 0xE0;
    uint64_t StartOffset = 0;  // 27 MHz
    uint32_t SlotBytes = 0;
    uint32_t SlotCount = 0;
    uint64_t FramePeriod = 0;  // 27 MHz
    // Pulldown timing: bit 0 on, bits 1-3 the mode (2: 1, 4: 2, 8: 3). The
    // pictures are then timed by how long each is shown (its repeat and
    // field-order flags, in frame periods), and the callback, when set, may
    // rewrite each picture (and its record) once it is stored.
    uint32_t PulldownFlags = 0;
    HRESULT (*Pulldown)(void* context, uint8_t* data, uint32_t n, VideoAUInfo* info) = nullptr;
    void* PulldownContext = nullptr;
    // Called on the getting thread, outside the lock, with every I picture
    // handed out (the whole PES packet, its unit record, which the callback
    // may change, and its number in decode order from 0).
    void (*IPicture)(void* context, const uint8_t* data, uint32_t length, TSMuxUnit* unit,
                     uint64_t number) = nullptr;
    void* IPictureContext = nullptr;
};

class C_VES_TSMux_DataSource {
public:
    C_VES_TSMux_DataSource();
    virtual ~C_VES_TSMux_DataSource();
    C_VES_TSMux_DataSource(const C_VES_TSMux_DataSource&) = delete;
    C_VES_TSMux_DataSource& operator=(const C_VES_TSMux_DataSource&) = delete;

    virtual HRESULT Unused() { return E_NOTIMPL; }

    // E_INVALIDARG for no slots, no period or a bad pulldown mode;
    // E_OUTOFMEMORY when the slots cannot be allocated.
    HRESULT Init(const VESSourceConfig& config);
    // 0 accepted; E_OUTOFMEMORY the write slot is still full; E_ABORT ended;
    // E_INVALIDARG a bad picture type or record; E_FAIL longer than a slot.
    HRESULT PutPicture(const SourcePutRecord* record, bool last);
    // S_FALSE when already ended.
    HRESULT PutEnd();
    int32_t GetUnit(TSMuxUnit* unit, uint32_t timeoutMs);
    bool ReleaseUnit(const uint8_t* data, uint32_t length);
    void Free();

private:
    struct Slot {
        std::unique_ptr<uint8_t[]> Buffer;
        bool Full = false;
        bool Ready = false;
        bool Last = false;
        uint32_t Length = 0;
        uint32_t HeaderRoom = 0;
        MPEG2PictureInfo Picture{};
        uint64_t PTS = 0;
        uint64_t DTS = 0;
        bool HasDTS = false;
    };

    uint32_t Next(uint32_t i) const { return (i + 1) % m_config.SlotCount; }
    void TimeAnchor(uint32_t end);  // the held anchor and its followers before end
    void TimeAlone(uint32_t slot);
    void WriteHeader(Slot& slot, bool withDTS);
    uint64_t ShownFor(const Slot& slot) const;  // 27 MHz
    // *number is set for an I picture, else all ones.
    int32_t TryGet(TSMuxUnit* unit, uint64_t* number);

    CRITICAL_SECTION m_lock;
    std::unique_ptr<Slot[]> m_slots;
    VESSourceConfig m_config{};
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_handed = kNoSlot;
    uint32_t m_anchor = kNoSlot;
    uint64_t m_running = 0;
    uint64_t m_unitsHanded = 0;
    bool m_ended = false;
    uint32_t m_pulldownMode = 0;  // 0: plain timing
    // Pulldown: how long the anchor timed last is shown; it opens the next
    // anchor's span (one frame period before the first).
    uint64_t m_carried = 0;
};

struct AudioSourceConfig {
    uint8_t StreamId = 0xC0;
    uint64_t StartOffset = 0;
    uint32_t SlotBytes = 0;
    uint32_t SlotCount = 0;
    uint64_t FramePeriod = 0;  // 27 MHz
};

class C_Audio_TSMux_DataSource {
public:
    C_Audio_TSMux_DataSource();
    ~C_Audio_TSMux_DataSource();
    C_Audio_TSMux_DataSource(const C_Audio_TSMux_DataSource&) = delete;
    C_Audio_TSMux_DataSource& operator=(const C_Audio_TSMux_DataSource&) = delete;

    HRESULT Init(const AudioSourceConfig& config);
    // E_INVALIDARG for a null record or a frame longer than a slot; else as
    // the video source.
    HRESULT PutFrame(const SourcePutRecord* record, bool last);
    HRESULT PutEnd();
    int32_t GetUnit(TSMuxUnit* unit, uint32_t timeoutMs);
    bool ReleaseUnit(const uint8_t* data, uint32_t length);
    void Free();

private:
    struct Slot {
        std::unique_ptr<uint8_t[]> Buffer;
        bool Full = false;
        bool Last = false;
        uint32_t Length = 0;
        uint64_t Time = 0;
        uint64_t Duration = 0;
    };

    int32_t TryGet(TSMuxUnit* unit);

    CRITICAL_SECTION m_lock;
    std::unique_ptr<Slot[]> m_slots;
    AudioSourceConfig m_config{};
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_handed = kNoSlot;
    uint64_t m_running = 0;
    bool m_ended = false;
};

}  // namespace NS_ParseTS3
