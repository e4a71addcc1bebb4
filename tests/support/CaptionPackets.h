#pragma once

// Real caption data for data media: per frame one SMPTE 436M ANC element with
// two SMPTE 334-1 packets in 8-bit words (DID, SDID, DC, user data, checksum)
// on line 9: a CEA-608 packet (DID 0x61, SDID 0x02: field 1, line 21, two
// characters with odd parity) and a CEA-708 caption distribution packet
// (SMPTE 334-2 CDP, DID 0x61, SDID 0x01) whose cc_data carries the same two
// bytes and one DTVCC padding pair.
//
//   qeltest::SetCaptions(b.DataMedia(20), 20, 3);   // 25 fps CDPs

#include <cstdint>
#include <vector>

#include "engine/AComposition.h"

namespace qeltest {

// The two CEA-608 bytes of a frame (odd parity): letters that count the frames.
std::vector<uint8_t> Cea608Bytes(int32_t frame);
// The element of frame `frame`; cdpFrameRate: SMPTE 334-2's code (3 for 25,
// 4 for 30000/1001).
std::vector<uint8_t> CaptionElement(int32_t frame, uint8_t cdpFrameRate);
// Gives the first `frames` frames of a data media's master mob these elements.
void SetCaptions(AComposition* dataMedia, int32_t frames, uint8_t cdpFrameRate);

}  // namespace qeltest
