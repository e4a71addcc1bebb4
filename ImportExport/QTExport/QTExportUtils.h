#pragma once

// Texts and codes that movie containers and media-access writers record about
// a picture: its bounds and colour space as XML, the bits per component of a
// component format, and the codes of a dynamic compression.
//
// Result codes: 0 success; kQTUtilsNotApplicable when the descriptor is not a
// picture descriptor or the compression id is not dynamic; a result code
// raised inside is answered as it is; any other failure gives 0x8000FFFF.

#include <cstdint>
#include <string>

#include "engine/ProjectType.h"

class AMediaDesc;
namespace KOVWrapper {
class DynamicCompression;
}

inline constexpr int32_t kQTUtilsNotApplicable = static_cast<int32_t>(0x80000003u);

// Both XML routines take a file mob's media descriptor as it is; only a
// picture descriptor (DIDDescriptor) has bounds and a colour space.

// "<Bounds>" with the Framing, Valid, Essence and Source boxes, on one line.
// The out-string is changed only on success.
int32_t GetBoundsXmlDescription(AMediaDesc* descriptor, std::string& out);

// The engine's colour-space XML of the descriptor's primaries, transfer
// characteristic and reference levels. The out-string is changed only on success.
int32_t GetColorSpaceXmlDescription(AMediaDesc* descriptor, std::string& out);

// Bits per component of a component-format flag word; 0 for a word it does not know.
int32_t BitDepthFromComponentFlags(uint32_t componentFlags);

// The engine's Hexor compression id of a dynamic compression of the Hexor
// family (byte 13 of its essence coding label plus 1234); 0 for any other
// compression, and 0 (with the assertion "vcIsNerovaHD(res)" reported) when
// the label gives no Hexor compression id.
uint32_t HexorCompressionFromDynamic(const KOVWrapper::DynamicCompression& compression);

// The family profile code of a Hexor family name ("Hexon LB" 1274 ... "Hexon
// 444" 1270); 0 for any other name.
uint16_t HexorFamilyProfile(const std::string& familyName);

// The image-description codes of a dynamic compression; each out-pointer may
// be null. kQTUtilsNotApplicable when the id (or its pointer) is not a
// dynamic compression id.
int32_t GetDynamicCompressionInfo(const uint32_t* compressionId, uint16_t* familyProfile,
                                  uint16_t* fieldCount, uint32_t* bitDepthCode,
                                  uint16_t* colourSpaceCode, uint32_t* chromaCode);

// The image-description code of a video format (NTSC 1, PAL 2, 1080i 4,
// 720p 6, 1080p 5, other 3); any other format raises the translated
// "QTCompExport - WriteVideoFileMobToMedia - Unknown video format.".
int32_t VideoFormatCode(videoFormat_t format);

// Whether pictures of the compression count as 4:3 under an aspect setting:
// 1 (4:3) yes, 2 (16:9) no, 0 (none set) for an SD compression only, any
// other value no.
bool Is4x3Aspect(int32_t aspect, uint32_t compressionId);

// The translated text for a progress message, each byte widened to one UTF-16
// unit.
std::u16string Translated16(const char* text);
