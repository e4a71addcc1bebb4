/*
 * Plays simulated sequences through the QuickTime video strategy and compares what lands in its
 * track buffer with pictures that the test renders itself. A rendered-frame test fills an export
 * setting, builds a RenderedQTPlay from it, pulls frames with NextFrame and gives the buffer back
 * with ClearData; until that happens the strategy takes no further frame. Play frame k shows
 * source frame 10 + k, and that offset runs through the expected pictures. The closing tests leave
 * pixels aside and check the limit on track records and the life of a strategy that makes no
 * manager calls.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/IExportSetting.h"
#include "grfx/CCIR.h"
#include "qelsim/Assert.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"
#include "qelsim/Qt.h"

#include "QTExportFixture.h"
#include "support/RaisedCode.h"

namespace {

using qeltest::FrameLayout;
using qeltest::RenderedQTPlay;
using qeltest::UnswapARGB;

// The frame the play delivers for sequence frame k, as the movie wants it:
// blank lines stripped, CCIR levels expanded unless kept, A, R, G, B.
std::vector<uint8_t> ExpectedARGB(uint32_t sourceId, int64_t frame, int32_t width,
                                  int32_t height, bool convertLevels) {
    // The renderer writes four bytes a pixel as B, G, R, A, and the loop below reverses each
    // group: 10 20 30 FF becomes FF 30 20 10.
    const qelsim::PictureLayout layout = FrameLayout(width, height, FourCC("R888"));
    std::vector<uint8_t> pixels(qelsim::PictureBytes(layout));
    qelsim::RenderPicture(sourceId, frame, layout, pixels.data());
    // The levels are converted while the bytes still have their rendered order; the swap has to
    // come after this call.
    if (convertLevels) GrCCIRImage(pixels.data(), height, width, width * 4, 1, 32);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 3]);
        std::swap(pixels[i + 1], pixels[i + 2]);
    }
    return pixels;
}

struct RenderCase {
    const char* name;
    int32_t blankTop, blankBottom;
    bool keepLevels;
};

// The plain TESTs below share this name but not this class. Instantiated cases run under the
// prefix Frames/, so the two suites stay apart.
class RenderedFrames : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderedFrames, AreStrippedLevelledAndSwappedIntoTheTrackBuffer) {
    const RenderCase& c = GetParam();
    qelsim::PlayCapabilities caps = qelsim::DefaultPlayCapabilities();
    caps.blankTop = c.blankTop;
    caps.blankBottom = c.blankBottom;
    qelsim::SetPlayCapabilities(caps);
    IExportSetting setting;
    setting.SetDestWidth(64);
    setting.SetDestHeight(32);
    setting.SetInt(IExportSetting::kKeyKeepsVideoLevels, c.keepLevels ? 1 : 0);
    RenderedQTPlay p(64, 32, 3, setting);
    for (int64_t k = 0; k < 3; ++k) {
        // The answer is the byte count of the stripped picture, 64 * 32 * 4 = 8192, also when the
        // play adds 3 blank lines above and 2 below.
        ASSERT_EQ(p.NextFrame(), 64 * 32 * 4) << k;
        const std::vector<uint8_t> want = ExpectedARGB(p.SourceId(), 10 + k, 64, 32, !c.keepLevels);
        const std::vector<uint8_t> got(p.Buffer(), p.Buffer() + want.size());
        EXPECT_EQ(got, want) << "frame " << k;
        EXPECT_EQ(static_cast<uint8_t>(p.Buffer()[0]), 0xFF);  // A first
        // Marks the buffer as taken; without it the next NextFrame of the loop would get no frame.
        p.state.ClearData(p.strategy->GetTrackID());
    }
    // The buffer holds 8 lines more than the frame.
    EXPECT_GE(p.state.GetBufferSize(p.strategy->GetTrackID()), (32 + 8) * 64 * 4);
}

// The blank lines differ above and below (3 and 2, 2 and 1), so stripping the wrong number at one
// end shifts the picture and fails the comparison.
INSTANTIATE_TEST_SUITE_P(
    Frames, RenderedFrames,
    testing::Values(RenderCase{"NoBlankLinesLevelsKept", 0, 0, true},
                    RenderCase{"BlankLinesStripped", 3, 2, true},
                    RenderCase{"LevelsExpanded", 2, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Scaling 64 x 32 by 1.5 to 96 x 48 changes the pixels, so the bytes can't be compared with a
// rendered picture. The tag inside the picture is read instead; it names the source and the frame,
// and ReadPictureTag gets the bytes swapped back to B, G, R, A.
TEST(RenderedFrames, AreResizedToTheDestinationAndStillShowTheirFrame) {
    IExportSetting setting;
    setting.SetDestWidth(96);
    setting.SetDestHeight(48);
    setting.SetInt(IExportSetting::kKeyKeepsVideoLevels, 1);
    RenderedQTPlay p(64, 32, 2, setting);
    for (int64_t k = 0; k < 2; ++k) {
        ASSERT_EQ(p.NextFrame(), 96 * 48 * 4);
        const std::vector<uint8_t> bgra = UnswapARGB(p.Buffer(), 96 * 48 * 4);
        const auto tag = qelsim::ReadPictureTag(bgra.data(), FrameLayout(96, 48, FourCC("BGRA")));
        ASSERT_TRUE(tag) << k;
        EXPECT_EQ(*tag, (qelsim::PictureTag{p.SourceId(), 10 + k}));
        p.state.ClearData(p.strategy->GetTrackID());
    }
}

// The destination is 4 columns and 4 rows larger than the source. With image sizing 2 the picture
// keeps its 64 x 32 pixels and the surplus becomes a border, so the inner rows can be compared
// byte for byte.
TEST(RenderedFrames, TenBitFramesArePaddedCentredWithTheirRealPixelSize) {
    qelsim::SetQtPixelFormatAccepted(FourCC("NVZ3"), true);
    qelsim::PlayCapabilities caps = qelsim::DefaultPlayCapabilities();
    caps.componentFormats.insert(8);
    qelsim::SetPlayCapabilities(caps);
    IExportSetting setting;
    setting.SetDestWidth(68);
    setting.SetDestHeight(36);
    setting.SetInt(IExportSetting::kKeyImageSizing, 2);
    setting.SetInt(IExportSetting::kKeyKeepsVideoLevels, 1);
    RenderedQTPlay p(64, 32, 1, setting);
    ASSERT_EQ(p.NextFrame(), 68 * 36 * 8);  // 8 bytes a pixel
    EXPECT_EQ(p.strategy->GetComponentFormat(), 8);
    // 2 rows (made even) above, 2 columns on the left; fill words 0x1010 (10-bit black 64).
    const auto* words = reinterpret_cast<const uint16_t*>(p.Buffer());
    EXPECT_EQ(words[0], 0x1010);
    // Word (2 * 68 + 1) * 4 = 548 belongs to row 2, column 1: the last border pixel before the
    // picture's first one.
    EXPECT_EQ(words[(2 * 68 + 1) * 4], 0x1010);
    const qelsim::PictureLayout source = FrameLayout(64, 32, FourCC("BGRA"), 10);
    std::vector<uint8_t> want(qelsim::PictureBytes(source));
    qelsim::RenderPicture(p.SourceId(), 10, source, want.data());
    for (int32_t y = 0; y < 32; ++y) {
        // Picture row y starts 2 rows down and 2 pixels in. For y = 0 that is (2 * 68 + 2) * 8 =
        // 1104 bytes into the buffer.
        const auto* row = reinterpret_cast<const uint8_t*>(p.Buffer()) + ((y + 2) * 68 + 2) * 8;
        EXPECT_TRUE(std::equal(row, row + 64 * 8, want.data() + size_t(y) * 64 * 8)) << y;
    }
}

TEST(RenderedFrames, TheNextFrameWaitsUntilTheBufferIsTaken) {
    IExportSetting setting;
    setting.SetDestWidth(64);
    setting.SetDestHeight(32);
    RenderedQTPlay p(64, 32, 3, setting);
    ASSERT_GT(p.NextFrame(), 0);
    // The play goes on stepping while the buffer is full; the frame count must stay at 1 rather
    // than overwrite or skip a frame.
    for (int i = 0; i < 5; ++i) p.play->Step();
    EXPECT_EQ(p.strategy->GetFrameCount(), 1);
    p.state.ClearData(p.strategy->GetTrackID());
    ASSERT_GT(p.NextFrame(), 0);
    EXPECT_EQ(p.strategy->GetFrameCount(), 2);
    EXPECT_EQ(p.strategy->GetLastFrameIndex(), 1);
}

TEST(RenderedFrames, PreLoadAddsOneVideoDataSourceAtTheFramesTimeScale) {
    IExportSetting setting;
    setting.SetDestWidth(64);
    setting.SetDestHeight(32);
    RenderedQTPlay p(64, 32, 1, setting);
    ASSERT_GT(p.NextFrame(), 0);
    const int32_t index = p.state.GetTrackIndex(p.strategy->GetTrackID());
    ASSERT_GE(index, 0);
    EXPECT_EQ(p.state.mediaTypes[index], FourCC("vide"));
    EXPECT_EQ(p.state.trackHackCount, 1);
    EXPECT_EQ(p.state.sampleDescriptionCount, 1);
    // The log holds other calls too, so it is filtered to these four names. Comparing the vector
    // then checks order and number together: the data source is added once, after the pixel
    // format, set-up and settings calls.
    std::vector<std::string> calls;
    for (const auto& call : qelsim::QtCalls()) {
        if (call.call == "AddDataSource" || call.call == "SetupVideoDataSource" ||
            call.call == "RequestPixelFormat" || call.call == "SetVideoExportSettings") {
            calls.push_back(call.call);
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"RequestPixelFormat", "RequestPixelFormat",
                                               "SetupVideoDataSource", "SetVideoExportSettings",
                                               "AddDataSource"}));
}

TEST(QTTrackHacks, StopAtOneHundredAndANullTrackRaises) {
    qeltest::QTManagerHold hold;
    QTExportState state(hold.manager, false);
    EXPECT_EQ(NewQTTrackHack(nullptr), nullptr);
    for (int i = 0; i < kQTMaxTracks; ++i) ASSERT_NE(NewQTTrackHack(&state), nullptr) << i;
    EXPECT_EQ(NewQTTrackHack(&state), nullptr);

    // A strategy that cannot list its track stops before it uses one.
    IExportSetting setting;
    setting.SetDestWidth(64);
    setting.SetDestHeight(32);
    RenderedQTPlay p(64, 32, 1, setting);
    // Uses up the records after the play was built but before its first frame. The strategy asks
    // for its own record during NextFrame, gets null, and keeps track ID -1.
    for (int i = 0; i < kQTMaxTracks; ++i) NewQTTrackHack(&p.state);
    qelsim::ExpectAssertion("aTrack != NULL");
    EXPECT_NE(qeltest::RaisedCode([&] { p.NextFrame(); }), "");
    EXPECT_EQ(p.strategy->GetTrackID(), -1);
}

TEST(QTVideoStrategy, WithoutAManagerEndsWithoutManagerCalls) {
    qeltest::QTManagerHold hold;
    QTExportState state(hold.manager, false);
    IExportSetting setting;
    state.exportSetting = &setting;
    videoVitals_t vitals;
    const size_t before = qelsim::QtCalls().size();
    {
        // The inner scope destroys the strategy before the calls are counted again, so a manager
        // call made by its destructor would be noticed as well.
        std::unique_ptr<QTVideoExpConsumerStrategy> s(NewQTVideoExpConsumerStrategy(
            state, FourCC("raw "), 25u << 16, vitals, kVideoFormat_PAL, nullptr));
        EXPECT_FALSE(s->IsSameAsSource());
    }
    EXPECT_EQ(qelsim::QtCalls().size(), before);
}

}  // namespace
