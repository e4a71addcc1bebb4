#include "ImportExport/XdcamExport/NvMxfXdcamHDWithANCEncode.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace NvGenericXDCAM_MXF {
namespace {

constexpr std::array<UL, 4> kANCContainers = {kMpeg2LongGOPLabel, kAES3FrameWrappedLabel,
                                              kANCDataLabel, kMultipleWrappingsLabel};
// Source package track number of the ANC data: the last four bytes of the
// ANC element key.
constexpr uint32_t kANCTrackNumber = 0x17010201;

// The element of a frame without ANC data: the 436M key and a value that
// counts no packets.
constexpr uint32_t kEmptyANCElementSize = kKLSize + 2;
constexpr std::array<uint8_t, kEmptyANCElementSize> kEmptyANCElement = [] {
    std::array<uint8_t, kEmptyANCElementSize> e{};
    for (size_t i = 0; i < kANCElementKey.size(); ++i) e[i] = kANCElementKey[i];
    e[16] = 0x83;
    e[19] = 2;
    return e;
}();

// Why an element handed in is not one 436M KLV of exactly `length` bytes;
// empty when it is. A wrong length would shift every item after it for the
// readers of the file.
std::string MalformedANCElement(const uint8_t* data, uint32_t length) {
    if (length < kANCElementKey.size() + 1) {
        return "an element of " + std::to_string(length) + " bytes holds no key and length";
    }
    if (!std::equal(kANCElementKey.begin(), kANCElementKey.end(), data)) {
        return "the element's key is not the SMPTE 436M ANC element key";
    }
    // SMPTE 336M BER: the short form, or 0x8n and n bytes of length.
    const uint8_t first = data[16];
    uint32_t lengthBytes = 0;
    uint64_t value = first;
    if (first >= 0x80) {
        lengthBytes = first & 0x7Fu;
        if (lengthBytes == 0 || lengthBytes > 8 || 17u + lengthBytes > length) {
            return "the element's BER length is incomplete";
        }
        value = 0;
        for (uint32_t i = 0; i < lengthBytes; ++i) value = value << 8 | data[17 + i];
    }
    const uint64_t header = 17u + lengthBytes;
    if (value != length - header) {
        return "the element's BER length states " + std::to_string(value) + " value bytes, " +
               std::to_string(length - header) + " are handed in";
    }
    return {};
}

}  // namespace

XdcamHDEncodeWithANC::XdcamHDEncodeWithANC(const NvMxfComposition* composition)
    : XdcamHDEncode(composition) {
    if (m_audioCompression != AUDIO_COMPRESSION_WAVE) {
        Stop("_sonyComp->GetAudioCompression() == AUDIO_COMPRESSION_WAVE");
    }
    m_partitionContainers = kANCContainers;
}

XdcamHDEncodeWithANC::~XdcamHDEncodeWithANC() = default;

bool XdcamHDEncodeWithANC::WriteHeaderPartition(Buffer* buffer) {
    if (buffer == nullptr || !buffer->Reserve(kHeaderWorkAreaSize)) return false;
    StartHeader();
    WriteANCDataDescriptor();
    BuildSourcePackageTracks();
    return FinishHeader(buffer);
}

void XdcamHDEncodeWithANC::BuildPreface() {
    AppendHeader("Preface Set Failure",
                 [&](ByteWriter& w) { PutPreface(w, PartitionEssenceContainers()); });
}

void XdcamHDEncodeWithANC::BuildMaterialPackage() {
    AppendHeader("Material Package Set Failure", [&](ByteWriter& w) {
        uint32_t tracks[kMaxAudioChannels + 3];
        uint32_t n = MaterialTrackSlots(tracks);
        tracks[n++] = kSlotMaterialANCTrack;
        PutPackage(w, SetKind::MaterialPackage, kSlotMaterialPackage, kSlotMaterialPackageUMID,
                   std::span(tracks, n), 0);
        PutMaterialPackageTracks(w);
        PutEssenceTrack(
            w, {kSlotMaterialANCTrack, kSlotMaterialANCTrack + 1, kSlotMaterialANCTrack + 2},
            GetANCTrackID(), 0, kDataDataDefinition, GetANCTrackID());
    });
}

void XdcamHDEncodeWithANC::BuildSourcePackage() {
    AppendHeader("File Package Set Failure", [&](ByteWriter& w) {
        uint32_t tracks[kMaxAudioChannels + 3];
        uint32_t n = SourceTrackSlots(tracks);
        tracks[n++] = kSlotSourceANCTrack;
        PutPackage(w, SetKind::SourcePackage, kSlotSourcePackage, kSlotSourcePackage,
                   std::span(tracks, n), kSlotMultipleDescriptor);
    });
}

void XdcamHDEncodeWithANC::BuildMultipleDescriptor() {
    AppendHeader("Multi Descriptor Set Failure", [&](ByteWriter& w) {
        uint32_t slots[kMaxAudioChannels + 2];
        slots[0] = kSlotPictureDescriptor;
        uint32_t n = 1 + SoundDescriptorSlots(slots + 1);
        slots[n++] = kSlotANCDataDescriptor;
        PutMultipleDescriptor(w, std::span(slots, n));
    });
}

void XdcamHDEncodeWithANC::WriteANCDataDescriptor() {
    AppendHeader("Multi Descriptor Set Failure", [&](ByteWriter& w) {
        LocalSet set(w, SetKey(SetKind::ANCDataDescriptor));
        set.UID(0x3c0a, Uid(kSlotANCDataDescriptor));
        set.U32(0x3006, GetANCTrackID());
        set.Rational(0x3001, m_mxfEditRateNumerator, m_mxfEditRateDenominator);
        set.Label(0x3004, kANCDataLabel);
        set.End();
    });
}

void XdcamHDEncodeWithANC::BuildSourcePackageTracks() {
    AppendHeader("File Set Failure", [&](ByteWriter& w) {
        PutSourcePackageTracks(w);
        PutEssenceTrack(w, {kSlotSourceANCTrack, kSlotSourceANCTrack + 1, kSlotSourceANCTrack + 2},
                        GetANCTrackID(), kANCTrackNumber, kDataDataDefinition, 0);
    });
}

bool XdcamHDEncodeWithANC::WriteIndexTableSegment(Buffer* buffer) {
    // The ANC element follows the sound in slice 1.
    std::vector<DeltaEntry> deltas = SoundDeltaEntries();
    deltas.push_back({0, 1, m_channelCount * m_soundSlotSize});
    return AppendIndexSegment(buffer, deltas);
}

bool XdcamHDEncodeWithANC::WriteANCElement(const uint8_t* data, uint32_t length, Buffer* buffer) {
    if (buffer == nullptr || (data == nullptr && length > 0)) return false;
    if (length == 0) {
        // Every frame has its element, so that the index's ANC delta holds.
        data = kEmptyANCElement.data();
        length = kEmptyANCElementSize;
    } else if (const std::string why = MalformedANCElement(data, length); !why.empty()) {
        throw EncodeFailure("ANC Element Failure: " + why);
    }
    // Room for the element and its fill: the grid line past a fill item.
    const uint64_t padded = (uint64_t(length) + kKLSize) / kKAGSize * kKAGSize + kKAGSize;
    if (padded > UINT32_MAX || !buffer->Reserve(uint32_t(padded))) return false;
    std::memcpy(buffer->GetData(), data, length);
    buffer->SetSize(length);
    const uint32_t size = PadBufferToKAG(buffer);
    if (size == 0) return false;
    m_fileOffset += size;
    m_bodyOffset += size;
    return true;
}

}  // namespace NvGenericXDCAM_MXF
