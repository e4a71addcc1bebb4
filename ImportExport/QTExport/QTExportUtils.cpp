/*
 * Turns picture descriptors and dynamic compressions into the XML texts and numeric codes recorded
 * with exported pictures. The routines that return a result code run under QEL_GUARD_RESULT, so an
 * exception inside comes back to the caller as a code. The others are small lookups that answer 0
 * or false for a value they do not know, except for an unknown video format, which raises.
 */
#include "ImportExport/QTExport/QTExportUtils.h"

#include <utility>

#include "core/Assert.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/ColorSpaceDescriptor.h"
#include "engine/DIDDescriptor.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"

#include "base/ErrorBoundary.h"

namespace {

// The fraction is written as it stands, neither reduced nor divided, so no precision is lost. The
// name goes in unescaped and must be a valid element name.
void AppendRational(std::string& xml, const char* name, const AttrRational& value) {
    xml += std::string("<") + name + "><Numerator>" + std::to_string(value.numerator) +
           "</Numerator><Denominator>" + std::to_string(value.denominator) + "</Denominator></" +
           name + ">";
}

void AppendBox(std::string& xml, const char* name, const AttrBoundsBox& box) {
    xml += std::string("<") + name + ">";
    AppendRational(xml, "positionX", box.positionX);
    AppendRational(xml, "positionY", box.positionY);
    AppendRational(xml, "width", box.width);
    AppendRational(xml, "height", box.height);
    xml += std::string("</") + name + ">";
}

// Starts from the defaults of ReferenceLevels and changes black and white only where the
// descriptor states them. A descriptor that is neither of the two kinds below keeps the defaults.
ColorManagement::ReferenceLevels ReferenceLevelsOf(const DIDDescriptor& picture) {
    ColorManagement::ReferenceLevels levels;
    levels.bitsPerComponent = BitDepthFromComponentFlags(picture.GetComponentFormat());
    if (auto* cdci = dynamic_cast<const DCDCIDescriptor*>(&picture)) {
        // A white level of 0 counts as not set, and then black is not taken either: the two are
        // used as a pair.
        if (!cdci->IgnoreReferenceLevels() && cdci->GetWhiteReferenceLevel() != 0) {
            levels.black = cdci->GetBlackReferenceLevel();
            levels.white = cdci->GetWhiteReferenceLevel();
        }
    } else if (auto* rgba = dynamic_cast<const DRGBADescriptor*>(&picture)) {
        // For RGBA a missing level becomes -1, each of the two on its own.
        levels.black = rgba->GetComponentMinRef().value_or(-1);
        levels.white = rgba->GetComponentMaxRef().value_or(-1);
    }
    return levels;
}

}  // namespace

int32_t GetBoundsXmlDescription(AMediaDesc* descriptor, std::string& out) {
    return QEL_GUARD_RESULT([&]() -> int32_t {
        // A null descriptor also fails the cast, so it gets the same answer as one that is not a
        // picture.
        auto* picture = dynamic_cast<DIDDescriptor*>(descriptor);
        if (!picture) return kQTUtilsNotApplicable;
        AttrBoundsBox valid;
        AttrBoundsBox essence;
        AttrBoundsBox source;
        picture->GetBounds(valid, essence, source);
        std::string xml = "<Bounds>";
        AppendBox(xml, "Framing", picture->GetFramingBounds());
        AppendBox(xml, "Valid", valid);
        AppendBox(xml, "Essence", essence);
        AppendBox(xml, "Source", source);
        xml += "</Bounds>";
        // The text is built in a local string and moved out last, so an exception halfway leaves
        // the caller's string alone.
        out = std::move(xml);
        return 0;
    });
}

int32_t GetColorSpaceXmlDescription(AMediaDesc* descriptor, std::string& out) {
    return QEL_GUARD_RESULT([&]() -> int32_t {
        auto* picture = dynamic_cast<DIDDescriptor*>(descriptor);
        if (!picture) return kQTUtilsNotApplicable;
        // A primary set or transfer characteristic that the descriptor lacks is passed on as the
        // null id, not treated as an error.
        ColorManagement::ColorSpaceDescriptor colorSpace(
            picture->GetColorPrimaries().value_or(NUXUID_Null),
            picture->GetTransferCharacteristic().value_or(NUXUID_Null),
            ReferenceLevelsOf(*picture));
        out = colorSpace.GetXmlDescription();
        return 0;
    });
}

uint32_t HexorCompressionFromDynamic(const KOVWrapper::DynamicCompression& compression) {
    if (!compression.IsHexor()) return 0;
    // Byte 13 of the label in SMPTE order is the high byte of the second field.
    const uint32_t res = uint32_t(compression.GetEssenceCodingLabel().Data2 >> 8) + 1234;
    // The sum is checked before it is handed out. For example, a second field of 0x2400 has the
    // high byte 36 and gives 1270.
    if (!vcIsNerovaHD(res)) {
        // A label the engine has no compression for: no id rather than a wrong one.
        FTL_ASSERT(vcIsNerovaHD(res));
        return 0;
    }
    return res;
}

// The whole name must match, including case, so "Hexon HQ" and "Hexon HQX" cannot be confused
// whatever the order of the table.
uint16_t HexorFamilyProfile(const std::string& familyName) {
    static const std::pair<const char*, uint16_t> kProfiles[] = {
        {"Hexon LB", 1274},  {"Hexon SQ", 1273},  {"Hexon HQ", 1272},
        {"Hexon HQX", 1271}, {"Hexon 444", 1270},
    };
    for (const auto& [name, profile] : kProfiles) {
        if (familyName == name) return profile;
    }
    return 0;
}

int32_t GetDynamicCompressionInfo(const uint32_t* compressionId, uint16_t* familyProfile,
                                  uint16_t* fieldCount, uint32_t* bitDepthCode,
                                  uint16_t* colourSpaceCode, uint32_t* chromaCode) {
    return QEL_GUARD_RESULT([&]() -> int32_t {
        // Tested before anything is written, so the outputs keep their old values when the answer
        // is kQTUtilsNotApplicable.
        if (!compressionId || !KOVWrapper::IsVCIDDynamic(*compressionId)) {
            return kQTUtilsNotApplicable;
        }
        const KOVWrapper::DynamicCompression compression(*compressionId);
        if (familyProfile) *familyProfile = HexorFamilyProfile(compression.GetFamilyName());
        if (fieldCount) *fieldCount = uint16_t(compression.GetNumFields());
        // 8, 10 and 12 bits give 1, 2 and 3; any other depth gives 0.
        if (bitDepthCode) {
            const int32_t bits = compression.GetBitDepth();
            *bitDepthCode = bits == 8 ? 1 : bits == 10 ? 2 : bits == 12 ? 3 : 0;
        }
        if (colourSpaceCode) *colourSpaceCode = compression.GetColorSpace() == 2 ? 1 : 0;
        // The mapping is not in order: sampling 0 gives 2, sampling 2 gives 1 and the rest give 0.
        if (chromaCode) {
            const int32_t chroma = compression.GetChromaSampling();
            *chromaCode = chroma == 0 ? 2 : chroma == 2 ? 1 : 0;
        }
        return 0;
    });
}

int32_t BitDepthFromComponentFlags(uint32_t componentFlags) {
    // Each known word is a single flag and the whole word is compared, so a combination such as 3
    // (1 and 2 together) is unknown and gives 0.
    switch (componentFlags) {
        case 1:
        case 2048:
            return 8;
        case 2:
        case 64:
        case 1024:
        case 16384:
        case 32768:
        case 65536:
            return 10;
        case 4:
        case 8:
        case 16:
        case 4096:
        case 8192:
        case 131072:
        case 262144:
            return 16;
        case 32:
            return 32;
        default:
            return 0;
    }
}

int32_t VideoFormatCode(videoFormat_t format) {
    // The codes do not rise with the cases: 720p is 6 and 1080p is 5. The default case leaves by
    // raising, so no path runs off the end.
    switch (format) {
        case kVideoFormat_NTSC:
            return 1;
        case kVideoFormat_PAL:
            return 2;
        case kVideoFormat_1080i:
            return 4;
        case kVideoFormat_720p:
            return 6;
        case kVideoFormat_1080p:
            return 5;
        case kVideoFormat_Other:
            return 3;
        default:
            +XError(stx_func("QTCompExport - WriteVideoFileMobToMedia - Unknown video format."));
    }
}

bool Is4x3Aspect(int32_t aspect, uint32_t compressionId) {
    switch (aspect) {
        case 1:
            return true;
        // Without an aspect setting the compression decides.
        case 0:
            return vcIsSD(compressionId);
        default:
            return false;
    }
}

std::u16string Translated16(const char* text) {
    // Bytes are copied one for one without decoding, so the result has as many units as the
    // translated text has bytes.
    const std::string narrow = stx_func(text);
    return std::u16string(narrow.begin(), narrow.end());
}
