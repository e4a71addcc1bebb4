#pragma once

// A test encoder over the constant-package layout of the D-10 and DV
// encoders, whose picture slot, labels and package size a test chooses (small
// pictures, rates those encoders refuse), with the base's protected helpers
// open. Its two stock layouts equal the real IMX 50 encoder at 25 and the
// real DV encoder at 29.97.

#include <cstdint>
#include <optional>

#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"

#include "ImportExport/XdcamExport/NvMxfConstantPackageEncode.h"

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

// SMPTE RP 224: the D-10 container and MPEG-2 422P@ML coding labels end
// with the same variant byte (01 50 Mbit/s 625, 02 50 Mbit/s 525, 03 40 625,
// 04 40 525, 05 30 625, 06 30 525).
inline uint8_t D10Variant(mxf::VideoFormat format, bool ntsc) {
    const uint8_t base = format == mxf::ksVideoFormat_IMX40   ? 3
                         : format == mxf::ksVideoFormat_IMX30 ? 5
                                                              : 1;
    return uint8_t(base + (ntsc ? 1 : 0));
}

// The record the export fills for a D-10 or DV file: the raster of the line
// standard (per field), the sound wrapping of the format, 10:00:00:00 at 25
// and 01:00:00;00 (drop frame) at 29.97.
inline NvMxfComposition SdComposition(mxf::VideoFormat format, bool ntsc, uint32_t channels,
                                      uint32_t frames, bool bits24 = false) {
    const bool dv = format == mxf::ksVideoFormat_DV25;
    NvMxfComposition c;
    c.SetEditRate(ntsc ? ER_29_97 : ER_25);
    c.SetVideoFormat(format);
    c.SetAudioCompression(dv ? mxf::AUDIO_COMPRESSION_WAVE : mxf::AUDIO_COMPRESSION_AES3);
    c.SetAudioChannelCount(channels);
    c.SetAudioQuantization(bits24 ? mxf::AUDIO_QUANTIZATION_24 : mxf::AUDIO_QUANTIZATION_16);
    c.SetDuration(frames);
    if (dv) {
        const uint32_t height = ntsc ? 240 : 288;
        c.SetStoredSize(720, height);
        c.SetSampledSize(720, height);
        c.SetDisplay(720, height, 0, 0);
        c.SetVideoLineMap(23, ntsc ? 285 : 335);
    } else if (ntsc) {
        c.SetStoredSize(720, 256);  // 26 lines of VBI above 486 active lines
        c.SetSampledSize(720, 256);
        c.SetDisplay(720, 243, 0, 13);
        c.SetVideoLineMap(7, 270);
    } else {
        c.SetStoredSize(720, 304);  // 32 lines of VBI above 576 active lines
        c.SetSampledSize(720, 304);
        c.SetDisplay(720, 288, 0, 16);
        c.SetVideoLineMap(7, 320);
    }
    c.SetAspectRatio(4, 3);
    if (!dv) {
        mxf::UL coding = kD10Coding50_625;
        coding[15] = D10Variant(format, ntsc);
        c.SetPictureEssenceCoding(coding);
    }
    c.SetStartTimecode(ntsc ? TCConstruct(1, 0, 0, 0, 30, true)
                            : TCConstruct(10, 0, 0, 0, 25, false));
    c.SetCreationTime({2021, 3, 4, 5, 6, 7, 88});
    c.SetModificationTime({2022, 11, 12, 13, 14, 15, 99});
    return c;
}

// IMX 50 at 25.
inline NvMxfComposition D10Composition(uint32_t channels, uint32_t frames, bool bits24 = false) {
    return SdComposition(mxf::ksVideoFormat_IMX50, false, channels, frames, bits24);
}

// DV 25 at 29.97, 16-bit sound.
inline NvMxfComposition DvComposition(uint32_t channels, uint32_t frames) {
    return SdComposition(mxf::ksVideoFormat_DV25, true, channels, frames);
}

// The constant-package layout of the D-10 and DV encoders with the picture
// slot, labels and package size of a TestLayout, at any rate the base takes.
class TestEncode : public mxf::ConstantPackageEncode {
public:
    TestEncode(const NvMxfComposition* comp, const TestLayout& layout)
        : mxf::ConstantPackageEncode(comp), m_systemItemLabel(layout.systemItemLabel) {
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
        Layout l;
        l.firstFormat = mxf::ksVideoFormat_IMX50;
        l.lastFormat = mxf::ksVideoFormat_LongGOP;
        l.pictureElementKey = layout.pictureKey;
        l.containers = {m_essenceContainerLabel, mxf::kAES3FrameWrappedLabel,
                        mxf::kMultipleWrappingsLabel};
        l.headerContainers = l.bodyContainers = IsAES3Wrapping() ? 1 : 3;
        SetLayout(l);
    }

    // The protected helpers, for the tests that drive them alone.
    using mxf::Encode::AppendHeader;
    using mxf::Encode::BuildCDCIDescriptor;
    using mxf::Encode::FillHeaderToKAG;
    using mxf::Encode::ResetHeader;

    const mxf::UL& GetEssenceContainerLabel() const override { return m_systemItemLabel; }

private:
    mxf::UL m_systemItemLabel;
};

}  // namespace mxftest
