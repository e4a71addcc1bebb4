// The target format of a write session: what the writer plug-in asks for
// (video format, coding, edit rate, audio), or what a partial replacement's
// destination or an XDCAM setting fixes, and the uncompressed image format
// the writer wants.

#include "ImportExport/IXAExport/TargetFormat.h"

#include <cstring>
#include <vector>

#include "core/XError.h"
#include "engine/FormatDescriptor.h"
#include "engine/NLEMXFLabel.h"
#include "engine/ProjectGlobals.h"
#include "engine/VCInfo.h"
#include "ftf/FTF.h"
#include "ixa/IXAImageFormat.h"
#include "kov/CTNode.h"
#include "kov/KOVWrapper.h"
#include "olk/OlkUID.h"

#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "ImportExport/IXAExport/WriterParameter.h"
#include "ImportExport/IXAExport/XdcamWritebackBehavior.h"
#include "componentbase/NUXCall.h"
#include "ixautil/IXAString.h"

namespace {

// The interlaced flag is needed beside the format because PAL and NTSC each stand for both a
// progressive and an interlaced entry.
struct VolumeVideoFormat {
    videoFormat_t videoFormat;
    bool interlaced;
};
// By the writer's volume video format, 1 to 7.
constexpr VolumeVideoFormat kVolumeVideoFormats[] = {
    {kVideoFormat_1080p, false}, {kVideoFormat_1080i, true}, {kVideoFormat_720p, false},
    {kVideoFormat_PAL, false},   {kVideoFormat_PAL, true},   {kVideoFormat_NTSC, false},
    {kVideoFormat_NTSC, true},
};

// By the writer's volume audio mix format, 1 to 5.
constexpr asAudioMixMode_t kVolumeMixModes[] = {kAudioMixMode_DirectOut, kAudioMixMode_Mono,
                                                kAudioMixMode_Stereo, kAudioMixMode_51,
                                                kAudioMixMode_71};

constexpr uint32_t kWriterCapNoAudio = IXA::kWriterCapNoAudioParameters;
constexpr uint32_t kWriterCapTrackExport = IXA::kWriterCapTrackExport;

// 1080i outputs run at the frame rate: a field rate becomes it.
// The writer names the rate of a 1080i picture by its fields.
void SetEditRate(WriteSession& session, int32_t num, int32_t den, bool interlaced1080) {
    // Only these two exact pairs are changed: 60000/1001 becomes 30000/1001 and 50/1 becomes 25/1.
    // A rate that already counts frames, such as 25/1, passes through as it is.
    if (interlaced1080) {
        if (num == 60000 && den == 1001) {
            num = 30000;
        } else if (num == 50 && den == 1) {
            num = 25;
        }
    }
    session.editRateNum = num;
    session.editRateDen = den;
}

// Reads the session's videoFormat, so that must be settled before this form is called.
void SetEditRate(WriteSession& session, int32_t num, int32_t den) {
    SetEditRate(session, num, den, session.videoFormat == kVideoFormat_1080i);
}

// Refuses zero and negative parts, so a rate that passes can be divided by its denominator.
bool IsWriterRate(int32_t num, int32_t den) { return num >= 1 && den >= 1; }

// A descriptor of separate fields gives its field rate (descriptor frame
// layout 1).
bool DescribesSeparateFields(const FormatDescriptor::Wrapper& descriptor) {
    // A descriptor that gives no frame layout counts as not having separate fields, and its rate
    // is then kept unchanged.
    uint8_t layout = 0;
    return FormatDescriptor::Helpers::GetFrameLayout(descriptor, layout) && layout == 1;
}

Rational ProjectRate() {
    return TrueRationalFromExactEditRate(
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate));
}

// A call that does not return NUX_S_OK counts as a writer that takes audio, so the audio settings
// are then still filled in. The capability bits go back to the caller, which can test others
// without asking the writer twice.
bool WriterTakesNoAudio(WriteSession& session, uint32_t& capabilities) {
    capabilities = 0;
    return session.mediaWriter->GetWriterCapabilities(&capabilities) == NUX_S_OK &&
           (capabilities & kWriterCapNoAudio) != 0;
}

// Text that matches none of the three names falls back to single channel instead of refusing the
// export.
AudioMixdownPackageFormat_t PackageFormatOf(const IXA::IXAString& grouping) {
    if (grouping.IsEqual(IXA::IXAString("single channel"))) return kAudioPackage_SingleChannel;
    if (grouping.IsEqual(IXA::IXAString("two channel"))) return kAudioPackage_TwoChannel;
    if (grouping.IsEqual(IXA::IXAString("multi-channel group"))) {
        return kAudioPackage_MultiChannelGroup;
    }
    return kAudioPackage_SingleChannel;
}

}  // namespace

// Data3 is left out of the comparison, so codings that differ only there all count as AVC-Intra.
bool IsAvcIntraCoding(const _nuxUID& coding) {
    static constexpr uint8_t kPrefix[8] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A};
    return coding.Data1 == 0x04010202 && coding.Data2 == 0x0132 &&
           std::memcmp(coding.Data4, kPrefix, sizeof kPrefix) == 0;
}

// Fills the session from the writer's parameters, first video, then audio, then the image format.
// A missing required parameter or a bad value is reported and ends with false, leaving the session
// partly filled; a missing optional one keeps what the session already held. Callers must
// therefore not use the format after a false.
bool WritebackBehavior::ResolveTargetFormat(WriteSession* session) {
    WriteSession& s = *session;
    WriterParameter param(s.mediaWriter);

    // A writer without a format descriptor is asked for each video property by itself. With a
    // descriptor, only its text and the edit rate are taken, and videoFormat, interlaced and
    // codingUID stay as the session had them.
    if (!param.Read(IXAWriterParam::kFormatDescriptor)) {
        // A custom project does not ask for the volume video format, but the coding and sample
        // rate below are still required. With kVideoFormat_Other, SetEditRate never turns a field
        // rate into a frame rate.
        if (Qel_gProjType() == kProjType_Custom) {
            s.videoFormat = kVideoFormat_Other;
            s.interlaced = false;
        } else {
            if (!param.Read(IXAWriterParam::kVolumeVideoFormat)) {
                ReportError("Failed to get volume video format");
                return false;
            }
            const int32_t volumeFormat = param.Typed().GetSInt32();
            // Keeps the table index in range, since the value comes from the plug-in and counts
            // from 1: 2 reads entry 1, which is interlaced 1080i.
            if (volumeFormat < 1 || volumeFormat > 7) {
                ReportError("Incorrect volume video format");
                return false;
            }
            s.videoFormat = kVolumeVideoFormats[volumeFormat - 1].videoFormat;
            s.interlaced = kVolumeVideoFormats[volumeFormat - 1].interlaced;
        }
        if (!param.Read(IXAWriterParam::kVideoEssenceCoding)) {
            ReportError(
                "IXA file export from the current project type is not supported by the selected "
                "plug-in.");
            return false;
        }
        s.codingUID = param.Fixed16();
        // The bit depth is asked for only with AVC-Intra codings, and a writer that gives none is
        // not refused.
        if (IsAvcIntraCoding(s.codingUID) && param.Read(IXAWriterParam::kVideoBitDepth)) {
            s.bitDepth = static_cast<int32_t>(param.Fixed32());
        }
        if (!param.Read(IXAWriterParam::kVolumeVideoSampleRate)) {
            ReportError("Failed to get volume video sample rate");
            return false;
        }
        // Signed: a rate must fit the session's 32-bit numerator and denominator.
        std::vector<int32_t> rate;
        param.Typed().GetArray(rate);
        if (rate.size() != 2 || !IsWriterRate(rate[0], rate[1])) {
            ReportError("Volume sample rate parameter is incorrect");
            return false;
        }
        // Must follow the choice of videoFormat above: for 1080i a writer's 60000/1001 is stored
        // as 30000/1001, while for 720p it stays 60000/1001.
        SetEditRate(s, rate[0], rate[1]);
        if (param.Read(IXAWriterParam::kFlatteningOption)) {
            s.flatteningOption = param.Typed().GetBoolean() != 0;
        }
    } else {
        s.formatDescriptorText = param.Typed().GetUTF8String().GetUTF16();
        const FormatDescriptor::Wrapper descriptor(s.formatDescriptorText);
        codecs::rational_t rate{};
        if (descriptor.GetField(u"descriptor.samplerate", rate)) {
            // Plug-in input: checked here as a volume rate is.
            if (!IsWriterRate(rate.num, rate.den)) {
                ReportError("Volume sample rate parameter is incorrect");
                return false;
            }
            // The descriptor's own frame layout decides whether this is a field rate, because
            // videoFormat is not set on this path.
            SetEditRate(s, rate.num, rate.den, DescribesSeparateFields(descriptor));
        } else {
            // A descriptor without a sample rate takes the project's rate as it stands, with no
            // change from fields to frames.
            const Rational project = ProjectRate();
            s.editRateNum = project.num;
            s.editRateDen = project.den;
        }
    }

    uint32_t capabilities = 0;
    // This call also fills capabilities, so it must come before the track export test below, which
    // applies to writers without audio too.
    const bool noAudio = WriterTakesNoAudio(s, capabilities);
    // The flag is only ever raised here; a writer without the capability leaves the session's
    // earlier value alone.
    if ((capabilities & kWriterCapTrackExport) != 0) s.overrideFlag = true;

    // Sample rate, bit depth, mix format and coding are required once the writer takes audio, and
    // a missing one refuses the export. Wrapping and channel grouping are optional.
    if (!noAudio) {
        if (!param.Read(IXAWriterParam::kVolumeAudioSampleRate)) {
            ReportError("Failed to get volume audio sample rate");
            return false;
        }
        s.audioSampleRate = param.Typed().GetSInt32();
        if (!param.Read(IXAWriterParam::kVolumeAudioBitDepth)) {
            ReportError("Failed to get volume audio bit depth");
            return false;
        }
        s.audioBitDepth = param.Typed().GetSInt32();
        // A writer may leave the wrapping out, but one that names a wrapping other than the two
        // known kinds is refused.
        if (param.Read(IXAWriterParam::kAudioWrapping)) {
            const _nuxUID wrapping = param.Fixed16();
            if (wrapping == IXAWriterParam::kAudioWrappingKind1) {
                s.audioWrapping = IXA::ExportInitialData::kWrappingKind1;
            } else if (wrapping == IXAWriterParam::kAudioWrappingKind2) {
                s.audioWrapping = IXA::ExportInitialData::kWrappingKind2;
            } else {
                ReportError("Unexpected audio wrapping");
                return false;
            }
        }
        if (!param.Read(IXAWriterParam::kVolumeAudioMixFormat)) {
            ReportError("Failed to get volume audio mix format");
            return false;
        }
        const uint32_t mix = param.Fixed32();
        // Mix formats count from 1: 4 reads entry 3, which is 5.1. Unlike the video format, a
        // value outside 1 to 5, such as 0 or 6, is not refused but becomes kAudioMixMode_None.
        s.audioMixMode = mix >= 1 && mix <= 5 ? kVolumeMixModes[mix - 1] : kAudioMixMode_None;
        if (!param.Read(IXAWriterParam::kVolumeAudioCoding)) {
            ReportError("Failed to get volume audio coding");
            return false;
        }
        s.audioCodingUID = param.Fixed16();
        if (param.Read(IXAWriterParam::kAudioChannelGrouping)) {
            // The writer's grouping counts only while the toggle is on. With it off, a writer that
            // names a grouping still gets single channel, and one that names none leaves the
            // session's package format unchanged.
            s.audioPackageFormat = kAudioPackage_SingleChannel;
            if (FTF_GetToggle("/Tessary/AS02InterleavedAudio")) {
                s.audioPackageFormat = PackageFormatOf(param.Typed().GetUTF8String());
            }
        }
    }

    if (param.Read(IXAWriterParam::kProxy)) s.proxy = param.Typed().GetBoolean() != 0;
    // Comes last because it depends on the coding the session holds by now.
    return NegotiateImageFormat(session);
}

// Asks the writer for the layout of its uncompressed images and translates it into the session's
// player parameters. Other codings need none of this and return true at once. A writer that fails
// either call raises NUXCallError, so false is never returned.
bool WritebackBehavior::NegotiateImageFormat(WriteSession* session) {
    if (!(session->codingUID == kUncompressedCodingUID)) return true;

    NUXPtr<IXA::IUncompressedImageConsumer> uncompressedImageConsumer;
    const int32_t found = session->mediaWriter->QueryInterface(IXA::IID_IUncompressedImageConsumer,
                                                               uncompressedImageConsumer.OutVoid());
    if (NUXFAILED(found)) {
        throw NUXCallError(
            "m_pSessionData->mediaWriter->QueryInterface (IXA::IID_IUncompressedImageConsumer, "
            "(void**) &uncompressedImageConsumer)",
            found);
    }
    uint32_t ixaPixelFormat = 0, ixaChromaSubSampling = 0, ixaComponentType = 0,
             ixaComponentRangeType = 0, ixaColorSpace = 0, ixaTemporalFieldOrder = 0,
             ixaFrameBufferLayout = 0, ixaBufferLineOrientation = 0;
    const int32_t read = uncompressedImageConsumer->GetImageFormat(
        &ixaPixelFormat, &ixaChromaSubSampling, &ixaComponentType, &ixaComponentRangeType,
        &ixaColorSpace, &ixaTemporalFieldOrder, &ixaFrameBufferLayout, &ixaBufferLineOrientation);
    if (NUXFAILED(read)) {
        throw NUXCallError(
            "uncompressedImageConsumer->GetImageFormat (&ixaPixelFormat, &ixaChromaSubSampling, "
            "&ixaComponentType, &ixaComponentRangeType, &ixaColorSpace, &ixaTemporalFieldOrder, "
            "&ixaFrameBufferLayout, &ixaBufferLineOrientation)",
            read);
    }

    PlayerUncompressedVideoParameters& params = session->uncompressedParams;
    // The pixel format follows from three of the writer's values together, so none of them can be
    // translated alone.
    params.pixelFormat =
        IXA::MapToNerovasPixelFormat(ixaPixelFormat, ixaChromaSubSampling, ixaComponentType);
    params.componentType = IXA::MapToNerovasComponentType(ixaComponentType);
    params.colorSpace = IXA::MapToNerovasColorSpace(ixaColorSpace);
    params.fieldTopness = IXA::MapToNerovasFieldTopness(ixaTemporalFieldOrder);
    // The frame layout and the buffer's field order both depend on the temporal field order as
    // well as on the writer's buffer layout.
    params.frameLayout = IXA::MapToNerovasFrameLayout(ixaFrameBufferLayout, ixaTemporalFieldOrder);
    params.bufferFieldOrder = IXA::MapToNerovasBufferFieldOrder(
        ixaFrameBufferLayout, ixaTemporalFieldOrder, params.bufferFieldOrderSet);
    return true;
}

// A partial replacement must fit the clip it writes into, so rates, bit depth and mix mode come
// from the destination's settings and the writer is not asked. The image format is not negotiated
// on this path either. ValidateAgainstDestination may change audioMixMode, so it has to run before
// this.
bool FileWritebackBehavior::ResolveTargetFormat(WriteSession* session) {
    if (!IsPartialReplacement()) return WritebackBehavior::ResolveTargetFormat(session);
    session->audioSampleRate = IntFromExactEditRate(partialReplacement->audioEditRate);
    session->audioBitDepth = partialReplacement->audioBitDepth;
    session->audioMixMode = partialReplacement->audioMixMode;
    session->audioCodingUID = _nuxUID{};
    // The destination's rate is stored directly, without the 1080i change that SetEditRate would
    // make.
    const Rational rate = TrueRationalFromExactEditRate(partialReplacement->videoEditRate);
    session->editRateNum = rate.num;
    session->editRateDen = rate.den;
    return true;
}

// Takes the video format from the project and the compression and audio values from the XDCAM
// setting, asking the writer only for its capabilities and its uncompressed image format. A
// compression that cannot be looked up returns false without reporting an error here.
bool XdcamWritebackBehavior::ResolveTargetFormat(WriteSession* session) {
    WriteSession& s = *session;
    // The first composition stands for the session: its edit rate goes into the search for the
    // coding label below.
    AComposition* sequence = s.exportMobs->Get(0);
    if (sequence == nullptr) AObjSmartPtr::RaisePointeeNull();

    const QelTargetFormat& target = Qel_gTargetFormat();
    const uint32_t vcid = setting.GetVCID();
    // The codec toolkit's compressions are not in the engine's table.
    bool progressive = false;
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        const KOVWrapper::DynamicCompression compression(vcid);
        if (!compression.IsValid()) return false;
        progressive = compression.GetProgressive() == 1;
    } else {
        const VCInfo* info = VCInfo::Get(vcid, target.videoFormat);
        if (info == nullptr) return false;
        progressive = info->IsProgressive();
    }

    s.videoFormat = target.videoFormat;
    // A project without a named format gets one from its raster size and the compression's scan
    // type. This has to be settled before the label search and SetEditRate, which both read
    // videoFormat.
    if (s.videoFormat == kVideoFormat_None || s.videoFormat == kVideoFormat_Other) {
        s.videoFormat =
            GetCompatibleVideoFormat(target.rasterWidth, target.rasterHeight, progressive);
    }
    s.interlaced = !progressive;
    // A compression without a label leaves the coding null.
    NLEMXF_SMPTE_UL label{};
    if (vcIDtoMXFessenceCodingLabel(vcid, s.videoFormat, sequence->GetExactEditRate(), &label)) {
        s.codingUID = OlkConvertSMPTEULtoUID(NLEMXF_SMPTE_UL_to_AAF_SMPTE_UL(label));
    }
    const Rational rate = ProjectRate();
    // For a 1080i format a project rate of 50/1 is stored as 25/1, as it is for a rate named by
    // the writer.
    SetEditRate(s, rate.num, rate.den);

    uint32_t capabilities = 0;
    // The setting supplies the sample rate and bit depth, while the mix mode and wrapping are
    // fixed. A writer that takes no audio leaves all the audio fields as they were.
    if (!WriterTakesNoAudio(s, capabilities)) {
        s.audioSampleRate = static_cast<int32_t>(setting.GetAudioSampleRate());
        s.audioBitDepth = static_cast<int32_t>(setting.GetAudioBitDepth());
        s.audioMixMode = kAudioMixMode_DirectOut;
        s.audioWrapping = IXA::ExportInitialData::kWrappingKind1;
        s.audioCodingUID = _nuxUID{};
    }
    // Set whatever the writer says, unlike the base method, which reads it from a parameter.
    s.proxy = true;
    return NegotiateImageFormat(session);
}
