#pragma once

// A minimal concrete encoder over the MXF encoder base, for the tests: a
// header partition (closed complete) holding the header metadata and one
// constant-size index segment, frame-wrapped content packages of a fixed
// size, and a footer pack. Its two layouts stand for a D-10 file (one AES3
// element for all channels) and a DV file (one sound element per channel).

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"

#include "ImportExport/XdcamExport/NvMxfEncode.h"
#include "ImportExport/XdcamExport/NvMxfHeaderTemplate.h"

namespace mxftest {

namespace mxf = NvGenericXDCAM_MXF;

struct TestLayout {
    mxf::UL essenceContainer{};
    mxf::UL systemItemLabel{};
    mxf::UL pictureKey{};
    uint32_t pictureSlot = 0;
    uint32_t maxPicture = 0;
    uint32_t contentPackageSize = 0;  // 0: K x S + 512 + V
    uint32_t pictureTrackNumber = 0x05010100;
    std::optional<mxf::UL> multipleDescriptorLabel{};
    std::optional<mxf::UL> pictureEssenceCoding{};
    uint8_t umidByte12 = 0x13;
};

inline constexpr mxf::UL kD10Label50_625 = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                            0x0d, 0x01, 0x03, 0x01, 0x02, 0x01, 0x01, 0x01};
inline constexpr mxf::UL kD10Coding50_625 = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                             0x04, 0x01, 0x02, 0x02, 0x01, 0x02, 0x01, 0x01};
inline constexpr mxf::UL kDVLabel525 = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                        0x0d, 0x01, 0x03, 0x01, 0x02, 0x02, 0x01, 0x01};
inline constexpr mxf::UL kDVCoding525 = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                         0x04, 0x01, 0x02, 0x02, 0x02, 0x01, 0x01, 0x00};

// IMX 50 at 25 frames per second.
inline TestLayout D10Layout() {
    TestLayout l;
    l.essenceContainer = kD10Label50_625;
    l.systemItemLabel = kD10Label50_625;
    l.pictureKey = mxf::kD10PictureElementKey;
    l.pictureSlot = 250368;
    l.maxPicture = 250000;
    l.contentPackageSize = 312832;
    l.multipleDescriptorLabel = kD10Label50_625;
    return l;
}

// DV 25 at 29.97 frames per second.
inline TestLayout DvLayout() {
    TestLayout l;
    l.essenceContainer = kDVLabel525;
    l.systemItemLabel = mxf::kMultipleWrappingsLabel;
    l.pictureKey = mxf::kDVPictureElementKey;
    l.pictureSlot = 120320;
    l.maxPicture = 120000;
    l.pictureTrackNumber = 0x18010100;
    l.pictureEssenceCoding = kDVCoding525;
    l.umidByte12 = 0x43;
    return l;
}

inline NvMxfComposition D10Composition(uint32_t channels, uint32_t frames, bool bits24 = false) {
    NvMxfComposition c;
    c.SetEditRate(ER_25);
    c.SetVideoFormat(mxf::ksVideoFormat_IMX50);
    c.SetAudioCompression(mxf::AUDIO_COMPRESSION_AES3);
    c.SetAudioChannelCount(channels);
    c.SetAudioQuantization(bits24 ? mxf::AUDIO_QUANTIZATION_24 : mxf::AUDIO_QUANTIZATION_16);
    c.SetDuration(frames);
    c.SetStoredSize(720, 304);
    c.SetSampledSize(720, 304);
    c.SetDisplay(720, 288, 0, 16);
    c.SetVideoLineMap(7, 320);
    c.SetAspectRatio(4, 3);
    c.SetPictureEssenceCoding(kD10Coding50_625);
    c.SetStartTimecode(TCConstruct(10, 0, 0, 0, 25, false));
    c.SetCreationTime({2021, 3, 4, 5, 6, 7, 88});
    c.SetModificationTime({2022, 11, 12, 13, 14, 15, 99});
    return c;
}

inline NvMxfComposition DvComposition(uint32_t channels, uint32_t frames) {
    NvMxfComposition c;
    c.SetEditRate(ER_29_97);
    c.SetVideoFormat(mxf::ksVideoFormat_DV25);
    c.SetAudioCompression(mxf::AUDIO_COMPRESSION_WAVE);
    c.SetAudioChannelCount(channels);
    c.SetAudioQuantization(mxf::AUDIO_QUANTIZATION_16);
    c.SetDuration(frames);
    c.SetStoredSize(720, 240);
    c.SetSampledSize(720, 240);
    c.SetDisplay(720, 240, 0, 0);
    c.SetVideoLineMap(23, 285);
    c.SetAspectRatio(4, 3);
    c.SetStartTimecode(TCConstruct(1, 0, 0, 0, 30, true));
    c.SetCreationTime({2021, 3, 4, 5, 6, 7, 88});
    c.SetModificationTime({2022, 11, 12, 13, 14, 15, 99});
    return c;
}

class TestEncode : public mxf::Encode {
public:
    TestEncode(const NvMxfComposition* comp, const TestLayout& layout)
        : mxf::Encode(comp), m_layout(layout) {
        m_pictureSlotSize = layout.pictureSlot;
        m_maxPictureSize = layout.maxPicture;
        m_essenceContainerLabel = layout.essenceContainer;
        m_pictureTrackNumber = layout.pictureTrackNumber;
        if (layout.multipleDescriptorLabel)
            m_multipleDescriptorLabel = *layout.multipleDescriptorLabel;
        if (layout.pictureEssenceCoding) m_pictureEssenceCoding = *layout.pictureEssenceCoding;
        m_umidPrefix[11] = layout.umidByte12;
        m_contentPackageSize = layout.contentPackageSize != 0
                                   ? layout.contentPackageSize
                                   : m_channelCount * m_soundSlotSize + 512 + layout.pictureSlot;
    }

    // The protected helpers, for the tests that drive them alone.
    using mxf::Encode::AppendHeader;
    using mxf::Encode::BuildCDCIDescriptor;
    using mxf::Encode::FillHeaderToKAG;
    using mxf::Encode::ResetHeader;

    const mxf::UL& GetEssenceContainerLabel() const override { return m_layout.systemItemLabel; }

    bool BuildVideoFrame(const uint8_t* data, uint32_t length, mxf::Buffer* buffer) override {
        return WritePictureElement(m_layout.pictureKey, data, length, buffer);
    }

    void BuildPartitionPackAndPrimer() override {
        AppendHeader("Header Partition Pack Failure: EssenceContainer",
                     [&](mxf::ByteWriter& w) { mxf::PutPartitionPack(w, HeaderPack()); });
        FillHeaderToKAG("Header Partition Pack Failure: EssenceContainer");
        AppendHeader("Header Partition Pack Failure: EssenceContainer", [&](mxf::ByteWriter& w) {
            std::vector<mxf::PrimerEntry> more;
            if (!IsAES3Wrapping()) {
                more.assign(mxf::kAES3DescriptorPrimerEntries.begin(),
                            mxf::kAES3DescriptorPrimerEntries.end());
                more.push_back({0x3f08, UL5(0x04, 0x04, 0x04, 0x01, 0x01)});
                more.push_back({0x3f09, UL5(0x04, 0x04, 0x04, 0x01, 0x06)});
                more.push_back({0x3f0a, UL5(0x04, 0x04, 0x04, 0x02, 0x05)});
            }
            mxf::PutPrimerPack(w, mxf::kHeaderPrimerEntries, more);
        });
    }

    void BuildPictureDescriptor() override { BuildCDCIDescriptor(); }

    void WriteIndexTableSegment() override {
        if (IsAES3Wrapping()) return mxf::Encode::WriteIndexTableSegment();
        // Per-channel sound: where each element starts within the package.
        std::vector<mxf::DeltaEntry> deltas = {{0, 0, 0}, {0, 0, 512}};
        for (uint32_t k = 0; k < m_channelCount; ++k) {
            deltas.push_back({0, 0, 512 + m_pictureSlotSize + k * m_soundSlotSize});
        }
        AppendHeader("Index Table Set Failure", [&](mxf::ByteWriter& w) {
            mxf::IndexTableSegment s;
            s.instanceUID = Uid(mxf::kSlotIndexTableSegment);
            s.editRateNumerator = m_mxfEditRateNumerator;
            s.editRateDenominator = m_mxfEditRateDenominator;
            s.editUnitByteCount = m_contentPackageSize;
            s.deltaEntries = deltas;
            mxf::PutIndexTableSegment(w, s);
        });
        FillHeaderToKAG("Index Table Set Failure");
    }

    bool WriteHeaderPartition(mxf::Buffer* buffer) override {
        ResetHeader();
        BuildPartitionPackAndPrimer();
        BuildPreface();
        BuildIdentification();
        BuildContentStorage();
        BuildEssenceContainerData();
        BuildMaterialPackage();
        BuildSourcePackage();
        BuildMultipleDescriptor();
        BuildPictureDescriptor();
        BuildSoundDescriptor();
        BuildSourcePackageTracks();
        WriteIndexTableSegment();
        const uint32_t h = m_iHeaderIndex;
        m_footerOffset = h + uint64_t(mp_comp->GetDuration()) * m_contentPackageSize;
        mxf::ByteWriter pack(m_header.data(), m_header.size());
        mxf::PartitionPack values = HeaderPack();
        values.footerPartition = m_footerOffset;
        values.headerByteCount = h - 1024;
        mxf::PutPartitionPack(pack, values);
        m_fileOffset = h;
        return pack.Ok() && CopyHeaderToBuffer(buffer);
    }

    bool WriteFooterPartition(mxf::Buffer* buffer) override {
        if (!buffer->Reserve(512)) return false;
        buffer->SetSize(0);
        mxf::ByteWriter w(buffer->GetData(), buffer->GetCapacity());
        mxf::PartitionPack values;
        values.kind = mxf::PartitionKind::Footer;
        values.thisPartition = m_footerOffset;
        values.footerPartition = m_footerOffset;
        values.essenceContainers = Containers();
        mxf::PutPartitionPack(w, values);
        w.Fill(512 - uint32_t(w.Pos()));
        return w.Ok() && buffer->SetSize(512);
    }

    bool WriteBodyPartition(mxf::Buffer*) override { return false; }

    uint8_t* HeaderArea() { return m_header.data(); }

private:
    static mxf::UL UL5(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e) {
        return {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, a, b, c, d, e, 0x00, 0x00, 0x00};
    }
    std::span<const mxf::UL> Containers() const {
        m_containers = {m_essenceContainerLabel, mxf::kAES3FrameWrappedLabel,
                        mxf::kMultipleWrappingsLabel};
        return std::span<const mxf::UL>(m_containers).first(IsAES3Wrapping() ? 1 : 3);
    }
    mxf::PartitionPack HeaderPack() const {
        mxf::PartitionPack p;
        p.kind = mxf::PartitionKind::Header;
        p.indexByteCount = 512;
        p.indexSID = 1;
        p.bodySID = 2;
        p.essenceContainers = Containers();
        return p;
    }

    TestLayout m_layout;
    mutable std::array<mxf::UL, 3> m_containers{};
};

}  // namespace mxftest
