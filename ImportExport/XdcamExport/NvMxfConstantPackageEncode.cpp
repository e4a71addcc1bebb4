/*
 * Builds the header partition in the work area m_header, copies it out whole, and at the footer
 * checks that the file came out as planned. The header must come first, since it sets m_fileOffset
 * and m_footerOffset; essence then adds to m_bodyOffset and m_frameCount, and the footer throws
 * unless both agree with the plan. The variants' constructors supply labels and sizes, so one path
 * serves D-10 and DV.
 */
#include "ImportExport/XdcamExport/NvMxfConstantPackageEncode.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "core/Console.h"

namespace NvGenericXDCAM_MXF {
namespace {

constexpr const char* kPackFailure = "Header Partition Pack Failure: EssenceContainer";
constexpr uint32_t kIndexSID = 1;
constexpr uint32_t kBodySID = 2;

}  // namespace

ConstantPackageEncode::ConstantPackageEncode(const NvMxfComposition* composition)
    : Encode(composition) {
    auto next = std::copy(kAES3DescriptorPrimerEntries.begin(), kAES3DescriptorPrimerEntries.end(),
                          m_channelPrimer.begin());
    std::copy(kIndexArrayPrimerEntries.begin(), kIndexArrayPrimerEntries.end(), next);
}

ConstantPackageEncode::~ConstantPackageEncode() = default;

PartitionPack ConstantPackageEncode::HeaderPack() const {
    PartitionPack pack;
    pack.kind = PartitionKind::Header;
    pack.footerPartition = m_footerOffset;
    // Leaves out the pack block and the index segment, 512 bytes each: a header of 16384 bytes
    // counts 15360. Below 1024 the result is 0, since the unsigned subtraction would wrap.
    pack.headerByteCount = m_headerSize >= 2 * kPartitionPackBlockSize
                               ? m_headerSize - 2 * kPartitionPackBlockSize
                               : 0;
    pack.indexByteCount = kPartitionPackBlockSize;  // the one constant-size segment
    pack.indexSID = kIndexSID;
    pack.bodySID = kBodySID;
    pack.essenceContainers = Containers(m_layout.headerContainers);
    return pack;
}

void ConstantPackageEncode::BuildPartitionPackAndPrimer() {
    AppendHeader(kPackFailure, [&](ByteWriter& w) { PutPartitionPack(w, HeaderPack()); });
    FillHeaderToKAG(kPackFailure);
    AppendHeader(kPackFailure, [&](ByteWriter& w) {
        std::span<const PrimerEntry> more;
        if (!IsAES3Wrapping()) more = m_channelPrimer;
        PutPrimerPack(w, kHeaderPrimerEntries, more);
    });
}

bool ConstantPackageEncode::WriteIndexTableSegment(Buffer* buffer) {
    if (IsAES3Wrapping()) return Encode::WriteIndexTableSegment(buffer);
    DeltaEntry deltas[kMaxAudioChannels + 2] = {};
    uint32_t n = 0;
    deltas[n++] = {0, 0, 0};                // system item
    deltas[n++] = {0, 0, kSystemItemSize};  // picture
    for (uint32_t k = 0; k < m_channelCount; ++k) {
        // Each offset counts from the start of the package. For DV at 29.97 the first channel lies
        // 120320 bytes after the picture's start, and each further one m_soundSlotSize later.
        deltas[n++] = {0, 0, kSystemItemSize + m_pictureSlotSize + k * m_soundSlotSize};
    }
    WriteConstantIndexSegment(std::span(deltas, n));
    return true;
}

void ConstantPackageEncode::BuildPictureDescriptor() { BuildCDCIDescriptor(); }

bool ConstantPackageEncode::WriteHeaderPartition(Buffer* buffer) {
    if (buffer == nullptr || !buffer->Reserve(kHeaderWorkAreaSize)) return false;
    buffer->SetSize(0);
    ResetHeader();
    // Zeroed so that a pack built before the sizes are known carries zeros and not those of an
    // earlier header.
    m_headerSize = 0;
    m_footerOffset = 0;

    BuildHeaderSets();
    BuildSourcePackageTracks();
    WriteIndexTableSegment(nullptr);

    // Now that H is known the pack names the footer and the metadata's size.
    m_headerSize = m_iHeaderIndex;
    // Widened before the multiplication: at 261120 bytes a package, 32 bits overflow from 16449
    // frames on, after about nine minutes at 29.97.
    m_footerOffset = m_headerSize + uint64_t(mp_comp->GetDuration()) * m_contentPackageSize;
    // Rewrites the first pack in place. It names the same number of containers, so its length is
    // unchanged and the bytes after it stay intact.
    ByteWriter pack(m_header.data(), m_header.size());
    PutPartitionPack(pack, HeaderPack());
    if (!pack.Ok()) throw EncodeFailure(kPackFailure);

    m_fileOffset = m_headerSize;
    return CopyHeaderToBuffer(buffer);
}

bool ConstantPackageEncode::WritePackBlock(Buffer* buffer, const PartitionPack& pack) {
    if (buffer == nullptr || !buffer->Reserve(kPartitionPackBlockSize)) return false;
    buffer->SetSize(0);
    ByteWriter w(buffer->GetData(), kPartitionPackBlockSize);
    PutPartitionPack(w, pack);
    w.Fill(kPartitionPackBlockSize - uint32_t(w.Pos()));
    // The size stays 0 when the pack did not fit, as SetSize runs only after a good write.
    return w.Ok() && buffer->SetSize(kPartitionPackBlockSize);
}

bool ConstantPackageEncode::WriteFooterPartition(Buffer* buffer) {
    // The header fixed the footer's offset from the duration; a footer
    // anywhere else leaves every reader looking for it past the file's end.
    const uint32_t duration = mp_comp->GetDuration();
    // The count is tested first so that a missing frame is reported as such. The offset test then
    // finds what the count cannot, such as a body pack that moved the end by 512 bytes.
    if (m_frameCount != duration) throw EncodeFailure(FrameCountFailure(m_frameCount, duration));
    if (m_fileOffset + m_bodyOffset != m_footerOffset) {
        throw EncodeFailure("Footer Partition Failure: the content packages end at " +
                            std::to_string(m_fileOffset + m_bodyOffset) +
                            ", the header places the footer at " + std::to_string(m_footerOffset));
    }
    PartitionPack pack;
    pack.kind = PartitionKind::Footer;
    pack.thisPartition = m_footerOffset;
    pack.footerPartition = m_footerOffset;
    pack.essenceContainers = Containers(m_layout.headerContainers);
    if (!WritePackBlock(buffer, pack)) return false;

    char line[64];
    std::snprintf(line, sizeof line, "%s%" PRIu64, m_layout.footerTrace, m_footerOffset);
    dprintf1("%s", line);
    return true;
}

bool ConstantPackageEncode::WriteBodyPartition(Buffer* buffer) {
    // These files hold no body partition: the file offset counts the
    // partitions written, the body offset the essence between them.
    PartitionPack pack;
    pack.kind = PartitionKind::Body;
    pack.thisPartition = m_fileOffset + m_bodyOffset;
    pack.previousPartition = m_previousPartition;
    // It carries essence only: no index segment follows the pack.
    pack.bodyOffset = m_bodyOffset;
    pack.bodySID = kBodySID;
    pack.essenceContainers = Containers(m_layout.bodyContainers);
    if (!WritePackBlock(buffer, pack)) return false;

    // The state moves only once the pack is in the buffer. m_bodyOffset stays as it is, because a
    // pack is not essence.
    m_previousPartition = pack.thisPartition;
    m_fileOffset += kPartitionPackBlockSize;
    char line[96];
    std::snprintf(line, sizeof line, "\nBody Partition: Footer offset %" PRIu64 "size %u",
                  m_footerOffset, kPartitionPackBlockSize);
    dprintf1("%s", line);
    return true;
}

bool ConstantPackageEncode::WrapsFormat() const {
    const VideoFormat format = mp_comp->GetVideoFormat();
    // Needs a variant's formats to be consecutive in VideoFormat; DV gives the same format as both
    // ends.
    return format >= m_layout.firstFormat && format <= m_layout.lastFormat;
}

bool ConstantPackageEncode::BuildVideoFrame(const uint8_t* data, uint32_t length, Buffer* buffer) {
    if (!WrapsFormat()) {
        if (buffer != nullptr) buffer->SetSize(0);
        return false;
    }
    return WritePictureElement(m_layout.pictureElementKey, data, length, buffer);
}

bool ConstantPackageEncode::AddVideoFrameAround(uint32_t length, Buffer* head, Buffer* fill) {
    if (!WrapsFormat()) return false;
    uint32_t slot = 0, largest = 0;
    GetVideoFrameSizes(&slot, &largest);
    // An oversized picture is refused here, before anything is written or counted.
    CheckPictureLength(length, largest);
    if (!WriteElementAround(m_layout.pictureElementKey, length, slot, head, fill)) return false;
    ++m_frameCount;
    // Counts the whole slot: a 208541-byte picture in a slot of 208896 leaves 355 bytes for key,
    // length and fill.
    m_bodyOffset += slot;
    AdvanceTimecode();
    return true;
}

}  // namespace NvGenericXDCAM_MXF
