#pragma once

// The engine stand-in's video encoders: real MPEG-2 (long GOP and intra),
// DV, AVC and VC-3 (the Hexor family, as DNxHR) elementary streams, made
// with FFmpeg's libavcodec from the generated pictures of qelsim/Media.h, so
// that an exported file decodes with ffmpeg and each picture still tells its
// frame.
//
//   qelsim::VideoEncoder encoder(qelsim::HdvSettings(1080, 25, 1));
//   for (int64_t f = 0; f < 24; ++f)
//       for (auto& picture : encoder.EncodeGenerated(sourceId, f)) Write(picture.bytes);
//   for (auto& picture : encoder.Flush()) Write(picture.bytes);
//
// Pictures come out in decode order, each with its bytes exactly as the
// elementary stream holds them: an MPEG-2 picture that opens a GOP carries the
// sequence header (and extensions) and the GOP header before its picture
// header, the last picture of a stream ends with the sequence end code; an AVC
// key frame carries SPS and PPS. Concatenated, the pictures are the stream.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qelsim/Media.h"

namespace qelsim {

enum class VideoCodec { Mpeg2, Dv, Avc, Vc3 };
// The VC-3 profiles of the Hexor compressions: 4:2:2 at 8 bits (LB, SQ, HQ)
// or 10 bits (HQX). Every picture of one profile and raster has the same size.
enum class Vc3Profile { Lb, Sq, Hq, Hqx };
enum class ChromaFormat { k420, k422, k411 };

struct EncoderSettings {
    VideoCodec codec = VideoCodec::Mpeg2;
    int32_t width = 0;  // coded raster
    int32_t height = 0;
    ChromaFormat chroma = ChromaFormat::k420;
    int32_t rateNum = 25;  // frames per second: rateNum / rateDen
    int32_t rateDen = 1;
    bool interlaced = false;
    bool topFieldFirst = true;  // interlaced only
    int32_t aspectNum = 4;      // display aspect ratio of the coded raster
    int32_t aspectDen = 3;
    // Black lines at the top of each field, inside the coded raster (the VBI
    // that D-10 carries); the picture is drawn below them.
    int32_t blankTop = 0;

    int64_t bitRate = 0;  // bits per second (not used by DV)
    int64_t maxRate = 0;  // 0: bitRate; minRate == maxRate == bitRate is CBR
    int64_t minRate = 0;
    int64_t vbvBits = 0;    // 0: the codec's default
    int32_t gopLength = 1;  // pictures from one I picture to the next; 1 is intra only
    int32_t bFrames = 0;    // B pictures between anchors (M - 1)
    bool closedGop = false;
    // MPEG-2 profile_and_level_indication: 0x85 4:2:2@ML, 0x82 4:2:2@HL,
    // 0x48 MP@ML, 0x46 MP@H-14, 0x44 MP@HL.
    uint8_t mpeg2ProfileAndLevel = 0x48;
    // I pictures also at scene changes (off: GOPs of exactly gopLength).
    bool sceneDetection = false;
    // MPEG-2: the time code of the first picture as "HH:MM:SS:FF" (";" before
    // the frames when drop-frame), counted on in the GOP headers; empty: 0.
    std::string gopTimecode{};
    // Every picture padded with zero stuffing to exactly this many bytes (D-10's
    // constant frame size); 0: as coded. A picture coded larger is an error.
    int32_t fixedPictureBytes = 0;
    Vc3Profile vc3Profile = Vc3Profile::Hq;  // VC-3 only
};

// Settings of the formats the exporters carry.
// D-10 (IMX) 30, 40 or 50 Mbit/s: 4:2:2 intra MPEG-2 422P@ML, 720 x 608 at 25
// fps (32 VBI lines) or 720 x 512 at 30000/1001 (26 VBI lines), interlaced top
// field first, every picture exactly bit rate / frame rate / 8 bytes (250000
// at 50 Mbit/s and 25 fps, 208541 at 29.97).
EncoderSettings D10Settings(int32_t mbps, bool is625, int32_t aspectNum = 4, int32_t aspectDen = 3);
// DV 25 (720 x 576 4:2:0 or 720 x 480 4:1:1) or DV 50 (4:2:2), bottom field first.
EncoderSettings DvSettings(int32_t mbps, bool is625, int32_t aspectNum = 4, int32_t aspectDen = 3);
// HDV: 1080 lines 1440 x 1080 interlaced (25 or 30000/1001, GOP 12 or 15) or
// 720 lines 1280 x 720 progressive (GOP 6, 12 at 50 and 59.94); MP@H-14 4:2:0,
// 25 Mbit/s (1080) or 19.7 Mbit/s (720) CBR, open GOPs with two B pictures.
EncoderSettings HdvSettings(int32_t lines, int32_t rateNum, int32_t rateDen);
// XDCAM HD: 18 (17.5), 25 and 35 Mbit/s 1440 x 1080 4:2:0 (MP@HL; 25 MP@H-14),
// 50 Mbit/s 1920 x 1080 4:2:2 (422P@HL, CBR); GOP 12 at 25/50 fields, 15 at
// 30000/1001 and 60000/1001, open, two B pictures.
EncoderSettings XdcamHdSettings(int32_t mbps, int32_t rateNum, int32_t rateDen, bool interlaced);
// Long-GOP MPEG-2 of any raster: open GOPs with two B pictures, 16:9, VBV at
// the level's largest. Profile and level: 4:2:2@ML or @HL by raster (4:2:2);
// MP@ML up to 720 x 576, MP@H-14 for constant rates up to 25 Mbit/s up to 1440
// wide (HDV, XDCAM HD 25), MP@HL otherwise. Constant rate when `cbr`, else
// variable up to bitRate.
EncoderSettings Mpeg2LongGopSettings(int32_t width, int32_t height, int32_t rateNum,
                                     int32_t rateDen, bool interlaced, int64_t bitRate, bool cbr,
                                     ChromaFormat chroma, int32_t gopLength);
// AVC long GOP (libx264, High or High 4:2:2 profile), closed GOPs of IDR
// pictures, SPS and PPS before each.
EncoderSettings AvcSettings(int32_t width, int32_t height, int32_t rateNum, int32_t rateDen,
                            int64_t bitRate, int32_t gopLength, int32_t bFrames,
                            ChromaFormat chroma = ChromaFormat::k420, bool interlaced = false);

// VC-3 intra pictures of any raster (DNxHR: frames only, so two fields are
// coded as one interleaved frame).
EncoderSettings Vc3Settings(int32_t width, int32_t height, int32_t rateNum, int32_t rateDen,
                            Vc3Profile profile, bool interlaced = false);

enum class PictureType : uint8_t { I = 1, P = 2, B = 3 };

struct CodedPicture {
    std::vector<uint8_t> bytes;  // as the elementary stream holds them
    int64_t frame = 0;           // display index in the stream, from 0
    int64_t decodeIndex = 0;     // position in decode order, from 0
    PictureType type = PictureType::I;
    // MPEG-2: the picture header's temporal_reference; AVC: the display offset
    // from its GOP's IDR picture.
    int32_t temporalReference = 0;
    bool keyFrame = false;  // I (MPEG-2, DV) or IDR (AVC)
    bool gopStart = false;  // carries the sequence/GOP headers (MPEG-2) or SPS/PPS (AVC)
};

class VideoEncoder {
public:
    // Raises the XError "CORE_UNABLE_TO_DO" ("str what" the reason) when the
    // codec cannot be opened with these settings.
    explicit VideoEncoder(const EncoderSettings& settings);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    const EncoderSettings& Settings() const;

    // What Encode takes: 8-bit 'Y422' at the coded raster, fields interleaved
    // in the settings' order, the settings' blank lines.
    PictureLayout InputLayout() const;

    // The next frame in display order; answers the pictures it completes (none
    // while B pictures are held back). Raises "CORE_UNABLE_TO_DO" on a coding
    // failure and after Flush.
    std::vector<CodedPicture> Encode(const uint8_t* picture);
    // RenderPicture(sourceId, frame, InputLayout()) and Encode.
    std::vector<CodedPicture> EncodeGenerated(uint32_t sourceId, int64_t frame);
    // The pictures still held; ends the stream.
    std::vector<CodedPicture> Flush();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qelsim
