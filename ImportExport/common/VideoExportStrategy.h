#pragma once

// The base of the desktop and analysis exporters' video strategies (QuickTime,
// AVI, Windows Media, Dolby Vision): it asks the engine for uncompressed frames
// of its pixel format with 8-bit components, answers the setting's raster and
// field order, and gives derived strategies the frame copies they share. A
// derived strategy supplies IsXDCAMHDAncData and ProcessSample.

#include <cstdint>

#include "engine/Attributes.h"
#include "engine/IExportSetting.h"
#include "engine/VideoExportStrategyIntf.h"
#include "engine/VideoVitals.h"

#include "ImportExport/QelExport.h"

class QEL_EXPORT VideoExportStrategy : public VideoExportStrategyIntf {
public:
    // The setting is not owned; every query that reads it needs it.
    VideoExportStrategy(IExportSetting* setting, QEL::AttrPixelFormat pixelFormat);
    VideoExportStrategy(const VideoExportStrategy& other);
    VideoExportStrategy& operator=(const VideoExportStrategy& other);
    ~VideoExportStrategy() override;

    void SetExportConsumer(GenVideoExpConsumer* consumer) override;
    bool ShouldDoQuickExport() override;
    bool GetInputCodecSpec(int32_t* spec) override;
    void PreLoad(APlayer* player, const videoVitals_t& vitals, const VideoInfo_t& info) override;
    void EarlyPreLoad(PlayThing* thing, APlayer* player) override;
    void PostOp() override;
    // Clears *flag, then asks for uncompressed frames; the compression is not consulted.
    bool CheckCompressionType(PlayThing* thing, uint32_t compression, bool* flag) override;
    bool CheckPixelFormat(PlayThing* thing) override;
    bool CheckComponentFormat(PlayThing* thing) override;
    QEL::AttrComponentFormat GetComponentFormat() override;
    bool CheckPageSize(PlayThing* thing) override;
    // {'UDEF', -1, false}; the play thing is not asked.
    QEL::AttrFrameLayout GetRequiredFrameLayout(PlayThing* thing) override;
    // The setting's field order is 1; destination width and height. Without a
    // setting: the assertion "m_pExportSetting != NULL", then 0.
    unsigned char FrameIsFieldOneTopped() override;
    int16_t GetDestWidth() override;
    int16_t GetDestHeight() override;
    int32_t GetSamplesToRead(int32_t n) override;
    using VideoExportStrategyIntf::ProcessSample;
    // True exactly when pending < 1.
    bool ShouldContinueToProcessSample(int32_t pending) override;
    bool HasDataForFrame(int32_t frame) override;
    bool UseQuickTimeMemoryFunction() override;
    bool UpdateConsumerVideoVitals(videoVitals_t& vitals, NVS::AVideoSample* sample) override;
    void DumpDottyLabel(std::ostream& out) override;

protected:
    // Copies the frame of src into dst without the black lines that info marks
    // above and below each field, so that height - (top + bottom) x fields
    // lines stay: one field in one block; two fields merged into one frame
    // when full frames are asked (binExportGetFullFrame), else built by doubling
    // each line of the first field. Rows are width x bytesPerPixel x
    // componentFactor bytes; dst must hold the source frame. Stores the width
    // and the lines kept through the pointers that are not null. Black-line
    // counts that leave no line raise "CORE_INVALID_VALUE" before any copy.
    void StripBlackLinesAndMergeIntoFrame(char* dst, char* src, const videoVitals_t& vitals,
                                          const VideoInfo_t& info, int32_t bytesPerPixel,
                                          int32_t componentFactor, int16_t* outHeight,
                                          int16_t* outWidth);
    // The same, resized to the setting's destination raster in the target
    // format's YUV colour space (RGB pixel formats are resized as RGB): one
    // field whole; two fields only with full frames, each field resized, then
    // merged. Two fields without full frames raise the XError "Not Supported !";
    // a work buffer that cannot be had raises "CORE_MEM_ALLOC_FAILED".
    void StripBlackLinesResizeAndMergeIntoFrame(char* dst, char* src, const videoVitals_t& vitals,
                                                const VideoInfo_t& info, int32_t bytesPerPixel,
                                                int32_t componentFactor, int16_t* outHeight,
                                                int16_t* outWidth);

    IExportSetting* m_pExportSetting;
    GenVideoExpConsumer* mp_exportConsumer;
    QEL::AttrPixelFormat m_pixelFormat;
    int32_t m_reserved;
};

// Copies an image of 4 x unitsPerPixel bytes per pixel into the destination
// raster, centred: padded with `fill` bytes where the destination is larger,
// cropped where it is smaller. Vertical margins are half the difference, made
// even (so interlaced pictures keep their field parity); horizontal ones half
// the difference, rounded toward zero, the rest of a wider destination on the
// right. Negative sizes raise "CORE_INVALID_VALUE".
void CenterCropOrPadImage(const uint8_t* src, int srcHeight, int srcWidth, uint8_t* dst,
                          int dstHeight, int dstWidth, uint8_t fill, uint8_t unitsPerPixel);

// True when the engine's target format is of the kind 1 (a 720p raster).
bool IsTargetFormatFlagSet();
