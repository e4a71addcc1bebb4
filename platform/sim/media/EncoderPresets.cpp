// Encoder settings of the formats the exporters write.

#include <stdexcept>

#include "qelsim/MediaEncode.h"

namespace qelsim {
namespace {

// Builds EncoderSettings values for MPEG-2, DV, AVC and VC-3 from a few parameters. Two base
// builders fill in raster, rate and aspect, one for 720-wide interlaced video and one for 16:9
// long-GOP streams, and the public functions add chroma, rate control and profile on top. HDV and
// XDCAM HD go through Mpeg2LongGopSettings, so a change to its profile, level or VBV choice
// reaches them too. Nothing is kept between calls, and a field that is not assigned keeps its
// default from EncoderSettings.
constexpr uint8_t k422AtMain = 0x85;
constexpr uint8_t k422AtHigh = 0x82;
constexpr uint8_t kMainAtHigh1440 = 0x46;
constexpr uint8_t kMainAtHigh = 0x44;
constexpr uint8_t kMainAtMain = 0x48;

// VBV buffer sizes: the largest each profile and level allows.
constexpr int64_t kVbvMainAtMain = 1'835'008;
constexpr int64_t kVbv422AtMain = 9'437'184;
constexpr int64_t kVbvMainAtHigh1440 = 7'340'032;
constexpr int64_t kVbvMainAtHigh = 9'781'248;
constexpr int64_t kVbv422AtHigh = 47'185'920;

// Cross-multiplies in 64 bits, so nothing is rounded and unreduced fractions match: 50/2 equals
// 25/1 because 50 * 1 == 25 * 2.
bool IsRate(int32_t num, int32_t den, int32_t n, int32_t d) {
    return int64_t(num) * d == int64_t(n) * den;
}

// A 16:9 long-GOP stream.
EncoderSettings LongGop(VideoCodec codec, int32_t width, int32_t height, int32_t rateNum,
                        int32_t rateDen, bool interlaced) {
    EncoderSettings s;
    s.codec = codec;
    s.width = width;
    s.height = height;
    s.rateNum = rateNum;
    s.rateDen = rateDen;
    s.interlaced = interlaced;
    s.aspectNum = 16;
    s.aspectDen = 9;
    // Mpeg2LongGopSettings keeps this value; AvcSettings replaces it with its own argument.
    s.bFrames = 2;
    return s;
}

// 720 pixels wide, interlaced, 25 or 30000/1001 frames per second.
EncoderSettings StandardDefinition(VideoCodec codec, bool is625, int32_t aspectNum,
                                   int32_t aspectDen) {
    EncoderSettings s;
    s.codec = codec;
    s.width = 720;
    s.height = is625 ? 576 : 480;
    s.rateNum = is625 ? 25 : 30000;
    s.rateDen = is625 ? 1 : 1001;
    s.interlaced = true;
    s.aspectNum = aspectNum;
    s.aspectDen = aspectDen;
    return s;
}

// Setting the minimum as well is what makes the rate constant. The variable-rate presets set only
// bitRate and maxRate.
void Cbr(EncoderSettings& s, int64_t bitRate) { s.bitRate = s.maxRate = s.minRate = bitRate; }

// The GOP of the XDCAM and HDV formats: 15 at 30000/1001 and 60000/1001, else 12.
int32_t HalfSecondGop(int32_t rateNum, int32_t rateDen) {
    // The match is exact: 30/1 is not 30000/1001 (30 * 1001 = 30030, not 30000), so it gets 12.
    return IsRate(rateNum, rateDen, 30000, 1001) || IsRate(rateNum, rateDen, 60000, 1001) ? 15 : 12;
}

}  // namespace

EncoderSettings D10Settings(int32_t mbps, bool is625, int32_t aspectNum, int32_t aspectDen) {
    if (mbps != 30 && mbps != 40 && mbps != 50) throw std::invalid_argument("D-10: 30, 40 or 50");
    EncoderSettings s = StandardDefinition(VideoCodec::Mpeg2, is625, aspectNum, aspectDen);
    s.chroma = ChromaFormat::k422;
    // Replaces the base height with one 32 lines taller (576 to 608, 480 to 512).
    s.height = is625 ? 608 : 512;
    s.blankTop = is625 ? 16 : 13;
    s.mpeg2ProfileAndLevel = k422AtMain;
    // Constant bit rate by padding each picture to the frame size (bit rate /
    // frame rate / 8, truncated); the coder itself only keeps under it, since
    // its own stuffing cannot fill simple pictures.
    // The coder's rate is that of whole frames of that size, so that its
    // buffer of one frame holds what a frame may use.
    const int64_t nominal = int64_t(mbps) * 1'000'000;
    // At 50 Mbit/s, 25 frames per second give 50,000,000 / 200 = 250,000 bytes, and 30000/1001
    // gives 208,541 after truncation. The product with rateDen passes 32 bits, so nominal has to
    // be 64-bit.
    s.fixedPictureBytes = int32_t(nominal * s.rateDen / (int64_t(s.rateNum) * 8));
    s.vbvBits = int64_t(s.fixedPictureBytes) * 8;
    // Derived from the truncated size, so it can fall just below nominal: 208,541 bytes are
    // 1,668,328 bits, which at 30000/1001 make 49,999,840 bit/s. It has to follow the two lines
    // above.
    s.bitRate = s.maxRate = s.vbvBits * s.rateNum / s.rateDen;
    return s;
}

EncoderSettings DvSettings(int32_t mbps, bool is625, int32_t aspectNum, int32_t aspectDen) {
    if (mbps != 25 && mbps != 50) throw std::invalid_argument("DV: 25 or 50");
    EncoderSettings s = StandardDefinition(VideoCodec::Dv, is625, aspectNum, aspectDen);
    // The requested rate is not stored in the settings; it shows only in this chroma choice. The
    // line standard matters at 25 Mbit/s alone.
    s.chroma = mbps == 50 ? ChromaFormat::k422 : is625 ? ChromaFormat::k420 : ChromaFormat::k411;
    s.topFieldFirst = false;
    return s;
}

EncoderSettings Mpeg2LongGopSettings(int32_t width, int32_t height, int32_t rateNum,
                                     int32_t rateDen, bool interlaced, int64_t bitRate, bool cbr,
                                     ChromaFormat chroma, int32_t gopLength) {
    EncoderSettings s = LongGop(VideoCodec::Mpeg2, width, height, rateNum, rateDen, interlaced);
    s.chroma = chroma;
    s.gopLength = gopLength;
    if (cbr) {
        Cbr(s, bitRate);
    } else {
        // Variable rate: the given rate is target and ceiling at once, and minRate keeps its
        // default.
        s.bitRate = s.maxRate = bitRate;
    }
    // Used for 4:2:0 only. The 4:2:2 test below allows 608 lines at Main level, enough for a
    // 576-line picture with 32 extra lines.
    const bool standard = width <= 720 && height <= 576;
    if (chroma == ChromaFormat::k422) {
        s.mpeg2ProfileAndLevel = width <= 720 && height <= 608 ? k422AtMain : k422AtHigh;
        // High level takes half of the largest buffer, 23,592,960 bits; the other branches take
        // the full maximum.
        s.vbvBits = s.mpeg2ProfileAndLevel == k422AtHigh ? kVbv422AtHigh / 2 : kVbv422AtMain;
    } else if (standard) {
        s.mpeg2ProfileAndLevel = kMainAtMain;
        s.vbvBits = kVbvMainAtMain;
    } else if (cbr && width <= 1440 && bitRate <= 25'000'000) {
        s.mpeg2ProfileAndLevel = kMainAtHigh1440;
        s.vbvBits = kVbvMainAtHigh1440;
    } else {
        s.mpeg2ProfileAndLevel = kMainAtHigh;
        s.vbvBits = kVbvMainAtHigh;
    }
    return s;
}

EncoderSettings HdvSettings(int32_t lines, int32_t rateNum, int32_t rateDen) {
    if (lines == 1080) {
        return Mpeg2LongGopSettings(1440, 1080, rateNum, rateDen, true, 25'000'000, true,
                                    ChromaFormat::k420, HalfSecondGop(rateNum, rateDen));
    }
    if (lines != 720) throw std::invalid_argument("HDV: 1080 or 720 lines");
    // Doubling the GOP with the rate keeps its duration: 12 pictures at 50 per second and 6 at 25
    // both last 0.24 s.
    const bool fields = IsRate(rateNum, rateDen, 50, 1) || IsRate(rateNum, rateDen, 60000, 1001);
    // A 1280-wide constant stream at 19.7 Mbit/s lands in the High-1440 branch of
    // Mpeg2LongGopSettings, so the level can only be raised after this call.
    EncoderSettings s = Mpeg2LongGopSettings(1280, 720, rateNum, rateDen, false, 19'700'000, true,
                                             ChromaFormat::k420, fields ? 12 : 6);
    // 1280 x 720 at 59.94 Hz exceeds the sample rate of High-1440: it is High.
    if (IsRate(rateNum, rateDen, 60000, 1001)) s.mpeg2ProfileAndLevel = kMainAtHigh;
    return s;
}

EncoderSettings XdcamHdSettings(int32_t mbps, int32_t rateNum, int32_t rateDen, bool interlaced) {
    const int32_t gop = HalfSecondGop(rateNum, rateDen);
    switch (mbps) {
        // The label is nominal: 18 stands for 17.5 Mbit/s. 18 and 35 are variable, 25 and 50
        // constant.
        case 18:
            return Mpeg2LongGopSettings(1440, 1080, rateNum, rateDen, interlaced, 17'500'000, false,
                                        ChromaFormat::k420, gop);
        case 25:
            return Mpeg2LongGopSettings(1440, 1080, rateNum, rateDen, interlaced, 25'000'000, true,
                                        ChromaFormat::k420, gop);
        case 35:
            return Mpeg2LongGopSettings(1440, 1080, rateNum, rateDen, interlaced, 35'000'000, false,
                                        ChromaFormat::k420, gop);
        // The one rate with the full 1920 width and 4:2:2, which leads to the 4:2:2 High profile
        // and its halved buffer.
        case 50:
            return Mpeg2LongGopSettings(1920, 1080, rateNum, rateDen, interlaced, 50'000'000, true,
                                        ChromaFormat::k422, gop);
        default:
            throw std::invalid_argument("XDCAM HD: 18, 25, 35 or 50 Mbit/s");
    }
}

EncoderSettings AvcSettings(int32_t width, int32_t height, int32_t rateNum, int32_t rateDen,
                            int64_t bitRate, int32_t gopLength, int32_t bFrames,
                            ChromaFormat chroma, bool interlaced) {
    EncoderSettings s = LongGop(VideoCodec::Avc, width, height, rateNum, rateDen, interlaced);
    // A capped rate, not a constant one: minRate is left at its default.
    s.bitRate = bitRate;
    s.maxRate = bitRate;
    s.vbvBits = bitRate;  // one second
    s.gopLength = gopLength;
    s.bFrames = bFrames;
    s.closedGop = true;
    s.chroma = chroma;
    return s;
}

EncoderSettings Vc3Settings(int32_t width, int32_t height, int32_t rateNum, int32_t rateDen,
                            Vc3Profile profile, bool interlaced) {
    // Filled directly instead of through LongGop, which would also set bFrames. No bit rate is set
    // either; the profile is passed on in vc3Profile.
    EncoderSettings s;
    s.codec = VideoCodec::Vc3;
    s.width = width;
    s.height = height;
    s.chroma = ChromaFormat::k422;
    s.rateNum = rateNum;
    s.rateDen = rateDen;
    s.interlaced = interlaced;
    s.aspectNum = 16;
    s.aspectDen = 9;
    s.vc3Profile = profile;
    return s;
}

}  // namespace qelsim
