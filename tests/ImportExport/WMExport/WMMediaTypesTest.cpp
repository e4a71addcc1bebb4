// The media types the Windows Media export gives the writer's inputs and a
// custom profile's streams, byte by byte against the public layouts of
// WAVEFORMATEX, WAVEFORMATEXTENSIBLE and VIDEOINFOHEADER.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Dialog.h"
#include "qelsim/Wm.h"
#include "win/System.h"

#include "ImportExport/WMExport/WMExportImpl.h"
#include "WMExportRun.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian fields, written one by one as the layouts list them.
struct Layout {
    Bytes bytes;
    // Takes the low 16 bits, low byte first, and drops the rest: 0xFFFE is stored as FE FF.
    // Returning the object itself lets the fields be chained in layout order.
    Layout& U16(uint32_t v) {
        for (int i = 0; i < 2; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Layout& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Layout& U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Adds exactly 16 bytes in the order GuidToBytes gives them, so the GUID fields need no
    // separate byte swapping here.
    Layout& Guid(const GUID& g) {
        uint8_t b[16];
        GuidToBytes(g, b);
        bytes.insert(bytes.end(), b, b + 16);
        return *this;
    }
};

// Builds the 18 bytes of a plain PCM format. The sample size is rounded up to whole bytes before
// it is multiplied by the channels: 16-bit stereo at 48000 Hz gives an alignment of 4 and 192000
// bytes a second. The last field is the size of the extra data, here 0.
Bytes WaveFormatEx(uint32_t channels, uint32_t rate, uint32_t bits) {
    const uint32_t align = channels * ((bits + 7) / 8);
    return Layout{}
        .U16(1)
        .U16(channels)
        .U32(rate)
        .U32(align * rate)
        .U16(align)
        .U16(bits)
        .U16(0)
        .bytes;
}

// Builds 40 bytes: the 18 of the plain layout plus the 22 announced in its last field, which are
// the valid bits (2), the channel mask (4) and the subformat GUID (16). Six channels of 16 bits
// have an alignment of 12 and 576000 bytes a second.
Bytes WaveFormatExtensible(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t mask) {
    const uint32_t align = channels * ((bits + 7) / 8);
    return Layout{}
        .U16(0xFFFE)
        .U16(channels)
        .U32(rate)
        .U32(align * rate)
        .U16(align)
        .U16(bits)
        .U16(22)
        .U16(bits)
        .U32(mask)
        .Guid(WMMEDIASUBTYPE_PCM)
        .bytes;
}

// Builds 88 bytes: two rectangles of 16 bytes, 16 bytes for the bit rate, error rate and frame
// time, and a bitmap header of 40. The caller passes the image size, because row padding depends
// on the pixel format.
Bytes VideoInfoHeader(int32_t width, int32_t height, uint32_t bitRate, uint64_t avgTime,
                      uint32_t bits, uint32_t compression, uint32_t imageSize) {
    Layout l;
    l.U32(0).U32(0).U32(uint32_t(width)).U32(uint32_t(height));  // rcSource
    l.U32(0).U32(0).U32(uint32_t(width)).U32(uint32_t(height));  // rcTarget
    // The frame time is the one 64-bit field and counts units of 100 nanoseconds, so 333667 stands
    // for one frame at 29.97 a second.
    l.U32(bitRate).U32(0).U64(avgTime);
    // The first value is the bitmap header's own size of 40 bytes, and the 1 is its fixed number
    // of planes.
    l.U32(40).U32(uint32_t(width)).U32(uint32_t(height)).U16(1).U16(bits).U32(compression);
    l.U32(imageSize).U32(0).U32(0).U32(0).U32(0);
    return l.bytes;
}

// Written low byte first, the number gives the characters U, Y, V, Y in that order.
constexpr uint32_t kUYVY = 0x59565955;

TEST(WMInputMediaTypes, CustomProfileGetsStereoPcmAndUyvyOfTheRasterAtTheExactRate) {
    wmtest::UseProject();
    wmtest::Run run;
    ASSERT_EQ(run.Export(), "");
    const auto inputs = qelsim::WriterInputTypes();
    // The writer's first input is audio and the second video. The count must hold before either is
    // indexed.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_TRUE(inputs[0].majortype == WMMEDIATYPE_Audio);
    EXPECT_TRUE(inputs[0].subtype == WMMEDIASUBTYPE_PCM);
    EXPECT_TRUE(inputs[0].formattype == WMFORMAT_WaveFormatEx);
    EXPECT_EQ(inputs[0].sampleSize, 4u);
    EXPECT_EQ(inputs[0].format, WaveFormatEx(2, 48000, 16));

    const int32_t w = wmtest::kWidth, h = wmtest::kHeight;
    EXPECT_TRUE(inputs[1].subtype == WMMEDIASUBTYPE_UYVY);
    EXPECT_TRUE(inputs[1].formattype == WMFORMAT_VideoInfo);
    // UYVY takes two bytes a pixel, and the rows carry no padding here.
    EXPECT_EQ(inputs[1].sampleSize, uint32_t(w * h * 2));
    // The bits of one frame times the frames in a second. MulDiv keeps the product in 64 bits and
    // rounds to the nearest whole number; a plain 32-bit product of these factors would overflow.
    const auto bitRate = uint32_t(MulDiv(w * h * 16, 10000000, 333667));
    EXPECT_EQ(inputs[1].format,
              VideoInfoHeader(w, h, bitRate, 333667, 16, kUYVY, uint32_t(w * h * 2)));
}

struct ChannelCase {
    const char* name;
    int16_t audioTracks;
    int32_t audioMixMode;
    // A value of 0 or more selects a format of the custom profile, while -1 makes the test use a
    // system profile.
    int32_t audioFormat;  // of the stand-in's codec 1 (format 2: 5.1, 3: 7.1)
    int audioBits;
    Bytes expected;
};

class WMInputChannels : public testing::TestWithParam<ChannelCase> {};

// The rows show which side decides the channels. With a system profile they follow the tracks and
// the mix mode; with a custom profile the chosen codec format wins, so two tracks become one
// channel for a mono format.
TEST_P(WMInputChannels, WaveFormatFollowsTheMixdown) {
    const ChannelCase& c = GetParam();
    wmtest::UseProject();
    wmtest::Run run;
    run.audioTracks = c.audioTracks;
    run.audioMixMode = c.audioMixMode;
    run.audioBits = c.audioBits;
    // The project gets the same sample size as the run, so the expected bits hold for both.
    run.audio = AudioProjectSetting(48000, c.audioBits, 2);
    if (c.audioFormat >= 0) {
        run.setting.SetInt("Audio1WM_A_FormatMenu", c.audioFormat);
    } else {
        // A system profile leaves the mix-down to the inputs.
        run.setting.SetInt("WMWM_TemplatesRB", 1);
        run.setting.SetInt("WMWM_TemplatesMenu", 1);
    }
    ASSERT_EQ(run.Export(), "");
    const auto inputs = qelsim::WriterInputTypes();
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs[0].format, c.expected);
    // Bytes 12 and 13 of either layout are the block alignment, low byte first, which has to equal
    // the sample size: 12 for six channels of 16 bits, 24 for eight of 24 bits.
    EXPECT_EQ(inputs[0].sampleSize, uint32_t(c.expected[12] | c.expected[13] << 8));
}

// Above two channels the extensible layout is expected, with one mask bit for each channel: 0x60F
// has six bits set and 0x63F eight. Stereo of 24 bits keeps the plain layout.
INSTANTIATE_TEST_SUITE_P(
    , WMInputChannels,
    testing::Values(
        ChannelCase{"OneTrackOfASystemProfileIsMono", 1, 0, -1, 16, WaveFormatEx(1, 48000, 16)},
        ChannelCase{"TwoTracksOfASystemProfileAreStereo", 2, 0, -1, 16, WaveFormatEx(2, 48000, 16)},
        ChannelCase{"FiveOneOfASystemProfileIsExtensible", 6, 4, -1, 16,
                    WaveFormatExtensible(6, 48000, 16, 0x60F)},
        ChannelCase{"SevenOneOfASystemProfileIsExtensible", 8, 5, -1, 24,
                    WaveFormatExtensible(8, 48000, 24, 0x63F)},
        ChannelCase{"ACodecFormatOfFiveOneGivesSixChannels", 6, 0, 2, 16,
                    WaveFormatExtensible(6, 48000, 16, 0x60F)},
        ChannelCase{"ACodecFormatOfMonoGivesOne", 2, 0, 0, 16, WaveFormatEx(1, 48000, 16)},
        ChannelCase{"TwentyFourBitStereo", 2, 0, 1, 24, WaveFormatEx(2, 48000, 24)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the streams of a custom profile --------------------------------------------------------

void UseUncompressedVideo(IExportSetting& s, int32_t pixelFormat, int32_t width) {
    // The keys begin with the profile object's name, so these settings reach only the object
    // called Video1.
    s.SetInt("Video1WM_V_UncompCBox", 1);
    s.SetInt("Video1WM_V_UncompMenu", pixelFormat);
    s.SetInt("Video1WM_V_WidthIE", width);
}

TEST(WMStreamMediaTypes, UncompressedAudioIsThePcmWaveFormatOfItsIndex) {
    wmtest::UseProject();
    wmtest::Run run;
    run.setting.SetInt("Audio1WM_A_UncompCBox", 1);
    run.setting.SetInt("Audio1WM_A_FormatMenu", 27);  // 22050 Hz, 16-bit stereo
    ASSERT_EQ(run.Export(), "");
    const auto streams = qelsim::WriterProfileStreams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_TRUE(streams[0].type.subtype == WMMEDIASUBTYPE_PCM);
    EXPECT_EQ(streams[0].type.format, WaveFormatEx(2, 22050, 16));
    EXPECT_EQ(streams[0].type.sampleSize, 4u);
    // Bits a second: 22050 sample frames of 4 bytes each make 705600.
    EXPECT_EQ(streams[0].bitrate, 22050u * 4 * 8);
    EXPECT_EQ(streams[0].bufferWindow, 0xFFFFFFFFu);
}

struct PixelCase {
    const char* name;
    int32_t index;
    int32_t width;
    uint32_t bits;
    uint32_t compression;
    // A width of 174 at 24 bits needs 522 bytes and is padded to 524, while I420 stays at 174 * 12
    // / 8 = 261 although that is no multiple of four.
    uint32_t rowBytes;  // a DIB's RGB rows are padded to four bytes
};

class WMUncompressedVideoStream : public testing::TestWithParam<PixelCase> {};

TEST_P(WMUncompressedVideoStream, HasTheVideoInfoOfItsPixelFormatAtTheExactRate) {
    const PixelCase& c = GetParam();
    const int32_t h = wmtest::kHeight;
    WM_MEDIA_TYPE* made = nullptr;
    GUID subtype;
    DWORD compression = 0;
    int32_t bits = 0;
    // The index is turned into subtype, compression and bits first, and these results feed the
    // creation below. A wrong table entry therefore shows up before the layout is compared.
    GetUncompressedPixelFormat(c.index, &subtype, &compression, &bits);
    EXPECT_EQ(uint32_t(bits), c.bits);
    EXPECT_EQ(compression, c.compression);
    ASSERT_EQ(CreateUncompressedVideoMediaType(&made, subtype, compression, bits, nullptr, 0, 29.97,
                                               c.width, h),
              S_OK);
    ASSERT_NE(made, nullptr);
    const uint32_t size = c.rowBytes * uint32_t(h);
    EXPECT_EQ(made->lSampleSize, size);
    // The format block lies directly behind the structure in the same allocation, so both live and
    // end together.
    EXPECT_EQ(made->pbFormat, reinterpret_cast<BYTE*>(made) + sizeof(WM_MEDIA_TYPE));
    const Bytes format(made->pbFormat, made->pbFormat + made->cbFormat);
    // The bit rate comes from the padded image size and is cut to a whole number, unlike the
    // rounded rate of the writer's video input.
    EXPECT_EQ(format, VideoInfoHeader(c.width, h, uint32_t(double(size) * 29.97 * 8), 333667,
                                      c.bits, c.compression, size));
    // The caller owns the result. One free releases structure and format block, and pbFormat must
    // not be freed on its own.
    std::free(made);
}

INSTANTIATE_TEST_SUITE_P(, WMUncompressedVideoStream,
                         testing::Values(PixelCase{"Rgb555RowsArePadded", 0, 175, 16, 0, 352},
                                         PixelCase{"Rgb24RowsArePadded", 1, 174, 24, 0, 524},
                                         PixelCase{"Rgb32", 2, 174, 32, 0, 696},
                                         PixelCase{"I420IsPacked", 3, 174, 12, 0x30323449, 261},
                                         PixelCase{"UyvyIsPacked", 7, 174, 16, 0x59565955, 348}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WMUncompressedVideoType, RefusesWhatNoBitmapHolds) {
    WM_MEDIA_TYPE* made = nullptr;
    const GUID s = WMMEDIASUBTYPE_RGB24;
    // A missing result pointer has its own error code. The calls after it each spoil one argument:
    // width, height, frame rate, then the bits of a row and the bits of a pixel.
    EXPECT_EQ(CreateUncompressedVideoMediaType(nullptr, s, 0, 24, nullptr, 0, 25, 16, 16),
              E_POINTER);
    EXPECT_EQ(CreateUncompressedVideoMediaType(&made, s, 0, 24, nullptr, 0, 25, 0, 16),
              E_INVALIDARG);
    EXPECT_EQ(CreateUncompressedVideoMediaType(&made, s, 0, 24, nullptr, 0, 25, 16, 0),
              E_INVALIDARG);
    EXPECT_EQ(CreateUncompressedVideoMediaType(&made, s, 0, 24, nullptr, 0, 0, 16, 16),
              E_INVALIDARG);
    EXPECT_EQ(CreateUncompressedVideoMediaType(&made, WMMEDIASUBTYPE_I420, 0x30323449, 12, nullptr,
                                               0, 25, 1, 16),
              E_INVALIDARG);  // 12 bits of one pixel are no whole byte
    EXPECT_EQ(CreateUncompressedVideoMediaType(&made, s, 0, 8, nullptr, 0, 25, 16, 16),
              E_INVALIDARG);
    // One check covers the refused calls above: none of them may have stored a pointer.
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(CopyMediaType(&made, nullptr), E_NOTIMPL);
}

TEST(WMUncompressedVideoType, ExportedStreamCarriesThatMediaTypeAndNoVbr) {
    wmtest::UseProject();
    wmtest::Run run;
    UseUncompressedVideo(run.setting, 1, 174);
    ASSERT_EQ(run.Export(), "");
    const auto streams = qelsim::WriterProfileStreams();
    ASSERT_EQ(streams.size(), 2u);
    // The row of 174 pixels at 24 bits, padded from 522 to 524 bytes.
    const uint32_t size = 524 * uint32_t(wmtest::kHeight);
    EXPECT_EQ(streams[1].type.format,
              VideoInfoHeader(174, wmtest::kHeight, uint32_t(double(size) * 29.97 * 8), 333667, 24,
                              0, size));
    // The stream's rate counts pixels without padding, 24 * 174 = 4176 bits a row, whereas the
    // rate inside the format block counts 4192. The two numbers differ on purpose of the check and
    // must not be merged.
    EXPECT_EQ(streams[1].bitrate, uint32_t(24.0 * 174 * wmtest::kHeight * 29.97));
    EXPECT_EQ(streams[1].properties, std::vector<std::string>{"_VBRENABLED=0"});
}

// The rows fit a table of six formats a rate, ordered by sample size and then mono before stereo:
// 27 is 4 * 6 + 3, the fifth rate with 16-bit stereo, and 47 is 7 * 6 + 5, the eighth rate with
// 24-bit stereo.
TEST(WMUncompressedWaveFormats, IndexGivesRateChannelsAndBits) {
    struct Row {
        int32_t index, rate, channels, bits;
    };
    for (const Row& r : {Row{0, 8000, 1, 8}, Row{27, 22050, 2, 16}, Row{47, 44100, 2, 24},
                         Row{53, 48000, 2, 24}, Row{4, 8000, 1, 24}}) {
        int32_t rate = 0, channels = 0, bits = 0;
        GetUncompressedWaveFormat(r.index, &rate, &channels, &bits);
        EXPECT_EQ(rate, r.rate) << r.index;
        EXPECT_EQ(channels, r.channels) << r.index;
        EXPECT_EQ(bits, r.bits) << r.index;
    }
}

// Duration divided by scale is the length of a frame in seconds. At 24 frames the millionth scale
// gives 41666, cut from 41666.67, while 29.97 uses the finer scale and gives 333667, rounded up
// from 333666.67.
TEST(WMFrameDuration, KeepsTheTableAndTimesOtherRatesExactly) {
    struct Row {
        double trueRate;
        int32_t duration, scale;
    };
    for (const Row& r :
         {Row{24, 41666, 1000000}, Row{25, 40000, 1000000}, Row{24000.0 / 1001, 41708, 1000000},
          Row{60000.0 / 1001, 16683, 1000000}, Row{30000.0 / 1001, 333667, 10000000},
          Row{30, 333333, 10000000}, Row{50, 200000, 10000000}}) {
        // The function takes no rate as an argument, so the project has to be set up with it
        // before the call.
        wmtest::UseProject(r.trueRate);
        int32_t duration = 0, scale = 0;
        EXPECT_EQ(GetFrameDuration(&duration, &scale), 2400);
        EXPECT_EQ(duration, r.duration) << r.trueRate;
        EXPECT_EQ(scale, r.scale) << r.trueRate;
    }
    // Both results are optional, and the return value does not depend on them.
    EXPECT_EQ(GetFrameDuration(nullptr, nullptr), 2400);
}

}  // namespace
