// What the video strategies answer in the slots the engine asks before and
// during a play: the strategy base, as the desktop exporters use it, and the
// two long-GOP pass-through strategies (MPEG-2 and AVC), side by side.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/AVCLongExportSetting.h"
#include "engine/EncodeOutputHandlers.h"
#include "engine/IExportSetting.h"
#include "engine/MPEGExportSetting.h"
#include "engine/PlayThing.h"
#include "qelsim/Assert.h"
#include "qelsim/Engine.h"

#include "ImportExport/AVCLongExport/AVCLongExportStrategy.h"
#include "ImportExport/MpegExport/MPEGExportStrategy.h"
#include "ImportExport/common/VideoExportStrategy.h"
#include "support/AvcCompression.h"

namespace {

constexpr uint32_t kXdcamHd25At25 = 4003;  // 1440 x 1080 interlaced, GOP 12

// The base as a derived strategy completes it.
class BaseStrategy : public VideoExportStrategy {
public:
    using VideoExportStrategy::VideoExportStrategy;
    bool IsXDCAMHDAncData() override { return false; }
    void ProcessSample(char*, const videoVitals_t&, const VideoInfo_t&, int32_t, int32_t,
                       NVS::AVideoSample*) override {}
};

// The XDCAM and RYD strategies say whether the export carries ANC data.
class AvcStrategy : public AVCLongExportStrategy {
public:
    using AVCLongExportStrategy::AVCLongExportStrategy;
    bool IsXDCAMHDAncData() override { return false; }
};

struct NoMpegOutput : MPEGEncodeOutputHandler {
    void OutputData(const uint8_t*, int32_t, const uint8_t*, int32_t, bool) override {}
};
struct NoAvcOutput : AVCLongEncodeOutputHandler {
    void OutputData(const uint8_t*, int32_t, const uint8_t*, int32_t, bool,
                    const VideoInfo_t&) override {}
};

// A play thing that refuses everything and keeps what it was offered.
class RefusingThing : public PlayThing {
public:
    bool CanUProduce(uint32_t id, void* value) override {
        offers.emplace_back(id, *static_cast<uint32_t*>(value));
        return false;
    }
    std::vector<std::pair<uint32_t, uint32_t>> offers;
};

// A strategy with the setting and the handler it was made with (declared
// first, so they outlive it).
struct Made {
    std::shared_ptr<void> setting;
    std::shared_ptr<void> handler;
    SplicerSetting* splicerSetting = nullptr;  // what NeedSplicer hands on
    std::unique_ptr<VideoExportStrategyIntf> strategy;
};

Made MakeBase() {
    auto setting = std::make_shared<IExportSetting>();
    Made m{setting, nullptr, nullptr, nullptr};
    m.strategy = std::make_unique<BaseStrategy>(setting.get(), FourCC("R888"));
    return m;
}

Made MakeMpeg() {
    auto setting =
        std::make_shared<MPEGExportSetting>(kXdcamHd25At25, kVideoFormat_1080i, ER_25, false);
    auto handler = std::make_shared<NoMpegOutput>();
    QelTargetFormat hd;
    hd.trueRate = 25.0;  // 1080i 25
    qelsim::SetTargetFormat(hd);
    Made m{setting, handler, setting.get(), nullptr};
    m.strategy = std::make_unique<MPEGExportStrategy>(setting.get(), handler.get(), false);
    return m;
}

Made MakeAvc() {
    // The target format stays the default one, 1080i at 29.97.
    auto setting = std::make_shared<AVCLongExportSetting>(qeltest::ForgeAvcCompression(),
                                                          kVideoFormat_1080i, ER_29_97);
    auto handler = std::make_shared<NoAvcOutput>();
    Made m{setting, handler, setting.get(), nullptr};
    m.strategy = std::make_unique<AvcStrategy>(setting.get(), handler.get(), false);
    return m;
}

struct Raster {
    unsigned char fieldOneTopped;
    int16_t width;
    int16_t height;
};

struct SlotCase {
    const char* name;
    Made (*make)();
    bool quickExport;
    std::optional<bool> xdcamAncData;  // where the strategy itself answers it
    std::optional<Raster> raster;      // from the setting's compression
    bool splices;                      // NeedSplicer hands on the strategy's setting
    // Negotiation, offered a play thing that refuses everything.
    bool compressionAgreed;
    bool flagAfterCompression;  // *flag, true before the call
    bool pixelFormatAgreed;
    bool componentFormatAgreed;
    std::vector<std::pair<uint32_t, uint32_t>> offers;  // what the play thing was asked
    std::vector<std::string> assertions;                // their conditions, in order
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::pair<uint32_t, uint32_t>> kUncompressedR888Offers = {
    {0x10100000, 0x4E4F4E45}, {0x30600000, FourCC("R888")}, {0x30700000, 1}};

// The long-GOP strategies never negotiate a picture: the slots a splicing
// export never calls assert "FALSE" and then agree (AVC's compression check
// agrees without an assertion).
const SlotCase kSlotCases[] = {
    {"StrategyBase", MakeBase, false, std::nullopt, std::nullopt, false, false, false, false,
     false, kUncompressedR888Offers, {}},
    {"Mpeg2LongGop", MakeMpeg, false, false, Raster{1, 1440, 1080}, true, true, true, true, true,
     {}, {"FALSE", "FALSE", "FALSE", "FALSE"}},
    {"AvcLongGop", MakeAvc, true, std::nullopt, Raster{1, 1920, 1080}, true, true, true, true,
     true, {}, {"FALSE", "FALSE", "FALSE"}},
};

class StrategySlots : public testing::TestWithParam<SlotCase> {};

TEST_P(StrategySlots, AnswerAsTheirKindOfStrategy) {
    const SlotCase& c = GetParam();
    Made made = c.make();
    VideoExportStrategyIntf& s = *made.strategy;

    // Slots every strategy answers alike: one sample at a time, every frame
    // has data, no codec spec and no QuickTime memory.
    EXPECT_EQ(s.ShouldDoQuickExport(), c.quickExport);
    if (c.xdcamAncData) {
        EXPECT_EQ(s.IsXDCAMHDAncData(), *c.xdcamAncData);
    }
    int32_t spec = 7;
    EXPECT_FALSE(s.GetInputCodecSpec(&spec));
    EXPECT_EQ(spec, 0);
    EXPECT_EQ(s.GetComponentFormat(), 1);
    for (const int32_t n : {3, 25, 42}) EXPECT_EQ(s.GetSamplesToRead(n), n);
    for (const int32_t pending : {-3, -1, 0}) EXPECT_TRUE(s.ShouldContinueToProcessSample(pending));
    for (const int32_t pending : {1, 2}) EXPECT_FALSE(s.ShouldContinueToProcessSample(pending));
    for (const int32_t frame : {0, 9, 99}) EXPECT_TRUE(s.HasDataForFrame(frame));
    EXPECT_FALSE(s.UseQuickTimeMemoryFunction());
    videoVitals_t vitals;
    EXPECT_FALSE(s.UpdateConsumerVideoVitals(vitals, nullptr));
    if (c.raster) {
        EXPECT_EQ(s.FrameIsFieldOneTopped(), c.raster->fieldOneTopped);
        EXPECT_EQ(s.GetDestWidth(), c.raster->width);
        EXPECT_EQ(s.GetDestHeight(), c.raster->height);
    }
    SplicerSetting* splicer = nullptr;
    EXPECT_EQ(s.NeedSplicer(&splicer), c.splices);
    EXPECT_EQ(splicer, made.splicerSetting);
    EXPECT_TRUE(qelsim::Assertions().empty());

    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    RefusingThing thing;
    bool flag = true;
    EXPECT_EQ(s.CheckCompressionType(&thing, 1234, &flag), c.compressionAgreed);
    EXPECT_EQ(flag, c.flagAfterCompression);
    EXPECT_EQ(s.CheckPixelFormat(&thing), c.pixelFormatAgreed);
    EXPECT_EQ(s.CheckComponentFormat(&thing), c.componentFormatAgreed);
    EXPECT_FALSE(s.CheckPageSize(&thing));
    const QEL::AttrFrameLayout layout = s.GetRequiredFrameLayout(&thing);
    EXPECT_EQ(layout.code, FourCC("UDEF"));
    EXPECT_EQ(layout.value, -1);
    EXPECT_FALSE(layout.flag);
    EXPECT_EQ(thing.offers, c.offers);
    std::vector<std::string> asserted;
    for (const auto& a : qelsim::Assertions()) asserted.push_back(a.condition);
    EXPECT_EQ(asserted, c.assertions);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StrategySlots, testing::ValuesIn(kSlotCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
