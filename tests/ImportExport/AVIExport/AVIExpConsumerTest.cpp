// The AVI strategy's frame decisions, driven frame by frame: which project
// frames are written, repeated or dropped, what progress shows, and what a
// new play starts again.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/IExportSetting.h"
#include "qelsim/Progress.h"

#include "AviExportRun.h"
#include "AviStreamRig.h"
#include "ImportExport/AVIExport/AVIExpConsumer.h"

namespace {

using namespace avitest;

constexpr QEL::AttrFrameLayout kUndefined{0x55444546, -1, false};

struct Played {
    std::vector<int> written;  // B of each frame's first byte, in file order
    std::vector<int32_t> progress;
};

// Plays `frames` frames whose first byte tells the frame, twice when asked
// (a second play through the same strategy).
Played Play(double projectRate, uint32_t aviRate16, int32_t frames, int plays = 1) {
    SetProject(projectRate);
    const size_t thermsBefore = qelsim::Therms().size();
    StreamRig rig(2, 2);
    rig.video.frameRate16 = aviRate16;
    rig.Open();
    IExportSetting setting;
    auto* strategy = NewAVIVideoExpConsumerStrategy(rig.locator->GetVideoLocator(), &setting);
    videoVitals_t vitals;
    vitals.fieldCount = 1;
    VideoInfo_t info;
    info.width = 2;
    info.height = 2;
    info.frameLayout = kUndefined;
    for (int p = 0; p < plays; ++p) {
        strategy->PreLoad(nullptr, vitals, info);
        for (int32_t f = 0; f < frames; ++f) {
            std::vector<uint8_t> frame(16, uint8_t(20 + f));
            strategy->ProcessSample(reinterpret_cast<char*>(frame.data()), vitals, info, f, frames,
                                    nullptr);
        }
    }
    delete strategy;  // disposes of the stream, which closes it
    Played out;
    const auto avi = rig.Finish();
    EXPECT_TRUE(avi.ok) << avi.error;
    for (const auto* c : avi.Chunks("00db")) out.written.push_back(c->data[0] - 20);
    const auto therms = qelsim::Therms();
    for (size_t i = thermsBefore; i < therms.size(); ++i) {
        if (therms[i].text == "Creating AVI File") out.progress.push_back(therms[i].current);
    }
    return out;
}

TEST(AVIVideoExpConsumerStrategy, EqualRatesWriteEveryFrameOnce) {
    const Played p = Play(25.0, 25u << 16, 5);
    EXPECT_EQ(p.written, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(p.progress, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// A repeated frame shows its progress once; a dropped one none.
TEST(AVIVideoExpConsumerStrategy, RepeatsShowProgressOnceAndDropsNone) {
    const Played up = Play(24.0, 30u << 16, 8);
    EXPECT_EQ(up.written, (std::vector<int>{0, 1, 2, 3, 4, 4, 5, 6, 7, 7}));
    EXPECT_EQ(up.progress, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const Played down = Play(30.0, 15u << 16, 6);
    EXPECT_EQ(down.written, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(down.progress, (std::vector<int32_t>{0, 2, 4}));
}

TEST(AVIVideoExpConsumerStrategy, SecondPlayStartsAgainAtPositionZero) {
    const Played p = Play(30.0, 15u << 16, 4, 2);
    EXPECT_EQ(p.written, (std::vector<int>{0, 2, 0, 2}));
}

TEST(AVIVideoExpConsumerStrategy, SourceCompressionAsksForTheSourcesCodings) {
    SetProject(25.0);
    StreamRig rig(2, 2);
    rig.video.sourceCompression = 1;
    rig.Open();
    IExportSetting setting;
    auto* strategy = NewAVIVideoExpConsumerStrategy(rig.locator->GetVideoLocator(), &setting);
    EXPECT_TRUE(strategy->ShouldDoQuickExport());
    delete strategy;
    rig.Finish();
}

}  // namespace
