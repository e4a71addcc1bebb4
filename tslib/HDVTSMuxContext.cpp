/*
 * Turns a checked configuration into a running HDV multiplex. SetConfig copies one of two record
 * layouts and passes it to Configure, which builds the PSI, sets up the core and prepares either
 * one joint 1080i source or separate video and audio sources. Reader threads then fill the sources
 * through the Put and End methods, while Run drives the core, which pulls units, table payloads
 * and packet buffers through the static callbacks. Both sides share m_stop and m_event: a
 * successful put wakes a waiting core, and a stop ends the waits. SetConfig must succeed before
 * Run or a put, since both need m_state 1.
 */
#include "tslib/HDVTSMuxContext.h"

#include <algorithm>
#include <cstring>

#include "tslib/MpegAudio.h"
#include "tslib/SilentAudioFrame.h"
#include "tslib/TSUtil.h"

namespace NS_ParseTS3 {

namespace {

constexpr uint16_t kPrivateAuxPID = 3842;
constexpr uint64_t k1080iStartOffset = 6896400;
// Passed to the core as VBVMax for rows of kind 1; the other kinds pass 0.
constexpr uint32_t kKind1VBVFigure = 0x148000;
// Pulldown flagging by option: the mux types, the source rate, the PSI's
// format flag, the video source's pulldown flags, the display period, the
// start offset (a flagged stream starts as the 59.94 and 50 Hz rows of mux
// types 9 and 10 do) and the flagger's mode.
struct PulldownRow {
    uint32_t Option;
    uint32_t MuxTypes[2];
    bool Is25;
    uint32_t FormatFlag;
    uint32_t SourceFlags;
    // One displayed frame: 27000000 * 1001 / 60000 = 450450 at 59.94 Hz, and 27000000 / 50 =
    // 540000 at 50 Hz. A nonzero period is also what tells SetUpSources that the stream is
    // flagged.
    uint64_t Period;  // 27 MHz
    uint64_t Start;   // 27 MHz
    uint32_t FlaggerMode;
};
// A row applies only if its option, one of its mux types and the source rate all match. The two
// rows share no mux type, so at most one can match and their order does not matter.
constexpr PulldownRow kPulldownRows[] = {
    {HDVMuxOption::Pulldown23_976, {9, 12}, false, PSIFormat::Allow23_976, 0x1 | 0x8, 450450,
     6330000, C_PulldownFlagger::kMode24p},
    {HDVMuxOption::Pulldown25, {10, 11}, true, PSIFormat::Allow25, 0x1 | 0x4, 540000, 7591800,
     C_PulldownFlagger::kMode25p},
};
// Upper bound of one wait on the event. A waiter that gets no signal still looks at m_stop and its
// source again after 10 ms.
constexpr uint32_t kEventWaitMs = 10;

uint16_t PID16(uint32_t v) { return uint16_t(v & 0xFFFF); }

// A block without data gets length 0 whatever its Length says, so the PSI builder does not see a
// length with a null pointer.
PSIBlock FromTable(const HDVMuxBlock& b) { return {b.Data, b.Data ? b.Length : 0}; }

}  // namespace

// Waits for an earlier thread first, because overwriting m_handle would leak it and leave that
// thread running unjoined. _beginthreadex answers 0 on failure, which leaves m_handle null and
// makes a later Join do nothing.
bool MuxThread::Start(ThreadStartRoutine body, void* argument) {
    Join();
    m_handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, argument, 0, nullptr));
    return m_handle != nullptr;
}

// Waits without a time limit, so the thread's body must be able to end, by a stop flag or the end
// of its stream, before this is called. A second call returns at once because the handle is
// cleared.
void MuxThread::Join() {
    if (!m_handle) return;
    WaitForSingleObject(m_handle, INFINITE);
    CloseHandle(m_handle);
    m_handle = nullptr;
}

// An auto-reset event, at first unsignalled: each set releases one waiter at most. If it cannot be
// created, the first WaitForEvent turns that into a stop.
HDVTSMuxContext::HDVTSMuxContext() { m_event = CreateEvent(nullptr, FALSE, FALSE, nullptr); }

HDVTSMuxContext::~HDVTSMuxContext() {
    if (m_event) CloseHandle(m_event);
}

// Keeps only the first failure, since later ones are often just its consequences. A success code
// passed here is stored as E_FAIL, so a recorded failure always tests as FAILED. The lock is there
// because threads other than the core's may report too.
void HDVTSMuxContext::RecordFailure(HRESULT code, const char* text) {
    std::lock_guard<std::mutex> lock(m_failureLock);
    if (FAILED(m_failure)) return;
    m_failure = FAILED(code) ? code : E_FAIL;
    m_failureText = text ? text : "";
}

HRESULT HDVTSMuxContext::Failure() const {
    std::lock_guard<std::mutex> lock(m_failureLock);
    return m_failure;
}

std::string HDVTSMuxContext::FailureText() const {
    std::lock_guard<std::mutex> lock(m_failureLock);
    return m_failureText;
}

// The pointer leads into m_failureText and outlives the lock. Once a failure is recorded,
// RecordFailure does not assign the text again, so a pointer taken from then on stays good as long
// as the context.
const char* HDVTSMuxContext::FailureTextStorage() const {
    std::lock_guard<std::mutex> lock(m_failureLock);
    return m_failureText.c_str();
}

// Tag and size must both match one of the two layouts. The state drops to 0 before Configure, so a
// configuration that fails halfway leaves a context that Run and the puts refuse.
HRESULT HDVTSMuxContext::SetConfig(const HDVTSMuxConfigDescriptor* d) {
    if (m_state > 1) return E_UNEXPECTED;
    if (!d || !d->Data) return E_POINTER;
    if (d->Tag == kHDVMuxConfigTag && d->Size == kHDVMuxConfigSize) {
        HDVTSMuxConfigData data;
        std::memcpy(&data, d->Data, sizeof data);
        m_state = 0;
        return Configure(data, *d);
    }
    if (d->Tag == kHDVMuxConfigTagRaw && d->Size == kHDVMuxConfigSizeRaw) {
        HDVTSMuxConfigDataRaw raw;
        std::memcpy(&raw, d->Data, sizeof raw);
        HDVTSMuxConfigData data;
        // A conversion that fails returns before the state is touched, so an earlier good
        // configuration stays in force.
        const HRESULT hr = ConvertRawConfig(raw, &data);
        if (FAILED(hr)) return hr;
        m_state = 0;
        return Configure(data, *d);
    }
    return E_INVALIDARG;
}

namespace {

// The raw bytes of the older configuration, read as a stream by the probes.
class BytesReader : public ElementaryStreamReader {
public:
    // Borrows the bytes without copying them; they must outlive the reader, which here lasts only
    // for the probe.
    BytesReader(const uint8_t* data, uint32_t n) : m_data(data), m_n(n) {}
    uint32_t Read(uint8_t* buffer, uint32_t n) override {
        // m_at never passes m_n, so the subtraction cannot wrap. With 10 bytes and reads of 8, the
        // answers are 8, 2 and then 0.
        const uint32_t got = std::min(n, m_n - m_at);
        // An empty stream may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (got) std::memcpy(buffer, m_data + m_at, got);
        m_at += got;
        return got;
    }
    void Rewind() override { m_at = 0; }

private:
    const uint8_t* m_data;
    uint32_t m_n;
    uint32_t m_at = 0;
};

}  // namespace

// Builds the newer record from the older one by probing the stream bytes for the headers. A null
// pointer with a nonzero length is E_POINTER; a needed header that cannot be found is
// E_INVALIDARG. Mux type, selection and options are copied unchecked, as Configure tests them
// afterwards.
HRESULT ConvertRawConfig(const HDVTSMuxConfigDataRaw& raw, HDVTSMuxConfigData* data) {
    if (!data) return E_POINTER;
    if ((raw.VideoLength && !raw.VideoBytes) || (raw.AudioLength && !raw.AudioBytes))
        return E_POINTER;
    *data = HDVTSMuxConfigData{};
    ClearSequenceInfo(data->Sequence);
    // Only the streams the selection multiplexes need a header (the 1080i
    // types always take video).
    const bool video = raw.Selection != kSelectAudioOnly || raw.MuxType == 5 || raw.MuxType == 6;
    const bool audio = raw.Selection != kSelectVideoOnly;
    BytesReader videoBytes(raw.VideoBytes, raw.VideoLength);
    BytesReader audioBytes(raw.AudioBytes, raw.AudioLength);
    if (video && FAILED(ProbeVideoSequenceHeader(&videoBytes, data))) return E_INVALIDARG;
    if (audio && FAILED(ProbeAudioHeader(&audioBytes, data))) return E_INVALIDARG;
    data->MuxType = raw.MuxType;
    data->Selection = raw.Selection;
    data->Options = raw.Options;
    std::memcpy(data->RecordingDateTime, raw.RecordingDateTime, sizeof data->RecordingDateTime);
    data->Table = nullptr;  // the default table
    return S_OK;
}

HRESULT HDVTSMuxContext::Configure(const HDVTSMuxConfigData& data,
                                   const HDVTSMuxConfigDescriptor& descriptor) {
    using namespace HDVMuxOption;
    // 1. Options, selection, type, kind and rate.
    if (data.Options & ~All) return E_INVALIDARG;
    // Exactly one buffer model must be chosen: 0x100 or 0x200 passes, while neither (0) and both
    // (0x300) are refused.
    const uint32_t model = data.Options & (LeakModel | CBRModel);
    if (model != LeakModel && model != CBRModel) return E_INVALIDARG;
    if (data.Selection < 1 || data.Selection > 3) return E_INVALIDARG;
    const HDVMuxTypeRow* row = GetHDVMuxTypeRow(data.MuxType);
    if (!row) return E_INVALIDARG;
    const HDVMuxParameterTable* table =
        data.Table ? data.Table : GetHDVMuxParameterTable(HDVMuxTableId::Default);
    // A positive rate in the table wins over the row's default and loses its fraction in the cast.
    // Only kind 4 may go on with 0 here, because BuildHDVPSI supplies its rate further down.
    uint32_t rate = table->MuxRate > 0 ? uint32_t(table->MuxRate) : row->DefaultRate;
    if (rate == 0 && row->Kind != 4) return E_FAIL;

    // 2-3. PIDs and format flags.
    const bool is1080i = data.MuxType == 5 || data.MuxType == 6;
    HDVPSIConfig psi;
    psi.Kind = row->Kind;
    psi.Sequence = data.Sequence;
    psi.Audio = data.Audio;
    psi.PCRPID = PID16(table->PCRPID);
    psi.PrivateAuxPID = kNoPID;
    bool hasVideo = true, hasAudio = true;
    uint32_t pulldownFlags = 0, pulldownMode = 0;
    uint64_t pulldownPeriod = 0, pulldownStart = 0;
    if (is1080i) {
        if (data.Selection == kSelectAudioOnly) return E_INVALIDARG;
        hasAudio = data.Selection != kSelectVideoOnly;
        psi.VideoPID = PID16(table->VideoPID);
        psi.AuxVideoPID = PID16(table->AuxVideoPID);
        psi.AuxAudioPID = PID16(table->AuxAudioPID);
        // The 1080i stream always carries its audio PID: silence when no
        // audio is multiplexed, and the silent frame is HDV audio.
        psi.AudioPID = PID16(table->AudioPID);
        // Only the PSI's copy of the audio header is replaced, so that the tables describe the
        // silent frames. data.Audio keeps what the caller gave, and SetUpSources uses a fixed
        // frame period in this case.
        if (!hasAudio) {
            const uint8_t* silent = nullptr;
            uint32_t size = 0;
            GetSilentMPEG1L2Frame(&silent, &size);
            ParseMPEGAudioHeader(&psi.Audio, silent, size);
        }
        if (data.Options & AllowLowerBitRate) psi.FormatFlags |= PSIFormat::AllowLowerBitRate;
        if (data.Options & AllowSmallerVBV) psi.FormatFlags |= PSIFormat::AllowSmallerVBV;
    } else {
        hasVideo = data.Selection != kSelectAudioOnly;
        hasAudio = data.Selection != kSelectVideoOnly;
        psi.VideoPID = hasVideo ? PID16(table->VideoPID) : kNoPID;
        psi.AudioPID = hasAudio ? PID16(table->AudioPID) : kNoPID;
        // Without video the rate is 0, which matches neither pulldown row.
        const double fps = hasVideo ? GetFrameRate(data.Sequence) : 0;
        // 24000/1001 is not exact in a double, so it is matched by a range, while 25 is exact and
        // can be compared directly.
        const bool is23_976 = fps > 23.97 && fps < 23.98;
        const bool is25 = fps == 25.0;
        // Pulldown flagging shows the frames of 23.976 Hz video at 59.94 Hz
        // (2:3 from repeat_first_field and top_field_first) and of 25 Hz video
        // at 50 Hz (every frame twice).
        for (const PulldownRow& r : kPulldownRows) {
            // A pulldown option that does not fit the mux type or the source rate is ignored, not
            // refused. For example, Pulldown25 with mux type 10 and 25 Hz video takes the second
            // row, but with 23.976 Hz video it takes none and the stream stays unflagged.
            if (!(data.Options & r.Option) ||
                (data.MuxType != r.MuxTypes[0] && data.MuxType != r.MuxTypes[1]) ||
                !(r.Is25 ? is25 : is23_976))
                continue;
            psi.FormatFlags |= r.FormatFlag;
            pulldownFlags = r.SourceFlags;
            pulldownPeriod = r.Period;
            pulldownStart = r.Start;
            pulldownMode = r.FlaggerMode;
            break;
        }
        // The "DVPK" lists are timed by the I pictures: no video, no stream.
        if ((data.Options & PrivateAux) && data.MuxType >= 9 && data.MuxType <= 12) {
            if (!hasVideo) return E_INVALIDARG;
            psi.PrivateAuxPID = kPrivateAuxPID;
        }
    }

    // 4. The core and the PSI.
    m_core.Reset();
    // A rate of 0 can reach this point only for kind 4 and is passed on as "no rate given".
    psi.MuxRate = rate ? rate : kNoMuxRate;
    psi.Registration = FromTable(table->Registration);
    psi.MaximumBitrate = FromTable(table->MaximumBitrate);
    psi.Private88 = FromTable(table->Private88);
    psi.PartialTS = FromTable(table->PartialTS);
    psi.VideoStream = FromTable(table->VideoStream);
    psi.VideoStreamId = FromTable(table->VideoStreamId);
    psi.AudioStreamId = FromTable(table->AudioStreamId);
    psi.ProgramNumber = uint16_t(table->ProgramNumber & 0xFF);
    psi.SITFlag = uint8_t(table->SITPresent & 0xFF);
    psi.MuxType = data.MuxType;
    uint32_t psiRate = 0;
    if (FAILED(BuildHDVPSI(&m_psi, psi, &psiRate))) return E_INVALIDARG;
    // For kind 4 the rate worked out with the PSI replaces even one given by the table. The core
    // must get this final value, so the PSI is built before the mux parameters are set.
    if (row->Kind == 4) rate = psiRate;
    if (rate == 0 || rate == kNoMuxRate) return E_FAIL;

    // 5. Streams of the core.
    HRESULT hr = S_OK;
    if (hasVideo) {
        TSMuxVideoStreamConfig v;
        v.Sequence = data.Sequence;
        v.PID = psi.VideoPID;
        v.VBVMax = row->Kind == 1 ? kKind1VBVFigure : 0;
        v.Get = GetVideo;
        v.GetContext = this;
        v.Release = ReleaseVideo;
        v.ReleaseContext = this;
        hr = m_core.SetVideoStream(&v);
        if (FAILED(hr)) return hr;
    }
    // The 1080i core gets an audio stream even when none is multiplexed, as its PSI still lists
    // the audio PID. GetAudio then asks the joint source, which was told AudioPresent 0.
    if (hasAudio || is1080i) {
        TSMuxAudioStreamConfig a;
        a.PID = psi.AudioPID;
        a.Get = GetAudio;
        a.GetContext = this;
        a.Release = ReleaseAudio;
        a.ReleaseContext = this;
        hr = m_core.SetAudioStream(&a);
        if (FAILED(hr)) return hr;
    }
    // Uses private stream 1, as the 1080i auxiliary video does. The two cannot collide, because
    // this PID is set only for mux types 9 to 12.
    if (psi.PrivateAuxPID != kNoPID) {
        const PrivateStreamConfig privateAux{psi.PrivateAuxPID, 30};
        hr = m_core.SetPrivateStream(1, &privateAux);
        if (FAILED(hr)) return hr;
    }
    if (is1080i) {
        // The numbers 1 and 2 given to SetPrivateStream are the queues that AuxVideo and AuxAudio
        // push to; they must be changed together.
        const PrivateStreamConfig auxVideo{psi.AuxVideoPID, 30};
        const PrivateStreamConfig auxAudio{psi.AuxAudioPID, 20};
        hr = m_core.SetPrivateStream(1, &auxVideo);
        if (SUCCEEDED(hr)) hr = m_core.SetPrivateStream(2, &auxAudio);
        if (FAILED(hr)) return hr;
    }

    // 6. Mux parameters and the periodic tables.
    TSMuxParams p;
    p.PCRIntervalMs = table->PCRIntervalMs;
    p.StartTime = 0;
    p.MuxRate = rate;
    p.PCRPID = psi.PCRPID;
    p.BufferModel = model == LeakModel ? kBufferModelLeak : kBufferModelCBR;
    // Moves the option bits to the core's own values: options 0x3000 become 16 | 32 = 48.
    p.ModelFlags = ((data.Options & ModelFlag16) ? 16 : 0) |
                   ((data.Options & ModelFlag32) ? 32 : 0) |
                   ((data.Options & ModelFlag64) ? 64 : 0);
    const bool coreAudio = hasAudio || is1080i;
    // A 1080i configuration always takes the first branch, since it has video and its core audio
    // is always on.
    if (hasVideo && coreAudio)
        p.RunMode = kRunAudioVideo;
    else if (coreAudio)
        p.RunMode = kRunAudioOnly;
    else if (hasVideo)
        p.RunMode = kRunVideoOnly;
    else
        return E_FAIL;
    p.GetOutputBuffer = OutputBuffer;
    p.OutputContext = this;
    p.PacketOut = OnPacket;
    p.PacketContext = this;
    hr = m_core.SetMuxParams(&p);
    if (FAILED(hr)) return hr;
    // The last member is the table index that comes back to TablePayload: 0 for the PAT, 1 for the
    // PMT and 2 for the SIT. The PAT's PID is fixed at 0 by the MPEG-2 systems standard.
    const TSMuxTableConfig pat{table->PATIntervalMs, 0, TablePayload, this, 0};
    const TSMuxTableConfig pmt{table->PMTIntervalMs, PID16(table->PMTPID), TablePayload, this, 1};
    hr = m_core.AddPeriodicTable(&pat);
    if (SUCCEEDED(hr)) hr = m_core.AddPeriodicTable(&pmt);
    if (SUCCEEDED(hr) && psi.SITFlag) {
        const TSMuxTableConfig sit{double(table->SITIntervalMs), PID16(table->SITPID), TablePayload,
                                   this, 2};
        hr = m_core.AddPeriodicTable(&sit);
    }
    if (FAILED(hr)) return hr;

    // 7. Sources.
    m_pulldownFlags = pulldownFlags;
    m_pulldownPeriod = pulldownPeriod;
    m_pulldownStart = pulldownStart;
    // The flagger is set even without pulldown, with mode 0, so a mode from an earlier
    // configuration does not linger.
    if (FAILED(m_flagger.SetMode(pulldownMode))) return E_FAIL;
    m_hasVideo = hasVideo;
    m_hasAudio = hasAudio;
    // Mode 2 sends both streams through the joint 1080i source, mode 1 through the two separate
    // ones. Every put, get and release tests this value, so it must not change while units are
    // out.
    m_mode = is1080i ? 2 : 1;
    m_privateAux = psi.PrivateAuxPID != kNoPID;
    std::memcpy(m_recordingDateTime, data.RecordingDateTime, sizeof m_recordingDateTime);
    // Reads the pulldown, presence, mode and date members set just above, so it has to come after
    // them.
    if (FAILED(SetUpSources(data, *row, psi))) return E_FAIL;

    // 8. Output and state.
    m_output = descriptor.Output;
    m_outputContext = descriptor.OutputContext;
    m_getHook = descriptor.GetHook;
    m_getHookContext = descriptor.GetHookContext;
    m_options = data.Options;
    // A copy of the record, but its Table still points to the caller's table or the built-in
    // default.
    m_config = data;
    m_config.Table = table;
    // Set last, so that Run and the puts are let in only once the core, the PSI, the sources and
    // the output are all in place.
    m_state = 1;
    return S_OK;
}

HRESULT HDVTSMuxContext::SetUpSources(const HDVTSMuxConfigData& data, const HDVMuxTypeRow& row,
                                      const HDVPSIConfig& psi) {
    // 648000 ticks of 27 MHz are 24 ms, one 1152-sample frame at 48 kHz, and pace the audio when
    // there is none to multiplex.
    const uint64_t audioPeriod =
        m_hasAudio ? GetAudioFrameDuration27MHz(data.Audio) : uint64_t(648000);
    const uint64_t sequencePeriod = m_hasVideo ? GetFramePeriod27MHz(data.Sequence) : 0;
    if (m_mode == 2) {
        HDV2SourceConfig c;
        c.VideoPresent = 1;
        c.AudioPresent = m_hasAudio ? 1 : 0;
        c.VideoStreamId = 0xE0;
        c.AudioStreamId = 0xC0;
        c.StartOffset = k1080iStartOffset;
        c.VideoBlockSize = 1u << 20;
        c.VideoBlockCount = 15;
        c.AudioBlockSize = 5000;
        c.AudioBlockCount = 90;
        c.AudioFramePeriod = audioPeriod;
        c.Sequence = data.Sequence;
        c.FormatFlags = 0;
        (void)psi;
        const HRESULT hr = m_hdv2Source.Init(&c);
        if (FAILED(hr)) return hr;
        // Auxiliary records made by the joint source go through these sinks into the core's
        // private queues 1 and 2.
        m_hdv2Source.SetAuxVideoSink({AuxVideo, this});
        m_hdv2Source.SetAuxAudioSink({AuxAudio, this});
        return S_OK;
    }
    if (m_hasVideo) {
        VESSourceConfig v;
        v.StreamId = 0xE0;
        v.StartOffset = m_pulldownPeriod ? m_pulldownStart : row.VideoStartOffset;
        v.SlotBytes = 1u << 20;
        v.SlotCount = 20;
        // The flagged stream runs at the display rate: its period replaces the
        // row's, which is a frame of the unflagged format.
        v.FramePeriod = m_pulldownPeriod ? m_pulldownPeriod
                        : row.FramePeriod ? row.FramePeriod
                                          : sequencePeriod;
        if (m_pulldownFlags) {
            v.PulldownFlags = m_pulldownFlags;
            v.Pulldown = FlagPulldown;
            v.PulldownContext = this;
        }
        if (m_privateAux) {
            DVPKWriterConfig w;
            w.SourceWord = 1;
            w.MuxType = data.MuxType;
            // Points at the context's own copy of the date, because data is a local variable of
            // SetConfig and is gone once that returns.
            w.DateTime = m_recordingDateTime;
            w.Core = &m_core;
            w.Sequence = data.Sequence;
            const HRESULT hr = m_auxWriter.Configure(w);
            if (FAILED(hr)) return hr;
            v.IPicture = OnIPicture;
            v.IPictureContext = this;
        }
        const HRESULT hr = m_videoSource.Init(v);
        if (FAILED(hr)) return hr;
    }
    if (m_hasAudio) {
        // For flagged 23.976 Hz video the audio starts at 6330000 + 450450 = 6780450, and for
        // flagged 25 Hz video at 7591800 + 540000 = 8131800. Without video sequencePeriod is 0, so
        // the audio starts at the row's offset itself.
        AudioSourceConfig a;
        a.StreamId = 0xC0;
        // The audio starts with the first picture shown; a flagged stream's
        // first picture is timed by the display period.
        a.StartOffset = m_pulldownPeriod ? m_pulldownStart + m_pulldownPeriod
                                         : row.VideoStartOffset + sequencePeriod;
        a.SlotBytes = 5000;
        a.SlotCount = 20;
        a.FramePeriod = audioPeriod;
        const HRESULT hr = m_audioSource.Init(a);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Runs the core on the calling thread until it ends. Any leftover signal and stop request are
// cleared first, so only a SetStop made after that takes effect.
HRESULT HDVTSMuxContext::Run(TSMuxProgress progress, void* context) {
    if (m_state != 1) return E_UNEXPECTED;
    ResetEvent(m_event);
    m_stop = false;
    return m_core.Run(progress, context);
}

// The flag is set before the event, so a waiter that wakes finds it already true. The event frees
// only one waiter; any other sees the flag when its 10 ms are over.
void HDVTSMuxContext::SetStop() {
    m_stop = true;
    SetEvent(m_event);
}

// A signal and a timeout look the same to the caller, which must test its condition again. A
// missing event or a failed wait becomes a stop, as the calling loops would otherwise spin without
// pause.
void HDVTSMuxContext::WaitForEvent() {
    if (!m_event || WaitForSingleObject(m_event, kEventWaitMs) == WAIT_FAILED) m_stop = true;
}

// Repeats a put while the source answers E_OUTOFMEMORY, which here means no room yet. A success
// signals the event to wake a core waiting in GetUnit, and other failures return at once. The stop
// flags, the caller's and the context's, are tested only after a try that found no room, so a put
// that fits still succeeds during a stop.
HRESULT HDVTSMuxContext::Retry(const std::atomic<bool>& stop, const auto& put) {
    for (;;) {
        const HRESULT hr = put();
        if (hr != E_OUTOFMEMORY) {
            if (SUCCEEDED(hr)) SetEvent(m_event);
            return hr;
        }
        if (stop || m_stop) return E_ABORT;
        SleepMs(1);
    }
}

// Blocks the reader thread while the source is full. The record is offered again unchanged on each
// try, so its data must stay valid until this returns.
HRESULT HDVTSMuxContext::PutPicture(const SourcePutRecord& record, bool last,
                                    const std::atomic<bool>& stop) {
    if (m_state != 1) return E_UNEXPECTED;
    if (m_mode == 2) return Retry(stop, [&] { return m_hdv2Source.PutPicture(&record, last); });
    return Retry(stop, [&] { return m_videoSource.PutPicture(&record, last); });
}

HRESULT HDVTSMuxContext::PutFrame(const SourcePutRecord& record, bool last,
                                  const std::atomic<bool>& stop) {
    if (m_state != 1) return E_UNEXPECTED;
    // Unlike PutPicture, this refuses a frame as soon as a stop is set, even if there would be
    // room for it.
    if (m_stop) return E_FAIL;
    if (m_mode == 2) return Retry(stop, [&] { return m_hdv2Source.PutFrame(&record, last); });
    return Retry(stop, [&] { return m_audioSource.PutFrame(&record, last); });
}

// The end mark needs the same retry as a put, since the source may be full. The result is dropped:
// after a stop nobody needs the mark.
void HDVTSMuxContext::EndVideo(const std::atomic<bool>& stop) {
    if (m_state != 1) return;
    if (m_mode == 2)
        Retry(stop, [&] { return m_hdv2Source.PutEnd(); });
    else
        Retry(stop, [&] { return m_videoSource.PutEnd(); });
}

void HDVTSMuxContext::EndAudio(const std::atomic<bool>& stop) {
    if (m_state != 1) return;
    if (m_mode == 2)
        Retry(stop, [&] { return m_hdv2Source.EndAudio(); });
    else
        Retry(stop, [&] { return m_audioSource.PutEnd(); });
}

// Blocks the core until the source has a unit, ends or fails. The hook runs once per request, not
// once per retry. A stop is tested first and so wins over units still queued. Since a put of
// either stream sets the event, a wake-up may bring nothing for this one, and the loop simply asks
// again.
int32_t HDVTSMuxContext::GetUnit(const auto& tryGet) {
    if (m_getHook) m_getHook(m_getHookContext);
    for (;;) {
        if (m_stop) return kTSMuxFailure;
        const int32_t answer = tryGet();
        if (answer == kSourceUnit) return kTSMuxUnit;
        if (answer == kSourceLastUnit) return kTSMuxLast;
        if (answer != kSourceEmpty) return kTSMuxFailure;
        WaitForEvent();
    }
}

int32_t HDVTSMuxContext::GetVideo(TSMuxUnit* unit, void* context) {
    auto* self = static_cast<HDVTSMuxContext*>(context);
    if (self->m_mode == 2)
        return self->GetUnit([&] { return self->m_hdv2Source.GetVideoUnit(unit, 0); });
    return self->GetUnit([&] { return self->m_videoSource.GetUnit(unit, 0); });
}

int32_t HDVTSMuxContext::GetAudio(TSMuxUnit* unit, void* context) {
    auto* self = static_cast<HDVTSMuxContext*>(context);
    if (self->m_mode == 2)
        return self->GetUnit([&] { return self->m_hdv2Source.GetAudioUnit(unit, 0); });
    return self->GetUnit([&] { return self->m_audioSource.GetUnit(unit, 0); });
}

// Must hand the unit back to the source that GetVideo took it from, which the unchanged mode
// ensures. No event is set here, because a reader waiting for room in Retry sleeps and polls
// instead.
void HDVTSMuxContext::ReleaseVideo(const uint8_t* data, uint32_t length, void* context) {
    auto* self = static_cast<HDVTSMuxContext*>(context);
    if (self->m_mode == 2)
        self->m_hdv2Source.ReleaseVideoUnit(data, length);
    else
        self->m_videoSource.ReleaseUnit(data, length);
}

void HDVTSMuxContext::ReleaseAudio(const uint8_t* data, uint32_t length, void* context) {
    auto* self = static_cast<HDVTSMuxContext*>(context);
    if (self->m_mode == 2)
        self->m_hdv2Source.ReleaseAudioUnit(data, length);
    else
        self->m_audioSource.ReleaseUnit(data, length);
}

// Answers 1 with a payload, or 3 when a stop is set or m_psi has nothing for that index.
int32_t HDVTSMuxContext::TablePayload(const uint8_t** payload, uint32_t* length, void* context,
                                      uint32_t tableIndex) {
    auto* self = static_cast<HDVTSMuxContext*>(context);
    if (self->m_stop) return 3;
    return GetPSIPayload(self->m_psi, tableIndex, payload, length) ? 1 : 3;
}

// The core is given the same m_packet for every packet, so the output must be done with the bytes
// before it returns. A stop is answered with 0, meaning no buffer.
int32_t HDVTSMuxContext::OutputBuffer(uint8_t** buffer, void* context) {
    auto* self = static_cast<HDVTSMuxContext*>(context);
    if (self->m_stop) return 0;
    *buffer = self->m_packet;
    return 1;
}

HRESULT HDVTSMuxContext::OnPacket(const TSMuxPacket* packet, void* context) {
    auto* self = static_cast<HDVTSMuxContext*>(context);
    const bool isNull = packet->Kind == TSMuxPacketKind::Null;
    // Reported as written, so the core goes on counting the packet in its timing although it does
    // not reach the output.
    if (isNull && (self->m_options & HDVMuxOption::DropNullPackets)) return S_OK;
    if (!self->m_output) return S_OK;
    const HDVTSMuxPacketRecord record{packet->Buffer, kTSPacketBytes, uint8_t(isNull ? 1 : 0)};
    for (;;) {
        HRESULT hr = E_FAIL;
        // The output belongs to the caller and may throw; the exception becomes a recorded failure
        // here instead of unwinding through the core.
        try {
            hr = self->m_output(&record, self->m_outputContext);
        } catch (...) {
            self->RecordFailure(E_FAIL, "the transport stream could not be written");
            return E_FAIL;
        }
        // E_OUTOFMEMORY asks for the same packet to be offered again later; any other answer is
        // final. A stop during this wait gives E_ABORT and records no failure.
        if (hr != E_OUTOFMEMORY) {
            if (FAILED(hr)) self->RecordFailure(hr, "the transport stream could not be written");
            return hr;
        }
        if (self->m_stop) return E_ABORT;
        self->WaitForEvent();
    }
}

// An output function for the descriptor that writes to Writer. It expects the context itself as
// OutputContext.
HRESULT HDVTSMuxContext::WriteToTransportStream(const HDVTSMuxPacketRecord* packet, void* context) {
    auto* self = static_cast<HDVTSMuxContext*>(context);
    if (!self->Writer) return E_UNEXPECTED;
    return self->Writer->Write(packet->Data, packet->Size);
}

// Copies the record into a queue element, so the source may reuse its buffer afterwards. The
// length test comes first because it bounds the copy and lets the length fit the element's
// one-byte field.
HRESULT HDVTSMuxContext::PushAux(uint32_t queue, const HDV2AuxRecord* record) {
    if (!record || !record->Data || record->Length > kTSPayloadBytes) return E_INVALIDARG;
    PrivatePESElement element;
    element.DueTime = record->DueTime;
    std::memcpy(element.Payload, record->Data, record->Length);
    element.Length = uint8_t(record->Length);
    element.Writer = 0;
    return m_core.PushPrivatePES(queue, element);
}

HRESULT HDVTSMuxContext::AuxVideo(const HDV2AuxRecord* record, void* context) {
    return static_cast<HDVTSMuxContext*>(context)->PushAux(1, record);
}

// Called by the video source for each access unit, but only when SetUpSources installed it for a
// flagged stream. The flagger's mode was already chosen in Configure.
HRESULT HDVTSMuxContext::FlagPulldown(void* context, uint8_t* data, uint32_t n,
                                      VideoAUInfo* info) {
    return static_cast<HDVTSMuxContext*>(context)->m_flagger.Process(data, n, info);
}

// Installed only with the private auxiliary stream, after m_auxWriter has been configured with the
// core and the recording date.
void HDVTSMuxContext::OnIPicture(void* context, const uint8_t* data, uint32_t length,
                                 TSMuxUnit* unit, uint64_t number) {
    static_cast<HDVTSMuxContext*>(context)->m_auxWriter.OnIPicture(data, length, unit, number);
}

HRESULT HDVTSMuxContext::AuxAudio(const HDV2AuxRecord* record, void* context) {
    return static_cast<HDVTSMuxContext*>(context)->PushAux(2, record);
}

}  // namespace NS_ParseTS3
