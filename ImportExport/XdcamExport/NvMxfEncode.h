#pragma once

// The abstract XDCAM MXF encoder. One encoder writes one frame-wrapped OP1a
// file, piece by piece: every operation fills a caller's Buffer with one
// finished piece (a partition, the header, a system item, a picture or sound
// element) and the multiplexer writes the pieces in the order they were
// produced. The encoder keeps the running file offset, the essence (body)
// offset, the frame count and the partition offsets itself, so nothing else
// may be written between the pieces.
//
// Order of the calls for one file:
//   WriteHeaderPartition;
//   per frame: [WriteBodyPartition (HD)], AddSystemItem, the picture
//   (AddVideoFrame, or the long-GOP picture of HD), the sound
//   (AddAES3SoundElement once, or AddSoundElement once per channel);
//   WriteFooterPartition.
//
// Variants (D-10, DV, HD, HD with ANC) derive from this class and set the
// slot sizes and labels in their constructors; the header metadata builders
// here compose the sets that all of them share.

#include <array>
#include <cstdint>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"

#include "ImportExport/XdcamExport/NvMxfBuffer.h"
#include "ImportExport/XdcamExport/NvMxfComposition.h"
#include "ImportExport/XdcamExport/NvMxfKLV.h"
#include "ImportExport/XdcamExport/NvMxfLabels.h"

namespace NvGenericXDCAM_MXF {

// A failed part of the file, named by its text ("Preface Set Failure",
// "Build Audio Frame Failure", ...). Raised by the header builders, the
// element writers and a construction the encoder cannot carry out.
class EncodeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The uses of the instance identifier table. Per-channel slots are the first
// of 16 consecutive ones (channel i at slot + i).
enum InstanceSlot : uint32_t {
    kSlotPreface = 18,
    kSlotContentStorage = 19,
    kSlotMaterialPackage = 20,
    kSlotMaterialPackageUMID = 21,  // second half of the material package UMID
    kSlotSourcePackage = 22,        // InstanceUID and second half of its UMID
    kSlotThisGeneration = 23,
    kSlotIdentification = 24,
    kSlotEssenceContainerData = 25,
    kSlotMultipleDescriptor = 26,
    kSlotPictureDescriptor = 27,
    kSlotSoundDescriptor = 28,         // AES3 wrapping
    kSlotChannelSoundDescriptor = 29,  // per channel
    kSlotMaterialTimecodeTrack = 45,   // track, sequence, component: 45, 46, 47
    kSlotMaterialPictureTrack = 48,    // 48, 49, 50
    kSlotMaterialSoundTrack = 51,      // AES3 wrapping: 51, 52, 53
    kSlotANCDataDescriptor = 54,
    kSlotMaterialANCTrack = 55,         // ANC data track: 55, 56, 57
    kSlotSourceANCTrack = 58,           // 58, 59, 60
    kSlotMaterialChannelTrack = 61,     // per channel
    kSlotMaterialChannelSequence = 77,  // per channel
    kSlotMaterialChannelClip = 93,      // per channel
    kSlotSourceTimecodeTrack = 109,     // 109, 110, 111
    kSlotSourcePictureTrack = 112,      // 112, 113, 114
    kSlotSourceSoundTrack = 115,        // AES3 wrapping: 115, 116, 117
    kSlotSourceChannelTrack = 118,      // per channel
    kSlotSourceChannelSequence = 134,   // per channel
    kSlotSourceChannelClip = 150,       // per channel
    kSlotSpare = 166,
    kSlotIndexTableSegment = 167,
    kInstanceSlotCount = 168,
};

constexpr uint32_t kMaxAudioChannels = 16;
constexpr uint32_t kHeaderWorkAreaSize = 32768;
constexpr uint32_t kSystemItemSize = 512;

class Encode {
public:
    virtual ~Encode();
    Encode(const Encode&) = delete;
    Encode& operator=(const Encode&) = delete;

    // A 32-bit member that is always 0.
    virtual uint32_t GetReserved() const;

    virtual bool WriteHeaderPartition(Buffer* buffer) = 0;
    virtual bool WriteFooterPartition(Buffer* buffer) = 0;
    virtual bool WriteBodyPartition(Buffer* buffer) = 0;

    // The picture slot V (bytes a picture element occupies, fill included)
    // and the largest picture written; either pointer may be null.
    virtual bool GetVideoFrameSizes(uint32_t* slotSize, uint32_t* maxSize) const;
    // The label every system item carries.
    virtual const UL& GetEssenceContainerLabel() const = 0;

    // The 512-byte system item of a frame; the continuity count is the frame
    // index modulo 65536. False (nothing written) when the buffer has no room.
    virtual bool WriteSystemItem(Buffer* buffer, uint16_t continuityCount);
    // One picture element padded to the picture slot.
    virtual bool BuildVideoFrame(const uint8_t* data, uint32_t length, Buffer* buffer) = 0;
    // The AES3 element of one frame (D-10): eight channels of `sampleCount`
    // samples each, from `channels[c]` (little-endian PCM of the quantization,
    // missing samples silent) for c below `channelCount`, silence for the
    // others; the channels below the count are flagged valid. The
    // channel-status blocks run on across the file's elements. Raises "Build
    // Audio Frame Failure" for a sample count an element cannot state.
    virtual bool WriteAES3SoundElement(const Buffer* const* channels, uint32_t channelCount,
                                       uint32_t sampleCount, Buffer* buffer,
                                       uint8_t fiveSequenceCount);
    // One channel's sound element (DV, HD): the samples as given, padded to
    // the sound slot S; false when they do not fit it.
    virtual bool WriteSoundElement(const uint8_t* data, uint32_t length, Buffer* buffer,
                                   uint8_t elementCount, uint8_t elementNumber);

    // The smallest multiple of 512 at or above n.
    virtual uint32_t RoundUpToKAG(uint32_t n) const;
    // A fill item over bytes[from, to): nothing when from equals to; at least
    // 20 bytes otherwise. The caller guarantees the room.
    virtual bool WriteFill(uint8_t* bytes, uint32_t from, uint32_t to);
    // Fills the buffer from its size up to `size` (within its capacity).
    virtual bool PadBufferTo(Buffer* buffer, uint32_t size);
    // Fills bytes[length, target) up to the next grid line that leaves room
    // for a fill item, and answers target (an aligned length gains a whole
    // 512 bytes). The caller guarantees the room.
    virtual uint32_t FillToKAG(uint8_t* bytes, uint32_t length);
    // The same on a buffer, within its capacity; the new size, or 0 when the
    // capacity does not reach it.
    virtual uint32_t PadBufferToKAG(Buffer* buffer);

    // Header metadata. Each builder appends its sets to the header work area
    // and raises its failure text when they do not fit.
    virtual void BuildPartitionPackAndPrimer() = 0;
    virtual void BuildPreface();
    virtual void BuildIdentification();
    virtual void BuildContentStorage();
    virtual void BuildEssenceContainerData();
    // The material package with its timecode, picture and sound tracks.
    virtual void BuildMaterialPackage();
    // The source (file) package set alone; its tracks follow the descriptors.
    virtual void BuildSourcePackage();
    virtual void BuildMultipleDescriptor();
    virtual void BuildPictureDescriptor() = 0;
    virtual void BuildSoundDescriptor();
    // The source package's tracks, then fill to the grid.
    virtual void BuildSourcePackageTracks();
    // An index table segment. This constant-size form (EditUnitByteCount P)
    // and its fill go into the header work area, where the D-10 and DV
    // headers hold it, and take no buffer; HD appends its segments to
    // `buffer`. Raises "Index Table Set Failure" when it cannot be built.
    virtual bool WriteIndexTableSegment(Buffer* buffer);

    bool AddSystemItem(Buffer* buffer, uint16_t continuityCount);
    // Also advances the current timecode by a frame.
    bool AddVideoFrame(const uint8_t* data, uint32_t length, Buffer* buffer);
    bool AddAES3SoundElement(const Buffer* const* channels, uint32_t channelCount,
                             uint32_t sampleCount, Buffer* buffer, uint8_t fiveSequenceCount);
    bool AddSoundElement(const uint8_t* data, uint32_t length, Buffer* buffer, uint8_t elementCount,
                         uint8_t elementNumber);

    // Whether `freeKB` kilobytes leave at least 5000 KB once the whole file
    // (by its duration) is written.
    bool EstimateFileSize(bool isHD, uint32_t freeKB) const;

    // What the multiplexer and the pipeline read.
    uint32_t GetEditUnitsPerBodyPartition() const { return m_bodyPartitionSizeMax; }
    uint32_t GetContentPackageSize() const { return m_contentPackageSize; }
    uint32_t GetSoundSlotSize() const { return m_soundSlotSize; }
    uint16_t GetRoundedFrameRate() const { return m_roundedFrameRate; }
    uint8_t GetContentPackageRate() const { return m_contentPackageRate; }
    uint32_t GetMxfEditRateNumerator() const { return m_mxfEditRateNumerator; }
    uint32_t GetMxfEditRateDenominator() const { return m_mxfEditRateDenominator; }
    uint32_t GetQuantizationBits() const { return m_quantizationBits; }
    uint64_t GetFileOffset() const { return m_fileOffset; }
    uint64_t GetBodyOffset() const { return m_bodyOffset; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    const timecode_t& GetCurrentTimecode() const { return m_currentTimecode; }
    const uint8_t* GetInstanceUID(uint32_t slot) const { return m_instanceUIDs[slot].data(); }
    // The header work area as built so far.
    const uint8_t* GetHeaderData() const { return m_header.data(); }
    uint32_t GetHeaderSize() const { return m_iHeaderIndex; }

protected:
    // Raises "NvGenericXDCAM_MXF::Encode invalid edit rate" (a rate other than
    // 23.976, 24, 25, 29.97, 30, 50, 59.94, 60), "not supported/implemented"
    // (AES3 wrapping at a rate other than 25 and 29.97), and "Create Unique
    // Identifier Failure", each after reporting the assertion.
    explicit Encode(const NvMxfComposition* composition);

    // Reports a failed assertion with this text and raises it as an
    // EncodeFailure (when the host lets the program go on).
    [[noreturn]] static void Stop(const char* text,
                                  std::source_location where = std::source_location::current());
    // The text of a footer refused because the frames written are not the
    // duration that the header states.
    static std::string FrameCountFailure(uint32_t written, uint32_t duration);
    // Reports a failed assertion; false.
    static bool Refuse(const char* text,
                       std::source_location where = std::source_location::current());

    bool IsAES3Wrapping() const { return m_audioCompression == AUDIO_COMPRESSION_AES3; }
    const uint8_t* Uid(uint32_t slot) const { return m_instanceUIDs[slot].data(); }
    void DrawInstanceUID(uint32_t slot);
    void AdvanceTimecode();

    // Starts a new header: empties the work area and the running offsets.
    void ResetHeader();
    // Runs `build` on a writer at the work area's end; the bytes count only
    // when all of them fit, else `failure` is raised.
    template <class Build>
    void AppendHeader(const char* failure, Build&& build) {
        ByteWriter w(m_header.data(), m_header.size(), m_iHeaderIndex);
        build(w);
        if (!w.Ok()) throw EncodeFailure(failure);
        m_iHeaderIndex = uint32_t(w.Pos());
    }
    // The partition pack and primer and every set up to the sound
    // descriptors, in the header's order (the builders of slots 16 to 25).
    void BuildHeaderSets();
    // FillToKAG on the work area.
    uint32_t FillHeaderToKAG(const char* failure);
    // The constant-size index segment (EditUnitByteCount P) with these delta
    // entries (none: the constant part alone), and fill to the grid.
    void WriteConstantIndexSegment(std::span<const DeltaEntry> deltaEntries);
    // The work area into the buffer, whole.
    bool CopyHeaderToBuffer(Buffer* buffer) const;

    // Sets of the header metadata, for the builders of every variant.
    struct TrackSlots {
        uint32_t track, sequence, component;
    };
    void PutPreface(ByteWriter& w, std::span<const UL> essenceContainers) const;
    // A package set with its track references; `descriptorSlot` 0: none.
    void PutPackage(ByteWriter& w, SetKind kind, uint32_t uidSlot, uint32_t umidSlot,
                    std::span<const uint32_t> trackSlots, uint32_t descriptorSlot) const;
    // A track set and its sequence of one component (slots.component).
    void PutTrackAndSequence(ByteWriter& w, TrackSlots slots, uint32_t trackID,
                             uint32_t trackNumber, const UL& dataDefinition) const;
    void PutTimecodeTrack(ByteWriter& w, TrackSlots slots) const;
    // A track with its sequence and source clip; the clip refers to the source
    // package's track `sourceTrackID`, or to nothing when it is 0.
    void PutEssenceTrack(ByteWriter& w, TrackSlots slots, uint32_t trackID, uint32_t trackNumber,
                         const UL& dataDefinition, uint32_t sourceTrackID) const;
    void PutMultipleDescriptor(ByteWriter& w, std::span<const uint32_t> subDescriptorSlots) const;
    // The CDCI descriptor's items (the HD MPEG descriptor starts from them).
    struct PictureDescriptorValues {
        SetKind kind = SetKind::CDCIDescriptor;
        UL essenceContainer{};
        uint8_t signalStandard = 1;
        uint8_t frameLayout = 1;
        uint32_t horizontalSubsampling = 2;
        uint32_t verticalSubsampling = 1;
        uint8_t colorSiting = 4;
    };
    void PutPictureDescriptorItems(LocalSet& set, const PictureDescriptorValues& values) const;
    // The CDCI descriptor of D-10 and DV, with the chroma subsampling of
    // m_chromaSubsampling.
    void BuildCDCIDescriptor();
    // The slots of the material and source packages' tracks (timecode,
    // picture, sound) into `out`; their number.
    uint32_t MaterialTrackSlots(uint32_t* out) const;
    uint32_t SourceTrackSlots(uint32_t* out) const;
    uint32_t SoundDescriptorSlots(uint32_t* out) const;
    void PutMaterialPackageTracks(ByteWriter& w) const;
    void PutSourcePackageTracks(ByteWriter& w) const;
    void PutTimeStamp(ByteWriter& w, const NvMxfTimeStamp& t) const;

    // One KLV of `length` bytes padded with fill to `slot` bytes in all; false
    // (nothing written) when it does not fit or leaves less than a fill item.
    bool WritePaddedElement(const UL& key, const uint8_t* data, uint32_t length, uint32_t slot,
                            Buffer* buffer);
    // The pieces of a KLV of `length` value bytes padded to `slot` that go
    // around the value, for a caller that hands the writer the value's own
    // bytes: the key and BER length into `head`, the fill into `fill` (empty
    // when the KLV fills the slot). False (nothing written) as
    // WritePaddedElement.
    bool WriteElementAround(const UL& key, uint32_t length, uint32_t slot, Buffer* head,
                            Buffer* fill);
    // Raises "Build Video Frame Failure: ..." for a picture larger than the
    // largest of the format.
    static void CheckPictureLength(uint32_t length, uint32_t largest);
    // A D-10 or DV picture element under `key`, padded to the picture slot;
    // counts the frame. Raises as CheckPictureLength.
    bool WritePictureElement(const UL& key, const uint8_t* data, uint32_t length, Buffer* buffer);
    // The four SMPTE 12M bytes of the current timecode.
    void PutTimecodeBytes(ByteWriter& w) const;

    const NvMxfComposition* mp_comp;
    uint32_t m_reserved = 0;
    timecode_t m_currentTimecode{};
    uint8_t m_dropFrame = 0;
    ExactEditRate_t m_editRate{};
    uint32_t m_bodyPartitionSizeMax = 0;  // E: edit units per body partition (HD)
    uint32_t m_contentPackageSize = 0;    // P: bytes per frame (D-10, DV)
    uint32_t m_soundSlotSize = 0;         // S
    uint32_t m_pictureSlotSize = 0;       // V
    uint32_t m_maxPictureSize = 0;        // Vmax
    uint32_t m_mxfEditRateNumerator = 0;
    uint32_t m_mxfEditRateDenominator = 1;
    uint16_t m_roundedFrameRate = 0;   // R
    uint8_t m_contentPackageRate = 0;  // SMPTE 326M rate byte
    UL m_transferCharacteristic = kTransferCharacteristicLabel;
    UL m_essenceContainerLabel{};
    UL m_multipleDescriptorLabel = kMultipleWrappingsLabel;
    UL m_pictureEssenceCoding{};
    UL m_umidPrefix = kUMIDPrefix;               // of every package UMID the header writes
    uint32_t m_pictureTrackNumber = 0x05010100;  // of the source package's picture track
    // Horizontal and vertical chroma subsampling of the CDCI descriptor
    // (4:2:2 unless the variant codes otherwise).
    struct ChromaSubsampling {
        uint32_t horizontal = 2, vertical = 1;
    } m_chromaSubsampling;
    uint64_t m_footerOffset = 0;
    uint64_t m_previousPartition = 0;
    uint64_t m_startFrameCount = 0;
    uint64_t m_fileOffset = 0;
    uint64_t m_bodyOffset = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_storedWidth = 0, m_storedHeight = 0;
    uint32_t m_sampledWidth = 0, m_sampledHeight = 0;
    uint32_t m_sampledXOffset = 0, m_sampledYOffset = 0;
    uint32_t m_displayWidth = 0, m_displayHeight = 0;
    uint32_t m_displayXOffset = 0, m_displayYOffset = 0;
    uint32_t m_videoLineMap[2] = {};
    uint32_t m_channelCount = 0;       // K
    uint32_t m_quantizationBits = 16;  // Q
    uint32_t m_audioCompression = 0;
    uint32_t m_aes3StatusBit = 0;  // position in the AES3 channel-status block
    std::vector<uint64_t> m_partitionOffsets;
    std::array<std::array<uint8_t, 16>, kInstanceSlotCount> m_instanceUIDs{};
    std::array<uint8_t, kHeaderWorkAreaSize> m_header{};
    uint32_t m_iHeaderIndex = 0;
};

}  // namespace NvGenericXDCAM_MXF
