// The media-access framework's video strategy, audio exporter and ANC
// strategy of a track-group export.

#include "ixa/IXAExportStrategies.h"

#include <cmath>
#include <string>

#include "core/FourCC.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "ixa/IXAExportSynchronizer.h"
#include "qelsim/Engine.h"

// The synchronizer is used later without a null check, so it must be valid for as long as samples
// are processed.
IXAVideoExportStrategy::IXAVideoExportStrategy(
    const videoVitals_t& vitals, const PlayerUncompressedVideoParameters& uncompressedParameters,
    IXAExportSynchronizer* synchronizer, int32_t trackIndex, bool forceEncode, bool)
    : m_vitals(vitals),
      m_parameters(uncompressedParameters),
      mp_synchronizer(synchronizer),
      m_trackIndex(trackIndex),
      m_forceEncode(forceEncode) {}

void IXAVideoExportStrategy::SetAllowNonstandardAvcSplicing(bool allow) {
    qelsim::RecordEngineCall(
        std::string("IXAVideoExportStrategy::SetAllowNonstandardAvcSplicing(") +
        (allow ? "1" : "0") + ")");
    m_allowNonstandardAvcSplicing = allow;
}

// No input codec is ever named: the answer is false, and the output is zeroed if the caller passed
// one.
bool IXAVideoExportStrategy::GetInputCodecSpec(int32_t* spec) {
    if (spec) *spec = 0;
    return false;
}

// Takes over only the picture size and field count. The compression ID stays as constructed,
// because the Check methods use it to tell coded from uncompressed export.
void IXAVideoExportStrategy::PreLoad(APlayer*, const videoVitals_t& vitals,
                                     const VideoInfo_t& info) {
    m_vitals.width = vitals.width;
    m_vitals.fieldHeight = vitals.fieldHeight;
    m_vitals.fieldCount = vitals.fieldCount;
    m_info = info;
}

bool IXAVideoExportStrategy::CheckCompressionType(PlayThing* thing, uint32_t, bool* flag) {
    // The flag is cleared on every path, including the one for a null thing.
    if (flag) *flag = false;
    if (!thing) return false;
    // Compression ID 0 stands for uncompressed export, so the thing is asked for the type "none";
    // any other ID has to be produced exactly. The value goes into a local because the query takes
    // its address.
    if (m_vitals.compressionId == 0) {
        uint32_t none = kCompressionNone;
        return thing->CanUProduce(QEL::kAttrCompressionType, &none);
    }
    uint32_t id = m_vitals.compressionId;
    return thing->CanUProduce(QEL::kAttrCompressionId, &id);
}

bool IXAVideoExportStrategy::CheckPixelFormat(PlayThing* thing) {
    // Coded pictures come in the encoder's own layout.
    if (m_vitals.compressionId != 0) return thing != nullptr;
    // For uncompressed pictures the thing must be able to produce exactly the pixel format of the
    // export parameters.
    uint32_t format = m_parameters.pixelFormat;
    return thing && thing->CanUProduce(QEL::kAttrPixelFormat, &format);
}

// A component type of 0 counts as not set and becomes 1, the type that ProcessSample reports as 8
// bits per component.
QEL::AttrComponentFormat IXAVideoExportStrategy::GetComponentFormat() {
    return m_parameters.componentType != 0 ? m_parameters.componentType : 1;
}

bool IXAVideoExportStrategy::CheckComponentFormat(PlayThing* thing) {
    // As with the pixel format, a coded export accepts any non-null thing, and only uncompressed
    // pictures are checked.
    if (m_vitals.compressionId != 0) return thing != nullptr;
    QEL::AttrComponentFormat format = GetComponentFormat();
    return thing && thing->CanUProduce(QEL::kAttrComponentFormat, &format);
}

QEL::AttrFrameLayout IXAVideoExportStrategy::GetRequiredFrameLayout(PlayThing*) {
    return m_parameters.frameLayout;
}

// Describes the picture first from the arguments, then lets the sample's own format override them,
// since the sample knows what the buffer really holds. A null sample is still handed on, with size
// 0.
void IXAVideoExportStrategy::ProcessSample(char* buffer, const videoVitals_t& vitals,
                                           const VideoInfo_t& info, int32_t, int32_t,
                                           NVS::AVideoSample* sample) {
    IXA::SampleFormat format;
    format.kind = IXA::kSampleKindVideo;
    format.compressionId = vitals.compressionId;
    format.width = info.width;
    format.height = info.height;
    // Without a consumer the frame rate keeps the default of SampleFormat.
    if (mp_consumer) {
        format.rateNumerator = mp_consumer->GetFrameRate().GetNum();
        format.rateDenominator = mp_consumer->GetFrameRate().GetDen();
    }
    uint32_t size = 0;
    if (sample) {
        size = uint32_t(sample->GetDataSize(1));
        // An uncompressed description is looked for first and replaces ID, size and pixel layout;
        // component type 1 means 8 bits, any other 10. A coded one replaces just the compression
        // ID, so width and height still come from info.
        if (const NVS::UncompressedFormat* raw = sample->GetUncompressedFormat(1)) {
            format.compressionId = raw->compressionId;
            format.pixelFormat = raw->pixelFormat;
            format.width = raw->width;
            format.height = raw->height;
            format.bitsPerComponent = raw->componentType == 1 ? 8 : 10;
        } else if (const NVS::CompressedFormat* coded = sample->GetCompressedFormat(1)) {
            format.compressionId = coded->compressionId;
        }
    }
    mp_synchronizer->WriteVideo(format, buffer, size);
}

IXAAudioExporter::IXAAudioExporter(IXAExportSynchronizer* synchronizer, int32_t firstTrackIndex,
                                   int32_t numTracks, const std::vector<int32_t>&,
                                   int32_t bytesPerSample)
    : mp_synchronizer(synchronizer),
      m_firstTrack(firstTrackIndex),
      m_numTracks(numTracks),
      m_bytesPerSample(bytesPerSample) {}

void IXAAudioExporter::WriteAudioData(const audioVitals_t& vitals, int32_t, int32_t channel,
                                      char* data, int32_t byteCount) {
    // A mix-down with more channels than the writer has audio tracks drops the rest.
    if (channel < 0 || channel >= m_numTracks || byteCount <= 0) return;
    // Channels map to consecutive writer tracks: with first track 1 and two tracks, channels 0 and
    // 1 go to tracks 1 and 2, and channel 2 was dropped above.
    mp_synchronizer->WriteAudio(m_firstTrack + channel, vitals.sampleRate, data,
                                uint32_t(byteCount));
}

int32_t IXAAudioExporter::MaxFifoSizeInSamplesToSet() {
    // At least one edit unit's samples per chunk, so the audio keeps up with the pictures.
    return int32_t(std::ceil(mp_synchronizer->GetAudioSamplesPerEditUnit()));
}

void IXAAudioExporter::AudioDataDone() { mp_synchronizer->AudioDone(); }

// Answers false while some track has too much audio waiting in the synchronizer, which holds the
// audio back until pictures or ANC data catch up.
bool IXAAudioExporter::ShouldContinueProcessingSample() {
    return mp_synchronizer->AudioMayContinue();
}

IXAAncExportStrategy::IXAAncExportStrategy(ExactEditRate_t editRate,
                                           IXAExportSynchronizer* synchronizer, int32_t trackIndex)
    : m_rate(editRate), mp_synchronizer(synchronizer), m_trackIndex(trackIndex) {}

// The answer is the same on every call: one for both counts, and carry on.
bool IXAAncExportStrategy::ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) {
    ahead = 1;
    kept = 1;
    return true;
}

// The exact edit rate is turned into a numerator and denominator, as the sample format carries no
// edit rate of its own. The last argument is not used.
void IXAAncExportStrategy::ProcessANCData(unsigned char* data, uint32_t size, uint32_t) {
    IXA::SampleFormat format;
    format.kind = IXA::kSampleKindData;
    const Rational r = TrueRationalFromExactEditRate(m_rate);
    format.rateNumerator = r.num;
    format.rateDenominator = r.den;
    mp_synchronizer->WriteData(format, data, size);
}
