/*
 * Plays generated clips through the AVC Long strategy and compares what reaches a recording
 * handler with reference pictures made from the same setting and clip. The fixture supplies
 * compression, setting and handler, and a test builds its own strategy on them. Two further tests
 * pass null pointers and let execution run on past the failed assertions.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AVCLongExportSetting.h"
#include "engine/NVSVideoSample.h"
#include "qelsim/Assert.h"

#include "ImportExport/AVCLongExport/AVCLongExportStrategy.h"
#include "support/AvcCompression.h"
#include "support/LongGopPlay.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps what reaches it, call by call.
class RecordingAvcHandler : public AVCLongEncodeOutputHandler {
public:
    void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra, int32_t extraLength,
                    bool last, const VideoInfo_t& info) override {
        // Copies the bytes, so they can be compared after the play whatever becomes of the
        // caller's buffer.
        pictures.emplace_back(data, data + size);
        infos.push_back(info);
        // Counts calls that carry extra data or the last flag; the export test expects none.
        if (extra || extraLength != 0 || last) ++unusualCalls;
    }
    std::vector<Bytes> pictures;
    std::vector<VideoInfo_t> infos;
    int unusualCalls = 0;
};

// The XDCAM and RYD strategies say whether the export carries ANC data.
class TestAvcStrategy : public AVCLongExportStrategy {
public:
    using AVCLongExportStrategy::AVCLongExportStrategy;
    bool IsXDCAMHDAncData() override { return false; }
};

class AVCLongExportStrategyTest : public testing::Test {
protected:
    // The target format stays the default one, 1080i at 29.97.
    uint32_t m_vcid = qeltest::ForgeAvcCompression();
    // Initialised from m_vcid, which must therefore stay declared above it.
    AVCLongExportSetting m_setting{m_vcid, kVideoFormat_1080i, ER_29_97};
    RecordingAvcHandler m_handler;
};

TEST_F(AVCLongExportStrategyTest, HandsTheEnginesPicturesOnUnchangedWithTheirInfo) {
    auto clip = qeltest::ClipOfGeneratedMedia(ER_29_97, 5, 10);
    TestAvcStrategy strategy(&m_setting, &m_handler, true);
    qeltest::PlayThrough(strategy, clip, m_vcid, kVideoFormat_1080i);

    const auto expected = qeltest::ReferencePictures(m_setting, clip);
    // Ends the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(m_handler.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_handler.pictures[i], expected[i].bytes) << "picture " << i;
        // The frame's info as the engine gave it: the mapper's display and decode indexes.
        EXPECT_TRUE(m_handler.infos[i].m_mapperInfoValid);
        EXPECT_EQ(m_handler.infos[i].m_mapperValue1, uint32_t(expected[i].frame));
        EXPECT_EQ(m_handler.infos[i].m_mapperValue2, uint32_t(expected[i].decodeIndex));
    }
    EXPECT_EQ(m_handler.unusualCalls, 0);
    // Decodes the pictures as well, so the stream is checked against the clip's frames and not
    // only against the reference.
    EXPECT_EQ(qeltest::DecodedFrames(m_handler.pictures, "h264"), clip.Frames());
    qeltest::ExpectProgressPerFrame("Exporting AVCLong video...", clip.frames);
}

TEST_F(AVCLongExportStrategyTest, PastTheirAssertionsNoHandlerOrSettingIsUsed) {
    // Lets the code continue after a failed assertion, so that the paths behind it are reached.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    TestAvcStrategy strategy(nullptr, nullptr, true);
    qeltest::ExpectNoSettingOrHandlerIsUsed(strategy, m_vcid);
}

TEST_F(AVCLongExportStrategyTest, WithoutAHandlerTheConstructionIsAsserted) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    TestAvcStrategy noHandler(&m_setting, nullptr, false);
    // Exactly one assertion is expected, and its presence is required before element 0 is read.
    ASSERT_EQ(qelsim::Assertions().size(), 1u);
    EXPECT_EQ(qelsim::Assertions()[0].condition, "m_outputStream");
}

}  // namespace
