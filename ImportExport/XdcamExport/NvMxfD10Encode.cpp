#include "ImportExport/XdcamExport/NvMxfD10Encode.h"

#include <array>

namespace NvGenericXDCAM_MXF {
namespace {

// SMPTE 386M D-10 container label (frame wrapped, with the AES3 element);
// byte 15 names the bit rate and the line count.
constexpr UL D10ContainerLabel(uint8_t variant) {
    return {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01,    0x01,
            0x0d, 0x01, 0x03, 0x01, 0x02, 0x01, variant, 0x01};
}

// The content package of each rate and bit rate: package size P, picture
// slot V, largest picture (the coded frame size at the bit rate), label. The
// sound slot, P - 512 - V, is 51712 bytes at 29.97 and 61952 at 25.
struct D10Format {
    bool ntsc;  // 30000/1001; else 25/1
    VideoFormat format;
    uint32_t packageSize;
    uint32_t pictureSlot;
    uint32_t maxPicture;
    UL label;
};
constexpr std::array<D10Format, 6> kD10Formats = {{
    {true, ksVideoFormat_IMX50, 261120, 208896, 208541, D10ContainerLabel(0x02)},
    {true, ksVideoFormat_IMX40, 219136, 166912, 166833, D10ContainerLabel(0x04)},
    {true, ksVideoFormat_IMX30, 177664, 125440, 125125, D10ContainerLabel(0x06)},
    {false, ksVideoFormat_IMX50, 312832, 250368, 250000, D10ContainerLabel(0x01)},
    {false, ksVideoFormat_IMX40, 262656, 200192, 200000, D10ContainerLabel(0x03)},
    {false, ksVideoFormat_IMX30, 212992, 150528, 150000, D10ContainerLabel(0x05)},
}};

}  // namespace

D10Encode::D10Encode(const NvMxfComposition* composition) : ConstantPackageEncode(composition) {
    const bool ntsc = EqualExactEditRate(m_editRate, ER_29_97);
    if (!ntsc && !EqualExactEditRate(m_editRate, ER_25)) {
        Stop("NvGenericXDCAM_MXF::D10Encode invalid edit rate for this encoder");
    }
    const VideoFormat format = composition->GetVideoFormat();
    const D10Format* row = nullptr;
    for (const D10Format& f : kD10Formats) {
        if (f.ntsc == ntsc && f.format == format) row = &f;
    }
    if (row == nullptr) Stop("NvGenericXDCAM_MXF::D10Encode invalid xdcam format");

    m_contentPackageSize = row->packageSize;
    m_pictureSlotSize = row->pictureSlot;
    m_maxPictureSize = row->maxPicture;
    m_essenceContainerLabel = row->label;
    m_multipleDescriptorLabel = row->label;

    Layout layout;
    layout.firstFormat = ksVideoFormat_IMX50;
    layout.lastFormat = ksVideoFormat_IMX30;
    layout.pictureElementKey = kD10PictureElementKey;
    // A body pack would also name the AES3 element's container.
    layout.containers = {row->label, kAES3FrameWrappedLabel, {}};
    layout.headerContainers = 1;
    layout.bodyContainers = 2;
    layout.footerTrace = "\nD10 nFooter offset ";
    SetLayout(layout);
}

D10Encode::~D10Encode() = default;

const UL& D10Encode::GetEssenceContainerLabel() const { return m_essenceContainerLabel; }

}  // namespace NvGenericXDCAM_MXF
