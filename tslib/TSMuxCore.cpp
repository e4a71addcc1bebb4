/*
 * Fills a constant-rate transport stream one packet slot at a time, deriving each slot's time from
 * the number of packets already sent. The stream setters store callbacks and rates, and
 * SetMuxParams builds the buffer models from them, so it must follow the setters and precede each
 * Run. Run sends every table once. RunLoop then advances the models to the slot time, picks one
 * packet, and refills or releases the units held in the two UnitState records. The private queues
 * are the state that other threads may touch, guarded by a lock and an atomic count.
 */
#include "tslib/TSMuxCore.h"

#include <algorithm>
#include <cmath>

#include "tslib/HDVAux.h"
#include "tslib/TSUtil.h"

namespace NS_ParseTS3 {

namespace {

// 27 MHz ticks in one millisecond; converts the PCR and table intervals to the unit of SlotTime.
constexpr uint64_t kTicksPerMs = 27000;
constexpr uint16_t kNullPID = 0x1FFF;

}  // namespace

C_TSMuxCore::C_TSMuxCore() {
    for (PrivateQueue& q : m_private) InitLock(&q.Lock);
}

C_TSMuxCore::~C_TSMuxCore() {
    for (PrivateQueue& q : m_private) DeleteLock(&q.Lock);
}

// Empties tables, stream configurations and private queues, after which SetPrivateStream accepts a
// queue again. The packet count, rates and parameters stay as they are until SetMuxParams sets
// them anew.
void C_TSMuxCore::Reset() {
    m_videoModel.reset();
    ClearTables();
    m_videoConfig = TSMuxVideoStreamConfig{};
    m_audioConfig = TSMuxAudioStreamConfig{};
    m_lookAhead = 1472;
    m_audioRoom = 368;
    m_audioTurn = 20;
    for (PrivateQueue& q : m_private) {
        // PushPrivatePES may be running on another thread, so the queue is emptied and disabled in
        // one locked step.
        Lock(&q.Lock);
        q.Enabled = false;
        q.Elements.clear();
        q.Count.store(0, std::memory_order_release);
        q.Capacity = 0;
        q.PID = 0xFFFF;
        q.Continuity = 0;
        Unlock(&q.Lock);
    }
    m_video = UnitState{};
    m_audio = UnitState{};
    m_firstPCR = true;
}

// Derives the video model's figures from the sequence header. Members are written only after every
// check has passed, so a rejected configuration leaves the earlier one whole.
HRESULT C_TSMuxCore::SetVideoStream(const TSMuxVideoStreamConfig* config) {
    if (!config) return E_INVALIDARG;
    const MPEG2SequenceInfo& seq = config->Sequence;
    const int8_t profile = GetProfile(seq);
    const int8_t level = GetLevel(seq);
    const double rmax = GetMainProfileMaxBitRate(profile, level);
    // Written as a negated comparison so that a NaN is refused along with zero and negative rates.
    if (!(rmax > 0)) return E_INVALIDARG;
    // About 5.33 ms of data at the maximum rate, in bytes: an rmax of 80,000,000 gives 53,333.
    const uint32_t part = uint32_t(rmax * 0.005333333333333333 * 0.125);
    const uint32_t vbvBytes = GetVBVBufferBytes(seq);
    uint32_t muxBuffer = part;
    uint32_t leak = uint32_t(rmax);
    if (level == 4 || level == 6) {
        // Five percent above the coded bit rate, but no more than rmax: a coded 20,000,000 leaks
        // at 21,000,000 when rmax is 80,000,000. The added 0.5 rounds to nearest.
        leak = uint32_t(std::min(rmax, double(GetBitRate(seq)) * 1.05 + 0.5));
    } else if (level == 8 || level == 10) {
        uint32_t vbvMaxBits = config->VBVMax;
        if (vbvMaxBits == 0 || vbvMaxBits == 0xFFFFFFFFu)
            vbvMaxBits = uint32_t(GetMainProfileMaxVBV(profile, level));
        // A stream whose VBV buffer is larger than the figure gets no extra
        // room rather than a wrapped size.
        const uint32_t maxBytes = vbvMaxBits / 8;
        // The multiplex buffer grows by the part of the permitted VBV size that the stream does
        // not claim: 1,835,008 bits are 229,376 bytes, so a 200,000-byte VBV buffer adds 29,376.
        if (maxBytes > vbvBytes) muxBuffer += maxBytes - vbvBytes;
    } else {
        return E_INVALIDARG;
    }
    m_videoConfig = *config;
    m_muxBufferBytes = muxBuffer;
    m_rx = uint32_t(1.2 * rmax);
    m_leakRate = leak;
    m_vbvBytes = vbvBytes;
    return S_OK;
}

HRESULT C_TSMuxCore::SetAudioStream(const TSMuxAudioStreamConfig* config) {
    if (!config) return E_INVALIDARG;
    m_audioConfig = *config;
    return S_OK;
}

// Opens a queue for pushing. An enabled queue answers E_UNEXPECTED and keeps its contents; only
// Reset closes it.
HRESULT C_TSMuxCore::SetPrivateStream(uint32_t queueIndex, const PrivateStreamConfig* config) {
    if (!config) return E_POINTER;
    if (queueIndex < 1 || queueIndex > 2) return E_INVALIDARG;
    PrivateQueue& q = m_private[queueIndex - 1];
    Lock(&q.Lock);
    HRESULT hr = S_OK;
    if (q.Enabled) {
        hr = E_UNEXPECTED;
    } else {
        q.Enabled = true;
        q.PID = config->PID;
        q.Capacity = config->Capacity;
        q.Elements.clear();
        q.Count.store(0, std::memory_order_release);
        // Reserving the full capacity here means later pushes never reallocate, since
        // PushPrivatePES refuses to grow beyond it.
        q.Elements.reserve(config->Capacity);
        q.Continuity = 0;
    }
    Unlock(&q.Lock);
    return hr;
}

// Appends a copy of the element. A full queue refuses the new element with E_OUTOFMEMORY and drops
// none of the old ones, so the caller must handle the refusal.
HRESULT C_TSMuxCore::PushPrivatePES(uint32_t queueIndex, const PrivatePESElement& element) {
    if (queueIndex < 1 || queueIndex > 2) return E_INVALIDARG;
    PrivateQueue& q = m_private[queueIndex - 1];
    Lock(&q.Lock);
    HRESULT hr = S_OK;
    if (!q.Enabled)
        hr = E_UNEXPECTED;
    else if (q.Elements.size() >= q.Capacity)
        hr = E_OUTOFMEMORY;
    else {
        q.Elements.push_back(element);
        // Published while the lock is held, so the count matches the vector whenever the lock is
        // free; SendPrivate and PrivatePending read it without locking.
        q.Count.store(uint32_t(q.Elements.size()), std::memory_order_release);
    }
    Unlock(&q.Lock);
    return hr;
}

// Prepares a run: rebuilds the models and restarts the clock, counters and unit states. HasVideo
// and HasAudio decide which models are set up, so a stream configured afterwards has none for this
// run. Tables and private queues are kept.
HRESULT C_TSMuxCore::SetMuxParams(const TSMuxParams* params) {
    if (!params) return E_POINTER;
    if (params->BufferModel != kBufferModelLeak && params->BufferModel != kBufferModelCBR)
        return E_INVALIDARG;
    if (params->MuxRate == 0) return E_INVALIDARG;
    m_params = *params;
    // Ticks per packet, 1504 being the bits of 188 bytes. At 15,040,000 bit/s a slot lasts 2,700
    // ticks. Kept as a double because most rates give no whole number.
    m_packetPeriod = 27000000.0 * 1504.0 / double(params->MuxRate);
    m_packetCount = 0;
    m_firstPCR = true;
    if (HasVideo()) {
        m_videoModel.reset();
        if (params->BufferModel == kBufferModelLeak)
            m_videoModel = std::make_unique<VESBufSim_LeakMethod>();
        else
            m_videoModel = std::make_unique<VESBufSim_CBR>();
        VESBufSimParams p{};
        p.BufferSize = m_muxBufferBytes;
        p.TransferRate = m_rx;
        p.LeakRate = m_leakRate;
        p.VBVBytes = m_vbvBytes;
        p.StartTime = params->StartTime;
        p.BitRate = uint32_t(GetBitRate(m_videoConfig.Sequence));
        p.CheckEmptyOncePerSecond = (params->ModelFlags & 16) ? 1 : 0;
        p.EmptyThreshold = 1000;
        p.DelayMs = 0;
        p.LimitDTSDistance = (params->ModelFlags & 32) ? 1 : 0;
        p.KeepEBHeadroom = (params->ModelFlags & 64) ? 1 : 0;
        p.AcceptMargin = m_lookAhead;
        const HRESULT hr = m_videoModel->Init(&p);
        if (FAILED(hr)) return hr;
    }
    if (HasAudio()) m_audioModel.Init(AudioTSTDBuffer::kDefaultMainBufferBytes, params->StartTime);
    // With no PCR time on record, the first slot of RunLoop sends a PCR packet whatever the
    // interval.
    m_lastPCR = kNoTime;
    m_pcrIntervalTicks = uint64_t(params->PCRIntervalMs) * kTicksPerMs;
    m_videoCC = m_audioCC = m_nullCC = 0;
    m_videoPackets = m_audioPackets = m_tablePackets = m_nullPackets = 0;
    m_video = UnitState{};
    m_audio = UnitState{};
    return S_OK;
}

// Takes the first free entry, a PID of 0xFFFF marking it free. When all four are in use the answer
// is E_OUTOFMEMORY.
HRESULT C_TSMuxCore::AddPeriodicTable(const TSMuxTableConfig* table) {
    if (!table || !table->Payload) return E_POINTER;
    for (Table& t : m_tables) {
        if (t.PID != 0xFFFF) continue;
        t.PID = table->PID;
        // The interval may have a fraction of a millisecond: 33.5 ms becomes 904,500 ticks.
        t.IntervalTicks = uint64_t(table->IntervalMs * double(kTicksPerMs));
        t.Continuity = 0;
        t.LastSent = kNoTime;
        t.Config = *table;
        return S_OK;
    }
    return E_OUTOFMEMORY;
}

void C_TSMuxCore::ClearTables() {
    for (Table& t : m_tables) t = Table{};
}

// Multiplies the packet count by the period rather than adding up rounded periods, so the rounding
// error stays within half a tick however long the run. With a period of 2,700.4, packet 3 falls at
// 8,101.
uint64_t C_TSMuxCore::SlotTime() const {
    return m_params.StartTime + uint64_t(double(m_packetCount) * m_packetPeriod + 0.5);
}

// Releases a unit once all its bytes are sent, then asks for records until it holds one with data
// or the stream has ended or failed. Status 2 with Has set means the last unit is still going out;
// Finished needs Has cleared as well.
void C_TSMuxCore::Fetch(UnitState& s, TSMuxGetUnit get, void* getContext, TSMuxReleaseUnit release,
                        void* releaseContext, bool video) {
    if (s.Has && s.Sent >= s.Unit.Length) {
        if (release) release(s.Unit.Data, s.Unit.Length, releaseContext);
        s.Has = false;
    }
    while (!s.Has && s.Status != 2 && s.Status != 3) {
        TSMuxUnit record{};
        // A stream without a get callback counts as failed, which makes RunLoop stop with E_FAIL.
        const int32_t answer = get ? get(&record, getContext) : kTSMuxFailure;
        if (answer == kTSMuxUnit)
            s.Status = 1;
        else if (answer == kTSMuxLast)
            s.Status = 2;
        else {
            s.Status = 3;
            return;
        }
        if (record.Length == 0 || !record.Data) {
            // An empty end record: nothing to send.
            if (release) release(record.Data, record.Length, releaseContext);
            // Goes back to the loop test: an empty ordinary record leads to another request, while
            // an empty last record ends the loop with nothing held.
            continue;
        }
        s.Unit = record;
        s.Has = true;
        s.Sent = 0;
        if (video && m_videoModel) {
            const VESBufSimAccessUnit au{record.Length, record.PESHeaderLength, record.Time,
                                         record.VBVDelay};
            // The model must know the pending unit before VideoCanGo asks it whether the first
            // packet fits.
            m_videoModel->SetAccessUnit(&au);
        }
    }
}

void C_TSMuxCore::FetchVideo() {
    Fetch(m_video, m_videoConfig.Get, m_videoConfig.GetContext, m_videoConfig.Release,
          m_videoConfig.ReleaseContext, true);
}

void C_TSMuxCore::FetchAudio() {
    Fetch(m_audio, m_audioConfig.Get, m_audioConfig.GetContext, m_audioConfig.Release,
          m_audioConfig.ReleaseContext, false);
}

// Hands back units still held when a run stops early. Clearing Has afterwards keeps Fetch from
// releasing the same data twice.
void C_TSMuxCore::ReleaseUnits() {
    if (m_video.Has && m_videoConfig.Release)
        m_videoConfig.Release(m_video.Unit.Data, m_video.Unit.Length, m_videoConfig.ReleaseContext);
    if (m_audio.Has && m_audioConfig.Release)
        m_audioConfig.Release(m_audio.Unit.Data, m_audio.Unit.Length, m_audioConfig.ReleaseContext);
    m_video.Has = false;
    m_audio.Has = false;
}

// Moves both models to the slot time. A model error is passed over when there is no error callback
// or the callback answers 1; any other answer becomes E_FAIL. Finished streams are no longer
// advanced, so they report nothing more.
HRESULT C_TSMuxCore::Advance(uint64_t t) {
    auto report = [&](HRESULT code, bool video) -> HRESULT {
        if (SUCCEEDED(code) || !m_params.ModelError) return S_OK;
        const uint32_t kind = code == kTSTDUnknownAccessUnitSize ? (video ? 4096u : 4097u) : 65535u;
        return m_params.ModelError(kind, code, video, m_params.ModelErrorContext) == 1 ? S_OK
                                                                                       : E_FAIL;
    };
    if (HasVideo() && !Finished(m_video) && m_videoModel) {
        const HRESULT hr = report(m_videoModel->AdvanceTo(t), true);
        if (FAILED(hr)) return hr;
    }
    if (HasAudio() && !Finished(m_audio)) {
        const HRESULT hr = report(m_audioModel.AdvanceTo(t), false);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Asks for room for a full payload even when fewer bytes of the unit remain. Without a model,
// video is limited only by the slots.
bool C_TSMuxCore::VideoCanGo() {
    return m_video.Has && (!m_videoModel || m_videoModel->CannotAccept(kTSPayloadBytes) == 0);
}

// The comparison is strict: with a margin of 368, a model that can take exactly 368 bytes holds
// audio back and one that can take 369 lets it go.
bool C_TSMuxCore::AudioCanGo() const {
    return m_audio.Has && m_audioModel.AcceptableBytes() > m_audioRoom;
}

HRESULT C_TSMuxCore::Output(uint8_t** buffer) {
    *buffer = nullptr;
    // The pointer was cleared beforehand, so a callback that answers 1 without supplying a buffer
    // is caught here too.
    if (!m_params.GetOutputBuffer ||
        m_params.GetOutputBuffer(buffer, m_params.OutputContext) != 1 || !*buffer)
        return E_FAIL;
    return S_OK;
}

// Without a packet callback the packet is dropped and counted as sent. A failure from the callback
// travels up and ends the run.
HRESULT C_TSMuxCore::Emit(const uint8_t* buffer, uint64_t t, uint32_t kind) {
    if (!m_params.PacketOut) return S_OK;
    const TSMuxPacket packet{buffer, t, kind};
    return m_params.PacketOut(&packet, m_params.PacketContext);
}

HRESULT C_TSMuxCore::SendUnitPacket(UnitState& s, uint16_t pid, uint8_t& continuity, uint32_t kind,
                                    uint64_t t, uint32_t* sent) {
    const TSMuxUnit& u = s.Unit;
    // The last packet of a unit carries what is left: 400 bytes go as 184, 184 and 32. Units never
    // share a packet.
    const uint32_t n = std::min(u.Length - s.Sent, kTSPayloadBytes);
    TSHeaderInfo h;
    h.PID = pid;
    h.PayloadUnitStart = s.Sent == 0 ? 1 : 0;
    // The counter is 8 bits wide and wraps at 256, a multiple of 16, so its low four bits, the
    // width of the header field, continue without a jump.
    h.Continuity = continuity++;
    uint8_t* out = nullptr;
    HRESULT hr = Output(&out);
    if (SUCCEEDED(hr)) hr = WriteTSPacket(h, out, kTSPacketBytes, u.Data + s.Sent, n);
    if (SUCCEEDED(hr)) hr = Emit(out, t, kind);
    *sent = n;
    return hr;
}

HRESULT C_TSMuxCore::SendVideoPacket(uint64_t t) {
    const TSMuxUnit& u = m_video.Unit;
    const bool first = m_video.Sent == 0;
    // Called with the slot time of the unit's first byte, before an output buffer is requested or
    // any payload copied.
    if (first && u.Start) u.Start(u.Data, u.Length, t, u.StartContext);
    uint32_t n = 0;
    const HRESULT hr =
        SendUnitPacket(m_video, m_videoConfig.PID, m_videoCC, TSMuxPacketKind::Video, t, &n);
    if (FAILED(hr)) return hr;
    if (m_videoModel) {
        // The first packet gives the model the unit's sizes and times; later ones only add bytes
        // to the unit already begun.
        if (first) {
            const VESBufSimAccessUnit au{u.Length, u.PESHeaderLength, u.Time, u.VBVDelay};
            m_videoModel->AddFirstBytes(n, &au);
        } else {
            m_videoModel->AddBytes(n);
        }
    }
    // Advanced only after the packet went out; Fetch compares it with the unit's length to decide
    // on the release.
    m_video.Sent += n;
    ++m_videoPackets;
    return S_OK;
}

// The unit's time goes to the model with its first packet only; null on later packets marks them
// as a continuation.
HRESULT C_TSMuxCore::SendAudioPacket(uint64_t t) {
    const bool first = m_audio.Sent == 0;
    uint32_t n = 0;
    const HRESULT hr =
        SendUnitPacket(m_audio, m_audioConfig.PID, m_audioCC, TSMuxPacketKind::Audio, t, &n);
    if (FAILED(hr)) return hr;
    // The whole packet enters the receiver's transport buffer, padding and
    // header too: counting only the payload let bursts of audio overflow it.
    m_audioModel.AddPacket(n, first ? &m_audio.Unit.Time : nullptr);
    m_audio.Sent += n;
    ++m_audioPackets;
    return S_OK;
}

HRESULT C_TSMuxCore::SendPCRPacket(uint64_t t) {
    uint8_t* out = nullptr;
    HRESULT hr = Output(&out);
    if (FAILED(hr)) return hr;
    // The slot time itself is the PCR value. The last argument is 1 until one PCR packet has been
    // emitted successfully.
    hr = WritePCRPacket(m_params.PCRPID, t, 0, out, kTSPacketBytes, m_firstPCR ? 1 : 0);
    if (FAILED(hr)) return hr;
    hr = Emit(out, t, TSMuxPacketKind::PCR);
    if (FAILED(hr)) return hr;
    m_firstPCR = false;
    m_lastPCR = t;
    return S_OK;
}

HRESULT C_TSMuxCore::SendTable(Table& table, uint64_t t) {
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    // The payload is requested again for each sending, so it may change between repeats. It must
    // fit into one packet; a longer one fails the run, as no table is split.
    if (table.Config.Payload(&payload, &length, table.Config.Context, table.Config.TableIndex) !=
            1 ||
        !payload || length > kTSPayloadBytes)
        return E_FAIL;
    TSHeaderInfo h;
    h.PID = table.PID;
    h.PayloadUnitStart = 1;
    h.Continuity = table.Continuity++;
    uint8_t* out = nullptr;
    HRESULT hr = Output(&out);
    if (FAILED(hr)) return hr;
    hr = WriteTSPacket(h, out, kTSPacketBytes, payload, length);
    if (FAILED(hr)) return hr;
    hr = Emit(out, t, TSMuxPacketKind::Table);
    if (FAILED(hr)) return hr;
    if (table.Config.AfterSend)
        table.Config.AfterSend(payload, length, table.Config.Arg1, table.Config.Arg2);
    table.LastSent = t;
    ++m_tablePackets;
    return S_OK;
}

// At most one table goes per slot, the first due one in array order. Since only slots left over by
// the streams get here, the interval is a minimum distance, not a guaranteed one.
HRESULT C_TSMuxCore::SendDueTableOrNull(uint64_t t) {
    for (Table& table : m_tables) {
        if (table.PID == 0xFFFF) continue;
        if (table.LastSent == kNoTime || t - table.LastSent >= table.IntervalTicks)
            return SendTable(table, t);
    }
    uint8_t* out = nullptr;
    HRESULT hr = Output(&out);
    if (FAILED(hr)) return hr;
    hr = WriteNullPacket(m_nullCC++, out, kTSPacketBytes);
    if (FAILED(hr)) return hr;
    hr = Emit(out, t, TSMuxPacketKind::Null);
    if (FAILED(hr)) return hr;
    ++m_nullPackets;
    return S_OK;
}

HRESULT C_TSMuxCore::SendPrivate(PrivateQueue& q, uint64_t t) {
    // Spares the lock in the common case of an empty queue. An element pushed just after this test
    // is found in a later slot.
    if (q.Count.load(std::memory_order_acquire) == 0) return S_FALSE;
    PrivatePESElement element;
    bool found = false;
    Lock(&q.Lock);
    if (q.Enabled) {
        for (auto it = q.Elements.begin(); it != q.Elements.end(); ++it) {
            // An element not yet due is stepped over rather than waited for, so the queue need not
            // be sorted by time; among due elements the earliest pushed goes first.
            if (it->DueTime > t) continue;
            // Copied out and removed under the lock, so the output callbacks below run without
            // holding up a pushing thread. If writing fails, the element is not put back.
            element = *it;
            q.Elements.erase(it);
            q.Count.store(uint32_t(q.Elements.size()), std::memory_order_release);
            found = true;
            // The erase invalidated the iterator, so the walk must stop here.
            break;
        }
    }
    const uint16_t pid = q.PID;
    // A packet of adaptation field only (transport_private_data) carries no
    // payload: its continuity_counter stays (ISO/IEC 13818-1 2.4.3.3).
    const uint8_t cc = !found ? 0 : element.Writer == 1 ? q.Continuity : q.Continuity++;
    Unlock(&q.Lock);
    if (!found) return S_FALSE;
    TSHeaderInfo h;
    h.PID = pid;
    h.PayloadUnitStart = 1;
    h.Continuity = cc;
    uint8_t* out = nullptr;
    HRESULT hr = Output(&out);
    if (FAILED(hr)) return hr;
    hr = element.Writer == 1
             ? WritePrivateDataPacket(h, out, kTSPacketBytes, element.Payload, element.Length)
             : WriteTSPacket(h, out, kTSPacketBytes, element.Payload, element.Length);
    if (FAILED(hr)) return hr;
    return Emit(out, t, TSMuxPacketKind::Private);
}

// Counts elements whose time has not come yet as well. RunLoop therefore keeps running, filling
// slots with tables and null packets, until the latest DueTime is reached.
bool C_TSMuxCore::PrivatePending() {
    bool pending = false;
    for (PrivateQueue& q : m_private)
        pending = pending || q.Count.load(std::memory_order_acquire) != 0;
    return pending;
}

HRESULT C_TSMuxCore::SendVideoOrAudio(uint64_t t) {
    const bool videoOpen = HasVideo() && !Finished(m_video);
    const bool audioOpen = HasAudio() && !Finished(m_audio);
    if (videoOpen && audioOpen) {
        // Holds while the video count stands at a multiple of 20. At 40 video packets audio may
        // take slot after slot until its model refuses; then video packet 41 goes and video has
        // preference again. Audio also fills slots that video cannot use.
        const bool audioTurn = m_videoPackets != 0 && m_videoPackets % m_audioTurn == 0;
        if (audioTurn) {
            if (AudioCanGo()) return SendAudioPacket(t);
            if (VideoCanGo()) return SendVideoPacket(t);
            return S_FALSE;
        }
        if (VideoCanGo()) return SendVideoPacket(t);
        if (AudioCanGo()) return SendAudioPacket(t);
        return S_FALSE;
    }
    if (videoOpen) return VideoCanGo() ? SendVideoPacket(t) : S_FALSE;
    if (audioOpen) return AudioCanGo() ? SendAudioPacket(t) : S_FALSE;
    return S_FALSE;
}

HRESULT C_TSMuxCore::RunLoop(TSMuxProgress progress, void* context) {
    auto fetch = [&]() -> HRESULT {
        if (HasVideo()) FetchVideo();
        if (HasAudio()) FetchAudio();
        // A failure of either stream ends the run, even if the other still holds data.
        return m_video.Status == 3 || m_audio.Status == 3 ? E_FAIL : S_OK;
    };
    HRESULT hr = fetch();
    if (FAILED(hr)) return hr;
    auto open = [&] {
        return (HasVideo() && !Finished(m_video)) || (HasAudio() && !Finished(m_audio));
    };
    // The private packets still queued (aux packs due after the last video
    // byte) go out before the stream ends.
    while (open() || PrivatePending()) {
        const uint64_t t = SlotTime();
        hr = Advance(t);
        if (FAILED(hr)) return hr;
        // PCR comes before everything else. The comparison is strict: with 40 ms (1,080,000 ticks)
        // and 2,700-tick slots, the next PCR follows after 401 slots, not 400.
        if (m_lastPCR == kNoTime || t - m_lastPCR > m_pcrIntervalTicks) {
            hr = SendPCRPacket(t);
        } else {
            hr = SendPrivate(m_private[0], t);
            // S_FALSE is a success code meaning the slot is still free, so it is compared
            // explicitly; a sent packet or a failure ends the chain. The last step sends a table
            // or a null packet, so no slot stays empty.
            if (hr == S_FALSE) hr = SendPrivate(m_private[1], t);
            if (hr == S_FALSE) hr = SendVideoOrAudio(t);
            if (hr == S_FALSE) hr = SendDueTableOrNull(t);
        }
        if (FAILED(hr)) return hr;
        // Counted once per slot whatever was sent, because the next slot's time depends on it.
        ++m_packetCount;
        if (progress && progress(context) == 1) return E_ABORT;
        // Replaces a unit that this slot completed, so the loop condition sees at once whether a
        // stream has finished.
        hr = fetch();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// With both streams present any RunMode is accepted; a single stream needs the mode that names it.
// These checks return before any unit is fetched, so there is nothing to release.
HRESULT C_TSMuxCore::Run(TSMuxProgress progress, void* context) {
    if (!HasVideo() && !HasAudio()) return E_INVALIDARG;
    if (HasVideo() && !HasAudio() && m_params.RunMode != kRunVideoOnly) return E_INVALIDARG;
    if (HasAudio() && !HasVideo() && m_params.RunMode != kRunAudioOnly) return E_INVALIDARG;
    HRESULT hr = S_OK;
    // Each table takes one of the first slots, ahead of the first PCR and stream data, which also
    // starts its repeat interval.
    for (Table& table : m_tables) {
        if (table.PID == 0xFFFF) continue;
        hr = SendTable(table, SlotTime());
        ++m_packetCount;
        if (FAILED(hr)) break;
    }
    if (SUCCEEDED(hr)) hr = RunLoop(progress, context);
    // Reached after success, failure and abort alike, so no unit stays with the multiplexer after
    // the run.
    ReleaseUnits();
    return hr;
}

}  // namespace NS_ParseTS3
