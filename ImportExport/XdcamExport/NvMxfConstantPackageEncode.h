#pragma once

// What D-10 and DV files share: every content package has the same size P,
// so the whole file is laid out before the first frame. The header partition
// (closed complete) holds the header metadata and one constant-size index
// table segment and already names the footer's offset, H + duration x P; the
// content packages follow back to back, with no body partition, and a
// 512-byte footer pack ends the file at that offset.
//
//   from 0          header partition pack and fill (512 bytes)
//   from 512        primer pack, header metadata, fill to the grid
//   from H - 512    index table segment and fill (512 bytes)
//   from H          F content packages of P bytes each
//   from H + F x P  footer partition pack and fill (512 bytes)
//
// The footer lands where the header says only when exactly `duration`
// packages of P bytes are written between them.

#include <array>
#include <cstdint>
#include <span>
#include <tuple>

#include "ImportExport/XdcamExport/NvMxfEncode.h"
#include "ImportExport/XdcamExport/NvMxfHeaderTemplate.h"

namespace NvGenericXDCAM_MXF {

constexpr uint32_t kPartitionPackBlockSize = 512;  // a pack with its fill

class ConstantPackageEncode : public Encode {
public:
    ~ConstantPackageEncode() override;

    // The header partition whole (H bytes): pack, primer and metadata, the
    // index segment. Fixes the footer offset from the duration. Raises the
    // builders' failure texts.
    bool WriteHeaderPartition(Buffer* buffer) override;
    // The footer pack and fill (512 bytes), naming the offset the header fixed.
    bool WriteFooterPartition(Buffer* buffer) override;
    // A 512-byte body pack at the file's current end. Not part of these
    // files: one written into them moves the footer off the offset that the
    // header states.
    bool WriteBodyPartition(Buffer* buffer) override;

    // The picture element padded to the slot; nothing (false, the buffer
    // empty) for a format the variant does not wrap. A picture larger than
    // the format's largest is refused (EncodeFailure), never cut.
    bool BuildVideoFrame(const uint8_t* data, uint32_t length, Buffer* buffer) override;

    // The header pack, fill to the grid and the primer (with the AES3
    // descriptors' and the index arrays' items when each channel has its
    // own sound element).
    void BuildPartitionPackAndPrimer() override;
    // The CDCI descriptor.
    void BuildPictureDescriptor() override;
    // The constant-size segment; with one sound element per channel also a
    // delta entry per element: system item, picture, each channel's sound.
    bool WriteIndexTableSegment(Buffer* buffer) override;

    // AddVideoFrame without a copy of the picture: the element's key and
    // length go into `head`, its fill into `fill`, and the caller writes
    // head, the picture's own `length` bytes, then fill. Refuses, counts and
    // advances as AddVideoFrame.
    bool AddVideoFrameAround(uint32_t length, Buffer* head, Buffer* fill);

    // Where the footer goes: H + duration x P, once the header is written.
    uint64_t GetFooterOffset() const { return m_footerOffset; }

protected:
    explicit ConstantPackageEncode(const NvMxfComposition* composition);

    // The variant's labels: the header and footer packs name the first
    // `headerContainers` of `containers`, a body pack the first
    // `bodyContainers`.
    struct Layout {
        // The video formats whose pictures the variant wraps.
        VideoFormat firstFormat = ksVideoFormat_None;
        VideoFormat lastFormat = ksVideoFormat_None;
        UL pictureElementKey{};
        std::array<UL, 3> containers{};
        uint32_t headerContainers = 1;
        uint32_t bodyContainers = 1;
        const char* footerTrace = "";  // the console line of the footer, before its offset
    };
    void SetLayout(const Layout& layout) { m_layout = layout; }

private:
    // Whether the parameter record's format is one this variant wraps.
    bool WrapsFormat() const;
    PartitionPack HeaderPack() const;
    std::span<const UL> Containers(uint32_t count) const {
        return std::span<const UL>(m_layout.containers).first(count);
    }
    // Writes one 512-byte pack (and fill) into the buffer.
    bool WritePackBlock(Buffer* buffer, const PartitionPack& pack);

    Layout m_layout;
    uint32_t m_headerSize = 0;  // H
    // The primer's items beyond the common ones for per-channel sound.
    std::array<PrimerEntry, std::tuple_size_v<decltype(kAES3DescriptorPrimerEntries)> +
                                std::tuple_size_v<decltype(kIndexArrayPrimerEntries)>>
        m_channelPrimer{};
};

}  // namespace NvGenericXDCAM_MXF
