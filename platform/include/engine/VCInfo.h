#pragma once

// The engine's table of legacy compressions (video compression ids, VCIDs).
// Codec-toolkit compressions (dynamic VCIDs) are not in it: VCInfo::Get
// answers null for them; the vc* queries answer for both kinds.
//
// Heights follow the engine's per-picture convention: the display and stored
// heights of an interlaced compression are those of one field, of a
// progressive compression those of the frame.

#include <cstddef>
#include <cstdint>

#include "engine/FrameLayout.h"
#include "engine/ProjectType.h"

// Engine profile codes of the long-GOP MPEG-2 compressions.
constexpr int32_t kVCProfile_Main = 4;
constexpr int32_t kVCProfile_422 = 64;

// Label kinds of vcSName.
constexpr int32_t kVCLabel_Long = 1;
constexpr int32_t kVCLabel_Short = 2;

constexpr size_t kVCNameSize = 64;

// Chroma subsampling kinds of a compression's pictures.
enum ChromaSubsampling_t : uint8_t {
    kChroma_444 = 0,
    kChroma_411 = 1,
    kChroma_420 = 2,
    kChroma_422 = 3,
};

class VCInfo {
public:
    // The compression as the video format knows it; null when the format has
    // no such compression (an SD compression in an HD format, DV of the other
    // SD standard, an unknown or dynamic id).
    static const VCInfo* Get(uint32_t vcid, videoFormat_t videoFormat);

    uint32_t GetID() const { return m_id; }
    // The video format of the compression's own raster.
    videoFormat_t GetVideoFormat() const { return m_videoFormat; }
    bool IsLongGOP() const { return m_gopLength > 1; }
    int32_t GetProfile() const { return m_profile; }
    int32_t GetBitRate() const { return m_bitRate; }  // bits per second
    // 1 = 4:3, 2 = 16:9.
    uint32_t GetAspectRatio() const { return m_aspectRatio; }
    double GetFrameRate() const { return static_cast<double>(m_rateNum) / m_rateDen; }
    bool IsProgressive() const { return m_progressive; }
    uint16_t GetDisplayWidth() const { return m_displayWidth; }
    uint16_t GetDisplayHeight() const { return m_displayHeight; }
    uint16_t GetStoredWidth() const { return m_storedWidth; }
    uint16_t GetStoredHeight() const { return m_storedHeight; }
    uint16_t GetGOPLength() const { return m_gopLength; }  // 1: intra-frame
    // The raster of the stored samples, per picture (the stored raster).
    uint16_t GetSampledWidth() const { return m_storedWidth; }
    uint16_t GetSampledHeight() const { return m_storedHeight; }
    // Interlaced compressions store their two fields one after the other.
    uint32_t GetFrameLayout() const {
        return m_progressive ? kFrameLayout_FullFrame : kFrameLayout_SeparateFields;
    }
    ChromaSubsampling_t GetChromaSubsampling() const { return m_chroma; }
    // The first coded line of field 1 (field 0) and of field 2 (field 1; 0
    // when progressive) in the numbering of the compression's video standard.
    uint32_t GetVideoLineMap(int32_t field) const;

    struct Values {
        uint32_t id;
        videoFormat_t videoFormat;
        int32_t profile;
        int32_t bitRate;
        uint32_t aspectRatio;
        int32_t rateNum;
        int32_t rateDen;
        bool progressive;
        uint16_t displayWidth;
        uint16_t displayHeight;
        uint16_t storedWidth;
        uint16_t storedHeight;
        uint16_t gopLength;
        ChromaSubsampling_t chroma;
    };
    constexpr explicit VCInfo(const Values& v)
        : m_id(v.id),
          m_videoFormat(v.videoFormat),
          m_profile(v.profile),
          m_bitRate(v.bitRate),
          m_aspectRatio(v.aspectRatio),
          m_rateNum(v.rateNum),
          m_rateDen(v.rateDen),
          m_progressive(v.progressive),
          m_displayWidth(v.displayWidth),
          m_displayHeight(v.displayHeight),
          m_storedWidth(v.storedWidth),
          m_storedHeight(v.storedHeight),
          m_gopLength(v.gopLength),
          m_chroma(v.chroma) {}

private:
    uint32_t m_id;
    videoFormat_t m_videoFormat;
    int32_t m_profile;
    int32_t m_bitRate;
    uint32_t m_aspectRatio;
    int32_t m_rateNum;
    int32_t m_rateDen;
    bool m_progressive;
    uint16_t m_displayWidth;
    uint16_t m_displayHeight;
    uint16_t m_storedWidth;
    uint16_t m_storedHeight;
    uint16_t m_gopLength;
    ChromaSubsampling_t m_chroma;
};

// The engine's compression list: how many ids it holds and the id at an index
// (0 to vcNum() - 1; 0 outside). Each id of the table is listed once, in the
// table's order; dynamic compressions are not listed.
int32_t vcNum();
uint32_t vcGetOneID(int32_t index);

// Whether the compression (legacy or dynamic) is long-GOP.
bool vcIsLongGOP(uint32_t vcid);
// 1 when the compression's pictures are progressive, 0 when interlaced or unknown.
int32_t vcProgressive(uint32_t vcid);
// Bits per component of the compression's pictures in the video format (the
// last two arguments are the engine's reserved flags, 0); 0 for an unknown id.
int32_t vcGetBitsPerComponent(uint32_t vcid, videoFormat_t videoFormat, int32_t reserved1,
                              int32_t reserved2);
// Whether the compression (legacy or dynamic) is AVC long GOP.
bool vcIsAVCLongGOP(uint32_t vcid);
// Whether the compression is one of the XDCAM HD family (long-GOP MPEG-2 HD:
// XDCAM HD, HD422 and EX), or a dynamic compression of one.
bool vcIsXDCAMHD(uint32_t vcid);
// Whether the compression codes 10-bit pictures.
bool vcIs10Bit(uint32_t vcid);
// Whether the id is one of the engine's Hexor compressions (1235 to 1239:
// LB, SQ, HQ, HQX, 444).
bool vcIsNerovaHD(uint32_t vcid);
// Whether the id is one of the engine's DV100 compressions (2400 to 2403:
// 1080i 50, 1080i 59.94, 720p 59.94, 720p 50). Their table rate is nominal:
// the project's rate is the one they are played at.
bool vcIsDV100(uint32_t vcid);
// Whether the compression is installed and usable.
bool vcAvailable(uint32_t vcid);
// The compression's name of the label kind (kVCLabel_Short or kVCLabel_Long);
// an empty text for an unknown id. The name always fits and is terminated.
void vcSName(uint32_t vcid, char (&name)[kVCNameSize], int32_t labelKind);

// Queries of the QuickTime exports.
class QelTargetFormat;
// Whether pictures of the compression need its codec toolkit's coder (a
// dynamic compression).
bool vcIsCodecDependent(uint32_t vcid);
// Whether the id is an uncompressed RGB compression (none of the table is).
bool vcIsUncompressedRGB(uint32_t vcid);
// Whether the compression is one of an SD video format (NTSC or PAL).
bool vcIsSD(uint32_t vcid);
// Whether the compression is ProRes (a dynamic compression of that family).
bool vcIsProRes(uint32_t vcid);
// Whether media of the compression only play in a project of the target
// format's kind and export wrongly otherwise: SD media in an HD target format
// or HD media in an SD one. The flags are the engine's reserved ones.
bool vcPlayOnlySDHDCheck(uint32_t vcid, bool reserved1, const QelTargetFormat& target,
                         bool reserved2);
// The display raster of the compression's frames in the video format (both
// fields: 486 lines for NTSC D-10) and its display value (1 = 4:3, 2 = 16:9);
// zeros for an unknown compression. `further` and `reserved` may be null.
void vcDisplaySize(uint32_t vcid, videoFormat_t videoFormat, int16_t* width, int16_t* height,
                   int16_t* further, int32_t* displayValue, void* reserved);
// Fields per frame: 1 progressive, 2 interlaced (2 for an unknown compression).
int32_t vcNumFields(uint32_t vcid);
// Bytes that pad a sample of `size` bytes to the next multiple of `alignment`.
int32_t vcCalcFillerForAlignedSample(int32_t size, int32_t alignment);
// The video format of a compression's pictures of that sampled height (the
// rate is not used): 486 and 480 NTSC, 576 and 608 PAL, 720 720p, 1080 and 1088
// 1080i (1080p for a progressive compression); kVideoFormat_Other otherwise.
videoFormat_t vcInferVideoFormat(uint32_t vcid, int32_t sampledHeight, int32_t rate);
// The video format that a compressed sample's signal standard names.
videoFormat_t convertSignalStandardToVideoFormat(int32_t signalStandard);
