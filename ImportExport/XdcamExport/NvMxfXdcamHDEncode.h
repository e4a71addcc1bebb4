#pragma once

// The XDCAM HD encoder: long-GOP MPEG-2 pictures of varying size, one sound
// element per channel, body partitions that each carry the index table
// segment of the partition before them, and a footer with the last segment
// and the random index pack.
//
// Per frame the multiplexer calls, in this order: WriteBodyPartition when the
// picture is an I picture and the frame is 0 or the current partition has
// room for fewer index entries than a GOP (see NeedsBodyPartition),
// AddSystemItem, BuildVideoFrameLongGOP, AddSoundElement once per channel;
// after the last frame WriteFooterPartition.

#include <array>
#include <cstdint>
#include <span>

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "ImportExport/XdcamExport/NvMxfEncode.h"

namespace NvGenericXDCAM_MXF {

// Index entries one partition can hold.
constexpr uint32_t MAX_INDEX_ENTRY = 600;

class XdcamHDEncode : public Encode {
public:
    // Raises, after reporting the assertion, for a video format other than
    // long-GOP HD and for more edit units per body partition than the entry
    // table holds.
    explicit XdcamHDEncode(const NvMxfComposition* composition);
    ~XdcamHDEncode() override;

    // Bytes of an index table segment of `entries` entries with its fill (0
    // entries: none).
    static uint32_t IndexSegmentSize(uint32_t entries);
    // Bytes a picture element of `length` coded bytes occupies with its fill
    // (0 for an empty picture).
    static uint32_t PictureSlotSize(uint32_t length);

    bool WriteHeaderPartition(Buffer* buffer) override;
    bool WriteFooterPartition(Buffer* buffer) override;
    bool WriteBodyPartition(Buffer* buffer) override;
    const UL& GetEssenceContainerLabel() const override;
    // Also remembers where the frame's content package starts in the essence.
    bool WriteSystemItem(Buffer* buffer, uint16_t continuityCount) override;
    // Pictures of this format go through BuildVideoFrameLongGOP: stops.
    bool BuildVideoFrame(const uint8_t* data, uint32_t length, Buffer* buffer) override;
    void BuildPartitionPackAndPrimer() override;
    // The MPEG video descriptor.
    void BuildPictureDescriptor() override;
    // The source package's tracks, without fill: the header fills once.
    void BuildSourcePackageTracks() override;

    // Appends the segment indexing the frames since the last body partition
    // to the buffer (within its capacity) and empties the entry table.
    // Raises "Index Table Set Failure" when it cannot be built.
    bool WriteIndexTableSegment(Buffer* buffer) override;
    // One coded picture padded to its slot, and its index entry. False
    // (nothing written, nothing counted) for an empty picture or a buffer
    // without room; stops on a picture the entry table cannot index.
    virtual bool BuildVideoFrameLongGOP(const uint8_t* data, uint32_t length, Buffer* buffer,
                                        const Mpeg2PictureInfo& pictureInfo);
    // Appends the random index pack of every partition so far.
    virtual bool WriteRandomIndexPack(Buffer* buffer);
    // BuildVideoFrameLongGOP without a copy of the picture: the element's key
    // and length go into `head`, its fill into `fill`, and the caller writes
    // head, the picture's own `length` bytes, then fill. Refuses, counts and
    // indexes as BuildVideoFrameLongGOP.
    bool BuildVideoFrameLongGOPAround(uint32_t length, Buffer* head, Buffer* fill,
                                      const Mpeg2PictureInfo& pictureInfo);

    // Whether a frame whose picture is of this type opens a body partition.
    bool NeedsBodyPartition(uint32_t frame, uint32_t pictureCodingType) const;
    // Frames indexed since the last body partition.
    uint32_t GetIndexEntryCount() const { return m_entryCount; }
    const std::vector<uint64_t>& GetPartitionOffsets() const { return m_partitionOffsets; }

protected:
    // The essence containers of every partition pack (not a slot: the
    // variant sets m_partitionContainers).
    std::span<const UL> PartitionEssenceContainers() const { return m_partitionContainers; }
    std::span<const UL> m_partitionContainers;
    // The index segment's delta entries: system item, picture, then the
    // elements of slice 1 (the sound channels).
    std::vector<DeltaEntry> SoundDeltaEntries() const;
    bool AppendIndexSegment(Buffer* buffer, std::span<const DeltaEntry> deltas);

    // Header building shared with the ANC variant: a new work area with the
    // partition pack, primer and the sets up to the sound descriptors; then
    // the fill, the pack's final values and the copy into the buffer.
    void StartHeader();
    bool FinishHeader(Buffer* buffer);

private:
    // One picture of `length` bytes and its index entry; `write` (slot) puts
    // the element padded to its slot where the caller wants it.
    template <class WriteElement>
    bool AddLongGOPPicture(uint32_t length, const Mpeg2PictureInfo& pictureInfo,
                           WriteElement&& write);
    PartitionPack Pack(PartitionKind kind) const;
    // The pack and its fill over the first 512 bytes of a reserved buffer.
    static bool PutPackArea(Buffer* buffer, const PartitionPack& values);

    std::array<IndexEntry, MAX_INDEX_ENTRY> m_indexEntries{};
    uint32_t m_entryCount = 0;  // n
    int64_t m_lastIFrameIndex = -1;
    int64_t m_curIFrameIndex = -1;
    uint32_t m_curIFrameTableIndex = 0;
    uint64_t m_currentStreamOffset = 0;
};

}  // namespace NvGenericXDCAM_MXF
