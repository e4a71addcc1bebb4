/*
 * Multiplexes one MPEG video and one MPEG audio elementary stream into a transport stream. Opening
 * probes both streams for their headers, rewinds them and configures a context. Running it starts
 * one reader thread per stream; these cut the data into pictures and audio frames and put them
 * into the context, while the calling thread runs the mux core and then closes the writer. The
 * context is the shared state: it holds the readers, the writer and the failures recorded on the
 * way. The order is open, run, close, and the handle must also be closed after an open that failed
 * with a handle set.
 */
#include "tslib/HDVTSMux.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "tslib/HDVTSMuxContext.h"
#include "tslib/StartCode.h"
#include "tslib/TSUtil.h"
#include "tslib/VideoAUAssembler.h"

namespace NS_ParseTS3 {

namespace {

// A read that returns fewer bytes than this counts as the end of the video stream, so a reader
// must fill the whole request until then.
constexpr uint32_t kVideoReadBytes = 64 * 1024;
// Room for one whole picture; the overflow message in Sink names this size.
constexpr uint32_t kVideoUnitBytes = 1u << 20;
constexpr uint32_t kAudioHeaderBytes = 4;
// 144 * 384000 / 32000 = 1728 bytes, plus one padding byte.
constexpr uint32_t kMaxAudioFrameBytes = 1729;  // Layer II, 384 kbit/s at 32 kHz, padded

// A stream's last picture is whole when the sequence end code closes it, or
// failing that when every slice row is there.
bool LastPictureIsWhole(const uint8_t* data, uint32_t n, const MPEG2SequenceInfo& sequence) {
    // Zero bytes may follow the end code: for 00 00 01 B7 00 00, n is 6 and end becomes 4, so the
    // code is still found.
    uint32_t end = n;
    while (end > 0 && data[end - 1] == 0) --end;
    if (end >= 4 && data[end - 4] == 0 && data[end - 3] == 0 && data[end - 2] == 1 &&
        data[end - 1] == 0xB7)
        return true;
    return CheckAllSliceRows(&sequence, data, n) == S_OK;
}

// Reads the video on its own thread. The assembler asks for a buffer and delivers finished units
// through the two static callbacks, which the loop expects to run inside Push and Flush.
class VideoESReaderThread {
public:
    VideoESReaderThread(HDVTSMuxContext& context, ElementaryStreamReader& reader)
        : m_context(context), m_reader(reader) {}
    ~VideoESReaderThread() { Stop(); }

    // Buffers and callbacks must be in place before the thread starts, because the loop uses them
    // at once.
    bool Start() {
        m_read.reset(new (std::nothrow) uint8_t[kVideoReadBytes]);
        m_unit.reset(new (std::nothrow) uint8_t[kVideoUnitBytes]);
        if (!m_read || !m_unit) return false;
        VideoAUAssemblerCallbacks callbacks;
        callbacks.GetBuffer = GetBuffer;
        callbacks.Context = this;
        callbacks.Deliver = Deliver;
        callbacks.DeliverContext = this;
        m_assembler.SetCallbacks(&callbacks);
        return m_thread.Start(Body, this);
    }
    // The flag has to be set before the join, or the loop would read on to the end of the stream.
    // Run calls this and the destructor calls it again.
    void Stop() {
        m_stop = true;
        m_thread.Join();
    }

private:
    static uint32_t Body(void* argument) {
        static_cast<VideoESReaderThread*>(argument)->Loop();
        return 0;
    }

    void Loop() {
        try {
            while (!m_stop && !m_refused) {
                const uint32_t n = m_reader.Read(m_read.get(), kVideoReadBytes);
                if (n > kVideoReadBytes || m_reader.ReadFailed()) {
                    Fail(E_FAIL, "the video stream could not be read");
                    break;
                }
                // Pushed before the short-read test, so that the final partial block is not lost.
                if (n) m_assembler.Push(m_read.get(), n, nullptr, nullptr, kNoTrickMode, nullptr);
                // A stream of 150,000 bytes gives reads of 65,536, 65,536 and 18,928, and the
                // third ends it. One of exactly 131,072 bytes ends on a third read of 0, which
                // skips Push but still flushes the last picture.
                if (n < kVideoReadBytes) {
                    if (!m_refused) m_assembler.Flush();
                    break;
                }
            }
        } catch (...) {
            Fail(E_FAIL, "the video stream could not be read");
        }
        // Without a last picture put, the context must be told separately that the video is over.
        // A failure is added only when neither a stop nor an earlier refusal explains it.
        if (!m_lastPut) {
            if (!m_stop && !m_refused) Fail(E_FAIL, "the video stream holds no whole picture");
            m_context.EndVideo(m_stop);
        }
    }

    void Fail(HRESULT code, const char* text) {
        m_refused = true;
        m_context.RecordFailure(code, text);
    }

    // Hands out the same buffer each time, so the bytes of a delivered picture hold only until the
    // next unit is assembled.
    static void GetBuffer(uint8_t** buffer, uint32_t* capacity, void* context) {
        auto* self = static_cast<VideoESReaderThread*>(context);
        *buffer = self->m_unit.get();
        *capacity = kVideoUnitBytes;
    }

    static void Deliver(const VideoAUResult* result, void* context) {
        static_cast<VideoESReaderThread*>(context)->Sink(*result);
    }

    void Sink(const VideoAUResult& result) {
        // One block can complete several pictures; those delivered after a refusal or a stop are
        // dropped here.
        if (m_refused || m_stop || result.Status == kAUResultCleared) return;
        if (result.Status == kAUResultPacketBufferOverflow) {
            Fail(E_FAIL, "a picture of the video stream is larger than 1 MiB");
            return;
        }
        // Only the unit that Flush pushes out is the last picture; it alone is tested for being
        // cut off.
        const bool last = result.Status == kAUResultFlushed;
        VideoAUInfo info;
        info.Clear();
        if (FAILED(info.Parse(result.Buffer, result.Stored, nullptr, nullptr, nullptr)) ||
            info.GetPictureType() == ' ') {
            Fail(E_FAIL, "the video stream holds a unit without a valid picture");
            return;
        }
        if (last &&
            !LastPictureIsWhole(result.Buffer, result.Stored, m_context.Config().Sequence)) {
            Fail(E_FAIL, "the video stream ends inside a picture");
            return;
        }
        SourcePutRecord record;
        record.Data = result.Buffer;
        record.Length = result.Stored;
        // Points at a local, like Data at the shared unit buffer, so the record is good only for
        // the duration of the call.
        record.Info = &info;
        const HRESULT hr = m_context.PutPicture(record, last, m_stop);
        // An abort after a stop request is the expected way out. Without the request it is
        // recorded as a failure like any other code.
        if (hr == E_ABORT && m_stop) return;
        if (FAILED(hr)) {
            Fail(hr, "the multiplexer refused a picture of the video stream");
            return;
        }
        if (last) m_lastPut = true;
    }

    HDVTSMuxContext& m_context;
    ElementaryStreamReader& m_reader;
    std::unique_ptr<uint8_t[]> m_read;
    std::unique_ptr<uint8_t[]> m_unit;
    VideoAUAssembler m_assembler;
    // Set by the thread that calls Stop and read by the reader thread, hence atomic; the two flags
    // below stay on the reader thread.
    std::atomic<bool> m_stop{false};
    bool m_refused = false;
    bool m_lastPut = false;
    MuxThread m_thread;
};

// Reads the audio on its own thread, one frame ahead of the one being put, since only the read
// after a frame shows whether it was the last.
class AudioESReaderThread {
public:
    AudioESReaderThread(HDVTSMuxContext& context, ElementaryStreamReader& reader)
        : m_context(context), m_reader(reader) {}
    ~AudioESReaderThread() { Stop(); }

    bool Start() { return m_thread.Start(Body, this); }
    void Stop() {
        m_stop = true;
        m_thread.Join();
    }

private:
    struct Frame {
        uint8_t Bytes[kMaxAudioFrameBytes];
        uint32_t Length = 0;
    };
    // End means that the stream stopped exactly between two frames; stopping inside one is Failed.
    enum class ReadResult { Frame, End, Failed };

    static uint32_t Body(void* argument) {
        static_cast<AudioESReaderThread*>(argument)->Loop();
        return 0;
    }

    // Gathers n bytes over as many reads as it takes. A smaller result means the stream ended,
    // failed, or the reader claimed more than it was asked for.
    uint32_t ReadExactly(uint8_t* out, uint32_t n) {
        uint32_t got = 0;
        while (got < n) {
            const uint32_t r = m_reader.Read(out + got, n - got);
            if (r == 0 || r > n - got) break;
            got += r;
        }
        return got;
    }

    // Each frame's length comes from its own header (padding included).
    ReadResult ReadFrame(Frame& frame) {
        const uint32_t headerBytes = ReadExactly(frame.Bytes, kAudioHeaderBytes);
        // Tested before the count, because a failed read can also yield 0 bytes and would pass for
        // a clean end.
        if (m_reader.ReadFailed()) return Fail("the audio stream could not be read");
        if (headerBytes == 0) return ReadResult::End;
        MPEGAudioHeader header;
        uint32_t length = 0;
        // The order matters: the header is parsed only when all 4 bytes are there, and length is
        // looked at only once it has been computed. The lower limit keeps the subtraction below
        // from wrapping, the upper one keeps the frame inside Bytes.
        if (headerBytes < kAudioHeaderBytes ||
            !ParseMPEGAudioHeader(&header, frame.Bytes, headerBytes) ||
            !IsCompatibleAudioFormat(header, m_context.Config().Audio) ||
            !GetAudioFrameBytes(header, &length) || length < kAudioHeaderBytes ||
            length > kMaxAudioFrameBytes)
            return Fail(headerBytes < kAudioHeaderBytes
                            ? "the audio stream ends inside a frame"
                            : "the audio stream holds an invalid frame");
        // At 384 kbit/s and 48 kHz an unpadded Layer II frame has 1152 bytes, so 1148 remain after
        // the header.
        const uint32_t rest = length - kAudioHeaderBytes;
        if (ReadExactly(frame.Bytes + kAudioHeaderBytes, rest) != rest || m_reader.ReadFailed())
            return Fail(m_reader.ReadFailed() ? "the audio stream could not be read"
                                              : "the audio stream ends inside a frame");
        frame.Length = length;
        return ReadResult::Frame;
    }

    ReadResult Fail(const char* text) {
        m_context.RecordFailure(E_FAIL, text);
        return ReadResult::Failed;
    }

    void Loop() {
        bool lastPut = false;
        bool failed = false;
        try {
            // With frames A and B, A is put once B has been read, then the two swap; the next read
            // gives End and B is put as the last.
            std::unique_ptr<Frame> current(new Frame), next(new Frame);
            ReadResult r = ReadFrame(*current);
            // A Failed result has already recorded its own text; only an empty stream needs one
            // here.
            if (r == ReadResult::End) Fail("the audio stream holds no frame");
            failed = r != ReadResult::Frame;
            while (!failed && !m_stop) {
                r = ReadFrame(*next);
                // The frames read are sent also when the stream failed behind them.
                const bool last = r != ReadResult::Frame;
                SourcePutRecord record;
                record.Data = current->Bytes;
                record.Length = current->Length;
                // The last mark is given only at a clean end. After a read failure the frame goes
                // out unmarked and EndAudio follows below.
                const HRESULT hr = m_context.PutFrame(record, last && r == ReadResult::End, m_stop);
                if (FAILED(hr)) {
                    // A source that ended (the video is over) takes no more audio.
                    if (hr != E_ABORT) Fail("the multiplexer refused a frame of the audio stream");
                    failed = hr != E_ABORT;
                    // Counts as finished, so EndAudio is not called for a source that has already
                    // ended.
                    lastPut = hr == E_ABORT;
                    break;
                }
                if (last) {
                    lastPut = r == ReadResult::End;
                    failed = !lastPut;
                    break;
                }
                // Swaps the pointers, not the frame bytes.
                std::swap(current, next);
            }
        } catch (...) {
            Fail("the audio stream could not be read");
        }
        if (!lastPut) m_context.EndAudio(m_stop);
    }

    HDVTSMuxContext& m_context;
    ElementaryStreamReader& m_reader;
    std::atomic<bool> m_stop{false};
    MuxThread m_thread;
};

}  // namespace

// Finds the first sequence header wherever it lies and parses it into the configuration, which
// stays untouched on failure. The reader is left behind the bytes read, so the caller has to
// rewind it.
HRESULT ProbeVideoSequenceHeader(ElementaryStreamReader* reader, HDVTSMuxConfigData* config) {
    if (!reader || !config) return E_POINTER;
    uint8_t bytes[150] = {};
    if (reader->Read(bytes, 3) != 3) return E_FAIL;
    // Holds the latest four bytes. Three are loaded up front so that the first comparison sees a
    // full window: 00 00 01 followed by B3 matches at once.
    uint32_t window = (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2];
    for (;;) {
        uint8_t b = 0;
        if (reader->Read(&b, 1) != 1) return E_FAIL;
        window = (window << 8) | b;
        if (window == kSequenceHeaderCode) break;
    }
    // The search has consumed the start code, so it is put back in front for the parser.
    bytes[0] = 0, bytes[1] = 0, bytes[2] = 1, bytes[3] = 0xB3;
    uint32_t n = 4;
    while (n < sizeof bytes) {
        const uint32_t r = reader->Read(bytes + n, uint32_t(sizeof bytes) - n);
        // A short stream is no error here; the parser gets the n bytes there are and decides.
        if (r == 0 || r > sizeof bytes - n) break;
        n += r;
    }
    MPEG2SequenceInfo sequence{};
    ClearSequenceInfo(sequence);
    if (FAILED(ParseSequenceHeader(bytes, n, &sequence))) return E_FAIL;
    config->Sequence = sequence;
    return S_OK;
}

HRESULT ProbeAudioHeader(ElementaryStreamReader* reader, HDVTSMuxConfigData* config) {
    if (!reader || !config) return E_POINTER;
    uint8_t bytes[50] = {};
    uint32_t n = 0;
    while (n < sizeof bytes) {
        const uint32_t r = reader->Read(bytes + n, uint32_t(sizeof bytes) - n);
        if (r == 0 || r > sizeof bytes - n) break;
        n += r;
    }
    // The stream starts with its first frame; nothing in front is skipped.
    MPEGAudioHeader header;
    if (!ParseMPEGAudioHeader(&header, bytes, n)) return E_FAIL;
    config->Audio = header;
    return S_OK;
}

// Once the context exists the handle is set, also when an error is returned, so that the caller
// can fetch the failure text. Only a null handle pointer or failed allocation leaves nothing to
// close.
HRESULT HDVTSMux_Open(HDVTSMUXHANDLE* handle, ElementaryStreamReader* videoReader,
                      ElementaryStreamReader* audioReader, uint32_t muxType,
                      TransportStreamWriter* writer, const HDVMuxParameterTable* table) {
    if (!handle) return E_POINTER;
    *handle = nullptr;
    auto* context = new (std::nothrow) HDVTSMuxContext;
    if (!context) return E_OUTOFMEMORY;
    *handle = context;
    context->Writer = writer;
    context->Video = videoReader;
    context->Audio = audioReader;
    if (!videoReader || !audioReader || !writer) {
        context->RecordFailure(E_POINTER, "a stream reader or the writer is missing");
        return E_POINTER;
    }

    HDVTSMuxConfigData data{};
    std::memset(data.RecordingDateTime, 0xFF, 6);
    data.RecordingDateTime[6] = 0;
    HRESULT probe = S_OK;
    try {
        // Both probes run even if the first fails, so that a problem in either stream is recorded.
        if (FAILED(ProbeAudioHeader(audioReader, &data))) {
            context->RecordFailure(E_FAIL, "the audio stream holds no MPEG audio frame header");
            probe = E_FAIL;
        }
        if (FAILED(ProbeVideoSequenceHeader(videoReader, &data))) {
            context->RecordFailure(E_FAIL, "the video stream holds no sequence header");
            probe = E_FAIL;
        }
        // The probes have consumed data from both streams; without the rewind the audio thread
        // would start up to 50 bytes in, inside a frame.
        videoReader->Rewind();
        audioReader->Rewind();
    } catch (...) {
        context->RecordFailure(E_FAIL, "the streams could not be read");
        return E_FAIL;
    }
    if (FAILED(probe)) return probe;

    data.MuxType = muxType;
    data.Table = table ? table : GetHDVMuxParameterTable(HDVMuxTableId::Default);
    data.Selection = kSelectVideoAndAudio;
    data.Options = HDVMuxOption::CBRModel;
    // 720p at 23.976 Hz goes out as 59.94 Hz with 2:3 pulldown flags, the
    // only way the HDV 720p formats carry it.
    const double fps = GetFrameRate(data.Sequence);
    // The rate is a fraction, 24000/1001 = 23.976..., so it is matched by a range; 24 and 25 Hz
    // fall outside it.
    if ((muxType == 9 || muxType == 12) && fps > 23.97 && fps < 23.98)
        data.Options |= HDVMuxOption::Pulldown23_976;
    HDVTSMuxConfigDescriptor descriptor{};
    descriptor.Data = &data;
    descriptor.Size = kHDVMuxConfigSize;
    descriptor.Tag = kHDVMuxConfigTag;
    descriptor.Output = HDVTSMuxContext::WriteToTransportStream;
    descriptor.OutputContext = context;
    const HRESULT hr = context->SetConfig(&descriptor);
    if (FAILED(hr)) {
        context->RecordFailure(hr, "the streams do not suit the HDV format of the mux type");
        return hr;
    }
    return S_OK;
}

namespace {

// Adapts the caller's callback to the form the core calls. A null callback yields 0. It lives on
// the stack of Run, which is enough because the core runs there too.
struct ProgressBridge {
    HDVTSMuxProgress Callback;
    void* Context;
    static int32_t Call(void* context) {
        auto* self = static_cast<ProgressBridge*>(context);
        return self->Callback && self->Callback(self->Context) ? 1 : 0;
    }
};

}  // namespace

HRESULT HDVTSMux_Run(HDVTSMUXHANDLE* handle, HDVTSMuxProgress progress, void* progressContext) {
    if (!handle || !*handle) return E_POINTER;
    HDVTSMuxContext& context = **handle;
    // A failure recorded while opening ends up here: the mux is skipped, but the writer is still
    // closed below.
    HRESULT hr = context.Failure();
    if (SUCCEEDED(hr) && context.State() != 1) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) {
        // The readers stop and are joined before the sources go.
        VideoESReaderThread video(context, *context.Video);
        AudioESReaderThread audio(context, *context.Audio);
        // If the audio thread does not start, the video thread may already be running; the stop
        // sequence below covers that case too.
        if (!video.Start() || !audio.Start()) {
            context.RecordFailure(E_OUTOFMEMORY, "the reader threads could not be started");
        } else {
            ProgressBridge bridge{progress, progressContext};
            const HRESULT core = context.Run(ProgressBridge::Call, &bridge);
            if (core == E_ABORT)
                context.RecordFailure(E_ABORT, "the multiplex was stopped");
            else if (FAILED(core))
                context.RecordFailure(core, "the multiplexer failed");
        }
        // The context is told to stop before this thread blocks in the joins, since a reader may
        // be inside a put at that moment.
        context.SetStop();
        video.Stop();
        audio.Stop();
        // Read only after both joins, because until then a reader can still record a failure.
        hr = context.Failure();
    }
    if (context.Writer) {
        // Starts as a failure so that an exception from Close counts as one.
        HRESULT closed = E_FAIL;
        try {
            closed = context.Writer->Close();
        } catch (...) {
        }
        if (FAILED(closed))
            context.RecordFailure(closed, "the transport stream could not be closed");
        // An earlier error keeps precedence; a failed close changes the result only of a run that
        // had succeeded.
        if (SUCCEEDED(hr)) hr = context.Failure();
    }
    return hr;
}

// Does not close the transport stream, which is done in Run; the writer is detached before the
// context is deleted. A second call does nothing, as the handle is null by then.
void HDVTSMux_Close(HDVTSMUXHANDLE* handle) {
    if (!handle || !*handle) return;
    (*handle)->Writer = nullptr;
    delete *handle;
    *handle = nullptr;
}

// A null handle gives an empty text, so this can be called after an open that could not allocate.
const char* HDVTSMux_FailureText(HDVTSMUXHANDLE handle) {
    if (!handle) return "";
    return handle->FailureTextStorage();
}

}  // namespace NS_ParseTS3
