// The items of a content package: the 512-byte system item (SMPTE 385M), the
// D-10 and DV picture elements, the D-10 AES3 element (SMPTE 331M) and the
// per-channel sound element, each padded to a size that is the same for
// every frame of the file.

#include <algorithm>
#include <bit>
#include <string>

#include "ImportExport/XdcamExport/NvMxfEncode.h"
#include "base/ByteOrder.h"

namespace NvGenericXDCAM_MXF {
namespace {

// The package UMID of every system item: a fixed value, as XDCAM writes it.
constexpr uint8_t kSystemItemPackageUMID[64] = {
    0x06, 0x0a, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0d, 0x43, 0x33, 0x00,
    0x00, 0x00, 0x2f, 0xdf, 0x0f, 0x00, 0x84, 0x36, 0x05, 0x80, 0x08, 0x00, 0x46, 0x02,
    0x02, 0x21, 0xf1, 0x34, 0xc4, 0xcb, 0xf7, 0x03, 0x84, 0x36, 0x05, 0x80};
// The essence mark of the first content package.
constexpr UL kEssenceMarkLabel = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05,
                                  0x03, 0x01, 0x02, 0x0a, 0x02, 0x00, 0x00, 0x00};
constexpr char kRecStart[] = "_RecStart";
constexpr uint32_t kRecStartLength = sizeof kRecStart - 1;

// Lengths of the system item's parts.
constexpr uint32_t kSystemMetadataPackLength = 57;
constexpr uint32_t kPackageMetadataLength = 3 + 64;
// The essence mark is a KLV of its own: key, a one-byte BER length, the text.
constexpr uint32_t kEssenceMarkItemLength = 16 + 1 + kRecStartLength;

// The AES3 channel-status block of every channel (professional use, 48 kHz).
constexpr uint8_t kChannelStatus[24] = {0x85, 0x08, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, 0,    0,
                                        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0xE0, 0x63};
constexpr uint32_t kChannelStatusBits = 192;
constexpr uint32_t kAES3Channels = 8;
constexpr uint32_t kAES3HeaderSize = 4;
constexpr uint32_t kAES3BytesPerSampleGroup = 4 * kAES3Channels;

uint8_t BCD(int32_t value) { return uint8_t((((value / 10) % 10) << 4) | (value % 10)); }

// A KLV of `length` value bytes fills `slot` exactly or leaves room for fill.
bool FitsSlot(uint64_t length, uint32_t slot) {
    const uint64_t used = length + kKLSize;
    return used == slot || used + kKLSize <= slot;
}

// One channel's samples as the AES3 writer reads them: the bytes and how
// many whole samples they hold (none for an absent channel).
struct ChannelSamples {
    const uint8_t* data = nullptr;
    uint32_t count = 0;
};

ChannelSamples SamplesOf(const Buffer* channel, uint32_t bytesPerSample) {
    if (channel == nullptr || channel->GetData() == nullptr) return {};
    return {channel->GetData(), channel->GetSize() / bytesPerSample};
}

// Sample `index` as a signed value, silent past the samples held.
int32_t SampleAt(const ChannelSamples& channel, uint32_t index, uint32_t bytesPerSample) {
    if (index >= channel.count) return 0;
    const uint8_t* p = channel.data + size_t(index) * bytesPerSample;
    return bytesPerSample == 3 ? int32_t(GetLE24(p) << 8) >> 8 : int16_t(GetLE16(p));
}

// One AES3 subframe: channel (bits 0-2), block start (3), the audio word
// (4-27, a 16-bit sample in 12-27), V and U clear, channel-status bit (30)
// and even parity over bits 4-30 (31).
uint32_t AES3Subframe(uint32_t channel, uint32_t statusBit, int32_t sample, uint32_t bits) {
    const uint32_t audio =
        bits == 24 ? uint32_t(sample) & 0xFFFFFF : (uint32_t(sample) & 0xFFFF) << 8;
    uint32_t word = channel | (statusBit == 0 ? 0x8 : 0) | (audio << 4);
    word |= uint32_t((kChannelStatus[statusBit / 8] >> (statusBit % 8)) & 1) << 30;
    if (std::popcount(word & 0x7FFFFFF0u) & 1) word |= 0x80000000u;
    return word;
}

}  // namespace

void Encode::PutTimecodeBytes(ByteWriter& w) const {
    const timecodeFields_t tc = TCGetFields(m_currentTimecode);
    const bool oddFrame = (tc.frames & 1) != 0;
    // Above 30 frames a second the label counts frame pairs; the field flag
    // tells the second of a pair.
    w.U8(BCD(tc.fps >= 31 ? tc.frames / 2 : tc.frames) | (m_dropFrame ? 0x40 : 0));
    w.U8(BCD(tc.seconds) | (tc.fps == 60 && oddFrame ? 0x80 : 0));
    w.U8(BCD(tc.minutes));
    w.U8(BCD(tc.hours) | (tc.fps == 50 && oddFrame ? 0x80 : 0));
}

bool Encode::WriteSystemItem(Buffer* buffer, uint16_t continuityCount) {
    if (buffer == nullptr || !buffer->Reserve(kSystemItemSize)) return false;
    buffer->SetSize(0);
    // A package whose count is 0 marks a start of the recording: the
    // file's first, and every 65536th after it as the count wraps.
    const bool first = continuityCount == 0;
    ByteWriter w(buffer->GetData(), buffer->GetCapacity());
    w.KL(kSystemMetadataPackKey, kSystemMetadataPackLength);
    w.U8(0x5C);  // system item bitmap: package metadata, picture, sound, data items
    w.U8(m_contentPackageRate);
    w.U8(0x00);     // content-package type
    w.U16(0x0000);  // channel handle
    w.U16(continuityCount);
    w.Label(GetEssenceContainerLabel());
    w.Zeros(17);  // creation date-time stamp: none
    w.U8(0x81);   // user date-time stamp: SMPTE 12M timecode
    PutTimecodeBytes(w);
    w.Zeros(12);
    w.KL(first ? kFirstPackageMetadataSetKey : kPackageMetadataSetKey,
         kPackageMetadataLength + (first ? 3 + kEssenceMarkItemLength : 0));
    w.U8(0x83);  // package UMID
    w.U16(64);
    w.Bytes(kSystemItemPackageUMID, sizeof kSystemItemPackageUMID);
    if (first) {
        w.U8(0x88);  // essence mark
        w.U16(kEssenceMarkItemLength);
        w.Label(kEssenceMarkLabel);
        w.U8(kRecStartLength);
        w.Bytes(kRecStart, kRecStartLength);
    }
    w.Fill(kSystemItemSize - uint32_t(w.Pos()));
    return w.Ok() && buffer->SetSize(kSystemItemSize);
}

bool Encode::WritePaddedElement(const UL& key, const uint8_t* data, uint32_t length, uint32_t slot,
                                Buffer* buffer) {
    if (buffer == nullptr || (length > 0 && data == nullptr)) return false;
    if (!FitsSlot(length, slot) || !buffer->Reserve(slot)) return false;
    buffer->SetSize(0);
    ByteWriter w(buffer->GetData(), buffer->GetCapacity());
    w.KL(key, length);
    w.Bytes(data, length);
    if (!w.Ok() || !buffer->SetSize(uint32_t(w.Pos()))) return false;
    return PadBufferTo(buffer, slot);
}

bool Encode::WriteElementAround(const UL& key, uint32_t length, uint32_t slot, Buffer* head,
                                Buffer* fill) {
    if (head == nullptr || fill == nullptr || !FitsSlot(length, slot)) return false;
    const uint32_t gap = slot - kKLSize - length;
    if (!head->Reserve(kKLSize) || (gap > 0 && !fill->Reserve(gap))) return false;
    head->SetSize(0);
    fill->SetSize(0);
    ByteWriter h(head->GetData(), kKLSize);
    h.KL(key, length);
    if (!h.Ok() || !head->SetSize(kKLSize)) return false;
    if (gap == 0) return true;
    ByteWriter f(fill->GetData(), gap);
    f.Fill(gap);
    return f.Ok() && fill->SetSize(gap);
}

void Encode::CheckPictureLength(uint32_t length, uint32_t largest) {
    // Cutting it would leave a picture no decoder can read (half a DV50
    // frame in a DV25 slot) in a file that looks whole.
    if (length > largest) {
        throw EncodeFailure("Build Video Frame Failure: a picture of " + std::to_string(length) +
                            " bytes is larger than the " + std::to_string(largest) +
                            " bytes of this format");
    }
}

bool Encode::WritePictureElement(const UL& key, const uint8_t* data, uint32_t length,
                                 Buffer* buffer) {
    uint32_t slot = 0, largest = 0;
    GetVideoFrameSizes(&slot, &largest);
    CheckPictureLength(length, largest);
    if (!WritePaddedElement(key, data, length, slot, buffer)) return false;
    ++m_frameCount;
    return true;
}

bool Encode::WriteAES3SoundElement(const Buffer* const* channels, uint32_t channelCount,
                                   uint32_t sampleCount, Buffer* buffer,
                                   uint8_t fiveSequenceCount) {
    // The element header states the sample count in 16 bits.
    if (sampleCount > 0xFFFF) throw EncodeFailure("Build Audio Frame Failure");
    if (buffer == nullptr) return false;
    const uint32_t valueLength = kAES3HeaderSize + kAES3BytesPerSampleGroup * sampleCount;
    // Always room for the fill item, so every cadence gives the same size.
    const uint32_t size = RoundUpToKAG(valueLength + 2 * kKLSize);
    if (!buffer->Reserve(size)) return false;
    buffer->SetSize(0);

    // Channels below the count carry sound (or silence where they hold
    // none) and are flagged valid; a receiver may mute the others.
    const uint32_t carried = std::min(channelCount, kAES3Channels);
    ByteWriter w(buffer->GetData(), buffer->GetCapacity());
    w.KL(kAES3ElementKey, valueLength);
    w.U8(uint8_t(0x80 | (fiveSequenceCount & 0x7F)));
    w.U8(uint8_t(sampleCount));  // little-endian
    w.U8(uint8_t(sampleCount >> 8));
    w.U8(uint8_t((1u << carried) - 1));  // channel valid flags
    uint8_t* groups = w.Ok() ? w.Data() + w.Pos() : nullptr;
    w.Zeros(size_t(kAES3BytesPerSampleGroup) * sampleCount);
    if (!w.Ok()) throw EncodeFailure("Build Audio Frame Failure");

    const uint32_t bytesPerSample = m_quantizationBits / 8;
    ChannelSamples sources[kAES3Channels];
    for (uint32_t c = 0; c < carried && channels != nullptr; ++c) {
        sources[c] = SamplesOf(channels[c], bytesPerSample);
    }
    // The channel-status block runs on from element to element: a block is
    // 192 frames of the stream, not of one element.
    uint32_t statusBit = m_aes3StatusBit;
    for (uint32_t s = 0; s < sampleCount; ++s) {
        if (statusBit == kChannelStatusBits) statusBit = 0;
        for (uint32_t c = 0; c < kAES3Channels; ++c) {
            const int32_t sample = SampleAt(sources[c], s, bytesPerSample);
            PutLE32(groups, AES3Subframe(c, statusBit, sample, m_quantizationBits));
            groups += 4;
        }
        ++statusBit;
    }
    if (!buffer->SetSize(uint32_t(w.Pos())) || !PadBufferTo(buffer, size)) return false;
    m_aes3StatusBit = statusBit;
    return true;
}

bool Encode::WriteSoundElement(const uint8_t* data, uint32_t length, Buffer* buffer,
                               uint8_t elementCount, uint8_t elementNumber) {
    return WritePaddedElement(SoundElementKey(elementCount, elementNumber), data, length,
                              m_soundSlotSize, buffer);
}

}  // namespace NvGenericXDCAM_MXF
