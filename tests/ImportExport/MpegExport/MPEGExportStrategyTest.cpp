/*
 * Drives an MPEG export strategy inside a simulated engine and checks what reaches an output
 * handler that records each call. Pictures come from a played clip or a hand-made sample, go
 * through the strategy to the handler, and are compared with the encoder's own pictures, FFmpeg's
 * decoding and FFmpeg's reading of the picture headers. Further tests pass null or zero arguments
 * or a sample with no coded picture; they first set the assertion policy to Continue, so that the
 * code behind an assertion runs too. Assertions and progress are read back from the qelsim state.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/MPEGExportSetting.h"
#include "engine/NVSVideoSample.h"
#include "qelsim/Assert.h"
#include "qelsim/Engine.h"
#include "qelsim/Progress.h"

#include "ImportExport/MpegExport/MPEGExportStrategy.h"
#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "Mpeg2Trace.h"
#include "support/LongGopPlay.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kXdcamHd25At25 = 4003;  // 1440 x 1080 interlaced, GOP 12

// Keeps what reaches it, call by call.
class RecordingMpegHandler : public MPEGEncodeOutputHandler {
public:
    // The bytes are copied, so a test can compare them after the sample behind the pointer is
    // gone. Extra data or a set last flag is only counted, and the export test expects that count
    // to stay 0.
    void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra, int32_t extraLength,
                    bool last) override {
        pictures.emplace_back(data, data + size);
        if (extra || extraLength != 0 || last) ++unusualCalls;
    }
    std::vector<Bytes> pictures;
    int unusualCalls = 0;
};

class MPEGExportStrategyTest : public testing::Test {
protected:
    void SetUp() override {
        QelTargetFormat hd;
        hd.trueRate = 25.0;  // 1080i 25
        qelsim::SetTargetFormat(hd);
    }

    MPEGExportSetting m_setting{kXdcamHd25At25, kVideoFormat_1080i, ER_25, false};
    RecordingMpegHandler m_handler;
};

TEST_F(MPEGExportStrategyTest, HandsTheEnginesPicturesOnUnchangedAndTheyDecodeToTheFrames) {
    auto clip = qeltest::ClipOfGeneratedMedia(ER_25, 30, 14);  // more than one GOP
    MPEGExportStrategy strategy(&m_setting, &m_handler, true);
    qeltest::PlayThrough(strategy, clip, kXdcamHd25At25, kVideoFormat_1080i);

    // Byte for byte the encoder's stream, one call per picture.
    const auto expected = qeltest::ReferencePictures(m_setting, clip);
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(m_handler.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_handler.pictures[i], expected[i].bytes) << "picture " << i;
    }
    EXPECT_EQ(m_handler.unusualCalls, 0);
    EXPECT_EQ(qeltest::DecodedFrames(m_handler.pictures, "mpegvideo"), clip.Frames());

    // The picture info of each picture is FFmpeg's reading of it.
    TempDir dir;
    const std::string file = dir / "video.m2v";
    qeltest::WriteConcatenated(file, m_handler.pictures);
    const auto types = ExpectPictureInfoAsTraced(m_handler.pictures, TracePictures(file));
    EXPECT_EQ(std::count(types.begin(), types.end(), kMpeg2PictureI), 2);

    qeltest::ExpectProgressPerFrame("Exporting MPEG video...", clip.frames);
}

// A sample as the splicer path delivers it.
struct CodedSample {
    explicit CodedSample(Bytes bytes) : sample(NVS::AVideoSample::New()) {
        NVS::CompressedFormat format;
        format.compressionId = kXdcamHd25At25;
        // The size has to be taken before the next statement moves the bytes away.
        format.size = int32_t(bytes.size());
        sample->SetCompressed(format, std::move(bytes));
    }
    ~CodedSample() { sample->Release(); }
    NVS::AVideoSample* sample;
};

TEST_F(MPEGExportStrategyTest, WithoutShowProgressNoProgressIsShown) {
    MPEGExportStrategy strategy(&m_setting, &m_handler, false);
    CodedSample coded({0x00, 0x00, 0x01, 0x00, 0x0F, 0xC8});
    strategy.ProcessSample(nullptr, videoVitals_t{}, VideoInfo_t{}, 0, 1, coded.sample);
    EXPECT_EQ(m_handler.pictures, (std::vector<Bytes>{{0x00, 0x00, 0x01, 0x00, 0x0F, 0xC8}}));
    EXPECT_TRUE(qelsim::Therms().empty());
}

TEST_F(MPEGExportStrategyTest, MisuseIsAssertedWithTheConditionText) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    MPEGExportStrategy noHandler(&m_setting, nullptr, false);
    MPEGExportSetting noCompression(0, kVideoFormat_1080i, ER_25, false);
    MPEGExportStrategy unnamed(&noCompression, &m_handler, false);
    SplicerSetting* splicer = nullptr;
    EXPECT_TRUE(unnamed.NeedSplicer(&splicer));
    const auto asserted = qelsim::Assertions();
    ASSERT_EQ(asserted.size(), 2u);
    // The reports come in the order of the misuse: the null handler first, then the compression id
    // of 0.
    EXPECT_EQ(asserted[0].condition, "m_outputStream");
    EXPECT_EQ(asserted[1].condition, "m_pExportSetting->GetVCID() != 0");
}

TEST_F(MPEGExportStrategyTest, PastTheirAssertionsNoHandlerOrSettingIsUsed) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    // Progress is switched on, so the empty list checked at the end is due to the missing setting
    // and handler, not to the flag.
    MPEGExportStrategy strategy(nullptr, nullptr, true);
    qeltest::ExpectNoSettingOrHandlerIsUsed(strategy, kXdcamHd25At25);
    EXPECT_TRUE(qelsim::Therms().empty());
}

TEST_F(MPEGExportStrategyTest, ASampleWithoutACodedPictureIsAssertedAndRefusedNotSkipped) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    MPEGExportStrategy strategy(&m_setting, &m_handler, true);
    NVS::AVideoSample* pixels = NVS::AVideoSample::New();
    pixels->SetUncompressed(NVS::UncompressedFormat{}, Bytes(16));
    try {
        strategy.ProcessSample(nullptr, videoVitals_t{}, VideoInfo_t{}, 0, 1, pixels);
        // Reached only when nothing was thrown; otherwise a normal return would skip the check of
        // the error code unnoticed.
        ADD_FAILURE() << "not refused";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "CORE_UNABLE_TO_DO");
    }
    pixels->Release();
    ASSERT_EQ(qelsim::Assertions().size(), 1u);
    EXPECT_EQ(qelsim::Assertions()[0].condition, "cmpFrmt");
    EXPECT_TRUE(m_handler.pictures.empty());
    // The strategy was built with progress on, so an empty list means that the refusal comes
    // before any progress is shown.
    EXPECT_TRUE(qelsim::Therms().empty());
}

}  // namespace
