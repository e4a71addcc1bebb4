#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "core/Console.h"

#include "ImportExport/XdcamExport/NvMxfHeaderTemplate.h"

namespace NvGenericXDCAM_MXF {
namespace {

constexpr uint32_t kPictureSlotGrid = 2048;
constexpr uint32_t kPartitionPackArea = kKAGSize;  // a pack and its fill
constexpr uint32_t kIndexEntrySize = 15;
// Bytes of a random index pack of `partitions` entries.
constexpr uint32_t RandomIndexPackSize(uint32_t partitions) { return 12 * partitions + 24; }

// Source package track number of the picture: the last four bytes of the
// MPEG-2 picture element key.
constexpr uint32_t kMpeg2PictureTrackNumber = 0x15010500;

// Index entry flags (SMPTE 377M): random access, sequence header, forward
// and backward prediction.
constexpr uint8_t kFlagsFirstI = 0xC0;
constexpr uint8_t kFlagsI = 0x40;
constexpr uint8_t kFlagsP = 0x22;
constexpr uint8_t kFlagsB = 0x33;
// The two B pictures coded after an open GOP's I picture are shown before it
// and refer to the GOP before.
constexpr int64_t kLeadingPictures = 3;

// Profile-and-level bytes of the 4:2:2 profile (at main and high level).
constexpr uint32_t k422AtHigh = 0x82;
constexpr uint32_t k422AtMain = 0x85;

// Labels of the index segment's slice items, in the versions XDCAM HD
// headers carry.
constexpr UL IndexUL(uint8_t version, uint8_t a, uint8_t b) {
    return {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, version,
            0x04, 0x04, 0x04, a,    b,    0x00, 0x00, 0x00};
}
// The MPEG video descriptor's items (SMPTE 381M).
constexpr UL MpegUL(uint8_t item) {
    return {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05,
            0x04, 0x01, 0x06, 0x02, 0x01, item, 0x00, 0x00};
}

// The 17 entries that the HD primer adds to the 82 of every header: the AES3
// descriptor items, the index segment's slice items and the MPEG items.
std::array<PrimerEntry, 17> HDPrimerEntries() {
    return {{kAES3DescriptorPrimerEntries[0],
             kAES3DescriptorPrimerEntries[1],
             kAES3DescriptorPrimerEntries[2],
             kAES3DescriptorPrimerEntries[3],
             {0x3f08, IndexUL(0x04, 0x01, 0x01)},
             {0x3f09, IndexUL(0x05, 0x01, 0x06)},
             {0x3f0a, IndexUL(0x05, 0x02, 0x05)},
             {0x8004, MpegUL(0x06)},
             {0x8006, MpegUL(0x08)},
             {0x8007, MpegUL(0x09)},
             {0x8008, MpegUL(0x0b)},
             {0x8009, MpegUL(0x0a)},
             {0x8000, MpegUL(0x02)},
             {0x8001, MpegUL(0x03)},
             {0x8002, MpegUL(0x04)},
             {0x8003, MpegUL(0x05)},
             {0x8005, MpegUL(0x07)}}};
}

constexpr std::array<UL, 3> kHDContainers = {kMpeg2LongGOPLabel, kAES3FrameWrappedLabel,
                                             kMultipleWrappingsLabel};

}  // namespace

XdcamHDEncode::XdcamHDEncode(const NvMxfComposition* composition) : Encode(composition) {
    if (mp_comp->GetVideoFormat() != ksVideoFormat_LongGOP) {
        Stop("ftpComp->GetVideoFormat() == ksVideoFormat_LongGOP");
    }
    if (m_bodyPartitionSizeMax > MAX_INDEX_ENTRY) Stop("m_bodyPartitionSizeMax <= MAX_INDEX_ENTRY");
    m_partitionOffsets.reserve(3000);
    // The nominal bytes of a picture at the bit rate.
    const double rate = EditRateFromExactEditRate(m_editRate);
    m_pictureSlotSize = uint32_t(double(mp_comp->GetBitRate()) / rate * 0.125);
    m_maxPictureSize = m_pictureSlotSize;
    m_contentPackageSize = 0;
    m_essenceContainerLabel = kMpeg2LongGOPLabel;
    m_pictureTrackNumber = kMpeg2PictureTrackNumber;
    m_partitionContainers = kHDContainers;
}

XdcamHDEncode::~XdcamHDEncode() = default;

uint32_t XdcamHDEncode::IndexSegmentSize(uint32_t entries) {
    if (entries == 0) return 0;
    return (kIndexEntrySize * entries + 276) / kKAGSize * kKAGSize + kKAGSize;
}

uint32_t XdcamHDEncode::PictureSlotSize(uint32_t length) {
    if (length == 0) return 0;
    return (length + 2 * kKLSize) / kPictureSlotGrid * kPictureSlotGrid + kPictureSlotGrid;
}

const UL& XdcamHDEncode::GetEssenceContainerLabel() const { return kMultipleWrappingsLabel; }

PartitionPack XdcamHDEncode::Pack(PartitionKind kind) const {
    PartitionPack p;
    p.kind = kind;
    p.essenceContainers = PartitionEssenceContainers();
    return p;
}

bool XdcamHDEncode::PutPackArea(Buffer* buffer, const PartitionPack& values) {
    ByteWriter w(buffer->GetData(), kPartitionPackArea);
    PutPartitionPack(w, values);
    if (w.Ok()) w.Fill(kPartitionPackArea - uint32_t(w.Pos()));
    return w.Ok() && buffer->SetSize(kPartitionPackArea);
}

bool XdcamHDEncode::NeedsBodyPartition(uint32_t frame, uint32_t pictureCodingType) const {
    // The essence never starts in the header partition, whatever the first
    // picture is (BuildVideoFrameLongGOP refuses one that is not an I picture).
    if (frame == 0) return true;
    if (pictureCodingType != kMpeg2PictureI) return false;
    return int64_t(m_bodyPartitionSizeMax) - m_entryCount < int64_t(mp_comp->GetGOPLength());
}

void XdcamHDEncode::BuildPartitionPackAndPrimer() {
    constexpr const char* kFailure = "Header Partition Pack Failure: EssenceContainer";
    AppendHeader(kFailure,
                 [&](ByteWriter& w) { PutPartitionPack(w, Pack(PartitionKind::Header)); });
    FillHeaderToKAG(kFailure);
    const auto more = HDPrimerEntries();
    AppendHeader(kFailure, [&](ByteWriter& w) { PutPrimerPack(w, kHeaderPrimerEntries, more); });
    m_partitionOffsets.push_back(0);
}

void XdcamHDEncode::BuildPictureDescriptor() {
    AppendHeader("Picture Essence Descriptor Set Failure", [&](ByteWriter& w) {
        const bool progressive = mp_comp->IsProgressive();
        const uint32_t profileAndLevel = mp_comp->GetProfileAndLevel();
        PictureDescriptorValues values;
        values.kind = SetKind::MPEGVideoDescriptor;
        values.essenceContainer = m_essenceContainerLabel;
        // SMPTE 274M for 1080 lines (540 a field), 296M for 720.
        values.signalStandard = m_displayHeight == 1080 || m_displayHeight == 540 ? 4
                                : m_displayHeight == 720                          ? 5
                                                                                  : 0;
        values.frameLayout = progressive ? 0 : 1;
        values.verticalSubsampling =
            profileAndLevel == k422AtHigh || profileAndLevel == k422AtMain ? 1 : 2;
        values.colorSiting = 0xFF;
        LocalSet set(w, SetKey(values.kind));
        PutPictureDescriptorItems(set, values);
        set.U8(0x8000, 0);                    // SingleSequence
        set.U8(0x8001, 0);                    // ConstantBFrames
        set.U8(0x8002, progressive ? 1 : 2);  // CodedContentType
        set.U8(0x8003, 0);                    // LowDelay
        set.U8(0x8004, 0);                    // ClosedGOP
        set.U8(0x8005, 0);                    // IdenticalGOP
        set.U16(0x8006, uint16_t(mp_comp->GetGOPLength()));
        set.U16(0x8007, 2);  // MaxBPictureCount
        set.U32(0x8008, mp_comp->GetBitRate());
        set.U8(0x8009, uint8_t(profileAndLevel));
        set.End();
    });
}

void XdcamHDEncode::BuildSourcePackageTracks() {
    AppendHeader("File Set Failure", [&](ByteWriter& w) { PutSourcePackageTracks(w); });
}

void XdcamHDEncode::StartHeader() {
    ResetHeader();
    m_entryCount = 0;
    m_lastIFrameIndex = -1;
    m_curIFrameIndex = -1;
    m_curIFrameTableIndex = 0;
    m_indexEntries = {};
    BuildHeaderSets();
}

bool XdcamHDEncode::FinishHeader(Buffer* buffer) {
    const uint32_t h = FillHeaderToKAG("File Set Failure");
    PartitionPack values = Pack(PartitionKind::Header);
    values.headerByteCount = h - kPartitionPackArea;
    ByteWriter pack(m_header.data(), m_header.size());
    PutPartitionPack(pack, values);
    if (!pack.Ok() || !CopyHeaderToBuffer(buffer)) return false;
    m_fileOffset = h;
    return true;
}

bool XdcamHDEncode::WriteHeaderPartition(Buffer* buffer) {
    if (buffer == nullptr || !buffer->Reserve(kHeaderWorkAreaSize)) return false;
    StartHeader();
    BuildSourcePackageTracks();
    return FinishHeader(buffer);
}

bool XdcamHDEncode::WriteSystemItem(Buffer* buffer, uint16_t continuityCount) {
    const uint64_t streamOffset = m_bodyOffset;
    if (!Encode::WriteSystemItem(buffer, continuityCount)) return false;
    m_currentStreamOffset = streamOffset;
    m_fileOffset += kSystemItemSize;
    return true;
}

bool XdcamHDEncode::BuildVideoFrame(const uint8_t*, uint32_t, Buffer*) {
    Stop("it is an error to call this function, please call BuildVideoFrameLongGOP instead");
}

bool XdcamHDEncode::BuildVideoFrameLongGOP(const uint8_t* data, uint32_t length, Buffer* buffer,
                                           const Mpeg2PictureInfo& pictureInfo) {
    // An empty picture has no slot that could hold its own key and length.
    if (data == nullptr || length == 0 || buffer == nullptr) return false;
    return AddLongGOPPicture(length, pictureInfo, [&](uint32_t slot) {
        return WritePaddedElement(kMpeg2PictureElementKey, data, length, slot, buffer);
    });
}

bool XdcamHDEncode::BuildVideoFrameLongGOPAround(uint32_t length, Buffer* head, Buffer* fill,
                                                 const Mpeg2PictureInfo& pictureInfo) {
    if (length == 0 || head == nullptr || fill == nullptr) return false;
    return AddLongGOPPicture(length, pictureInfo, [&](uint32_t slot) {
        return WriteElementAround(kMpeg2PictureElementKey, length, slot, head, fill);
    });
}

template <class WriteElement>
bool XdcamHDEncode::AddLongGOPPicture(uint32_t length, const Mpeg2PictureInfo& pictureInfo,
                                      WriteElement&& write) {
    if (m_entryCount >= MAX_INDEX_ENTRY) Stop("should not happen");
    const uint32_t type = pictureInfo.pictureCodingType;
    if (type != kMpeg2PictureI && type != kMpeg2PictureP && type != kMpeg2PictureB) {
        Stop("should never happen");
    }
    const int64_t frame = m_frameCount;
    // The index state as this picture leaves it; kept only once the element
    // is written.
    int64_t lastI = m_lastIFrameIndex;
    int64_t curI = m_curIFrameIndex;
    uint32_t curITableIndex = m_curIFrameTableIndex;
    if (type == kMpeg2PictureI) {
        lastI = curI;
        curI = frame;
        curITableIndex = m_entryCount;
    }
    // A P or B picture before any I picture refers to a key frame before the
    // file: no index entry can tell it and no reader can decode it.
    if (curI < 0) {
        throw EncodeFailure("Build Video Frame Failure: frame " + std::to_string(frame) +
                            " is a P or B picture before any I picture");
    }
    int64_t keyFrame = curI;
    if (type == kMpeg2PictureB && curI != 0 && frame - curI < kLeadingPictures) {
        if (lastI < 0) Stop("m_lastIFrameIndex >= 0");
        keyFrame = lastI;
    }
    const uint32_t displayEntry = curITableIndex + pictureInfo.temporalReference;
    if (displayEntry >= MAX_INDEX_ENTRY) {
        Stop("m_curIFrameTableIndex+pictureInfo.temporalRef < MAX_INDEX_ENTRY");
    }

    // Essence belongs in a body partition, never in the header's.
    if (m_partitionOffsets.size() < 2) {
        throw EncodeFailure("Build Video Frame Failure: no body partition precedes the picture");
    }
    const uint32_t slot = PictureSlotSize(length);
    if (!write(slot)) return false;

    m_lastIFrameIndex = lastI;
    m_curIFrameIndex = curI;
    m_curIFrameTableIndex = curITableIndex;
    IndexEntry& entry = m_indexEntries[m_entryCount];
    switch (type) {
        case kMpeg2PictureI:
            entry.flags = curI == 0 ? kFlagsFirstI : kFlagsI;
            entry.keyFrameOffset = 0;
            break;
        case kMpeg2PictureP:
            entry.flags = kFlagsP;
            entry.keyFrameOffset = int8_t(curI - frame);
            break;
        default:
            entry.flags = kFlagsB;
            entry.keyFrameOffset = int8_t(keyFrame - frame);
            break;
    }
    entry.streamOffset = m_currentStreamOffset;
    entry.sliceOffset = slot + kSystemItemSize;
    // The entry of the frame this picture is shown at learns where it is stored.
    m_indexEntries[displayEntry].temporalOffset =
        int8_t(frame - int64_t(pictureInfo.temporalReference) - curI);

    m_fileOffset += slot;
    m_bodyOffset += slot;
    AdvanceTimecode();
    ++m_frameCount;
    ++m_entryCount;
    return true;
}

std::vector<DeltaEntry> XdcamHDEncode::SoundDeltaEntries() const {
    std::vector<DeltaEntry> deltas = {{0, 0, 0}, {-1, 0, kSystemItemSize}};
    for (uint32_t k = 0; k < m_channelCount; ++k) deltas.push_back({0, 1, k * m_soundSlotSize});
    return deltas;
}

bool XdcamHDEncode::WriteIndexTableSegment(Buffer* buffer) {
    return AppendIndexSegment(buffer, SoundDeltaEntries());
}

bool XdcamHDEncode::AppendIndexSegment(Buffer* buffer, std::span<const DeltaEntry> deltas) {
    if (m_entryCount == 0) return Refuse("numOfEntries > 0");
    if (buffer == nullptr) return false;
    const uint32_t at = buffer->GetSize();
    const uint32_t size = IndexSegmentSize(m_entryCount);
    if (uint64_t(at) + size > buffer->GetCapacity()) throw EncodeFailure("Index Table Set Failure");

    DrawInstanceUID(kSlotIndexTableSegment);
    IndexTableSegment segment;
    segment.instanceUID = Uid(kSlotIndexTableSegment);
    segment.editRateNumerator = m_mxfEditRateNumerator;
    segment.editRateDenominator = m_mxfEditRateDenominator;
    segment.startPosition = int64_t(m_frameCount) - int64_t(m_entryCount);
    segment.duration = m_entryCount;
    segment.editUnitByteCount = 0;
    segment.sliceCount = 1;
    segment.deltaEntries = deltas;
    segment.indexEntries = std::span(m_indexEntries).first(m_entryCount);
    ByteWriter w(buffer->GetData(), at + size, at);
    PutIndexTableSegment(w, segment);
    if (w.Ok()) w.Fill(at + size - uint32_t(w.Pos()));
    if (!w.Ok()) throw EncodeFailure("Index Table Set Failure");

    // The segment's entries go to the console in one print: one line each,
    // without a console call per frame.
    std::string lines;
    lines.reserve(size_t(m_entryCount) * 72);
    char line[128];
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        const IndexEntry& e = m_indexEntries[i];
        const int n = std::snprintf(
            line, sizeof line,
            "\nIndex Entry %u Temporal %d Key %d Flag %u Stream %" PRIu64 " Slice %u", i,
            e.temporalOffset, e.keyFrameOffset, e.flags, e.streamOffset, e.sliceOffset);
        if (n > 0) lines.append(line, std::min(size_t(n), sizeof line - 1));
    }
    dprintf1("%s", lines.c_str());
    buffer->SetSize(at + size);
    m_indexEntries = {};
    m_entryCount = 0;
    return true;
}

bool XdcamHDEncode::WriteBodyPartition(Buffer* buffer) {
    // The first partition holds no index: nothing precedes it.
    const uint32_t indexSize = m_frameCount > 0 ? IndexSegmentSize(m_entryCount) : 0;
    if (buffer == nullptr || !buffer->Reserve(kPartitionPackArea + indexSize)) return false;
    buffer->SetSize(0);
    PartitionPack values = Pack(PartitionKind::Body);
    values.thisPartition = m_fileOffset;
    values.previousPartition = m_previousPartition;
    values.indexByteCount = indexSize;
    values.indexSID = indexSize != 0 ? 1 : 0;
    values.bodyOffset = m_bodyOffset;
    values.bodySID = 2;
    if (!PutPackArea(buffer, values)) return false;
    if (indexSize != 0 && !WriteIndexTableSegment(buffer)) return false;

    m_partitionOffsets.push_back(m_fileOffset);
    m_previousPartition = m_fileOffset;
    m_fileOffset += kPartitionPackArea + indexSize;
    return true;
}

bool XdcamHDEncode::WriteRandomIndexPack(Buffer* buffer) {
    if (buffer == nullptr) return false;
    const uint32_t partitions = uint32_t(m_partitionOffsets.size());
    const uint32_t at = buffer->GetSize();
    const uint32_t size = RandomIndexPackSize(partitions);
    if (uint64_t(at) + size > buffer->GetCapacity()) return false;
    ByteWriter w(buffer->GetData(), at + size, at);
    w.KL(kRandomIndexPackKey, size - kKLSize);
    for (uint32_t i = 0; i < partitions; ++i) {
        // The header and the footer hold no essence.
        w.U32(i == 0 || i + 1 == partitions ? 0 : 2);
        w.U64(m_partitionOffsets[i]);
    }
    w.U32(size);
    return w.Ok() && buffer->SetSize(at + size);
}

bool XdcamHDEncode::WriteFooterPartition(Buffer* buffer) {
    // Every track of the header states the duration.
    const uint32_t duration = mp_comp->GetDuration();
    if (m_frameCount != duration) throw EncodeFailure(FrameCountFailure(m_frameCount, duration));
    // Without a frame since the last partition the footer indexes nothing.
    const uint32_t indexSize = IndexSegmentSize(m_entryCount);
    const uint32_t partitions = uint32_t(m_partitionOffsets.size()) + 1;
    const uint32_t size = kPartitionPackArea + indexSize + RandomIndexPackSize(partitions);
    if (buffer == nullptr || !buffer->Reserve(size)) return false;
    buffer->SetSize(0);
    const uint64_t footer = m_fileOffset;
    PartitionPack values = Pack(PartitionKind::Footer);
    values.thisPartition = footer;
    values.previousPartition = m_previousPartition;
    values.footerPartition = footer;
    values.indexByteCount = indexSize;
    values.indexSID = indexSize != 0 ? 1 : 0;
    if (!PutPackArea(buffer, values)) return false;
    if (indexSize != 0 && !WriteIndexTableSegment(buffer)) return false;
    m_partitionOffsets.push_back(footer);
    if (!WriteRandomIndexPack(buffer)) {
        m_partitionOffsets.pop_back();
        return false;
    }
    m_previousPartition = footer;
    m_fileOffset += size;
    return true;
}

}  // namespace NvGenericXDCAM_MXF
