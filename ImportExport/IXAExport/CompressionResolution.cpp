// Which engine compression the engine encodes a write session's sequences
// into, so that the writer plug-in receives the essence it asked for; the
// choice goes into the session's initial data.

#include <cstdint>
#include <limits>
#include <memory>

#include "engine/FormatDescriptor.h"
#include "engine/ProjectGlobals.h"
#include "ftf/FTF.h"
#include "ixa/IXAPluginUIDDictionary.h"
#include "kov/KOVWrapper.h"

#include "ImportExport/IXAExport/CompressionResolver.h"
#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "ImportExport/IXAExport/XdcamWritebackBehavior.h"
#include "base/LogicAssert.h"

namespace {

constexpr const char* kThinRaster =
    "Please go to the Format tab in the Project window and set the Raster Type to the full "
    "raster size before performing an IXA Export.";
constexpr const char* kUnsupportedFormat = "Selected compression format is unsupported.";
constexpr const char* kUnsupportedType = "Unsupported compression type";
constexpr const char* kDifferentFormat =
    "The target volume has a different video format than the current project.\nPlease switch to "
    "a compatible project format in order to write back to this volume.";
constexpr const char* kIncompatible = "Incompatible video format or sample rate.";

// Derives the source format from the rate alone, for the cases where no fixed project type
// describes the material: 2 for a rate that IsA24fpsEER accepts, 1 for the rest.
int32_t SourceFormatOfRate(ExactEditRate_t rate) { return IsA24fpsEER(rate) ? 2 : 1; }

// The engine's 1080 PsF types count as their interlaced types.
projType_t ComparableProjectType(projType_t projType) {
    // ComputeVideoFormat has no PsF result, so without this mapping a PsF project could not match
    // a resolver. A 1080PsF_25 project thus accepts a session of 1080i at 25/1.
    if (projType == kProjType_1080PsF_25) return kProjType_1080i_50;
    if (projType == kProjType_1080PsF_29_97) return kProjType_1080i_59_94;
    return projType;
}

// QRP skips the check unconditionally, Nablet_XAVC while its toggle is on; other writers must have
// a project at the full raster width.
bool SkipsThinRasterCheck(const _nuxUID& writerUID) {
    if (writerUID == IXA::PluginUIDDictionary::QRP) return true;
    return writerUID == IXA::PluginUIDDictionary::Nablet_XAVC &&
           FTF_GetToggle("/Tessary/AllowThinRasterNabletExport");
}

// Guards the narrowing casts to int16_t: 1 to 32767 pass, while 0, negative values and 32768 do
// not.
bool FitsInt16(int32_t value) { return value > 0 && value <= std::numeric_limits<int16_t>::max(); }

}  // namespace

// Tries three sources in a fixed order: the session's format descriptor, the Custom resolver, then
// the resolver of the coding's family. A path that succeeds writes initialData once and returns
// true; a refusal reports one error and returns false before initialData is written.
bool WritebackBehavior::ResolveCompression(WriteSession* session) {
    QEL_LOGIC_ASSERT(session);
    WriteSession& s = *session;
    const projType_t projType = Qel_gProjType();
    const QelTargetFormat& target = Qel_gTargetFormat();

    if (!SkipsThinRasterCheck(s.writerUID) &&
        Qel_gRasterWidth() < Qel_ProjectTypeUtils::GetRasterWidthFull(projType, 1)) {
        ReportError(kThinRaster);
        return false;
    }

    // A descriptor decides alone. If it yields no usable id the export is refused, without falling
    // back to the coding UID below.
    if (!s.formatDescriptorText.empty()) {
        FormatDescriptor::Wrapper descriptor(s.formatDescriptorText);
        descriptor.SetDataDefinitionType(1);
        uint32_t vcid = FormatDescriptor::Helpers::vcidFromFd(descriptor);
        // An id of 0 means that no existing compression matches the descriptor, so the toolkit is
        // asked for one; 0 from it as well ends the attempt.
        if (vcid == 0) vcid = KOVWrapper::ForgeEncodeOP(descriptor);
        if (vcid == 0) {
            ReportError(kUnsupportedFormat);
            return false;
        }
        // A dynamic id carries its own video format and rate, which are used in place of the
        // project's. Other ids take both from the target format and the project type.
        if (KOVWrapper::IsVCIDDynamic(vcid)) {
            const KOVWrapper::DynamicCompression compression(vcid);
            if (!compression.IsValid()) {
                ReportError(kUnsupportedFormat);
                return false;
            }
            s.initialData.SetVideoData(
                compression.GetVideoFormat(), vcid,
                SourceFormatOfRate(ExactEditRateFromFloat(compression.GetSampleRate())), false);
        } else {
            s.initialData.SetVideoData(target.videoFormat, vcid,
                                       Qel_ProjectTypeUtils::ProjectTypeToSourceFormat(projType),
                                       false);
        }
        return true;
    }

    uint32_t compressionID = 0;
    bool canonical = false;
    // Format, scan and raster come from the project's target, rate and coding from the session.
    // The null parameters are fine here because Custom's Resolve does not read them.
    Custom_CompressionResolver custom(target.videoFormat, target.scanKind == 2, s.editRateNum,
                                      s.editRateDen, nullptr, s.codingUID, target.rasterWidth,
                                      target.rasterHeight);
    if (custom.Resolve(&compressionID, &canonical)) {
        // Success with id 0 is Custom's answer for uncompressed essence of a custom project type.
        // It has no compression id, so the raster itself is recorded.
        if (compressionID == 0) {
            // The engine's record holds the raster as 16-bit values.
            if (!FitsInt16(target.rasterWidth) || !FitsInt16(target.rasterHeight)) {
                ReportError(kUnsupportedFormat);
                return false;
            }
            s.initialData.SetVideoData_UncompressedUltraHD(
                static_cast<int16_t>(target.rasterWidth), static_cast<int16_t>(target.rasterHeight),
                true);
            return true;
        }
        int32_t sourceFormat =
            Qel_ProjectTypeUtils::ProjectTypeToSourceFormat(custom.GetProjectType());
        // A custom type names no fixed rate, so the source format is worked out again from the
        // session's rate: 24/1, if it counts as 24 fps, gives 2 and 50/1 gives 1.
        if (custom.GetProjectType() == kProjType_Custom) {
            // A custom project type has a positive rate.
            sourceFormat = SourceFormatOfRate(ExactEditRateFromFloat(
                static_cast<double>(s.editRateNum) / static_cast<double>(s.editRateDen)));
        }
        videoFormat_t videoFormat = s.videoFormat;
        // A dynamic id keeps the session's video format; for a fixed id the format is derived from
        // the target raster.
        if (!KOVWrapper::IsVCIDDynamic(compressionID)) {
            videoFormat =
                GetCompatibleVideoFormat(target.rasterWidth, target.rasterHeight, !s.interlaced);
        }
        s.initialData.SetVideoData(videoFormat, compressionID, sourceFormat, canonical);
        return true;
    }

    const std::unique_ptr<CompressionResolverFactory> factory =
        CreateCompressionResolverFactory(s.codingUID, s.bitDepth);
    // No factory means that the coding belongs to no known family, or that its bit depth is not
    // served.
    if (!factory) {
        ReportError(kUnsupportedType);
        return false;
    }
    const std::unique_ptr<CompressionResolver> ptrCompressionResolver = factory->Create(
        s.videoFormat, s.interlaced, s.editRateNum, s.editRateDen, &s.uncompressedParams);
    QEL_LOGIC_ASSERT(ptrCompressionResolver.get());

    // The order of the next tests decides which message the user sees. A missing rate is reported
    // as incompatible before the comparison, which would otherwise blame the project format.
    const projType_t resolverType = ptrCompressionResolver->GetProjectType();
    // A session without a rate has no project type to compare.
    if (resolverType == kProjType_None && (s.editRateNum <= 0 || s.editRateDen <= 0)) {
        ReportError(kIncompatible);
        return false;
    }
    if (ComparableProjectType(projType) != resolverType) {
        ReportError(kDifferentFormat);
        return false;
    }
    // Still None here means that the project's own type is None too, since the comparison above
    // has just found them equal.
    if (resolverType == kProjType_None) {
        ReportError(kIncompatible);
        return false;
    }
    if (!ptrCompressionResolver->Resolve(&compressionID, &canonical)) {
        ReportError(kUnsupportedFormat);
        return false;
    }
    // The canonical flag can be true on this path: the uncompressed resolver sets it.
    s.initialData.SetVideoData(s.videoFormat, compressionID,
                               Qel_ProjectTypeUtils::ProjectTypeToSourceFormat(resolverType),
                               canonical);
    return true;
}

// A partial replacement keeps the compression id recorded in partialReplacement, so neither the
// raster check nor a resolver runs. Everything else takes the general path.
bool FileWritebackBehavior::ResolveCompression(WriteSession* session) {
    if (!IsPartialReplacement()) return WritebackBehavior::ResolveCompression(session);
    QEL_LOGIC_ASSERT(session);
    const uint32_t vcid = partialReplacement->compressionID;
    videoFormat_t videoFormat = Qel_gTargetFormat().videoFormat;
    // As in the general path, a dynamic id supplies its own video format instead of the target's.
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        videoFormat = KOVWrapper::DynamicCompression(vcid).GetVideoFormat();
    }
    session->initialData.SetVideoData(
        videoFormat, vcid, Qel_ProjectTypeUtils::ProjectTypeToSourceFormat(Qel_gProjType()), false);
    return true;
}

// The id comes from the setting and the rate from the first exported sequence; neither is compared
// with the project type.
bool XdcamWritebackBehavior::ResolveCompression(WriteSession* session) {
    QEL_LOGIC_ASSERT(session);
    AComposition* sequence = session->exportMobs->Get(0);
    // The pointer is tested first because the sequence's edit rate is read through it below.
    if (sequence == nullptr) AObjSmartPtr::RaisePointeeNull();
    session->initialData.SetVideoData(session->videoFormat, setting.GetVCID(),
                                      SourceFormatOfRate(sequence->GetExactEditRate()), false);
    return true;
}
