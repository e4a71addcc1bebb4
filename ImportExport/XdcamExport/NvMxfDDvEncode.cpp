#include "ImportExport/XdcamExport/NvMxfDDvEncode.h"

namespace NvGenericXDCAM_MXF {
namespace {

// SMPTE 383M DV-DIF containers (frame wrapped) and 25 Mbit/s codings; the
// 15th byte names the line count (01: 525, 02: 625).
constexpr UL DvContainerLabel(uint8_t lines) {
    return {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01,  0x01,
            0x0d, 0x01, 0x03, 0x01, 0x02, 0x02, lines, 0x01};
}
constexpr UL DvCodingLabel(uint8_t lines) {
    return {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01,  0x01,
            0x04, 0x01, 0x02, 0x02, 0x02, 0x01, lines, 0x00};
}

// A DIF frame: 10 (525) or 12 (625) sequences of 12000 bytes.
constexpr uint32_t kDvFrame525 = 120000;
constexpr uint32_t kDvFrame625 = 144000;
constexpr uint32_t kDvSlot525 = 120320;
constexpr uint32_t kDvSlot625 = 144384;

// Byte 12 of the UMIDs of a DV file's packages.
constexpr uint8_t kDvUMIDInstanceType = 0x43;

}  // namespace

DvEncode::DvEncode(const NvMxfComposition* composition) : ConstantPackageEncode(composition) {
    uint8_t lines = 0;
    if (EqualExactEditRate(m_editRate, ER_29_97)) {
        lines = 0x01;
        m_maxPictureSize = kDvFrame525;
        m_pictureSlotSize = kDvSlot525;
        m_chromaSubsampling = {4, 1};  // IEC 61834: 4:1:1 at 525 lines
    } else if (EqualExactEditRate(m_editRate, ER_25)) {
        lines = 0x02;
        m_maxPictureSize = kDvFrame625;
        m_pictureSlotSize = kDvSlot625;
        m_chromaSubsampling = {2, 2};  // 4:2:0 at 625 lines
    } else {
        Stop("NvGenericXDCAM_MXF::DvEncode invalid edit rate for this encoder");
    }
    m_essenceContainerLabel = DvContainerLabel(lines);
    m_pictureEssenceCoding = DvCodingLabel(lines);
    m_contentPackageSize = m_channelCount * m_soundSlotSize + kSystemItemSize + m_pictureSlotSize;
    m_pictureTrackNumber = 0x18010100;  // the last four bytes of the DV element key
    m_umidPrefix[11] = kDvUMIDInstanceType;

    Layout layout;
    layout.firstFormat = ksVideoFormat_DV25;
    layout.lastFormat = ksVideoFormat_DV25;
    layout.pictureElementKey = kDVPictureElementKey;
    layout.containers = {m_essenceContainerLabel, kAES3FrameWrappedLabel, kMultipleWrappingsLabel};
    layout.headerContainers = 3;
    layout.bodyContainers = 3;
    layout.footerTrace = "\nDV Footer offset ";
    SetLayout(layout);
}

DvEncode::~DvEncode() = default;

const UL& DvEncode::GetEssenceContainerLabel() const { return kMultipleWrappingsLabel; }

}  // namespace NvGenericXDCAM_MXF
