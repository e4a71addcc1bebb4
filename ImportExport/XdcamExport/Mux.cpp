/*
 * Audio is pushed in through SetAudioVitals and WriteAudio and pulled out again, a frame's worth
 * per channel, when the sound elements are written. For one package the picture call comes first
 * (WriteSDVideoFrame or WriteHDContentPackage), because it also puts out the system item. The
 * sound and ANC calls append to that package. Items pass one at a time through m_staging, so an
 * item must reach the writer before the encoder composes the next. The picture and sound calls
 * move m_currentFrame forward, and HasAudioForFrame measures from it how much audio must be
 * waiting.
 */
#include "ImportExport/XdcamExport/Mux.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/Assert.h"
#include "core/XError.h"

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "ImportExport/XdcamExport/NvMxfConstantPackageEncode.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDWithANCEncode.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"

namespace mxf = NvGenericXDCAM_MXF;

namespace {

constexpr const char* kPointerIsNull = "XDCAM: Pointer is NULL";
constexpr const char* kUnableToWrite = "XDCAM: Unable to write the content package.";

// Reports a failed assertion; when the host lets the program go on, the
// operation is refused rather than run past its bounds.
void Check(bool condition, const char* text, const char* file, int32_t line) {
    // Two ways out on failure: abort when the assertion handler returns true, otherwise raise.
    // Code after a MUX_CHECK can therefore rely on the condition.
    if (condition) return;
    if (__FtlAssertFailed(text, file, line)) std::abort();
    +XError(kPointerIsNull).AddParam("str assertion", text);
}
#define MUX_CHECK(condition) Check((condition), #condition, __FILE__, __LINE__)

// Rests on the order of the enumerators: any value up to ksVideoFormat_IMX30 counts as D-10, so a
// format added below it would take the D-10 paths too.
bool IsD10(uint32_t format) { return format <= mxf::ksVideoFormat_IMX30; }

}  // namespace

// --- MuxAudioRingBuffer ---------------------------------------------------------

MuxAudioRingBuffer::MuxAudioRingBuffer(uint32_t channel, uint32_t bytesPerSample,
                                       uint32_t xdcamFormat)
    : m_channel(channel), m_bytesPerSample(bytesPerSample), m_xdcamFormat(xdcamFormat) {}

// Equal indices mean an empty ring. Before the first Write m_size is 0, so the free and the
// buffered count are both 0.
uint32_t MuxAudioRingBuffer::GetNumFreeBytes() const {
    if (m_readIndex == m_writeIndex) return m_size;
    if (m_writeIndex < m_readIndex) return m_readIndex - m_writeIndex - 1;
    return m_size - (m_writeIndex - m_readIndex);
}

void MuxAudioRingBuffer::Write(const uint8_t* data, uint32_t numBytesToWrite) {
    if (!m_pLeftOver) {
        m_pLeftOver.reset(static_cast<uint8_t*>(NvNewPtr(kMuxAudioRingSize)));
        if (!m_pLeftOver) +XError("XDCAM: Unable to allocate memory");
        m_size = kMuxAudioRingSize;
    }
    // Strictly less: a write that filled the ring completely would bring m_writeIndex onto
    // m_readIndex, and the full ring would then read as empty.
    MUX_CHECK(numBytesToWrite < GetNumFreeBytes());
    // Splits the copy at the end of the ring. With m_writeIndex at 1048000 and 1000 bytes to
    // write, 576 go to the end, 424 to the start, and the index becomes 424.
    const uint32_t first = std::min(numBytesToWrite, m_size - m_writeIndex);
    std::memcpy(m_pLeftOver.get() + m_writeIndex, data, first);
    std::memcpy(m_pLeftOver.get(), data + first, numBytesToWrite - first);
    m_writeIndex = (m_writeIndex + numBytesToWrite) % m_size;
}

void MuxAudioRingBuffer::Read(uint8_t* out, uint32_t numBytes) {
    // Comes before the pointer check because ReadChannel may ask for 0 bytes when too little is
    // buffered.
    if (numBytes == 0) return;
    MUX_CHECK(m_pLeftOver != nullptr);
    MUX_CHECK(numBytes <= GetNumBufferedBytes());
    const uint32_t first = std::min(numBytes, m_size - m_readIndex);
    std::memcpy(out, m_pLeftOver.get() + m_readIndex, first);
    std::memcpy(out + first, m_pLeftOver.get(), numBytes - first);
    m_readIndex = (m_readIndex + numBytes) % m_size;
}

// --- ANCDataBuffer ---------------------------------------------------------------

void ANCDataBuffer::Set(const uint8_t* data, uint32_t bytes, uint32_t frame) {
    MapValue value;
    if (data != nullptr && bytes != 0) {
        value.data = std::make_unique<uint8_t[]>(bytes);
        std::memcpy(value.data.get(), data, bytes);
        value.length = bytes;
    }
    // An empty element is stored as well, with null data and length 0, so the frame still counts
    // as having its ANC data.
    m_values[frame] = std::move(value);
}

bool ANCDataBuffer::Take(uint32_t frame, MapValue* value) {
    const auto it = m_values.find(frame);
    if (it == m_values.end()) return false;
    *value = std::move(it->second);
    m_values.erase(it);
    return true;
}

// --- Mux -------------------------------------------------------------------------

Mux::Mux(mxf::Encode* encoder, double editRate, const XdcamExportSetting* setting,
         ExportWriter* writer, int32_t channelCount)
    : mp_encoder(encoder),
      m_editRate(editRate),
      m_xdcamFormat(setting ? setting->GetXdcamFormat() : mxf::ksVideoFormat_None),
      mp_writer(writer),
      m_channelCount(std::clamp<int32_t>(channelCount, 0, int32_t(mxf::kMaxAudioChannels))),
      m_noAudio(channelCount <= 0),
      m_forceReencode(setting && setting->ForceReencode()) {
    if (!mp_encoder || !mp_writer || !m_staging.GetData()) {
        +XError("XDCAM: Unable to allocate memory");
    }
    // The buffers exist only for these formats. WriteD10Audio indexes them by channel, which is
    // why the D-10 channel count is capped at their number below.
    if (IsD10(m_xdcamFormat) || m_xdcamFormat == mxf::ksVideoFormat_DV25) {
        for (int32_t c = 0; c < kMuxD10Channels; ++c) {
            m_channelBuffers.push_back(std::make_unique<mxf::BufferImp>(kMuxStagingSize));
        }
    }
    // The AES3 element has room for eight channels; the pipeline refuses more.
    if (IsD10(m_xdcamFormat)) m_channelCount = std::min(m_channelCount, kMuxD10Channels);
    // Holds until SetAudioVitals replaces the whole structure.
    m_audioVitals.bytesPerSample = setting ? int32_t(setting->GetNumBytesPerAudioSample()) : 2;
}

Mux::~Mux() = default;

// The rate is rounded, so 29.97 finds the 30 entry. The cadences add up over five frames: 1602,
// 1601, 1602, 1601, 1602 make 8008 samples, and 801, 801, 800, 801, 801 make 4004, which is 48 kHz
// at 29.97 and 59.94 frames per second.
uint32_t Mux::GetNumAudioSamplesForFrame(int32_t frame) const {
    if (frame < 0) frame = m_currentFrame;
    const uint32_t p = uint32_t(frame % 5) + 1;
    switch (int32_t(std::lround(m_editRate))) {
        case 30:
            return p % 2 == 1 ? 1602 : 1601;
        case 25:
            return 1920;
        case 24:
            return 2002;
        case 60:
            return p == 3 ? 800 : 801;
        case 50:
            return 960;
        default:
            +XError("Mux::GetNumAudioSamplesForFrame: not implemented");
    }
    return 0;
}

void Mux::SetAudioVitals(const audioVitals_t& vitals) {
    m_audioVitals = vitals;
    // Only the first call sizes the rings. Later calls change the vitals but leave the rings and
    // the audio waiting in them alone, so WriteAudio checks the channel against both counts.
    if (!m_haveAudioVitals) {
        m_haveAudioVitals = true;
        m_rings.resize(size_t(std::max(vitals.numChannels, 0)));
    }
}

void Mux::WriteAudio(const uint8_t* data, uint32_t bytes, int32_t channel) {
    MUX_CHECK(channel >= 0 && channel < m_audioVitals.numChannels &&
              size_t(channel) < m_rings.size());
    // A channel the format does not carry is dropped.
    if (channel >= m_channelCount || bytes == 0) return;
    // A ring is created on a channel's first bytes. Dropped channels never get here, so their
    // entries stay null and are skipped when readiness is worked out.
    auto& ring = m_rings[size_t(channel)];
    if (!ring) {
        ring = std::make_unique<MuxAudioRingBuffer>(
            uint32_t(channel), uint32_t(m_audioVitals.bytesPerSample), m_xdcamFormat);
    }
    ring->Write(data, bytes);
}

int32_t Mux::GetMinFreePercent() const {
    int32_t least = 100;
    for (const auto& ring : m_rings) {
        if (!ring || ring->GetNumFreeBytes() == 0) continue;  // not allocated yet
        // Whole percent, rounded down. CanAcceptAudio asks for more than 30, so a ring has to
        // report at least 325059 free bytes, which gives 31.
        least = std::min(least, int32_t(uint64_t(ring->GetNumFreeBytes()) * 100 / kMuxAudioRingSize));
    }
    return least;
}

uint32_t Mux::GetMinBufferedSamples() const {
    const uint32_t b = uint32_t(std::max(m_audioVitals.bytesPerSample, 1));
    bool any = false;
    uint32_t least = std::numeric_limits<uint32_t>::max();
    for (const auto& ring : m_rings) {
        if (!ring) continue;
        any = true;
        least = std::min(least, ring->GetNumBufferedBytes() / b);
    }
    // Without a ring the answer is 0, not the starting maximum, which would make any frame look
    // ready.
    return any ? least : 0;
}

bool Mux::HasAudioForFrame(int32_t frame) const {
    const uint64_t n = GetNumAudioSamplesForFrame(frame);
    const uint64_t ahead = uint64_t(std::max(frame - m_currentFrame, 0));
    // Asks for one frame more than the frames from the current one up to this one, and one sample
    // more per frame because the cadence varies by one. At 25 fps with m_currentFrame 10, frame 12
    // needs (2 + 2) * 1921 = 7684 samples in the fullest-drained ring.
    return GetMinBufferedSamples() >= (ahead + 2) * (n + 1);
}

bool Mux::IsFrameReady(int32_t frame) const {
    // Once the audio is complete no more can arrive, so waiting would never end. ReadChannel fills
    // what is lacking with silence.
    if (m_noAudio || m_audioComplete) return true;
    // Engine channels that all lie beyond the format's count never fill a ring.
    if (m_haveAudioVitals && std::min<int32_t>(m_audioVitals.numChannels, m_channelCount) <= 0) {
        return true;
    }
    return HasAudioForFrame(frame);
}

// Ask before WriteANCElement takes the frame's element. Afterwards the frame looks skipped, and
// this raises if a later element has already come in.
bool Mux::HasANCDataForFrame(int32_t frame) const {
    if (frame < 0) return false;
    if (m_ancData.HasANCDataForFrame(uint32_t(frame))) return true;
    // The engine hands over one element per frame, in order: a later frame's
    // element means this frame's was skipped, and its package would go
    // without it for good.
    if (m_lastANCFrame > frame) {
        +XError("XDCAM: ANC data missing for a frame.").AddParam("int32 frame", frame);
    }
    return false;
}

void Mux::SetANCData(const uint8_t* data, uint32_t bytes, uint32_t frame) {
    m_ancData.Set(data, bytes, frame);
    // 64 bits wide, so that -1 can stand for no element yet while any uint32_t frame number still
    // fits.
    m_lastANCFrame = std::max<int64_t>(m_lastANCFrame, frame);
}

void Mux::WriteToWriter(const uint8_t* data, uint32_t bytes) {
    // The writer takes a signed 32-bit count, and a larger size would turn negative in the cast.
    if (bytes > uint32_t(std::numeric_limits<int32_t>::max())) +XError(kUnableToWrite);
    mp_writer->Write(data, int32_t(bytes));
}

void Mux::WriteOut() { WriteToWriter(m_staging.GetData(), m_staging.GetSize()); }

// The argument is evaluated first, so the encoder has already composed the item when this runs. If
// that failed, it raises and the staging buffer is not written.
void Mux::Require(bool done, int32_t frame) {
    if (!done) +XError(kUnableToWrite).AddParam("int32 frame", frame);
    WriteOut();
}

uint32_t Mux::GetFramesWritten() const { return mp_encoder->GetFrameCount(); }

void Mux::ReadChannel(int32_t channel, uint8_t* out, uint32_t bytes) {
    uint32_t got = 0;
    const auto* ring = size_t(channel) < m_rings.size() ? m_rings[size_t(channel)].get() : nullptr;
    if (ring) {
        const uint32_t b = uint32_t(std::max(m_audioVitals.bytesPerSample, 1));
        // Rounds down to whole samples: with 3-byte samples and 1000 bytes buffered, 999 are
        // taken, so silence starts on a sample boundary.
        got = std::min(bytes, ring->GetNumBufferedBytes() / b * b);
        m_rings[size_t(channel)]->Read(out, got);
    }
    std::memset(out + got, 0, bytes - got);
}

void Mux::WriteSoundElements(int32_t frame, int32_t total) {
    (void)total;
    m_currentFrame = frame;
    const uint32_t b = uint32_t(std::max(m_audioVitals.bytesPerSample, 1));
    const uint32_t bytes = GetNumAudioSamplesForFrame(frame) * b;
    m_sound.resize(bytes);
    for (int32_t i = 0; i < m_channelCount; ++i) {
        ReadChannel(i, m_sound.data(), bytes);
        if (!mp_encoder->AddSoundElement(m_sound.data(), bytes, &m_staging, uint8_t(m_channelCount),
                                         uint8_t(i))) {
            +XError(kPointerIsNull).AddParam("int32 frame", frame);
        }
        WriteOut();
    }
}

void Mux::WriteD10Audio(int32_t frame) {
    m_currentFrame = frame;
    const uint32_t n = GetNumAudioSamplesForFrame(frame);
    // Place in the five-frame cadence, 1 to 5: frame 7 gives 3. At 25 fps the frames all have 1920
    // samples, so there is no cadence and 0 is passed.
    const uint8_t position = std::lround(m_editRate) == 25 ? 0 : uint8_t(frame % 5 + 1);
    const uint32_t b = uint32_t(std::max(m_audioVitals.bytesPerSample, 1));
    const uint32_t bytes = n * b;
    const mxf::Buffer* channels[kMuxD10Channels] = {};
    for (int32_t i = 0; i < m_channelCount; ++i) {
        mxf::BufferImp& buffer = *m_channelBuffers[size_t(i)];
        if (!buffer.Reserve(bytes) || !buffer.SetSize(bytes)) {
            +XError(kPointerIsNull).AddParam("int32 frame", frame);
        }
        ReadChannel(i, buffer.GetData(), bytes);
        channels[i] = &buffer;
    }
    if (!mp_encoder->AddAES3SoundElement(channels, uint32_t(m_channelCount), n, &m_staging,
                                         position)) {
        +XError(kPointerIsNull).AddParam("int32 frame", frame);
    }
    WriteOut();
}

void Mux::WritePendingSDFrames() {
    // Nothing in this system queues SD frames: each is written as it comes.
}

void Mux::WriteSDVideoFrame(NVS::AVideoSample* sample, int32_t frame) {
    m_currentFrame = frame;
    const NVS::CompressedFormat* format = sample ? sample->GetCompressedFormat(1) : nullptr;
    if (!format || !sample->GetData(1) || format->size <= 0) {
        +XError(kUnableToWrite).AddParam("int32 frame", frame);
    }
    // The item's number has 16 bits, so it wraps: frame 65536 is passed as 0.
    Require(mp_encoder->AddSystemItem(&m_staging, uint16_t(frame)), frame);
    const uint8_t* picture = sample->GetData(1);
    const uint32_t bytes = uint32_t(format->size);
    // With this encoder the picture goes straight from the sample to the writer, and only the key,
    // length and fill pass through the buffers. Other encoders compose the whole element in
    // m_staging.
    if (auto* constant = dynamic_cast<mxf::ConstantPackageEncode*>(mp_encoder)) {
        WritePictureAround(constant->AddVideoFrameAround(bytes, &m_staging, &m_fill), picture,
                           bytes, frame);
    } else {
        Require(mp_encoder->AddVideoFrame(picture, bytes, &m_staging), frame);
    }
}

void Mux::WritePictureAround(bool built, const uint8_t* data, uint32_t bytes, int32_t frame) {
    // The order is the element's layout in the file: key and length, picture, fill. A null picture
    // raises here, before any part of the element is written.
    Require(built && data != nullptr, frame);  // the element's key and length
    WriteToWriter(data, bytes);
    WriteToWriter(m_fill.GetData(), m_fill.GetSize());
}

mxf::XdcamHDEncode* Mux::HDEncoder() const {
    auto* pHDEncoder = dynamic_cast<mxf::XdcamHDEncode*>(mp_encoder);
    MUX_CHECK(pHDEncoder != NULL);
    return pHDEncoder;
}

void Mux::WriteHDContentPackage(const uint8_t* data, uint32_t bytes, int32_t frame) {
    mxf::XdcamHDEncode* hd = HDEncoder();
    const Mpeg2PictureInfo info = GetMpeg2PictureInfo(data, int32_t(bytes));
    m_currentFrame = frame;
    // A body partition has to stand ahead of the package it opens, so this is settled before the
    // system item. The choice depends on the picture's coding type as well as the frame number.
    if (hd->NeedsBodyPartition(uint32_t(frame), info.pictureCodingType)) {
        Require(hd->WriteBodyPartition(&m_staging), frame);
    }
    Require(hd->AddSystemItem(&m_staging, uint16_t(frame)), frame);
    WritePictureAround(
        data != nullptr && hd->BuildVideoFrameLongGOPAround(bytes, &m_staging, &m_fill, info), data,
        bytes, frame);
}

void Mux::WriteANCElement(int32_t frame) {
    ANCDataBuffer::MapValue value;
    // Taking the element removes it, so a second call for the same frame writes nothing.
    if (frame < 0 || !m_ancData.Take(uint32_t(frame), &value)) return;
    auto* pHDEncoder = dynamic_cast<mxf::XdcamHDEncodeWithANC*>(mp_encoder);
    MUX_CHECK(pHDEncoder != NULL);
    // A frame without ANC data still gets its (empty) element, so the index
    // entries of every frame stay true.
    const uint32_t length = value.data ? value.length : 0;
    Require(pHDEncoder->WriteANCElement(value.data.get(), length, &m_staging), frame);
}
