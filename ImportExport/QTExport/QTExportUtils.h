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

class DFileDescriptor;

inline constexpr int32_t kQTUtilsNotApplicable = static_cast<int32_t>(0x80000003u);

// "<Bounds>" with the Framing, Valid, Essence and Source boxes, on one line.
// The out-string is changed only on success.
int32_t GetBoundsXmlDescription(DFileDescriptor* descriptor, std::string& out);

// The engine's colour-space XML of the descriptor's primaries, transfer
// characteristic and reference levels. The out-string is changed only on success.
int32_t GetColorSpaceXmlDescription(DFileDescriptor* descriptor, std::string& out);

// Bits per component of a component-format flag word; 0 for a word it does not know.
int32_t BitDepthFromComponentFlags(uint32_t componentFlags);
