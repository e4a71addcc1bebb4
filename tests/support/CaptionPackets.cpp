/*
 * Builds caption packets for numbered frames and attaches them to a media object. The frame number
 * determines the two caption characters, which go both into a CEA-608 packet and into a caption
 * distribution packet, so either path can be checked against Cea608Bytes. Both are wrapped by the
 * same packet function, which adds the header and checksum, and are then joined into one ancillary
 * element per frame.
 */
#include "support/CaptionPackets.h"

#include <algorithm>
#include <bit>

#include "engine/AMediaDesc.h"
#include "qelsim/Anc.h"
#include "qelsim/Media.h"

#include "support/SequenceBuilder.h"

namespace qeltest {
namespace {

constexpr uint8_t kCaptionDid = 0x61;
constexpr uint8_t kCdpSdid = 0x01;
constexpr uint8_t kCea608Sdid = 0x02;

// Sets the top bit when the other seven hold an even number of ones: 'A' (0x41) has two and
// becomes 0xC1, while 'C' (0x43) has three and stays.
uint8_t OddParity(uint8_t sevenBits) {
    const uint8_t c = sevenBits & 0x7F;
    return std::popcount(c) % 2 == 0 ? uint8_t(c | 0x80) : c;
}

// DID, SDID, DC, the user data and the low eight bits of their sum.
std::vector<uint8_t> AncPacketWords(uint8_t sdid, const std::vector<uint8_t>& userData) {
    // Three header bytes in front and one checksum behind.
    std::vector<uint8_t> words(userData.size() + 4);
    words[0] = kCaptionDid;
    words[1] = sdid;
    words[2] = uint8_t(userData.size());
    std::copy(userData.begin(), userData.end(), words.begin() + 3);
    uint32_t sum = 0;
    // Stops before the last byte, which is where the checksum goes.
    for (size_t i = 0; i + 1 < words.size(); ++i) sum += words[i];
    words.back() = uint8_t(sum);
    return words;
}

std::vector<uint8_t> Cdp(int32_t frame, uint8_t cdpFrameRate) {
    const std::vector<uint8_t> cc = Cea608Bytes(frame);
    // Wraps after 65535. The same value is written in the header and the footer, and the two must
    // agree.
    const auto sequence = uint16_t(frame);
    std::vector<uint8_t> cdp{0x96,
                             0x69,
                             0,  // identifier, length (below)
                             uint8_t((cdpFrameRate << 4) | 0x0F),
                             0x43,  // cc data present, caption service active
                             uint8_t(sequence >> 8),
                             uint8_t(sequence),
                             0x72,
                             0xE2,  // cc_data section, two entries
                             0xFC,
                             cc[0],
                             cc[1],  // valid, CEA-608 field 1
                             0xFA,
                             0x00,
                             0x00,  // DTVCC padding
                             0x74,
                             uint8_t(sequence >> 8),
                             uint8_t(sequence),
                             0};
    // Set before summing, because the length, 19 here, is covered by the checksum.
    cdp[2] = uint8_t(cdp.size());
    uint32_t sum = 0;
    for (uint8_t b : cdp) sum += b;
    // The last byte was still zero in the sum, so its negated low eight bits bring the total to 0
    // modulo 256.
    cdp.back() = uint8_t(-sum);  // all bytes sum to 0 modulo 256
    return cdp;
}

}  // namespace

std::vector<uint8_t> Cea608Bytes(int32_t frame) {
    // The first letter changes with each frame, the second every 26: frame 27 gives 'B' and 'b'.
    // The pairs repeat after 676 frames.
    return {OddParity(uint8_t('A' + frame % 26)), OddParity(uint8_t('a' + frame / 26 % 26))};
}

std::vector<uint8_t> CaptionElement(int32_t frame, uint8_t cdpFrameRate) {
    qelsim::ANCPacket cea608;
    std::vector<uint8_t> udw608{0x80 | 12};  // field 1, line 9 + 12
    const std::vector<uint8_t> cc = Cea608Bytes(frame);
    udw608.push_back(cc[0]);
    udw608.push_back(cc[1]);
    cea608.payload = AncPacketWords(kCea608Sdid, udw608);
    qelsim::ANCPacket cea708;
    cea708.payload = AncPacketWords(kCdpSdid, Cdp(frame, cdpFrameRate));
    return qelsim::MakeANCElement({cea608, cea708});
}

void SetCaptions(AComposition* dataMedia, int32_t frames, uint8_t cdpFrameRate) {
    AMediaDesc* media = SequenceBuilder::MediaOf(dataMedia);
    // Frames count from 0, so a count of zero attaches nothing.
    for (int32_t f = 0; f < frames; ++f)
        qelsim::SetANCElement(media, f, CaptionElement(f, cdpFrameRate));
}

}  // namespace qeltest
