/*
 * Turns the pictures and audio frames a producer puts in into PES units with newly counted time
 * stamps, and hands them out one at a time per stream. A put copies the data into a pool block,
 * behind free room for the PES header, and queues a record. BuildGroups then moves complete groups
 * from the input queues to the output queues, where the get calls find them. A unit's block stays
 * taken until its release call. Init must succeed first, and a group failure lasts until the next
 * Init.
 */
#include "tslib/HDV2Source.h"

#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "tslib/HDVAux.h"
#include "tslib/PacketWriter.h"
#include "tslib/SilentAudioFrame.h"
#include "tslib/StartCode.h"
#include "tslib/TSUtil.h"

namespace NS_ParseTS3 {

namespace {

// Bytes left free in front of a unit for its PES header: 9 fixed bytes plus 5 per time stamp, so
// 19 with PTS and DTS and 14 with PTS alone. The get calls report the same constants as
// PESHeaderLength, so a header of another size would not meet the data.
constexpr uint32_t kAnchorRoom = 19;
constexpr uint32_t kBRoom = 14;
constexpr uint32_t kAudioRoom = 14;
// In 27 MHz ticks: 24 ms, which is 1,152 samples at 48 kHz.
constexpr uint64_t kDefaultAudioPeriod = 648000;
constexpr uint32_t kAuxVPESBytes = 6 + kAuxVPackBytes;
constexpr uint32_t kAuxAPESBytes = 6 + kAuxAPackBytes;

// The time comes in 27 MHz ticks; dividing by 300 gives the 90 kHz units of a PTS. The caller
// provides kAudioRoom writable bytes directly in front of the frame.
void WriteAudioHeader(uint8_t* out, uint8_t streamId, uint32_t frameBytes, uint64_t time) {
    Writer::PESHeaderInfo info;
    info.Clear();
    info.SetStreamId(streamId);
    info.SetPacketLength(frameBytes);
    info.SetPTS(time / 300);
    WritePESHeader(info, out, kAudioRoom);
}

// A private_stream_2 PES packet around an aux pack.
uint32_t WrapPrivateStream2(uint8_t* out, const uint8_t* pack, uint32_t n) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = 0xBF;
    // A private_stream_2 packet has no flags or time stamps after its length, so the pack follows
    // at byte 6. The length field has 16 bits, which limits n to 65,535.
    PutBE16(out + 4, uint16_t(n));
    std::memcpy(out + 6, pack, n);
    return 6 + n;
}

}  // namespace

// ---- Block pool ----

HRESULT HDV2BlockPool::Init(uint32_t count, uint32_t blockSize) {
    Free();
    if (count == 0 || blockSize == 0) return E_INVALIDARG;
    m_used.reset(new (std::nothrow) uint8_t[count]());
    m_blocks.reset(new (std::nothrow) std::unique_ptr<uint8_t[]>[count]);
    if (!m_used || !m_blocks) {
        Free();
        return E_OUTOFMEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        m_blocks[i].reset(new (std::nothrow) uint8_t[blockSize]);
        if (!m_blocks[i]) {
            Free();
            return E_OUTOFMEMORY;
        }
    }
    // Set only once every block exists. After a failure the count stays 0, so Acquire finds
    // nothing and Lookup rejects every index.
    m_count = count;
    m_blockSize = blockSize;
    return S_OK;
}

HRESULT HDV2BlockPool::Acquire(uint32_t* index) {
    if (!index) return E_POINTER;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_used[i]) continue;
        m_used[i] = 1;
        *index = i;
        return S_OK;
    }
    return E_OUTOFMEMORY;
}

// The used flag is not consulted: a free block's address is returned as well, so the index must
// come from an Acquire that has not been released.
HRESULT HDV2BlockPool::Lookup(uint32_t index, uint8_t** data, uint32_t* size) const {
    if (index >= m_count) return E_INVALIDARG;
    if (data) *data = m_blocks[index].get();
    if (size) *size = m_blockSize;
    return S_OK;
}

HRESULT HDV2BlockPool::Release(uint32_t index) {
    if (index >= m_count) return E_INVALIDARG;
    m_used[index] = 0;
    return S_OK;
}

void HDV2BlockPool::Free() {
    m_used.reset();
    m_blocks.reset();
    m_count = 0;
    m_blockSize = 0;
}

// ---- Queues ----

template <typename Record>
HRESULT HDV2Queue<Record>::Init(uint32_t capacity) {
    // For capacity 0 one record is allocated but m_capacity stays 0, so every Push is refused.
    m_records.reset(new (std::nothrow) Record[capacity ? capacity : 1]);
    if (!m_records) return E_OUTOFMEMORY;
    m_capacity = capacity;
    m_count = 0;
    return S_OK;
}

template <typename Record>
void HDV2Queue<Record>::Free() {
    m_records.reset();
    m_capacity = m_count = 0;
}

template <typename Record>
HRESULT HDV2Queue<Record>::Push(const Record& record) {
    if (m_count >= m_capacity) return E_OUTOFMEMORY;
    m_records[m_count++] = record;
    return S_OK;
}

template <typename Record>
HRESULT HDV2Queue<Record>::PopFront(Record* out) {
    if (m_count == 0) return kQueueEmpty;
    if (out) *out = m_records[0];
    return Drop(1);
}

template <typename Record>
HRESULT HDV2Queue<Record>::Drop(uint32_t n) {
    if (n > m_count) return E_INVALIDARG;
    // Moves the remaining records down so that the front is always index 0. The cost grows with
    // the count, and a reference taken from At before the call then names another record.
    for (uint32_t i = n; i < m_count; ++i) m_records[i - n] = m_records[i];
    m_count -= n;
    return S_OK;
}

// The member templates are defined only in this source file, so a queue of another record type
// needs its own line here to link.
template class HDV2Queue<HDV2PictureRecord>;
template class HDV2Queue<HDV2AudioRecord>;

// ---- The combined source ----

C_HDV2_TSMux_DataSource::C_HDV2_TSMux_DataSource() {
    InitLock(&m_lock);
    const uint8_t* silent = nullptr;
    uint32_t size = 0;
    GetSilentMPEG1L2Frame(&silent, &size);
    // The silent frame is stored once with header room in front; TryGetAudio writes a new header
    // into that room each time the frame goes out.
    m_silentUnit.reset(new uint8_t[kAudioRoom + size]);
    std::memcpy(m_silentUnit.get() + kAudioRoom, silent, size);
    m_silentLength = kAudioRoom + size;
}

C_HDV2_TSMux_DataSource::~C_HDV2_TSMux_DataSource() {
    // Free enters the lock, so the lock can be deleted only afterwards.
    Free();
    DeleteLock(&m_lock);
}

HRESULT C_HDV2_TSMux_DataSource::Init(const HDV2SourceConfig* config) {
    if (!config) return E_POINTER;
    if (!config->VideoPresent) return E_INVALIDARG;
    // The configuration is checked before Free runs, so a rejected one leaves the current stream
    // untouched.
    const uint64_t period = GetFramePeriod27MHz(config->Sequence);
    if (period == 0) return E_INVALIDARG;
    ScopedLock lock(&m_lock);
    // Free enters the lock a second time, which a critical section allows to the thread that
    // already owns it.
    Free();
    HRESULT hr = m_videoPool.Init(config->VideoBlockCount, config->VideoBlockSize);
    if (SUCCEEDED(hr) && config->AudioPresent)
        hr = m_audioPool.Init(config->AudioBlockCount, config->AudioBlockSize);
    // A queued picture holds a block, so with five records more than blocks the pool runs out
    // before the picture queues do.
    if (SUCCEEDED(hr)) hr = m_videoIn.Init(config->VideoBlockCount + 5);
    if (SUCCEEDED(hr)) hr = m_videoOut.Init(config->VideoBlockCount + 5);
    // Made even without audio, because silent frames leave through this queue too. They take
    // records but no blocks; with AudioBlockCount 0 there are five records.
    if (SUCCEEDED(hr)) hr = m_audioOut.Init(config->AudioBlockCount + 5);
    if (SUCCEEDED(hr) && config->AudioPresent) hr = m_audioIn.Init(config->AudioBlockCount + 10);
    if (FAILED(hr)) {
        Free();
        return E_OUTOFMEMORY;
    }
    m_config = *config;
    if (m_config.AudioFramePeriod == 0) m_config.AudioFramePeriod = kDefaultAudioPeriod;
    m_videoPeriod = period;
    // Audio starts one picture period after the start offset, the moment at which TimeGroup has
    // the first picture shown.
    m_audioTime = m_config.StartOffset + period;
    m_picturesTimed = m_picturesAccepted = 0;
    m_videoEnded = m_audioEnded = m_audioEndSeen = false;
    m_videoOutEnded = m_audioOutEnded = false;
    m_videoHandedOut = m_audioHandedOut = false;
    m_videoHanded = m_audioHanded = kNoBlock;
    m_groupFailure = S_OK;
    m_configured = true;
    return S_OK;
}

void C_HDV2_TSMux_DataSource::Free() {
    ScopedLock lock(&m_lock);
    m_videoPool.Free();
    m_audioPool.Free();
    m_videoIn.Free();
    m_videoOut.Free();
    m_audioIn.Free();
    m_audioOut.Free();
    // Until the next Init, puts now answer E_UNEXPECTED and gets kSourceEmpty. The recorded group
    // failure is kept, so GroupFailure can still be asked.
    m_configured = false;
    m_videoHanded = m_audioHanded = kNoBlock;
    m_videoHandedOut = m_audioHandedOut = false;
}

// Three picture records are one full group. This is only a coarse brake on the puts; BuildGroup
// checks the exact space it needs for itself.
bool C_HDV2_TSMux_DataSource::Room() const {
    return m_audioOut.FreeCount() >= 5 && m_videoOut.FreeCount() >= 3;
}

// Works on the copy in the pool, so the caller's buffer keeps its header. Only a header at the
// very start of the unit is changed.
void C_HDV2_TSMux_DataSource::RewriteSequenceHeader(uint8_t* unit, uint32_t n) const {
    if (n < 12 || GetBE32(unit) != kSequenceHeaderCode) return;
    if (m_config.FormatFlags & HDV2Format::RewriteVBVSize) {
        // The 10-bit VBV size is the low five bits of byte 10 and the high five of byte 11.
        // Writing 01110 and 00000 gives 448, in units of 16,384 bits: 7,340,032 bits. The marker
        // bit 0x20 and the low three bits of byte 11 are kept.
        unit[10] = uint8_t((unit[10] & ~0x11) | 0x0E);
        unit[11] = uint8_t(unit[11] & 0x07);
    }
    if (m_config.FormatFlags & HDV2Format::RewriteBitRate) {
        // The 18-bit bit rate fills bytes 8 and 9 and the top two bits of byte 10. 0x3D09 is
        // 15,625; with two zero bits behind it that makes 62,500, in units of 400 bit/s: 25
        // Mbit/s.
        unit[8] = 0x3D;
        unit[9] = 0x09;
        unit[10] = uint8_t(unit[10] & 0x3F);
    }
}

HRESULT C_HDV2_TSMux_DataSource::PutPicture(const SourcePutRecord* record, bool last) {
    if (!record || !record->Info || (!record->Data && record->Length)) return E_INVALIDARG;
    ScopedLock lock(&m_lock);
    if (!m_configured) return E_UNEXPECTED;
    // A group failure sets this flag too, so later puts answer E_ABORT; GroupFailure still returns
    // the reason.
    if (m_videoEnded) return E_ABORT;
    if (FAILED(m_groupFailure)) return m_groupFailure;
    const VideoAUInfo& info = *record->Info;
    if (info.HeaderMask == 0) return E_INVALIDARG;
    const char type = info.GetPictureType();
    // The first picture accepted must be an anchor. PeekGroup relies on this: it takes the record
    // at index 0 as the anchor without looking at its type.
    if (m_picturesAccepted == 0 && type != 'I' && type != 'P') {
        // A stream that ends before its first anchor ends here.
        if (last) {
            m_videoEnded = true;
            m_videoOutEnded = m_audioOutEnded = true;
        }
        return S_FALSE;
    }
    if (!Room()) return E_OUTOFMEMORY;
    uint32_t block = kNoBlock;
    if (FAILED(m_videoPool.Acquire(&block))) return E_OUTOFMEMORY;
    // The PES header is not written yet: the anchor's PTS depends on how many B pictures follow
    // it, so TimeGroup fills this room once the group is complete.
    const uint32_t room = type == 'B' ? kBRoom : kAnchorRoom;
    // The sum is made in 64 bits so that a huge Length cannot wrap round and pass. Each refusal
    // from here on must give the block back.
    if ((type != 'I' && type != 'P' && type != 'B') ||
        uint64_t(room) + record->Length > m_videoPool.BlockSize()) {
        m_videoPool.Release(block);
        return E_INVALIDARG;
    }
    uint8_t* data = nullptr;
    m_videoPool.Lookup(block, &data, nullptr);
    std::memcpy(data + room, record->Data, record->Length);
    if (type == 'I' && m_config.FormatFlags) RewriteSequenceHeader(data + room, record->Length);

    HDV2PictureRecord picture;
    picture.End = last ? 1 : 0;
    picture.Block = block;
    picture.Length = room + record->Length;
    picture.Info = info;
    // Times that came with the picture play no part; TimeGroup derives them from the number of
    // pictures.
    picture.Info.SetPTS(nullptr);
    picture.Info.SetDTS(nullptr);
    if (FAILED(m_videoIn.Push(picture))) {
        m_videoPool.Release(block);
        return E_OUTOFMEMORY;
    }
    ++m_picturesAccepted;
    if (last) m_videoEnded = true;
    BuildGroups();
    return FAILED(m_groupFailure) ? m_groupFailure : S_OK;
}

HRESULT C_HDV2_TSMux_DataSource::PutFrame(const SourcePutRecord* record, bool last) {
    if (!record || !record->Data || record->Length == 0) return E_INVALIDARG;
    ScopedLock lock(&m_lock);
    if (!m_configured || !m_config.AudioPresent) return E_UNEXPECTED;
    if (m_audioEnded || m_audioEndSeen) return E_ABORT;
    if (FAILED(m_groupFailure)) return m_groupFailure;
    if (!Room()) return E_OUTOFMEMORY;
    uint32_t block = kNoBlock;
    if (FAILED(m_audioPool.Acquire(&block))) return E_OUTOFMEMORY;
    if (uint64_t(record->Length) + kAudioRoom > m_audioPool.BlockSize()) {
        m_audioPool.Release(block);
        return E_INVALIDARG;
    }
    uint8_t* data = nullptr;
    m_audioPool.Lookup(block, &data, nullptr);
    std::memcpy(data + kAudioRoom, record->Data, record->Length);
    HDV2AudioRecord frame;
    frame.End = last ? 1 : 0;
    frame.Block = block;
    frame.Length = kAudioRoom + record->Length;
    // A frame is timed by its place in the stream: each starts where the one before it ended. As
    // the time is known on arrival, the header can be written at once, unlike a picture's.
    frame.Time = m_audioTime;
    frame.Duration = record->Duration ? record->Duration : m_config.AudioFramePeriod;
    WriteAudioHeader(data, m_config.AudioStreamId, record->Length, frame.Time);
    if (FAILED(m_audioIn.Push(frame))) {
        m_audioPool.Release(block);
        return E_OUTOFMEMORY;
    }
    m_audioTime += frame.Duration;
    BuildGroups();
    return FAILED(m_groupFailure) ? m_groupFailure : S_OK;
}

HRESULT C_HDV2_TSMux_DataSource::PutEnd() {
    ScopedLock lock(&m_lock);
    if (!m_configured) return E_UNEXPECTED;
    // A repeated call changes nothing once the end is recorded or the queue has been emptied.
    if (m_videoEnded && (m_videoIn.Count() == 0 || m_videoIn.At(m_videoIn.Count() - 1).End))
        return S_OK;
    m_videoEnded = true;
    // An accepted anchor waits in the queue until the next anchor or the end closes its group, so
    // an open stream with pictures has one here to mark. The marker of length 0 serves a stream
    // that had none.
    if (m_videoIn.Count())
        m_videoIn.At(m_videoIn.Count() - 1).End = 1;
    else if (FAILED(m_videoIn.Push(HDV2PictureRecord{1, kNoBlock, 0, {}, 0})))
        m_videoOutEnded = m_audioOutEnded = true;
    BuildGroups();
    return S_OK;
}

HRESULT C_HDV2_TSMux_DataSource::EndAudio() {
    ScopedLock lock(&m_lock);
    if (!m_configured) return E_UNEXPECTED;
    if (!m_config.AudioPresent || m_audioEnded || m_audioEndSeen) return S_OK;
    // With frames waiting, the last of them carries the end, so they are still sent before the
    // silence; with none, silence starts with the next group.
    if (m_audioIn.Count())
        m_audioIn.At(m_audioIn.Count() - 1).End = 1;
    else
        m_audioEndSeen = true;
    BuildGroups();
    return S_OK;
}

// Copies the front group without removing it, so BuildGroup can give up and try again later. A
// group is known to be complete only when the next anchor has arrived or its last picture carries
// End.
C_HDV2_TSMux_DataSource::Peek C_HDV2_TSMux_DataSource::PeekGroup(HDV2PictureGroup* group) const {
    group->Count = 0;
    const uint32_t count = m_videoIn.Count();
    if (count == 0) return Peek::Incomplete;
    for (uint32_t i = 0; i < count; ++i) {
        const HDV2PictureRecord& r = m_videoIn.At(i);
        const char type = r.Info.GetPictureType();
        if (i > 0 && (type == 'I' || type == 'P')) return Peek::Group;
        // Reached only when a fourth picture is not an anchor: I B B P gives a group of three, I B
        // B B is too long.
        if (group->Count == HDV2PictureGroup::kMax) return Peek::TooLong;
        group->Records[group->Count++] = r;
        if (r.End) return Peek::Group;
    }
    return Peek::Incomplete;
}

HRESULT C_HDV2_TSMux_DataSource::AppendSilence(uint64_t rangeEnd, HDV2AudioGroup* list) {
    // A frame is added while its start lies before rangeEnd, so the last may run past it. From
    // 900,900 to 3,603,600 with a period of 648,000, five frames are added and m_audioTime ends at
    // 4,140,900; the next group starts from there.
    while (m_audioTime < rangeEnd) {
        if (list->Count == HDV2AudioGroup::kMax) return E_FAIL;
        HDV2AudioRecord silent;
        silent.Block = kNoBlock;
        silent.Length = m_silentLength;
        silent.Time = m_audioTime;
        list->Records[list->Count++] = silent;
        m_audioTime += m_config.AudioFramePeriod;
    }
    return S_OK;
}

// Copies frames but leaves them in m_audioIn; BuildGroup drops them when the group is certain. It
// does change m_audioTime and m_audioEndSeen, which BuildGroup puts back if the group has to wait.
HRESULT C_HDV2_TSMux_DataSource::TakeGroupAudio(uint64_t rangeEnd, HDV2AudioGroup* list) {
    list->Count = 0;
    if (!m_config.AudioPresent || m_audioEndSeen) return AppendSilence(rangeEnd, list);
    uint32_t taken = 0;
    bool endSeen = false, reached = false;
    for (; taken < m_audioIn.Count(); ++taken) {
        const HDV2AudioRecord& r = m_audioIn.At(taken);
        endSeen = endSeen || r.End;
        // The frame that reaches the end of the range belongs to this group, even when it runs
        // past it.
        if (r.Time + r.Duration >= rangeEnd) {
            reached = true;
            ++taken;
            break;
        }
    }
    // The queued frames do not cover the range and more may come, so the group waits.
    if (!reached && !endSeen) return S_FALSE;
    if (taken > HDV2AudioGroup::kMax) return E_FAIL;
    for (uint32_t i = 0; i < taken; ++i) list->Records[list->Count++] = m_audioIn.At(i);
    if (endSeen) {
        // The output goes on with silence until the video ends.
        m_audioEndSeen = true;
        // The end of the real audio must not end the output; BuildGroup sets End again on the last
        // frame of the last group.
        for (uint32_t i = 0; i < list->Count; ++i) list->Records[i].End = 0;
        if (!reached) {
            // Every frame queued was taken; the running time is behind the last.
            return AppendSilence(rangeEnd, list);
        }
    }
    return S_OK;
}

// Decode times are one period apart. B pictures are shown when decoded, the anchor after them. For
// a first group of three with a period of 900,900 and no offset, the anchor has DTS 0 and PTS
// 9,009, the B pictures PTS 3,003 and 6,006.
void C_HDV2_TSMux_DataSource::TimeGroup(HDV2PictureGroup& group) {
    const uint64_t g = m_picturesTimed;
    const uint64_t n = group.Count;
    const uint64_t P = m_videoPeriod;
    const uint64_t start = m_config.StartOffset;
    for (uint32_t k = 0; k < group.Count; ++k) {
        HDV2PictureRecord& r = group.Records[k];
        r.DecodeTime = (g + k) * P + start;
        Writer::PESHeaderInfo info;
        info.Clear();
        info.SetStreamId(m_config.VideoStreamId);
        // Only the anchor gets both stamps. This has to agree with the room PutPicture left: 19
        // bytes for an anchor, 14 for a B picture.
        if (k == 0) {
            info.SetDTS(r.DecodeTime / 300);
            info.SetPTS(((g + n) * P + start) / 300);
        } else {
            info.SetPTS(r.DecodeTime / 300);
        }
        uint8_t* data = nullptr;
        if (SUCCEEDED(m_videoPool.Lookup(r.Block, &data, nullptr)))
            WritePESHeader(info, data, GetPESHeaderLength(info));
    }
}

uint32_t C_HDV2_TSMux_DataSource::EmitAuxVPack(const HDV2PictureGroup& group) {
    const HDV2PictureRecord& anchor = group.Records[0];
    const uint64_t dts = anchor.DecodeTime / 300;
    const bool is2997 = m_config.Sequence.FrameRateCode == 4;
    // Advances by 10 per picture of 3,003 ticks or 12 per picture of 3,600, about 300 a second
    // either way. A DTS of 9,009 gives 30, one of 10,800 gives 36. BuildGroup passes the value on
    // to the group's AUX-A pack.
    const uint32_t counter = uint32_t(is2997 ? 10 * dts / 3003 : 12 * dts / 3600);
    AuxVPackFields f;
    InitAuxVPackFields(&f, is2997 ? 1 : 0);
    f.Counter = counter;
    f.V5 = group.Count;
    f.PictureKind = anchor.Info.GetPictureType() == 'I' ? AuxVPicture::I : AuxVPicture::P;
    MPEG2PictureInfo picture{};
    if (anchor.Info.GetPicture(&picture)) f.V7 = picture.VBVDelay;
    uint32_t headerEnd = 0;
    uint32_t offset = kNoOffset;
    uint8_t* data = nullptr;
    const uint32_t room = kAnchorRoom;
    // The picture offset counts from the start of the access unit, so the header room is added to
    // reach it. The bounds check keeps the remaining length from wrapping below zero.
    if (anchor.Info.GetPictureOffset(&offset) &&
        SUCCEEDED(m_videoPool.Lookup(anchor.Block, &data, nullptr)) &&
        offset < anchor.Length - room) {
        uint32_t bits = 0;
        if (SUCCEEDED(
                PictureHeaderBitLength(data + room + offset, anchor.Length - room - offset, &bits)))
            headerEnd = offset + bits / 8;
    }
    // Integer division: a header ending at byte 100 gives 1800 / 625 + 1 = 3. If the end was not
    // found, headerEnd is 0 and the result 1.
    f.V9 = uint8_t((18 * headerEnd) / 625 + 1);
    f.PTS = dts;
    uint8_t pack[kAuxVPackBytes];
    uint32_t written = 0;
    WriteAuxVPack(pack, sizeof pack, &written, &f);
    uint8_t pes[kAuxVPESBytes];
    const uint32_t n = WrapPrivateStream2(pes, pack, written);
    // A pack due before the stream's clock starts goes at once.
    const uint64_t lead = (7 * m_videoPeriod) / 2;
    // The pack is due three and a half periods before the anchor is decoded. With a period of
    // 900,900, a decode time of 5,405,400 gives 2,252,250. The comparison avoids an unsigned wrap
    // near the start.
    const uint64_t due = anchor.DecodeTime > lead ? anchor.DecodeTime - lead : 0;
    // The sink runs with m_lock held and gets a pointer into this stack frame. It must copy what
    // it keeps and must not wait for another thread that needs this source.
    if (m_auxVideo.Callback) {
        const HDV2AuxRecord record{due, pes, n};
        m_auxVideo.Callback(&record, m_auxVideo.Context);
    }
    return counter;
}

void C_HDV2_TSMux_DataSource::EmitAuxAPack(const HDV2AudioRecord& r) {
    AuxAPackFields f;
    InitAuxAPackFields(&f);
    f.Counter = r.GroupCounter;
    f.AAUCount = r.GroupSize;
    f.PTS = r.Time / 300;
    uint8_t pack[kAuxAPackBytes];
    uint32_t written = 0;
    WriteAuxAPack(pack, sizeof pack, &written, &f);
    uint8_t pes[kAuxAPESBytes];
    const uint32_t n = WrapPrivateStream2(pes, pack, written);
    // Called under the lock with a stack buffer, like the video sink. The due time is 0; the pack
    // is tied to its place instead, as TryGetAudio sends it just before returning the group's
    // first frame.
    if (m_auxAudio.Callback) {
        const HDV2AuxRecord record{0, pes, n};
        m_auxAudio.Callback(&record, m_auxAudio.Context);
    }
}

HRESULT C_HDV2_TSMux_DataSource::BuildGroup() {
    // The marker PutEnd queues when no picture is waiting: it ends both outputs and never becomes
    // a unit.
    if (m_videoIn.Count() && m_videoIn.At(0).Length == 0) {
        m_videoIn.Drop(1);
        m_videoOutEnded = m_audioOutEnded = true;
        return S_OK;
    }
    HDV2PictureGroup group;
    const Peek peek = PeekGroup(&group);
    if (peek == Peek::TooLong) return E_FAIL;
    if (peek == Peek::Incomplete) return S_FALSE;
    const uint64_t P = m_videoPeriod;
    // The anchor is shown last, at m_picturesTimed + Count periods, and stays for one period more;
    // the audio must reach the end of that.
    const uint64_t rangeEnd = (m_picturesTimed + group.Count + 1) * P + m_config.StartOffset;

    // The output must take the whole group before anything is taken.
    const uint64_t audioTime = m_audioTime;
    const bool endSeen = m_audioEndSeen;
    HDV2AudioGroup list;
    const HRESULT taken = TakeGroupAudio(rangeEnd, &list);
    if (taken != S_OK || m_videoOut.FreeCount() < group.Count ||
        m_audioOut.FreeCount() < list.Count) {
        // Undoes what TakeGroupAudio changed. Without this, each retry would move the silent
        // frames further along.
        m_audioTime = audioTime;
        m_audioEndSeen = endSeen;
        return FAILED(taken) ? taken : S_FALSE;
    }

    TimeGroup(group);
    const uint32_t counter = EmitAuxVPack(group);
    list.Records[0].AuxACarrier = 1;
    list.Records[0].GroupCounter = counter;
    list.Records[0].GroupSize = list.Count;
    m_videoIn.Drop(group.Count);
    uint32_t real = 0;
    for (uint32_t i = 0; i < list.Count; ++i) real += list.Records[i].Block != kNoBlock ? 1 : 0;
    // Silent frames never were in the input queue, so only records with a block are counted and
    // dropped.
    m_audioIn.Drop(real);
    // The video's end is the stream's end: the last audio frame of this group is marked too,
    // whatever audio is still queued.
    if (group.Records[group.Count - 1].End) {
        list.Records[list.Count - 1].End = 1;
        m_audioEnded = true;
    }
    m_picturesTimed += group.Count;
    // These pushes cannot fail, as the free records were counted above and the lock is still held.
    for (uint32_t i = 0; i < group.Count; ++i) m_videoOut.Push(group.Records[i]);
    for (uint32_t i = 0; i < list.Count; ++i) m_audioOut.Push(list.Records[i]);
    return S_OK;
}

// Called with the lock held after each put, get and release, since any of them may be what a
// waiting group needed.
void C_HDV2_TSMux_DataSource::BuildGroups() {
    if (FAILED(m_groupFailure)) return;
    HRESULT hr = S_OK;
    while ((hr = BuildGroup()) == S_OK) {
    }
    if (FAILED(hr)) {
        // A group the stream cannot carry ends both outputs after what was built.
        m_groupFailure = hr;
        m_videoOutEnded = m_audioOutEnded = true;
        m_videoEnded = m_audioEnded = true;
    }
}

int32_t C_HDV2_TSMux_DataSource::TryGetVideo(TSMuxUnit* unit) {
    ScopedLock lock(&m_lock);
    // One unit per stream may be out at a time; until it is released, the answer is kSourceEmpty
    // even when more is queued.
    if (!m_configured || m_videoHandedOut) return kSourceEmpty;
    *unit = TSMuxUnit{};
    HDV2PictureRecord r;
    if (FAILED(m_videoOut.PopFront(&r))) {
        BuildGroups();
        if (FAILED(m_videoOut.PopFront(&r))) {
            // After a failure or an end without pictures, the last-unit answer comes with no data.
            // Otherwise the end travels with the last real unit.
            if (!m_videoOutEnded) return kSourceEmpty;
            unit->VBVDelay = kNoVBVDelay;
            return kSourceLastUnit;
        }
    }
    uint8_t* data = nullptr;
    m_videoPool.Lookup(r.Block, &data, nullptr);
    unit->Data = data;
    unit->Length = r.Length;
    const char type = r.Info.GetPictureType();
    unit->PESHeaderLength = type == 'B' ? kBRoom : kAnchorRoom;
    unit->Time = r.DecodeTime;
    MPEG2PictureInfo picture{};
    // 0xFFFF is MPEG-2's value for no stated delay. Others are in 90 kHz ticks: 9,000 becomes
    // 2,700,000.
    unit->VBVDelay = r.Info.GetPicture(&picture) && picture.VBVDelay != 0xFFFF
                         ? uint32_t(picture.VBVDelay) * 300u
                         : kNoVBVDelay;
    m_videoHanded = r.Block;
    m_videoHandedOut = true;
    BuildGroups();
    return r.End ? kSourceLastUnit : kSourceUnit;
}

int32_t C_HDV2_TSMux_DataSource::TryGetAudio(TSMuxUnit* unit) {
    ScopedLock lock(&m_lock);
    if (!m_configured || m_audioHandedOut) return kSourceEmpty;
    *unit = TSMuxUnit{};
    HDV2AudioRecord r;
    if (FAILED(m_audioOut.PopFront(&r))) {
        BuildGroups();
        if (FAILED(m_audioOut.PopFront(&r))) {
            if (!m_audioOutEnded) return kSourceEmpty;
            unit->VBVDelay = kNoVBVDelay;
            return kSourceLastUnit;
        }
    }
    if (r.Length == 0) {
        unit->VBVDelay = kNoVBVDelay;
        return kSourceLastUnit;
    }
    if (r.Block == kNoBlock) {
        // One buffer serves all silent frames. Rewriting its header is possible because the
        // previous audio unit must have been released by now.
        WriteAudioHeader(m_silentUnit.get(), m_config.AudioStreamId, m_silentLength - kAudioRoom,
                         r.Time);
        unit->Data = m_silentUnit.get();
    } else {
        uint8_t* data = nullptr;
        m_audioPool.Lookup(r.Block, &data, nullptr);
        unit->Data = data;
    }
    unit->Length = r.Length;
    unit->PESHeaderLength = kAudioRoom;
    unit->Time = r.Time;
    unit->VBVDelay = kNoVBVDelay;
    m_audioHanded = r.Block;
    m_audioHandedOut = true;
    if (r.AuxACarrier) EmitAuxAPack(r);
    BuildGroups();
    return r.End ? kSourceLastUnit : kSourceUnit;
}

// Polls every 5 ms and does not hold the lock while asleep, so other threads can put and release.
// A timeout of 0 tries once, 0xFFFFFFFF waits without limit; if the caller still holds a unit,
// such a wait ends only when another thread releases it.
int32_t C_HDV2_TSMux_DataSource::GetVideoUnit(TSMuxUnit* unit, uint32_t timeoutMs) {
    if (!unit) return kSourceEmpty;
    const uint32_t start = GetTicks();
    for (;;) {
        const int32_t answer = TryGetVideo(unit);
        if (answer != kSourceEmpty || timeoutMs == 0) return answer;
        if (timeoutMs != 0xFFFFFFFFu && TicksElapsed(start, GetTicks()) >= timeoutMs) return answer;
        SleepMs(5);
    }
}

int32_t C_HDV2_TSMux_DataSource::GetAudioUnit(TSMuxUnit* unit, uint32_t timeoutMs) {
    if (!unit) return kSourceEmpty;
    const uint32_t start = GetTicks();
    for (;;) {
        const int32_t answer = TryGetAudio(unit);
        if (answer != kSourceEmpty || timeoutMs == 0) return answer;
        if (timeoutMs != 0xFFFFFFFFu && TicksElapsed(start, GetTicks()) >= timeoutMs) return answer;
        SleepMs(5);
    }
}

// The arguments are ignored: the unit handed out last is the one released. With none out, the call
// still answers true.
bool C_HDV2_TSMux_DataSource::ReleaseVideoUnit(const uint8_t*, uint32_t) {
    ScopedLock lock(&m_lock);
    if (m_videoHandedOut && m_videoHanded != kNoBlock) m_videoPool.Release(m_videoHanded);
    m_videoHanded = kNoBlock;
    m_videoHandedOut = false;
    BuildGroups();
    return true;
}

bool C_HDV2_TSMux_DataSource::ReleaseAudioUnit(const uint8_t*, uint32_t) {
    ScopedLock lock(&m_lock);
    // A silent frame has no block to give back; only the handed-out flag is cleared, which lets
    // the next unit go.
    if (m_audioHandedOut && m_audioHanded != kNoBlock) m_audioPool.Release(m_audioHanded);
    m_audioHanded = kNoBlock;
    m_audioHandedOut = false;
    BuildGroups();
    return true;
}

}  // namespace NS_ParseTS3
