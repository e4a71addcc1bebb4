/*
 * Feeds the video of a QuickTime movie export to the wrapper's export manager, in one of two modes
 * fixed by Init. Same-as-source export hands over the coded samples directly and describes the
 * image anew when the compression changes. Rendered export strips, scales and converts each
 * picture into a track buffer of the shared QTExportState. Init and SetQTExportManager must both
 * come before PreLoad, which sets up the data source that ProcessSample relies on.
 * ShouldContinueToProcessSample then paces the video by the buffer's data size or by the audio
 * progress kept in the same state.
 */
#include "ImportExport/QTExport/QTExpConsumer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "core/Assert.h"
#include "core/Dialog.h"
#include "core/FourCC.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/Attributes.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/IExportSetting.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "engine/VCInfo.h"
#include "grfx/CCIR.h"
#include "ilutils/ilUtils.h"
#include "kov/KOVWrapper.h"
#include "qtwrapper/QTGeneralUtils.h"

#include "ImportExport/QTExport/QTExport.h"
#include "ImportExport/QTExport/QTExportUtils.h"
#include "ImportExport/common/ExportCommon.h"
#include "base/ErrorBoundary.h"

namespace {

constexpr uint32_t kPixelFormat10Bit = FourCC("NVZ3");
constexpr uint32_t kPixelFormat8Bit = FourCC("NVZ1");
constexpr uint32_t kRawFourChar = FourCC("raw ");
// Not a bit count: with this value a component takes 2 bytes, with the other value in use, 1, it
// takes a single byte.
constexpr QEL::AttrComponentFormat kComponent10Bit = 8;
constexpr uint32_t kAttrVideoFormat = 0x31800000;
// Rows more than the frame that the frame and track buffers hold.
constexpr int32_t kSpareLines = 8;

// Shown once per export: set again when a strategy ends.
std::atomic<bool> g_playOnlyWarning{true};

// The unary + throws the error, so callers use the checked value straight afterwards without an
// else branch. The class name is fixed; only the method and value names tell the failures apart.
[[noreturn]] void RaiseInvalid(const char* method, const char* name, int64_t value) {
    +XError("CORE_INVALID_VALUE")
         .AddParam("str className", "QTVideoExpConsumerStrategy")
         .AddParam("str methodName", method)
         .AddParam("str valName", name)
         .AddParam("int64 val", value);
}

// Keeps a reference of the sample for the call and gives it back on every path.
class SampleReference {
public:
    // A null sample is accepted and not counted, so rendered frames may come without one.
    explicit SampleReference(NVS::AVideoSample* sample) : mp_sample(sample) {
        if (mp_sample != nullptr) mp_sample->AddRef();
    }
    ~SampleReference() {
        if (mp_sample != nullptr) mp_sample->Release();
    }
    // A copy would release the same reference twice.
    SampleReference(const SampleReference&) = delete;
    SampleReference& operator=(const SampleReference&) = delete;

private:
    NVS::AVideoSample* mp_sample;
};

}  // namespace

QTTrackHack::~QTTrackHack() {
    m_trackID = -1;
    mp_owner = nullptr;
}

// Gives null, with nothing allocated, when there is no state or its table has no room, so only the
// slots 0 to kQTMaxTracks - 1 are written. The table keeps the same pointer that the caller gets,
// so the caller does not hold the only one.
QTTrackHack* NewQTTrackHack(QTExportState* state) {
    if (state == nullptr || state->trackHackCount < 0 || state->trackHackCount >= kQTMaxTracks) {
        return nullptr;
    }
    auto* hack = new QTTrackHack(state);
    state->trackHacks[state->trackHackCount++] = hack;
    return hack;
}

bool QTPlayOnlyMediaWarningArmed() { return g_playOnlyWarning.load(); }

QTVideoExpConsumerStrategy::QTVideoExpConsumerStrategy(IExportSetting* setting)
    : VideoExportStrategy(setting, kPixelFormatR888) {}

// Arms the play-only warning for the next export, even when no manager was ever set. The source is
// finished before it is disposed of, and the reference goes last because both calls need it.
QTVideoExpConsumerStrategy::~QTVideoExpConsumerStrategy() {
    g_playOnlyWarning = true;
    if (m_manager) {
        m_manager->FinishVideoSource();
        m_manager->DisposeVideoSource();
        m_manager.Release();
    }
}

// Puts every per-export field back to its start and fixes the mode. Without an export setting the
// export counts as rendered and levels are converted. The state and the media description are kept
// by pointer, so they must outlive their use here.
void QTVideoExpConsumerStrategy::Init(QTExportState& state, uint32_t codecFourChar,
                                      uint32_t rate16_16, const videoVitals_t& vitals,
                                      videoFormat_t videoFormat, AMediaDesc* mediaDesc) {
    mp_state = &state;
    m_rate = rate16_16;
    m_codecFourChar = codecFourChar;
    mp_mediaDesc = mediaDesc;
    m_firstPreLoadPending = true;
    m_trackID = -1;
    m_lastCompression = 0;
    m_stallCounter = 0;
    m_lastAudioCount = 0;
    m_unchangedCount = 0;
    m_sameAsSource = m_pExportSetting != nullptr && m_pExportSetting->IsSameAsSource();
    m_convertLevels = m_pExportSetting == nullptr || !m_pExportSetting->KeepsVideoLevels();
    m_componentFormat = 1;
    m_componentFormatChosen = false;
    if (m_sameAsSource) {
        // Replaces the caller's code with one mapped from the source's compression. DescribeImage
        // maps it again from the samples themselves.
        m_codecFourChar =
            MapCompressionToQTFourChar(vitals.compressionId, videoFormat,
                                       m_pExportSetting->GetQuickTimeCodecKind(),
                                       kQTFourCharContextPassthrough);
    }
}

// The strategy comes back without a manager: SetQTExportManager has to follow before PreLoad or a
// format query for rendered video.
QTVideoExpConsumerStrategy* NewQTVideoExpConsumerStrategy(QTExportState& state,
                                                          uint32_t codecFourChar,
                                                          uint32_t rate16_16,
                                                          const videoVitals_t& vitals,
                                                          videoFormat_t videoFormat,
                                                          AMediaDesc* mediaDesc) {
    auto* strategy = new QTVideoExpConsumerStrategy(state.exportSetting);
    strategy->Init(state, codecFourChar, rate16_16, vitals, videoFormat, mediaDesc);
    return strategy;
}

// Takes the manager over: the strategy's own reference keeps it alive once the caller's pointer
// has given up its one.
void QTVideoExpConsumerStrategy::SetQTExportManager(
    NUXPtr<QTWrapper::IQTExportManager>& manager) {
    m_manager = manager;
    manager.Release();
}

// Dereferences without a test, so the manager must be set before any path that gets here.
QTWrapper::IQTExportManager& QTVideoExpConsumerStrategy::Manager() const { return *m_manager; }

int32_t QTVideoExpConsumerStrategy::GetFrameCount() const {
    return mp_exportConsumer != nullptr ? mp_exportConsumer->FramesDelivered() : 0;
}

// Gives -1 when no frame has been delivered or there is no consumer, since the count is then 0.
int32_t QTVideoExpConsumerStrategy::GetLastFrameIndex() const { return GetFrameCount() - 1; }

bool QTVideoExpConsumerStrategy::ShouldDoQuickExport() { return m_sameAsSource; }

// Asks the manager once and keeps the outcome for all later queries. A result of 0 or more accepts
// the 10-bit format; a negative one leads to the 8-bit request, with m_componentFormat left at the
// 1 that Init gave it. Same-as-source export requests nothing and also stays at 1.
void QTVideoExpConsumerStrategy::ChooseComponentFormat() {
    if (m_componentFormatChosen) return;
    if (!m_sameAsSource) {
        if (Manager().RequestPixelFormat(kPixelFormat10Bit) >= 0) {
            m_componentFormat = kComponent10Bit;
        } else {
            Manager().RequestPixelFormat(kPixelFormat8Bit);
        }
    }
    m_componentFormatChosen = true;
}

// Rendered export takes only what can be produced uncompressed. Same-as-source export tries the
// source's own compression first, then the requested one, then ID 0. The flag turns true once the
// first tests have failed and goes back to false only for the ID 0 fallback; the returns before
// that leave it as the caller set it.
bool QTVideoExpConsumerStrategy::CheckCompressionType(PlayThing* thing, uint32_t compression,
                                                      bool* flag) {
    if (!m_sameAsSource) {
        uint32_t uncompressed = kCompressionNone;
        return thing->CanUProduce(QEL::kAttrCompressionType, &uncompressed);
    }
    uint32_t sourceId = 0;
    int32_t sourceFormat = 0;
    // The source passes through only if its codec-dependent compression and its format can both be
    // produced and together map to a QuickTime code; a mapping of 0 means there is none.
    if (thing->GetValue(QEL::kAttrCompressionId, &sourceId) &&
        thing->GetValue(kAttrVideoFormat, &sourceFormat) && vcIsCodecDependent(sourceId) &&
        thing->CanUProduce(QEL::kAttrCompressionId, &sourceId) &&
        thing->CanUProduce(kAttrVideoFormat, &sourceFormat) &&
        MapCompressionToQTFourChar(sourceId, static_cast<videoFormat_t>(sourceFormat), true,
                                   kQTFourCharContextPassthrough) != 0) {
        return true;
    }
    const uint32_t raw = thing->GetRawVCID();
    // A nonzero raw ID that is not a valid dynamic compression is accepted here; a valid dynamic
    // one still has to pass the requests below.
    if (raw != 0 && !KOVWrapper::DynamicCompression(raw).IsValid()) return true;
    if (vcIsUncompressedRGB(compression)) return true;
    if (flag != nullptr) *flag = true;
    uint32_t requested = compression;
    if (thing->CanUProduce(QEL::kAttrCompressionId, &requested)) return true;
    // A codec-dependent request gets no fallback to ID 0.
    if (vcIsCodecDependent(compression)) return false;
    uint32_t none = 0;
    if (thing->CanUProduce(QEL::kAttrCompressionId, &none)) {
        if (flag != nullptr) *flag = false;
        return true;
    }
    return false;
}

bool QTVideoExpConsumerStrategy::CheckPixelFormat(PlayThing* thing) {
    // The choice must be settled first because it decides the pixel format: BGRA for 10 bits, R888
    // otherwise.
    ChooseComponentFormat();
    QEL::AttrPixelFormat format =
        m_componentFormat == kComponent10Bit ? kPixelFormatBGRA : kPixelFormatR888;
    return thing->CanUProduce(QEL::kAttrPixelFormat, &format);
}

bool QTVideoExpConsumerStrategy::CheckComponentFormat(PlayThing* thing) {
    ChooseComponentFormat();
    QEL::AttrComponentFormat format = m_componentFormat;
    return thing->CanUProduce(QEL::kAttrComponentFormat, &format);
}

// Does not ask the manager itself: the value is Init's 1 until one of the checks or bit depth
// queries has made the choice.
QEL::AttrComponentFormat QTVideoExpConsumerStrategy::GetComponentFormat() {
    return m_componentFormat;
}

// Offers the thing a page size of 16 and answers false whatever it replies.
bool QTVideoExpConsumerStrategy::CheckPageSize(PlayThing* thing) {
    uint32_t pageSize = 16;
    thing->CanUProduce(QEL::kAttrPageSize, &pageSize);
    return false;
}

bool QTVideoExpConsumerStrategy::UseQuickTimeMemoryFunction() { return true; }

int32_t QTVideoExpConsumerStrategy::GetPreferredBitDepth() {
    ChooseComponentFormat();
    return m_componentFormat == kComponent10Bit ? 10 : 8;
}

bool QTVideoExpConsumerStrategy::Is10BitPreferred() {
    ChooseComponentFormat();
    return m_componentFormat == kComponent10Bit;
}

// Takes the compression from the sample itself, which may differ from the vitals passed along with
// it. A compressed format wins over an uncompressed one, and the latter counts only with a nonzero
// compression ID and brings no video format. When the result is false the vitals are untouched.
bool QTVideoExpConsumerStrategy::UpdateConsumerVideoVitals(videoVitals_t& vitals,
                                                           NVS::AVideoSample* sample) {
    if (sample == nullptr) return false;
    if (const NVS::CompressedFormat* cf = sample->GetCompressedFormat(1)) {
        vitals.compressionId = cf->compressionId;
        vitals.videoFormat = convertSignalStandardToVideoFormat(cf->signalStandard);
        return true;
    }
    const NVS::UncompressedFormat* uf = sample->GetUncompressedFormat(1);
    if (uf != nullptr && uf->compressionId != 0) {
        vitals.compressionId = uf->compressionId;
        vitals.videoFormat = kVideoFormat_None;
        return true;
    }
    return false;
}

bool QTVideoExpConsumerStrategy::Is4x3(uint32_t compressionId) const {
    const int32_t aspect = m_pExportSetting != nullptr ? m_pExportSetting->GetAspect() : 0;
    return Is4x3Aspect(aspect, compressionId);
}

// The target format is read again on every call, but the set-up runs only until it has succeeded
// once: SetUp clears the pending flag at its end, so a set-up that failed is tried again at the
// next call.
void QTVideoExpConsumerStrategy::PreLoad(APlayer*, const videoVitals_t& vitals,
                                         const VideoInfo_t& info) {
    m_targetFormat = Qel_gTargetFormat();
    if (!m_firstPreLoadPending) return;
    const XError kept = QEL_GUARD([&] { SetUp(vitals, info); });
    if (!kept.IsEmpty()) xraisexerror(kept);
}

// Declares the data source in both modes; rendered export also gets a track, its codec settings,
// its media type and its buffer. The order matters: the state has to know the track ID before it
// can give an index for it or make its buffer.
void QTVideoExpConsumerStrategy::SetUp(const videoVitals_t& vitals, const VideoInfo_t& info) {
    if (mp_state == nullptr) RaiseInvalid("PreLoad", "state", 0);
    QTExportState& state = *mp_state;
    const bool maker = QTGeneralUtils::IsSupportedNerovaQTCodecType(m_codecFourChar);
    // A maker codec passes 0 here and is marked by the maker argument instead. Rendered export
    // overwrites the code with the raw one below.
    uint32_t sourceFourChar = maker ? 0 : m_codecFourChar;
    int16_t width = 0;
    int16_t height = 0;
    int16_t depth = 24;
    int64_t frameBytes = 0;
    if (!m_sameAsSource) {
        // The source raster sizes this buffer, the destination raster the track's. At 1920 x 1080
        // it holds (1080 + 8) x 1920 x 4 = 8,355,840 bytes; ProcessRendered sizes it again for the
        // real component size.
        m_frameBuffer.resize(size_t(std::max(0, info.height + kSpareLines)) *
                             size_t(std::max<int16_t>(0, info.width)) * 4);
        width = GetDestWidth();
        height = GetDestHeight();
        if (width <= 0 || height <= 0) RaiseInvalid("PreLoad", "destination raster", width);
        sourceFourChar = kRawFourChar;
        frameBytes = int64_t(height + kSpareLines) * width * 4;
        depth = 32;
    }
    Manager().SetupVideoDataSource(1, 0, 0, sourceFourChar, 0, maker, false, false, width, height,
                                   0, width, height, 1, 0, depth, 0, 1023, 0,
                                   Is4x3(vitals.compressionId));
    // Coded samples go to the state's videoTrackID straight from their own buffers, so this mode
    // makes neither a track nor a frame buffer.
    if (m_sameAsSource) {
        m_firstPreLoadPending = false;
        return;
    }

    QTTrackHack* aTrack = NewQTTrackHack(&state);
    FTL_ASSERT(aTrack != NULL);
    if (aTrack == nullptr) RaiseInvalid("PreLoad", "track", state.trackHackCount);

    // The rate is 16.16 fixed point and the scale counts thousandths of a frame per second:
    // 1638400 is 25.0 and gives 25000, 1964115 is about 29.97 and gives 29970. The 0.5 rounds to
    // the nearest whole number.
    const auto timeScale = static_cast<int32_t>(m_rate / 65536.0 * 1000.0 + 0.5);
    m_trackID = state.videoTrackID;
    // A video track ID already in the state is reused; -1 means that there is none yet.
    if (m_trackID == -1) m_trackID = state.GetNextTrackID();
    IExportSetting& setting = *m_pExportSetting;
    Manager().SetVideoExportSettings(setting.GetCodecFourChar(), setting.GetCodecDepth(),
                                     setting.GetCodecQuality(), setting.IsSameAsSource(),
                                     GetDestWidth(), GetDestHeight());
    // The call takes the ID by address, so the track and the state's index get it only afterwards.
    const int32_t result =
        Manager().AddDataSource(&m_trackID, QTWrapper::kQTVideoMediaType, state.exportType,
                                timeScale);
    state.sampleDescriptionCount = 1;
    if (result != 0) {
        +XError(stx_func("Movie export add data source FAILED!"))
             .AddParam("short errcode", static_cast<int32_t>(static_cast<int16_t>(result)));
    }
    aTrack->SetTrackID(m_trackID);
    state.AddTrackIndex(m_trackID);
    const int32_t trackIndex = state.GetTrackIndex(m_trackID);
    FTL_ASSERT(trackIndex >= 0);
    if (trackIndex < 0) RaiseInvalid("PreLoad", "trackIndex", trackIndex);
    state.mediaTypes[trackIndex] = QTWrapper::kQTVideoMediaType;
    if (!state.MakeBuffer(static_cast<int32_t>(frameBytes), m_trackID)) {
        RaiseInvalid("PreLoad", "frame bytes", frameBytes);
    }
    m_firstPreLoadPending = false;
}

void QTVideoExpConsumerStrategy::ProcessSample(char* data, const videoVitals_t& vitals,
                                               const VideoInfo_t& info, int32_t, int32_t,
                                               NVS::AVideoSample* sample) {
    // Cleared first so that no earlier sample's size survives; only the same-as-source path sets
    // it again.
    m_sampleSize = 0;
    const SampleReference reference(sample);
    if (m_sameAsSource) {
        ProcessSameAsSource(vitals, sample);
    } else {
        ProcessRendered(data, vitals, info);
    }
}

// Merges the kept lines into m_frameBuffer, crops or scales them into the track buffer, then
// converts levels and byte order in place there. The byte swap comes last, so the level conversion
// still sees B, G, R, A.
void QTVideoExpConsumerStrategy::ProcessRendered(char* data, const videoVitals_t& vitals,
                                                 const VideoInfo_t& info) {
    if (mp_state == nullptr || data == nullptr) RaiseInvalid("ProcessSample", "frame", 0);
    QTExportState& state = *mp_state;
    // Bytes per component: a four-component pixel takes 8 bytes in 10-bit export and 4 otherwise.
    const int32_t e = m_componentFormat == kComponent10Bit ? 2 : 1;
    const int32_t srcWidth = info.width;
    const int32_t srcHeight = info.height;
    // Sized for each frame because the source raster comes with the frame and 10-bit components
    // need twice the bytes that SetUp reserved.
    m_frameBuffer.resize(size_t(std::max(0, srcHeight + kSpareLines)) *
                         size_t(std::max(0, srcWidth)) * size_t(e) * 4);
    const int32_t width = GetDestWidth();
    const int32_t height = GetDestHeight();
    if (width <= 0 || height <= 0) RaiseInvalid("ProcessSample", "destination raster", width);
    // Computed in 64 bits and compared with INT32_MAX before the cast, because MakeBuffer takes a
    // 32-bit size.
    const int64_t bufferBytes = int64_t(height + kSpareLines) * width * e * 4;
    if (bufferBytes > INT32_MAX || !state.MakeBuffer(static_cast<int32_t>(bufferBytes), m_trackID)) {
        RaiseInvalid("ProcessSample", "buffer bytes", bufferBytes);
    }
    int16_t interHeight = 0;
    int16_t interWidth = 0;
    StripBlackLinesAndMergeIntoFrame(m_frameBuffer.data(), data, vitals, info, 4, e, &interHeight,
                                     &interWidth);
    const int32_t srcH = srcHeight;
    const int32_t srcW = srcWidth;
    FTL_ASSERT(interHeight <= srcH && interWidth <= srcW);
    // Repeats the asserted condition as an error, so a picture larger than the source raster never
    // reaches the cropping or scaling.
    if (interHeight > srcH || interWidth > srcW) RaiseInvalid("ProcessSample", "kept lines", interHeight);

    // Must follow MakeBuffer, which provides the buffer for this frame size.
    auto* out = reinterpret_cast<uint8_t*>(state.GetBuffer(m_trackID));
    if (out == nullptr) RaiseInvalid("ProcessSample", "track buffer", m_trackID);
    const auto* frame = reinterpret_cast<const uint8_t*>(m_frameBuffer.data());
    // This sizing keeps the pixels at their scale and crops or pads around the centre; the others
    // scale the whole kept picture to the destination raster.
    if (m_pExportSetting->GetImageSizing() == 2) {
        // The pixels are 4 x e bytes: 10-bit frames are cropped or padded as such.
        CenterCropOrPadImage(frame, interHeight, interWidth, out, height, width, 16,
                             static_cast<uint8_t>(e));
    } else {
        const int32_t resized = ilUtils::ilUtilsResize(
            frame, out, interWidth, interHeight, width, height, ilUtils::kIlColorSpaceRGB, false,
            m_componentFormat, true, 0, 0);
        if (resized != ilUtils::kIlResizeOk) RaiseInvalid("ProcessSample", "resize", resized);
    }
    // The spare lines are not part of the data: 1920 x 1080 with e = 2 gives 16,588,800 bytes in a
    // buffer of 16,711,680. The 32-bit product cannot overflow, since the larger buffer size has
    // passed its check.
    const int32_t dataSize = width * height * e * 4;
    // From here on ShouldContinueToProcessSample answers false for this track until the size is 0
    // again.
    state.SetDataSize(dataSize, m_trackID);
    if (m_convertLevels) {
        if (e == 1) {
            GrCCIRImage(out, height, width, width * e * 4, 1, 32);
        } else {
            // The count is in 16-bit components, not in bytes or pixels: 1920 x 1080 gives
            // 8,294,400.
            GrFromCCIR_2_14Buffer(reinterpret_cast<uint16_t*>(out), width * height * 4);
        }
    }
    // Only 8-bit frames are reordered; 10-bit ones keep their component order.
    if (e == 1) {
        // B, G, R, A to A, R, G, B: QuickTime's 32-bit pixels.
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* p = out + size_t(y) * size_t(width) * 4;
            for (int32_t x = 0; x < width; ++x, p += 4) {
                std::swap(p[0], p[3]);
                std::swap(p[1], p[2]);
            }
        }
    }
    Manager().NoteNextSample(-1, -1, -1);
}

// Asks only while the warning is armed, and never for ProRes. Continue disarms it until a strategy
// is destroyed, so later samples pass without a question. Cancel, answer 2, leaves it armed and
// raises the abort, which ends the sample before any of it is written.
void QTVideoExpConsumerStrategy::WarnPlayOnlyMedia(uint32_t compressionId) {
    if (!vcPlayOnlySDHDCheck(compressionId, false, m_targetFormat, false) ||
        vcIsProRes(compressionId) || !g_playOnlyWarning) {
        return;
    }
    char name[kVCNameSize];
    vcSName(compressionId, name, kVCLabel_Short);
    std::string text = stx_func(
        "This sequence contains %s media. %s media will export incorrectly.\nFor correct "
        "results you must transcode the %s media \nto a different resolution and export as a "
        "QuickTime Reference \nor export the sequence as a custom QuickTime Movie.");
    // The three "%s" take the name; the text is never a format.
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at)) {
        text.replace(at, 2, name);
        // Moves past the inserted name, so a name that itself held "%s" would not be replaced over
        // and over.
        at += std::strlen(name);
    }
    const int32_t answer = UIdialog(text.c_str(), stx_func("Continue|Cancel"), 1);
    if (answer == 2) {
        g_playOnlyWarning = true;
        +XError("BASE_USER_ABORT");
    }
    g_playOnlyWarning = false;
}

// Maps the codec code anew and gives the manager an image description to match. A dynamic
// compression with a hexor value of 0 that is not ProRes is described by its own parameters plus
// colour and bounds XML; everything else goes by its video format.
void QTVideoExpConsumerStrategy::DescribeImage(const videoVitals_t& vitals) {
    const uint32_t id = vitals.compressionId;
    videoFormat_t videoFormat = vitals.videoFormat;
    const KOVWrapper::DynamicCompression dynamic(id);
    const bool isDynamic = KOVWrapper::IsVCIDDynamic(id) && dynamic.IsValid();
    const uint32_t hexor = isDynamic ? HexorCompressionFromDynamic(dynamic) : 0;
    if (isDynamic) {
        // A dynamic compression carries its own video format, which takes the place of the one in
        // the vitals. If that is only "other" and there is a hexor value, the format is inferred
        // from this value and the sampled height.
        videoFormat = dynamic.GetVideoFormat();
        if (hexor != 0 && videoFormat == kVideoFormat_Other) {
            videoFormat = vcInferVideoFormat(hexor, static_cast<int32_t>(dynamic.GetSampledHeight()),
                                             0);
        }
    }
    // The cached setting is the export's; without one the strategy's own.
    IExportSetting* cached = GetCachedExportSetting();
    IExportSetting& setting = cached != nullptr ? *cached : *m_pExportSetting;
    // Has to wait until the video format is settled, because the mapping depends on it.
    m_codecFourChar = MapCompressionToQTFourChar(id, videoFormat, setting.GetQuickTimeCodecKind(),
                                                 kQTFourCharContextPassthrough);
    const bool maker = QTGeneralUtils::IsSupportedNerovaQTCodecType(m_codecFourChar);
    int16_t width = 0;
    int16_t height = 0;
    int16_t further = 0;
    int32_t display = 0;
    vcDisplaySize(id, videoFormat, &width, &height, &further, &display, nullptr);
    // Comes before both kinds of description, since each takes the height from here.
    QTGeneralUtils::CheckAndOverrideDVHeight(m_codecFourChar, &height);
    const bool keepLevels = setting.KeepsVideoLevels();

    if (isDynamic && hexor == 0 && !vcIsProRes(id)) {
        uint16_t familyProfile = 0;
        uint16_t fieldCount = 0;
        uint32_t bitDepthCode = 0;
        uint16_t colourSpaceCode = 0;
        uint32_t chromaCode = 0;
        GetDynamicCompressionInfo(&id, &familyProfile, &fieldCount, &bitDepthCode,
                                  &colourSpaceCode, &chromaCode);
        Manager().CreateImageDescription(m_codecFourChar, width, height,
                                         static_cast<int16_t>(fieldCount), display, 3, keepLevels,
                                         true, familyProfile, chromaCode, bitDepthCode,
                                         colourSpaceCode, 0, 0, 0);
        std::string colour;
        std::string bounds;
        GetColorSpaceXmlDescription(mp_mediaDesc, colour);
        GetBoundsXmlDescription(mp_mediaDesc, bounds);
        Manager().AddImageDescriptionAtoms(colour.c_str(), static_cast<int32_t>(colour.size()),
                                           bounds.c_str(), static_cast<int32_t>(bounds.size()));
    } else {
        const int32_t formatCode = VideoFormatCode(videoFormat);
        const int16_t fields = static_cast<int16_t>(
            isDynamic ? dynamic.GetNumFields() : static_cast<uint32_t>(vcNumFields(id)));
        const bool progressive = isDynamic ? dynamic.GetProgressive() != 0 : vcProgressive(id) != 0;
        // 0 for codecs that are not the maker's. For a dynamic compression the hexor value stands
        // in for the ID, and it can be 0 for ProRes.
        const uint32_t makerCompression = !maker ? 0 : isDynamic ? hexor : id;
        Manager().CreateVideoFormatImageDescription(m_codecFourChar, width, height, fields, display,
                                                    formatCode, keepLevels, progressive,
                                                    makerCompression, Is4x3(id));
    }
    ++mp_state->sampleDescriptionCount;
}

// Passes the coded bytes of the sample to the movie without decoding them. The compression is
// settled first, because the warning, the image description and the byte range all depend on it.
void QTVideoExpConsumerStrategy::ProcessSameAsSource(const videoVitals_t& vitals,
                                                     NVS::AVideoSample* sample) {
    if (mp_state == nullptr || sample == nullptr) RaiseInvalid("ProcessSample", "sample", 0);
    // Counts the samples since the last reset; ShouldContinueToProcessSample reads it to hold the
    // video back.
    ++m_stallCounter;
    // Works on a copy, as the caller's vitals are const; they stand as they are when the sample
    // names no compression.
    videoVitals_t current = vitals;
    UpdateConsumerVideoVitals(current, sample);
    const uint32_t id = current.compressionId;
    WarnPlayOnlyMedia(id);
    // A new description is needed only when the ID changes. m_lastCompression starts at 0, so the
    // first sample with a nonzero ID counts as a change. The code tested here is the one from Init
    // or from the last description; DescribeImage then replaces it.
    if (id != m_lastCompression && QTGeneralUtils::IsSupportedQTCodecType(m_codecFourChar)) {
        DescribeImage(current);
    }
    m_lastCompression = id;

    const NVS::CompressedFormat* compressed = sample->GetCompressedFormat(1);
    int64_t size = compressed != nullptr ? compressed->size : sample->GetDataSize(1);
    int64_t offset = 0;
    const NVS::UncompressedFormat* uncompressed = sample->GetUncompressedFormat(1);
    const int64_t recordOffset = uncompressed != nullptr ? uncompressed->dataOffset : 0;
    if (m_codecFourChar == FourCC("NVup") || m_codecFourChar == FourCC("NVrp")) {
        offset = recordOffset;
        size = sample->GetBufferSize(1);
    } else if (m_codecFourChar == FourCC("NV1x")) {
        size = sample->GetBufferSize(1);
        const int32_t filler = vcCalcFillerForAlignedSample(static_cast<int32_t>(size), 8192);
        size += filler;
        offset = std::max<int64_t>(0, recordOffset - filler);
    }
    // Never hand the wrapper bytes beyond the sample's buffer.
    if (size < 0 || offset < 0 || offset + size > sample->GetBufferSize(1)) {
        RaiseInvalid("ProcessSample", "sample bytes", offset + size);
    }
    // Recorded only once the range has been checked, so a rejected sample leaves the size at 0.
    m_sampleSize = static_cast<uint32_t>(size);
    const bool maker = QTGeneralUtils::IsSupportedNerovaQTCodecType(m_codecFourChar);
    Manager().NoteNextSample(maker ? static_cast<int32_t>(id) : 0, static_cast<int32_t>(size), -1);
    // Points into the sample's own buffer, with no copy made; the reference taken in ProcessSample
    // holds the sample until the call is over.
    const char* bytes = reinterpret_cast<const char*>(sample->GetData(1)) + offset;
    if (Manager().AddMediaSample(mp_state->videoTrackID, &bytes, 0, static_cast<int32_t>(size),
                                 1000, 1, 0, nullptr) != 0) {
        +XError(stx_func("AddMediaSample Failed"));
    }
}

// Paces the video. Rendered export waits until the track's data size is back at 0, so a frame
// still in the buffer is not overwritten. Same-as-source export lets a few samples through and
// then looks for progress on the audio side before it allows more.
bool QTVideoExpConsumerStrategy::ShouldContinueToProcessSample(int32_t) {
    if (mp_state == nullptr) return false;
    if (!m_sameAsSource) return mp_state->GetDataSize(m_trackID) == 0;
    // With one count per sample, five samples pass before the audio is looked at: a counter of 4
    // still answers true, 5 does not.
    if (m_stallCounter <= 4) return true;
    // Without audio tracks there is nothing to wait for.
    if (mp_state->audioTrackIDCount == 0) {
        m_stallCounter = 0;
        return true;
    }
    // The audio has moved since the last look, so the video gets its next five samples.
    if (mp_state->audioProgressCounter != m_lastAudioCount) {
        m_lastAudioCount = mp_state->audioProgressCounter;
        m_stallCounter = 0;
        return true;
    }
    // Keeps a standing audio counter from blocking the video for good: 100 looks without progress
    // are refused and the 101st lets it go on. The count is not cleared when the audio moves, so
    // the refusals add up over several waits.
    if (++m_unchangedCount <= 100) return false;
    m_unchangedCount = 0;
    m_stallCounter = 0;
    return true;
}
