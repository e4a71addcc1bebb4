#pragma once

// The combined source of the 1080i HDV mux types: pictures and audio frames
// in two block pools and four record queues behind one critical section.
// Pictures are timed in groups (an anchor and the B pictures behind it);
// every group gets the audio frames of its time range, or silent frames where
// there is no audio, and one AUX-V pack; the group's first audio frame
// carries the AUX-A pack.

#include <cstdint>
#include <memory>

#include "win/Sync.h"
#include "win/WinTypes.h"

#include "tslib/Mpeg2Video.h"
#include "tslib/TSMuxCore.h"
#include "tslib/TSMuxSources.h"

namespace NS_ParseTS3 {

struct HDV2SourceConfig {
    uint8_t VideoPresent = 0;
    uint8_t AudioPresent = 0;
    uint8_t VideoStreamId = 0xE0;
    uint8_t AudioStreamId = 0xC0;
    uint64_t StartOffset = 0;  // 27 MHz
    uint32_t VideoBlockSize = 0;
    uint32_t VideoBlockCount = 0;
    uint32_t AudioBlockSize = 0;
    uint32_t AudioBlockCount = 0;
    uint64_t AudioFramePeriod = 0;  // 27 MHz; 0: 648,000
    MPEG2SequenceInfo Sequence{};
    uint8_t FormatFlags = 0;  // 0x1 rewrite the bit rate, 0x2 the VBV size
};

namespace HDV2Format {
inline constexpr uint8_t RewriteBitRate = 0x1;
inline constexpr uint8_t RewriteVBVSize = 0x2;
}  // namespace HDV2Format

// An aux pack in its private_stream_2 PES packet.
struct HDV2AuxRecord {
    uint64_t DueTime = 0;  // 27 MHz
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
};

struct HDV2AuxSink {
    HRESULT (*Callback)(const HDV2AuxRecord* record, void* context) = nullptr;
    void* Context = nullptr;
};

inline constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

class HDV2BlockPool {
public:
    HDV2BlockPool() = default;
    HDV2BlockPool(const HDV2BlockPool&) = delete;
    HDV2BlockPool& operator=(const HDV2BlockPool&) = delete;

    HRESULT Init(uint32_t count, uint32_t blockSize);
    // The first free block in index order; E_OUTOFMEMORY when none is free.
    HRESULT Acquire(uint32_t* index);
    // Either out may be null; E_INVALIDARG for an index at or above the count.
    HRESULT Lookup(uint32_t index, uint8_t** data, uint32_t* size) const;
    HRESULT Release(uint32_t index);
    void Free();
    uint32_t Count() const { return m_count; }
    uint32_t BlockSize() const { return m_blockSize; }

private:
    std::unique_ptr<uint8_t[]> m_used;
    std::unique_ptr<std::unique_ptr<uint8_t[]>[]> m_blocks;
    uint32_t m_count = 0;
    uint32_t m_blockSize = 0;
};

struct HDV2PictureRecord {
    uint8_t End = 0;
    uint32_t Block = kNoBlock;
    uint32_t Length = 0;  // header room + access unit; 0 the end marker
    VideoAUInfo Info;
    uint64_t DecodeTime = 0;  // 27 MHz
};

struct HDV2AudioRecord {
    uint8_t End = 0;
    uint32_t Block = kNoBlock;  // kNoBlock: the silent frame
    uint32_t Length = 0;        // 14 + frame; 0 the end record
    uint64_t Time = 0;          // 27 MHz
    uint64_t Duration = 0;
    uint8_t AuxACarrier = 0;
    uint32_t GroupCounter = 0;
    uint8_t GroupSize = 0;
};

// Records in arrival order: appended at the end, taken from the front.
template <typename Record>
class HDV2Queue {
public:
    HRESULT Init(uint32_t capacity);
    void Free();
    // E_OUTOFMEMORY when full.
    HRESULT Push(const Record& record);
    // 0x8000000A when empty.
    HRESULT PopFront(Record* out);
    // E_INVALIDARG for more than the count.
    HRESULT Drop(uint32_t n);
    uint32_t Count() const { return m_count; }
    uint32_t FreeCount() const { return m_capacity - m_count; }
    bool Made() const { return m_records != nullptr; }
    Record& At(uint32_t i) { return m_records[i]; }
    const Record& At(uint32_t i) const { return m_records[i]; }

private:
    std::unique_ptr<Record[]> m_records;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
};

inline constexpr HRESULT kQueueEmpty = static_cast<HRESULT>(0x8000000Au);

struct HDV2PictureGroup {
    static constexpr uint32_t kMax = 3;
    HDV2PictureRecord Records[kMax];
    uint8_t Count = 0;
};

struct HDV2AudioGroup {
    static constexpr uint32_t kMax = 10;
    HDV2AudioRecord Records[kMax];
    uint8_t Count = 0;
};

class C_HDV2_TSMux_DataSource {
public:
    C_HDV2_TSMux_DataSource();
    ~C_HDV2_TSMux_DataSource();
    C_HDV2_TSMux_DataSource(const C_HDV2_TSMux_DataSource&) = delete;
    C_HDV2_TSMux_DataSource& operator=(const C_HDV2_TSMux_DataSource&) = delete;

    HRESULT Init(const HDV2SourceConfig* config);
    void SetAuxVideoSink(const HDV2AuxSink& sink) { m_auxVideo = sink; }
    void SetAuxAudioSink(const HDV2AuxSink& sink) { m_auxAudio = sink; }

    // 0 accepted (or, before the first anchor, a B picture dropped: S_FALSE);
    // E_OUTOFMEMORY try later; E_ABORT ended; E_INVALIDARG a picture that
    // cannot be carried; E_FAIL a picture group longer than three pictures or
    // a group needing more than ten audio frames.
    HRESULT PutPicture(const SourcePutRecord* record, bool last);
    HRESULT PutFrame(const SourcePutRecord* record, bool last);
    // The end of the video (and so of the whole stream).
    HRESULT PutEnd();
    // The end of the audio without its last frame: the rest is silence.
    HRESULT EndAudio();
    int32_t GetVideoUnit(TSMuxUnit* unit, uint32_t timeoutMs);
    int32_t GetAudioUnit(TSMuxUnit* unit, uint32_t timeoutMs);
    bool ReleaseVideoUnit(const uint8_t* data, uint32_t length);
    bool ReleaseAudioUnit(const uint8_t* data, uint32_t length);
    void Free();

    // The failure that stopped the grouping (0 while none).
    HRESULT GroupFailure() const { return m_groupFailure; }

private:
    enum class Peek { Incomplete, Group, TooLong };
    Peek PeekGroup(HDV2PictureGroup* group) const;
    // S_OK a group built; S_FALSE nothing to do; a failure.
    HRESULT BuildGroup();
    // S_FALSE: not enough audio yet.
    HRESULT TakeGroupAudio(uint64_t rangeEnd, HDV2AudioGroup* list);
    HRESULT AppendSilence(uint64_t rangeEnd, HDV2AudioGroup* list);
    void TimeGroup(HDV2PictureGroup& group);
    uint32_t EmitAuxVPack(const HDV2PictureGroup& group);
    void EmitAuxAPack(const HDV2AudioRecord& record);
    void BuildGroups();
    bool Room() const;
    void RewriteSequenceHeader(uint8_t* unit, uint32_t n) const;
    int32_t TryGetVideo(TSMuxUnit* unit);
    int32_t TryGetAudio(TSMuxUnit* unit);

    CRITICAL_SECTION m_lock;
    HDV2BlockPool m_videoPool;
    HDV2BlockPool m_audioPool;
    std::unique_ptr<uint8_t[]> m_silentUnit;
    uint32_t m_silentLength = 0;
    HDV2AuxSink m_auxVideo;
    HDV2AuxSink m_auxAudio;
    HDV2SourceConfig m_config{};
    uint64_t m_videoPeriod = 0;
    bool m_configured = false;
    bool m_videoEnded = false;
    bool m_audioEnded = false;
    bool m_audioEndSeen = false;
    // The end of each output, once its queue is drained.
    bool m_videoOutEnded = false;
    bool m_audioOutEnded = false;
    HDV2Queue<HDV2AudioRecord> m_audioIn;
    HDV2Queue<HDV2PictureRecord> m_videoIn;
    HDV2Queue<HDV2AudioRecord> m_audioOut;
    HDV2Queue<HDV2PictureRecord> m_videoOut;
    uint64_t m_audioTime = 0;
    uint64_t m_picturesTimed = 0;
    uint64_t m_picturesAccepted = 0;
    uint32_t m_videoHanded = kNoBlock;
    uint32_t m_audioHanded = kNoBlock;
    bool m_videoHandedOut = false;
    bool m_audioHandedOut = false;
    HRESULT m_groupFailure = S_OK;
};

}  // namespace NS_ParseTS3
