/*
 * Plays a short built sequence through a recording strategy derived from the video strategy base,
 * with audio and ANC consumers beside it, and checks that frames, sound and ANC elements of the
 * range all arrive in step. Further tests need no play: they check how the base reads its export
 * setting, what it answers without one, what copying carries over, and the target format flag. The
 * tests share state inside the engine simulator, such as the cached setting, the assert policy and
 * the target format, so these are set before the calls that depend on them.
 */
#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/AncExpConsumer.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "qelsim/Anc.h"
#include "qelsim/Assert.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"

#include "ImportExport/common/ExportCommon.h"
#include "ImportExport/common/VideoExportStrategy.h"
#include "support/PlayProbes.h"
#include "support/SequenceBuilder.h"

namespace {

using qeltest::SequenceBuilder;

// A derived strategy as the desktop exporters make them: it keeps the tag of
// every frame it is handed.
class TagStrategy : public VideoExportStrategy {
public:
    using VideoExportStrategy::VideoExportStrategy;
    bool IsXDCAMHDAncData() override { return false; }
    // Keeps a copy of the video info so that the test can still read the frame layout after the
    // play has ended.
    void PreLoad(APlayer*, const videoVitals_t&, const VideoInfo_t& i) override { info = i; }
    void ProcessSample(char* buffer, const videoVitals_t&, const VideoInfo_t& i, int32_t current,
                       int32_t total, NVS::AVideoSample* sample) override {
        const NVS::UncompressedFormat* f = sample->GetUncompressedFormat(1);
        qelsim::PictureLayout l;
        l.pixelFormat = f->pixelFormat;
        l.width = f->width;
        l.height = f->height;
        // Two fields, to match the raster that the fixture builds; the tag is read through this
        // layout, so the two must agree.
        l.fieldCount = 2;
        l.frameLayout = i.frameLayout.code;
        const auto tag = qelsim::ReadPictureTag(reinterpret_cast<uint8_t*>(buffer), l);
        frames.push_back(current);
        // A picture without a readable tag is kept as -1, so it shows up as a wrong entry in the
        // list instead of shortening it.
        sourceFrames.push_back(tag ? tag->frame : -1);
        total_ = total;
    }
    GenVideoExpConsumer* Consumer() const { return mp_exportConsumer; }
    QEL::AttrPixelFormat PixelFormat() const { return m_pixelFormat; }
    IExportSetting* Setting() const { return m_pExportSetting; }
    int32_t Reserved() const { return m_reserved; }

    VideoInfo_t info;
    std::vector<int32_t> frames;
    std::vector<int64_t> sourceFrames;
    int32_t total_ = 0;
};

// The video clip starts 5 frames into its media while audio and data start at 0. The different
// offsets let a test tell a source frame number from a position in the sequence.
class StrategyPlay : public ::testing::Test {
protected:
    void SetUp() override {
        SequenceBuilder b;
        b.SetRaster(64, 24, 2);
        b.Video(1).Clip(b.VideoMedia(50), 5, 20);
        b.Audio(1).Clip(b.AudioMedia(50), 0, 20);
        b.Data(1).Clip(b.DataMedia(50), 0, 20);
        seq = b.Build();
        SetCachedExportSetting(&setting);
    }
    // The engine was given the address of a member of this fixture, so it is withdrawn before the
    // member goes away.
    void TearDown() override { SetCachedExportSetting(nullptr); }

    IExportSetting setting;
    qeltest::Sequence seq;
};

TEST_F(StrategyPlay, ADerivedStrategyGetsEveryFrameOfTheRangeOnceInOrderBesideAudioAndANC) {
    TagStrategy strategy(&setting, FourCC("BGRA"));
    qeltest::RecordingAudioExporter audio(1000);
    qeltest::RecordingANCStrategy anc;
    videoVitals_t vitals;
    vitals.width = 64;
    vitals.fieldHeight = 24;
    vitals.fieldCount = 2;
    qelsim::Owned<AConsumer> video(
        GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals, &strategy, false, false, nullptr));
    qelsim::Owned<AConsumer> mix(CreateGenAudioMixdownExportWriter(
        seq, kAudioExportFileGeneric, 4, 12, 0, nullptr, 48000, 2, &audio,
        AudioMixdownFormat_t(kMixdownStereo), false, false, 0));
    qelsim::Owned<AConsumer> ancConsumer(new AncExpConsumer(&anc, true));

    // Plays 8 frames from sequence frame 4. Video comes from media frame 5 + 4 = 9 up to 16, while
    // the strategy counts its frames from 0.
    qeltest::PlayRange(seq, {video.get(), mix.get(), ancConsumer.get()}, 4, 8);

    EXPECT_EQ(strategy.Consumer(), video.get());
    EXPECT_EQ(strategy.frames, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(strategy.sourceFrames, (std::vector<int64_t>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(strategy.total_, 8);
    EXPECT_EQ(anc.frames, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const auto tag = qelsim::ReadANCTag(anc.elements[7].data(), anc.elements[7].size());
    ASSERT_TRUE(tag);
    // The last data frame is 0 + 4 + 7 = 11, as the data clip has no offset.
    EXPECT_EQ(tag->frame, 11);
    EXPECT_EQ(audio.doneCalls, 1);
    ASSERT_EQ(audio.channels.size(), 2u);
    // At 48000 Hz and 25 frames a second a frame holds 1920 samples, so the tone must start at
    // sample 4 * 1920 = 7680 of its media.
    EXPECT_EQ(audio.channels[0].size(), 8u * 1920);
    const auto origin = qelsim::LocateTone(audio.channels[0].data(), 500, 48000, 2);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->first, 4 * 1920);

    // What the base asked of the engine.
    const auto asked = qelsim::EngineCallsStartingWith("video.CanUProduce");
    // The order counts as well as the values: compression, then pixel format, then component
    // format, with one question for each since the engine agrees at once.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "video.CanUProduce(0x10100000,NONE)=1");
    EXPECT_EQ(asked[1], "video.CanUProduce(0x30600000,BGRA)=1");
    EXPECT_EQ(asked[2], "video.CanUProduce(0x30700000,1)=1");
    EXPECT_EQ(strategy.info.frameLayout.code, kFrameLayoutInterleavedFields);
}

TEST(VideoExportStrategy, SettingQueriesReadTheSetting) {
    IExportSetting setting;
    setting.SetDestWidth(720);
    setting.SetDestHeight(486);
    TagStrategy s(&setting, FourCC("Y422"));
    EXPECT_EQ(s.GetDestWidth(), 720);
    EXPECT_EQ(s.GetDestHeight(), 486);
    // The field order changes after the strategy was made, so the answer has to come from the
    // setting at the time of the call.
    setting.SetFieldOrder(1);
    EXPECT_EQ(s.FrameIsFieldOneTopped(), 1);
    setting.SetFieldOrder(2);
    EXPECT_EQ(s.FrameIsFieldOneTopped(), 0);
}

TEST(VideoExportStrategy, SettingQueriesWithoutASettingAssertAndAnswerZero) {
    // Continue lets a query run on past its failed assertion, so both the condition and the zero
    // it returns can be checked.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    TagStrategy s(nullptr, FourCC("BGRA"));
    EXPECT_EQ(s.GetDestWidth(), 0);
    EXPECT_EQ(s.GetDestHeight(), 0);
    EXPECT_EQ(s.FrameIsFieldOneTopped(), 0);
    const auto asserted = qelsim::Assertions();
    ASSERT_EQ(asserted.size(), 3u);
    for (const auto& a : asserted) EXPECT_EQ(a.condition, "m_pExportSetting != NULL");
}

TEST(VideoExportStrategy, CopiesCarryTheSettingTheConsumerAndThePixelFormat) {
    IExportSetting one, two;
    TagStrategy a(&one, FourCC("BGRA"));
    // A made-up address that serves as a marker: it may be compared but never called through.
    a.SetExportConsumer(reinterpret_cast<GenVideoExpConsumer*>(0x1234));
    TagStrategy b(a);
    EXPECT_EQ(b.Setting(), &one);
    EXPECT_EQ(b.Consumer(), a.Consumer());
    EXPECT_EQ(b.PixelFormat(), FourCC("BGRA"));
    EXPECT_EQ(b.Reserved(), 0);
    // Starts with another setting and pixel format, so the assignment has to replace both to pass.
    TagStrategy c(&two, FourCC("Y422"));
    c = a;
    EXPECT_EQ(c.Setting(), &one);
    EXPECT_EQ(c.PixelFormat(), FourCC("BGRA"));
    EXPECT_EQ(TagStrategy(&two, FourCC("Y422")).Consumer(), nullptr);
}

TEST(VideoExportStrategy, TargetFormatFlagIsTheFormatKindOne) {
    EXPECT_FALSE(IsTargetFormatFlagSet());
    QelTargetFormat target;
    target.formatKind = 1;
    qelsim::SetTargetFormat(target);
    EXPECT_TRUE(IsTargetFormatFlagSet());
}

}  // namespace
