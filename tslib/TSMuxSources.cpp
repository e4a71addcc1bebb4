#include "tslib/TSMuxSources.h"

#include <cstring>
#include <new>

#include "tslib/PacketWriter.h"
#include "tslib/TSUtil.h"

namespace NS_ParseTS3 {

namespace {

// A PES header takes 9 fixed bytes and 5 for each time stamp: 9 + 5 + 5 = 19 here, 9 + 5 = 14
// below. Video payload is copied behind this room before its times are known, so the room must
// match the stamps that WriteHeader sets later.
constexpr uint32_t kAnchorRoom = 19;  // PTS and DTS
constexpr uint32_t kBRoom = 14;       // PTS
constexpr uint32_t kAudioRoom = 14;
constexpr uint64_t kNoIPicture = ~uint64_t(0);

// Polls a source until it has a unit or the time-out has passed (0: once).
template <typename Try>
int32_t Poll(Try tryGet, uint32_t timeoutMs, uint32_t pollMs) {
    const uint32_t start = GetTicks();
    for (;;) {
        const int32_t answer = tryGet();
        if (answer != kSourceEmpty || timeoutMs == 0) return answer;
        // 0xFFFFFFFF waits without limit. A caller must not ask that way again after
        // kSourceLastUnit, since nothing more arrives until a new Init.
        if (timeoutMs != 0xFFFFFFFFu && TicksElapsed(start, GetTicks()) >= timeoutMs) return answer;
        SleepMs(pollMs);
    }
}

// Frees the slot handed out when the unit given back is its own.
template <typename Slot>
bool ReleaseHanded(Slot* slots, uint32_t& handed, const uint8_t* data, uint32_t length) {
    if (!slots || handed == kNoSlot) return false;
    Slot& slot = slots[handed];
    // An end marker is handed out with null data and length 0, so it compares as null here and is
    // given back like any other unit.
    const uint8_t* slotData = slot.Length ? slot.Buffer.get() : nullptr;
    if (slotData != data || slot.Length != length) return false;
    // The buffer moves into a fresh Slot and back, which clears Full and the other fields but
    // keeps the allocation for the next put.
    slot = Slot{std::move(slot.Buffer)};
    handed = kNoSlot;
    return true;
}

// Makes all buffers up front, so a put only has to copy. On a failure part way the array's
// destructor frees the buffers made so far.
template <typename Slot>
std::unique_ptr<Slot[]> AllocateSlots(uint32_t count, uint32_t bytes) {
    std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[count]);
    if (!slots) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        slots[i].Buffer.reset(new (std::nothrow) uint8_t[bytes]);
        if (!slots[i].Buffer) return nullptr;
    }
    return slots;
}

}  // namespace

// ---- Video ----

C_VES_TSMux_DataSource::C_VES_TSMux_DataSource() { InitLock(&m_lock); }

C_VES_TSMux_DataSource::~C_VES_TSMux_DataSource() {
    // Free takes the lock itself, so it has to run before the lock is deleted.
    Free();
    DeleteLock(&m_lock);
}

HRESULT C_VES_TSMux_DataSource::Init(const VESSourceConfig& config) {
    if (config.SlotCount == 0 || config.SlotBytes <= kAnchorRoom || config.FramePeriod == 0)
        return E_INVALIDARG;
    uint32_t pulldownMode = 0;
    if (config.PulldownFlags & 1) {
        // Exactly one mode bit must accompany bit 0: flags 5 leave 4 and give mode 2, while 1
        // (leaves 0) and 7 (leaves 6) are refused. The timing code only tests the mode for zero.
        switch (config.PulldownFlags & 0xE) {
            case 2: pulldownMode = 1; break;
            case 4: pulldownMode = 2; break;
            case 8: pulldownMode = 3; break;
            default: return E_INVALIDARG;
        }
    }
    ScopedLock lock(&m_lock);
    m_slots = AllocateSlots<Slot>(config.SlotCount, config.SlotBytes);
    if (!m_slots) return E_OUTOFMEMORY;
    m_config = config;
    m_write = m_read = 0;
    m_handed = m_anchor = kNoSlot;
    m_running = config.StartOffset;
    m_unitsHanded = 0;
    m_ended = false;
    m_pulldownMode = pulldownMode;
    m_carried = config.FramePeriod;
    return S_OK;
}

void C_VES_TSMux_DataSource::Free() {
    ScopedLock lock(&m_lock);
    m_slots.reset();
    // Next takes a remainder by this count, so a method must find m_slots set before it calls
    // Next.
    m_config.SlotCount = 0;
    m_write = m_read = 0;
    m_handed = m_anchor = kNoSlot;
}

void C_VES_TSMux_DataSource::WriteHeader(Slot& slot, bool withDTS) {
    Writer::PESHeaderInfo info;
    info.Clear();
    info.SetStreamId(m_config.StreamId);
    info.SetPTS(slot.PTS);
    if (withDTS) info.SetDTS(slot.DTS);
    WritePESHeader(info, slot.Buffer.get(), slot.HeaderRoom);
    // TryGet hands out a slot only once this is set, so it comes after the header is written.
    slot.Ready = true;
}

// With a period of 1080000 (25 frames/s), a repeated first field gives 3240000 when the top field
// is first and 2160000 when it is not; any other picture gives 1080000.
uint64_t C_VES_TSMux_DataSource::ShownFor(const Slot& slot) const {
    const uint32_t flags = slot.Picture.Flags;
    uint64_t frames = 1;
    if ((flags & kPictureHasCodingExtension) && (flags & kPictureRepeatFirstField))
        frames = (flags & kPictureTopFieldFirst) ? 3 : 2;
    return frames * m_config.FramePeriod;
}

void C_VES_TSMux_DataSource::TimeAlone(uint32_t i) {
    Slot& slot = m_slots[i];
    slot.PTS = m_running / 300;
    slot.HasDTS = false;
    WriteHeader(slot, false);
    m_running += m_pulldownMode ? ShownFor(slot) : m_config.FramePeriod;
}

// Times a closed group. The anchor is decoded first but shown after its B pictures, so its PTS
// lies a whole span past its DTS. Example with period 1080000 and m_running 1080000: a P picture
// with two B pictures gives n = 3, B stamps (1080000 + 1080000) / 300 = 7200 and then 10800, and
// for the P picture DTS 3600 and PTS 14400. m_running ends at 4320000, the DTS time of the next
// anchor.
void C_VES_TSMux_DataSource::TimeAnchor(uint32_t end) {
    if (m_anchor == kNoSlot) return;
    uint32_t n = 0;
    // The n == 0 test lets the walk start when end equals the anchor, which happens when the last
    // picture fills the ring; all slots are then counted.
    for (uint32_t i = m_anchor; n == 0 || i != end; i = Next(i)) ++n;
    const uint64_t period = m_config.FramePeriod;
    Slot& anchor = m_slots[m_anchor];
    // The followers are shown after the anchor timed before this one; with
    // pulldown each lasts as its flags say.
    uint64_t shown = m_pulldownMode ? m_carried : period;
    for (uint32_t i = Next(m_anchor); i != end; i = Next(i)) {
        Slot& follower = m_slots[i];
        // The division comes after the 27 MHz sum, so rounding to 90 kHz does not add up from
        // picture to picture.
        follower.PTS = (m_running + shown) / 300;
        follower.HasDTS = false;
        WriteHeader(follower, false);
        shown += m_pulldownMode ? ShownFor(follower) : period;
    }
    // With pulldown the span starts with the time the previous anchor stays on screen, not this
    // one's. If that anchor lasts 3 periods and no B picture follows this one, this PTS falls 3
    // periods after the previous anchor's.
    const uint64_t span = m_pulldownMode ? shown : n * period;
    anchor.DTS = m_running / 300;
    anchor.PTS = (m_running + span) / 300;
    anchor.HasDTS = true;
    WriteHeader(anchor, true);
    if (m_pulldownMode) m_carried = ShownFor(anchor);
    m_running += span;
    m_anchor = kNoSlot;
}

// Each refusal returns before Full is set, so the write slot stays free and the put can be
// repeated. The ring needs room for an anchor, its B pictures and the next anchor, because none of
// the group can be handed out before that next anchor is stored.
HRESULT C_VES_TSMux_DataSource::PutPicture(const SourcePutRecord* record, bool last) {
    if (!record || !record->Info || (!record->Data && record->Length)) return E_INVALIDARG;
    ScopedLock lock(&m_lock);
    if (!m_slots) return E_UNEXPECTED;
    if (m_ended) return E_ABORT;
    Slot& slot = m_slots[m_write];
    if (slot.Full) return E_OUTOFMEMORY;
    const char type = record->Info->GetPictureType();
    if (type != 'I' && type != 'P' && type != 'B') return E_INVALIDARG;
    const uint32_t room = type == 'B' ? kBRoom : kAnchorRoom;
    // Summed in 64 bits, as a length near the 32-bit limit would wrap and pass the test.
    if (uint64_t(room) + record->Length > m_config.SlotBytes) return E_FAIL;

    std::memcpy(slot.Buffer.get() + room, record->Data, record->Length);
    if (m_config.Pulldown) {
        VideoAUInfo info = *record->Info;
        // The callback gets the stored bytes and a copy of the record. The type was read before it
        // runs, so header room and grouping follow what the reader declared.
        const HRESULT hr = m_config.Pulldown(m_config.PulldownContext, slot.Buffer.get() + room,
                                             record->Length, &info);
        if (FAILED(hr)) return hr;
        info.GetPicture(&slot.Picture);
    } else {
        record->Info->GetPicture(&slot.Picture);
    }
    slot.HeaderRoom = room;
    slot.Length = room + record->Length;
    slot.Full = true;
    slot.Last = last;
    slot.Ready = false;

    const uint32_t here = m_write;
    if (type != 'B') {
        TimeAnchor(here);
        m_anchor = here;
    } else if (m_anchor == kNoSlot) {
        TimeAlone(here);
    }
    if (last) {
        // No later anchor will close this group, so it ends one past the current slot.
        TimeAnchor(Next(here));
        m_ended = true;
    }
    m_write = Next(m_write);
    return S_OK;
}

HRESULT C_VES_TSMux_DataSource::PutEnd() {
    ScopedLock lock(&m_lock);
    if (!m_slots) return E_UNEXPECTED;
    if (m_ended) return S_FALSE;
    Slot& slot = m_slots[m_write];
    if (slot.Full) return E_OUTOFMEMORY;
    slot.Length = 0;
    slot.HeaderRoom = 0;
    slot.Full = true;
    slot.Last = true;
    // This must come first: it moves m_running past the held group, and the end marker takes its
    // time from there.
    TimeAnchor(m_write);
    slot.PTS = m_running / 300;
    slot.HasDTS = false;
    slot.Ready = true;
    m_write = Next(m_write);
    m_ended = true;
    return S_OK;
}

int32_t C_VES_TSMux_DataSource::TryGet(TSMuxUnit* unit, uint64_t* number) {
    ScopedLock lock(&m_lock);
    *number = kNoIPicture;
    // One unit is out at a time, so a get before the release answers kSourceEmpty even if more
    // units are ready.
    if (!m_slots || m_handed != kNoSlot) return kSourceEmpty;
    Slot& slot = m_slots[m_read];
    if (!slot.Full || !slot.Ready) return kSourceEmpty;
    *unit = TSMuxUnit{};
    // Pulldown units last unequally, so their time is read back from the stamp, rounded down to a
    // multiple of 300. Plain units are counted: unit 3 with offset 0 and period 1080000 gets
    // 3240000.
    if (m_pulldownMode)
        unit->Time = (slot.HasDTS ? slot.DTS : slot.PTS) * 300;
    else
        unit->Time = m_config.StartOffset + m_unitsHanded * m_config.FramePeriod;
    if (slot.Length) {
        unit->Data = slot.Buffer.get();
        unit->Length = slot.Length;
        unit->PESHeaderLength = slot.HeaderRoom;
        // The field counts 90 kHz ticks, so 36000 becomes 10800000 ticks of 27 MHz, or 0.4 s. The
        // value 0xFFFF means that no delay is given.
        unit->VBVDelay =
            slot.Picture.VBVDelay < 0xFFFF ? uint32_t(slot.Picture.VBVDelay) * 300u : kNoVBVDelay;
        if (slot.Picture.PictureType == 'I') *number = m_unitsHanded;
    }
    m_handed = m_read;
    ++m_unitsHanded;
    m_read = Next(m_read);
    return slot.Last ? kSourceLastUnit : kSourceUnit;
}

int32_t C_VES_TSMux_DataSource::GetUnit(TSMuxUnit* unit, uint32_t timeoutMs) {
    if (!unit) return kSourceEmpty;
    uint64_t number = kNoIPicture;
    const int32_t answer = Poll([&] { return TryGet(unit, &number); }, timeoutMs, 5);
    // Runs after TryGet has dropped the lock, so producers are not held up meanwhile. The data
    // stays valid because the slot remains full until its release.
    if (answer != kSourceEmpty && number != kNoIPicture && m_config.IPicture)
        m_config.IPicture(m_config.IPictureContext, unit->Data, unit->Length, unit, number);
    return answer;
}

// Data and length must be exactly those handed out. A mismatch returns false and leaves the unit
// out, which blocks further gets.
bool C_VES_TSMux_DataSource::ReleaseUnit(const uint8_t* data, uint32_t length) {
    ScopedLock lock(&m_lock);
    return ReleaseHanded(m_slots.get(), m_handed, data, length);
}

// ---- Audio ----

C_Audio_TSMux_DataSource::C_Audio_TSMux_DataSource() { InitLock(&m_lock); }

C_Audio_TSMux_DataSource::~C_Audio_TSMux_DataSource() {
    Free();
    DeleteLock(&m_lock);
}

HRESULT C_Audio_TSMux_DataSource::Init(const AudioSourceConfig& config) {
    if (config.SlotCount == 0 || config.SlotBytes <= kAudioRoom || config.FramePeriod == 0)
        return E_INVALIDARG;
    ScopedLock lock(&m_lock);
    m_slots = AllocateSlots<Slot>(config.SlotCount, config.SlotBytes);
    if (!m_slots) return E_OUTOFMEMORY;
    m_config = config;
    m_write = m_read = 0;
    m_handed = kNoSlot;
    m_running = config.StartOffset;
    m_ended = false;
    return S_OK;
}

void C_Audio_TSMux_DataSource::Free() {
    ScopedLock lock(&m_lock);
    m_slots.reset();
    m_config.SlotCount = 0;
    m_write = m_read = 0;
    m_handed = kNoSlot;
}

// A frame's time depends only on the durations put before it, so its header is finished here and
// no Ready flag is needed. With offset 0 and frames of 864000 ticks (32 ms), the first two get
// times 0 and 864000, and PTS 0 and 2880.
HRESULT C_Audio_TSMux_DataSource::PutFrame(const SourcePutRecord* record, bool last) {
    if (!record || !record->Data || record->Length == 0) return E_INVALIDARG;
    ScopedLock lock(&m_lock);
    if (!m_slots) return E_UNEXPECTED;
    if (uint64_t(record->Length) + kAudioRoom > m_config.SlotBytes) return E_INVALIDARG;
    if (m_ended) return E_ABORT;
    Slot& slot = m_slots[m_write];
    if (slot.Full) return E_OUTOFMEMORY;
    slot.Time = m_running;
    slot.Duration = record->Duration ? record->Duration : m_config.FramePeriod;
    slot.Length = record->Length + kAudioRoom;
    std::memcpy(slot.Buffer.get() + kAudioRoom, record->Data, record->Length);
    Writer::PESHeaderInfo info;
    info.Clear();
    info.SetStreamId(m_config.StreamId);
    info.SetPacketLength(record->Length);
    info.SetPTS(slot.Time / 300);
    info.SetAlignmentBits(1);
    WritePESHeader(info, slot.Buffer.get(), kAudioRoom);
    slot.Last = last;
    slot.Full = true;
    m_write = (m_write + 1) % m_config.SlotCount;
    m_running += slot.Duration;
    m_ended = last;
    return S_OK;
}

// The marker needs a free slot of its own. After E_OUTOFMEMORY the call has to be repeated once a
// unit is released, or the consumer does not see kSourceLastUnit.
HRESULT C_Audio_TSMux_DataSource::PutEnd() {
    ScopedLock lock(&m_lock);
    if (!m_slots) return E_UNEXPECTED;
    if (m_ended) return S_FALSE;
    Slot& slot = m_slots[m_write];
    if (slot.Full) return E_OUTOFMEMORY;
    slot.Length = 0;
    slot.Time = m_running;
    slot.Duration = 0;
    slot.Last = true;
    slot.Full = true;
    m_write = (m_write + 1) % m_config.SlotCount;
    m_ended = true;
    return S_OK;
}

int32_t C_Audio_TSMux_DataSource::TryGet(TSMuxUnit* unit) {
    ScopedLock lock(&m_lock);
    if (!m_slots || m_handed != kNoSlot) return kSourceEmpty;
    Slot& slot = m_slots[m_read];
    if (!slot.Full) return kSourceEmpty;
    *unit = TSMuxUnit{};
    // This is the unrounded 27 MHz time, while the PTS in the header is the same time divided by
    // 300.
    unit->Time = slot.Time;
    if (slot.Length) {
        unit->Data = slot.Buffer.get();
        unit->Length = slot.Length;
        unit->PESHeaderLength = kAudioRoom;
    }
    m_handed = m_read;
    m_read = (m_read + 1) % m_config.SlotCount;
    return slot.Last ? kSourceLastUnit : kSourceUnit;
}

int32_t C_Audio_TSMux_DataSource::GetUnit(TSMuxUnit* unit, uint32_t timeoutMs) {
    if (!unit) return kSourceEmpty;
    return Poll([&] { return TryGet(unit); }, timeoutMs, 1);
}

bool C_Audio_TSMux_DataSource::ReleaseUnit(const uint8_t* data, uint32_t length) {
    ScopedLock lock(&m_lock);
    return ReleaseHanded(m_slots.get(), m_handed, data, length);
}

}  // namespace NS_ParseTS3
