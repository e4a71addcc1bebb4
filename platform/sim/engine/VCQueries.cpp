// The compression queries of the QuickTime exports, over the compression
// table and the codec toolkit.

#include <string>

#include "engine/ProjectGlobals.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"

#include "RasterFreeCompressions.h"

namespace {

// Tries the formats in a fixed order, so a two-format id gives its NTSC variant. An HD id is found
// at 1080i, since HD rows answer to every HD format.
const VCInfo* AnyVariant(uint32_t vcid) {
    for (const videoFormat_t vf : {kVideoFormat_NTSC, kVideoFormat_PAL, kVideoFormat_1080i,
                                   kVideoFormat_720p, kVideoFormat_1080p}) {
        if (const VCInfo* info = VCInfo::Get(vcid, vf)) return info;
    }
    return nullptr;
}

uint32_t LegacyOf(uint32_t vcid) {
    if (!KOVWrapper::IsVCIDDynamic(vcid)) return vcid;
    const KOVWrapper::DynamicCompression dc(vcid);
    // Zero stands for no legacy counterpart; it is no table id, so the lookups that follow return
    // null.
    return dc.IsValid() ? dc.GetLegacyVCID() : 0;
}

bool IsSDFormat(videoFormat_t vf) { return vf == kVideoFormat_NTSC || vf == kVideoFormat_PAL; }

}  // namespace

bool vcIsCodecDependent(uint32_t vcid) { return KOVWrapper::IsVCIDDynamic(vcid); }

bool vcIsUncompressedRGB(uint32_t) { return false; }

bool vcIsSD(uint32_t vcid) {
    const VCInfo* info = AnyVariant(LegacyOf(vcid));
    // An unknown id is reported as not SD, which does not mean it is HD.
    return info != nullptr && IsSDFormat(info->GetVideoFormat());
}

bool vcIsProRes(uint32_t vcid) {
    if (!KOVWrapper::IsVCIDDynamic(vcid)) return false;
    const KOVWrapper::DynamicCompression dc(vcid);
    return dc.IsValid() && dc.GetFamilyName().find("ProRes") != std::string::npos;
}

bool vcPlayOnlySDHDCheck(uint32_t vcid, bool, const QelTargetFormat& target, bool) {
    const VCInfo* info = AnyVariant(LegacyOf(vcid));
    if (info == nullptr || target.videoFormat == kVideoFormat_None ||
        target.videoFormat == kVideoFormat_Other) {
        return false;
    }
    // True when one side is SD and the other is not: 4074 against a PAL target is true, 141
    // against PAL is false. Unknown ids and unset formats were already answered with false.
    return IsSDFormat(info->GetVideoFormat()) != IsSDFormat(target.videoFormat);
}

void vcDisplaySize(uint32_t vcid, videoFormat_t videoFormat, int16_t* width, int16_t* height,
                   int16_t* further, int32_t* displayValue, void*) {
    // Raster-free compressions take their size from the format asked for, so they are tried before
    // the table. Each output pointer may be null and is then skipped.
    if (const auto p = qelsim::engine::RasterFreePictureOf(vcid, videoFormat)) {
        if (width != nullptr) *width = p->width;
        if (height != nullptr) *height = p->frameHeight;
        if (further != nullptr) *further = p->frameHeight;
        if (displayValue != nullptr) *displayValue = p->displayValue;
        return;
    }
    const uint32_t legacy = LegacyOf(vcid);
    const VCInfo* info = VCInfo::Get(legacy, videoFormat);
    // When the id has no variant in the requested format, another one supplies the size: 141 asked
    // for as NTSC still gives 720 by 576.
    if (info == nullptr) info = AnyVariant(legacy);
    // Table heights are per field for interlaced rows. For 4074 this gives a height of 540 * 2 =
    // 1080 and a further value of 544 * 2 = 1088.
    const int16_t fields = info != nullptr && !info->IsProgressive() ? 2 : 1;
    if (width != nullptr) *width = info != nullptr ? int16_t(info->GetDisplayWidth()) : 0;
    if (height != nullptr) {
        *height = info != nullptr ? int16_t(info->GetDisplayHeight() * fields) : 0;
    }
    if (further != nullptr) {
        *further = info != nullptr ? int16_t(info->GetStoredHeight() * fields) : 0;
    }
    if (displayValue != nullptr) {
        *displayValue = info != nullptr ? static_cast<int32_t>(info->GetAspectRatio()) : 0;
    }
}

int32_t vcNumFields(uint32_t vcid) {
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        const KOVWrapper::DynamicCompression dc(vcid);
        // An invalid dynamic id falls through to the lookups below, and an id found nowhere counts
        // as two fields.
        if (dc.IsValid()) return dc.GetNumFields() == 1 ? 1 : 2;
    }
    if (const auto p = qelsim::engine::RasterFreePictureOf(vcid)) return p->fields;
    const VCInfo* info = AnyVariant(vcid);
    return info != nullptr && info->IsProgressive() ? 1 : 2;
}

int32_t vcCalcFillerForAlignedSample(int32_t size, int32_t alignment) {
    if (alignment <= 0 || size < 0) return 0;
    // Size 1000 at alignment 512 needs 512 - 488 = 24 bytes. The outer remainder turns a full 512
    // into 0 when the size already fits.
    return (alignment - size % alignment) % alignment;
}

videoFormat_t vcInferVideoFormat(uint32_t vcid, int32_t sampledHeight, int32_t) {
    // Expects frame heights, displayed or stored; a field height such as 540 gives Other.
    switch (sampledHeight) {
        case 480:
        case 486:
        case 512:
            return kVideoFormat_NTSC;
        case 576:
        case 608:
            return kVideoFormat_PAL;
        case 720:
            return kVideoFormat_720p;
        case 1080:
        case 1088:
            // The height alone cannot tell the scan, so the id decides; an unknown id gives 1080i.
            return vcProgressive(vcid) != 0 ? kVideoFormat_1080p : kVideoFormat_1080i;
        default:
            return kVideoFormat_Other;
    }
}

videoFormat_t convertSignalStandardToVideoFormat(int32_t signalStandard) {
    // Checks the number against the known formats before casting, so no other value gets into the
    // enum; anything else becomes None.
    switch (signalStandard) {
        case kVideoFormat_NTSC:
        case kVideoFormat_PAL:
        case kVideoFormat_1080i:
        case kVideoFormat_720p:
        case kVideoFormat_1080p:
        case kVideoFormat_Other:
            return static_cast<videoFormat_t>(signalStandard);
        default:
            return kVideoFormat_None;
    }
}
