/*
 * Plays a short scripted sequence through a real analysis player into DolbyVisionExportStrategy
 * and compares the stored min, mid and max of each frame with values computed by hand. DrawFrame
 * paints the frames, Plain and Expected predict their results, and Analyse runs the play and
 * returns the results with the error that ended it. The same checks run synchronously and with
 * deferred tasks executed inline, on threads or pumped by the test. The async switch is static and
 * is read when a strategy is constructed, so it has to be set first, and the fixture restores it
 * after each test.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/APlayContext.h"
#include "engine/DolbyVisionAnalysis.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "qelsim/Assert.h"
#include "qelsim/Console.h"
#include "qelsim/CoreEvents.h"
#include "qelsim/DeferredTasks.h"
#include "qelsim/Engine.h"
#include "qelsim/FrameSource.h"
#include "qelsim/Ftf.h"
#include "qelsim/Progress.h"

#include "ImportExport/DolbyVisionExport/DolbyVisionExportStrategy.h"
#include "L1Frames.h"
#include "support/PlayProbes.h"
#include "support/SequenceBuilder.h"

namespace {

using l1test::Values;
using qelsim::DeferredTaskMode;

// The grey level of frame k of the scripted sequence: dark frames, a cut to
// bright ones, a cut back.
double Level(int64_t k) { return k < 4 ? 0.2 + 0.01 * k : k < 9 ? 0.85 : 0.1; }

// Frame k: flat grey at Level(k) but the first pixel at half of it, so min,
// mid and max differ.
void DrawFrame(int64_t k, const qelsim::PictureLayout& layout, uint8_t* out) {
    // A failed ASSERT leaves only this function, so the picture then stays undrawn while the play
    // goes on.
    ASSERT_EQ(layout.componentBits, 16);
    const double v = Level(k);
    for (int32_t y = 0; y < layout.height; ++y) {
        for (int32_t x = 0; x < layout.width; ++x) {
            const double c = x == 0 && y == 0 ? v / 2 : v;
            const auto w = uint16_t(std::lround(c * 65535));
            // A pixel is four 16-bit words, low byte first, with the fourth held at 0xFFFF. Level
            // 0.85 rounds to 55705 = 0xD999 and is stored as the bytes 0x99, 0xD9.
            uint8_t* p = out + (size_t(y) * size_t(layout.width) + size_t(x)) * 8;
            for (int i = 0; i < 4; ++i) {
                const uint16_t word = i == 3 ? 0xFFFF : w;
                p[2 * i] = uint8_t(word);
                p[2 * i + 1] = uint8_t(word >> 8);
            }
        }
    }
}

constexpr int32_t kWidth = 16, kHeight = 8;

// The plain level-1 values of frame k, by hand.
Values Plain(int64_t k) {
    // DrawFrame rounds to 16 bits, so the expected values are quantised in the same way; otherwise
    // the 1e-12 comparison would fail. Of the 128 pixels 127 hold v and one holds half, so for
    // 0.85 the mean is close to 0.8467.
    const double v = l1test::Quantised16(Level(k)), half = l1test::Quantised16(Level(k) / 2);
    return {half, (v * (kWidth * kHeight - 1) + half) / (kWidth * kHeight), v};
}

// What the whole play should store: plain values, or filtered at 25 fps from
// the second frame on.
std::vector<Values> Expected(int32_t frames, bool filtered) {
    std::vector<Values> out;
    for (int32_t k = 0; k < frames; ++k) {
        // The filter is recursive: each frame uses the filtered result of the one before, not its
        // plain values, so the list must be built in order. Frame 0 has no predecessor and stays
        // plain.
        out.push_back(filtered && k > 0 ? l1test::Filtered(Plain(k), out.back(), 25.0) : Plain(k));
    }
    return out;
}

// A strategy whose frames can be made to fail: the frame given has its
// sample's component type replaced by one the analysis refuses.
class Strategy : public DolbyVisionExportStrategy {
public:
    using DolbyVisionExportStrategy::DolbyVisionExportStrategy;
    // Frame numbers start at 0, so -1 matches none and the strategy behaves normally until a test
    // sets this.
    int32_t failFrame = -1;

    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t current, int32_t total, NVS::AVideoSample* sample,
                       const VELK::SampleRequest& request) override {
        // The sample is spoiled and then passed on, so the error comes from the real analysis and
        // travels the strategy's own error path.
        if (current == failFrame) {
            NVS::UncompressedFormat f = *sample->GetUncompressedFormat(1);
            f.componentType = 8;
            // The pixel data is copied into a new vector before the call, because the source
            // pointers belong to the very sample being replaced.
            sample->SetUncompressed(
                f, std::vector<uint8_t>(sample->GetData(1),
                                        sample->GetData(1) + sample->GetDataSize(1)));
        }
        DolbyVisionExportStrategy::ProcessSample(buffer, vitals, info, current, total, sample,
                                                 request);
    }
    using DolbyVisionExportStrategy::ProcessSample;
};

class DolbyVisionExport : public testing::Test {
protected:
    void SetUp() override {
        qeltest::SequenceBuilder b;
        b.SetRaster(kWidth, kHeight, 1);
        // Twelve frames cover all three stretches of Level: 0 to 3 dark, 4 to 8 bright and 9 to 11
        // dark again.
        b.Video(1).Clip(b.VideoMedia(100), 0, 12);
        seq = b.Build();
        qelsim::SetFrameSource(DrawFrame);
    }
    // The switch is static and outlives the test; without this, strategies constructed by later
    // tests would silently be synchronous.
    void TearDown() override { DolbyVisionExportStrategy::SetUseAsyncExecution(true); }

    struct Play {
        std::vector<Values> results;  // by global sample, NaN where none
        std::string error;            // the code or text that ended the play
    };

    // Plays [0, frames) through an analysis player into the strategy.
    Play Analyse(DolbyVisionExportStrategy& strategy, int32_t frames, int32_t selector = 1,
                 IExportProgress* progress = nullptr) {
        videoVitals_t vitals;
        vitals.width = kWidth;
        vitals.fieldHeight = kHeight;
        vitals.fieldCount = 1;
        qelsim::Owned<AConsumer> consumer(GenVideoExpConsumer::New(
            NewTrackLabel(1, 1), vitals, &strategy, false, false, progress));
        // The player takes a list of consumers ended by a null pointer.
        AConsumer* list[] = {consumer.get(), nullptr};
        DolbyVision::AnalysisPlayer* player = DolbyVision::AnalysisPlayer::New(nullptr, list, 1.0);
        player->mProtocolSelector = selector;
        // Frame k is stored under global sample 100 + k. The offset keeps the two numberings
        // apart, so a mix-up between them would be noticed.
        player->mBaseSampleIndex = 100;
        APlayContext* play = player->GetPlayContext();
        play->SetTrackGroup(seq);
        play->SetPlayRange(0, frames, 0x100400, 100);
        Play out;
        try {
            while (play->Step() != APlayContext::kPlayEnded) {
                // In pumped mode tasks run when the test asks for it. Running at most one per step
                // interleaves the analysis with the play in a repeatable order.
                if (qelsim::GetDeferredTaskMode() == DeferredTaskMode::Pumped) {
                    qelsim::PumpDeferredTasks(1);
                }
            }
        } catch (const XError& e) {
            out.error = e.GetCode();
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        play->Stop();
        for (int32_t k = 0; k < frames; ++k) {
            // The values start as NaN, which marks a frame for which GetResult supplied nothing.
            Values v{NAN, NAN, NAN};
            player->GetAnalysisResults()->GetResult(100 + k, v.min, v.mid, v.max);
            out.results.push_back(v);
        }
        // The player is not touched after this, so its results must have been read out before.
        play->Dispose();
        return out;
    }

    qeltest::Sequence seq;
};

void ExpectResults(const std::vector<Values>& got, const std::vector<Values>& expected,
                   const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) {
        // An expected NaN in min stands for a frame without any result and requires that none was
        // stored.
        if (std::isnan(expected[k].min)) {
            EXPECT_TRUE(std::isnan(got[k].min)) << what << " frame " << k;
            continue;
        }
        EXPECT_NEAR(got[k].min, expected[k].min, 1e-12) << what << " frame " << k;
        EXPECT_NEAR(got[k].mid, expected[k].mid, 1e-12) << what << " frame " << k;
        EXPECT_NEAR(got[k].max, expected[k].max, 1e-12) << what << " frame " << k;
    }
}

// One way of running the analysis: async selects the strategy's path, executor and threads
// configure how deferred tasks are carried out.
struct Mode {
    const char* name;
    bool async;
    DeferredTaskMode executor;
    int32_t threads;
};
const Mode kModes[] = {
    {"synchronous", false, DeferredTaskMode::Threads, 0},
    {"inline", true, DeferredTaskMode::Inline, 0},
    {"4 threads", true, DeferredTaskMode::Threads, 4},
    {"1 thread", true, DeferredTaskMode::Threads, 1},
    {"pumped", true, DeferredTaskMode::Pumped, 0},
};

std::unique_ptr<Strategy> MakeStrategy(const Mode& mode, bool filtered) {
    // The switch must be set before the construction below, since a strategy keeps the setting it
    // was made with.
    DolbyVisionExportStrategy::SetUseAsyncExecution(mode.async);
    qelsim::SetDeferredTaskMode(mode.executor, mode.threads);
    auto s = std::make_unique<Strategy>(nullptr, nullptr);
    s->SetDynamicInterpolationMode(filtered);
    EXPECT_EQ(s->IsAsyncExporter(), mode.async);
    return s;
}

TEST_F(DolbyVisionExport, EveryModeStoresTheSameResultsPlainAndFiltered) {
    for (const bool filtered : {false, true}) {
        std::vector<Values> first;
        for (const Mode& mode : kModes) {
            const std::string what = std::string(mode.name) + (filtered ? " filtered" : " plain");
            auto s = MakeStrategy(mode, filtered);
            const Play p = Analyse(*s, 12);
            EXPECT_EQ(p.error, "") << what;
            ExpectResults(p.results, Expected(12, filtered), what);
            // The first mode in the table is the synchronous one, so its results become the
            // reference for the others; plain and filtered runs each get their own.
            if (first.empty()) first = p.results;
            for (size_t k = 0; k < first.size(); ++k) {
                // The check against hand-made values allows 1e-12, but between modes the results
                // must be identical: scheduling may not alter the arithmetic or its order.
                EXPECT_EQ(p.results[k].max, first[k].max) << what << " frame " << k;  // bit for bit
                EXPECT_EQ(p.results[k].mid, first[k].mid) << what << " frame " << k;
            }
        }
    }
}

TEST_F(DolbyVisionExport, AFailedFrameEndsItsRequestAndTheNextFallsBackToThePlainAnalysis) {
    for (const Mode& mode : kModes) {
        // Without deferred tasks the error ends the play, which the second half of the test
        // covers.
        if (!mode.async) continue;
        auto s = MakeStrategy(mode, true);
        s->failFrame = 5;
        const Play p = Analyse(*s, 9);
        EXPECT_EQ(p.error, "") << mode.name;
        // Frames 0 to 4 are filtered as usual and frame 5 has no result. Frame 6 then has nothing
        // to filter against and is plain, and from frame 7 the filter runs again, starting from
        // frame 6.
        std::vector<Values> expected = Expected(5, true);
        expected.push_back({NAN, NAN, NAN});
        expected.push_back(Plain(6));
        for (int k = 7; k < 9; ++k)
            expected.push_back(l1test::Filtered(Plain(k), expected.back(), 25));
        ExpectResults(p.results, expected, mode.name);
        bool logged = false;
        for (const auto& m : qelsim::CoreEventMessages()) {
            // 105 is the base index 100 plus the failed frame 5.
            logged |=
                m.level == 1 && m.text.find("globalSample 105 has no result") != std::string::npos;
        }
        EXPECT_TRUE(logged) << mode.name;
    }
    // Synchronously the frame's error leaves the play; its sample and task
    // are given back all the same (the test host counts both).
    auto s = MakeStrategy(kModes[0], true);
    // Frame 2 fails, so frames 0 and 1 keep their results and nothing is stored from frame 2 on,
    // unlike in the deferred modes, where the play continues.
    s->failFrame = 2;
    const Play p = Analyse(*s, 6);
    EXPECT_EQ(p.error, "CORE_UNABLE_TO_DO");
    ExpectResults(p.results,
                  {Plain(0),
                   l1test::Filtered(Plain(1), Plain(0), 25),
                   {NAN, NAN, NAN},
                   {NAN, NAN, NAN},
                   {NAN, NAN, NAN},
                   {NAN, NAN, NAN}},
                  "synchronous");
}

TEST_F(DolbyVisionExport, ACancelEndsThePlayWithTheTasksInFlight) {
    for (const Mode& mode : kModes) {
        // The synchronous mode is included: the cancel must end in the same error there. How many
        // frames finish before it depends on the mode, so the loop below derives its expectation
        // from what was stored.
        auto s = MakeStrategy(mode, true);
        qeltest::RecordingProgress progress(4);  // cancels before frame 4
        const Play p = Analyse(*s, 12, 1, &progress);
        EXPECT_EQ(p.error, "BASE_USER_ABORT") << mode.name;
        for (size_t k = 0; k < p.results.size(); ++k) {
            // Frames handed over before the cancel either ended with their
            // result or were dropped unrun; none after it.
            if (k >= 4 || std::isnan(p.results[k].min)) {
                // This can fail only for frames from 4 on; an earlier frame enters the branch
                // because it is NaN already.
                EXPECT_TRUE(std::isnan(p.results[k].min)) << mode.name << " " << k;
                continue;
            }
            // A frame already running when its predecessor is dropped unrun
            // takes the plain analysis (and says so), as after a failed one.
            if (k > 0 && std::isnan(p.results[k - 1].min)) {
                EXPECT_NEAR(p.results[k].max, Plain(int64_t(k)).max, 1e-12)
                    << mode.name << " " << k;
                // If frame 2 was dropped and frame 3 still ran, the log must say "globalSample 102
                // has no result; globalSample 103 analysed without the filter".
                const std::string note = "globalSample " + std::to_string(100 + k - 1) +
                                         " has no result; globalSample " + std::to_string(100 + k) +
                                         " analysed without the filter";
                bool logged = false;
                for (const auto& m : qelsim::CoreEventMessages()) {
                    logged |= m.level == 1 && m.text.find(note) != std::string::npos;
                }
                EXPECT_TRUE(logged) << mode.name << " " << k;
                continue;
            }
            // Filtered against what the predecessor stored.
            const Values filtered =
                k == 0 ? Plain(0) : l1test::Filtered(Plain(int64_t(k)), p.results[k - 1], 25.0);
            EXPECT_NEAR(p.results[k].max, filtered.max, 1e-12) << mode.name << " " << k;
        }
        // By now the play has been stopped and disposed of, and no task may be left that could
        // still reach the strategy or the player.
        EXPECT_EQ(qelsim::DeferredTasksInFlight(), 0) << mode.name;
    }
}

TEST_F(DolbyVisionExport, ASecondPlayReplacesTheAnalyzerAndItsResults) {
    auto s = MakeStrategy(kModes[2], false);
    Analyse(*s, 3);
    // The second play is longer than the first and covers the same global samples 100 to 102
    // again, so both the repeated and the new frames must be right.
    const Play again = Analyse(*s, 6);
    ExpectResults(again.results, Expected(6, false), "second play");
}

TEST_F(DolbyVisionExport, ACopyAnalysesWithAnAnalyzerOfItsOwn) {
    auto s = MakeStrategy(kModes[0], false);
    Analyse(*s, 2);  // PostOp leaves no analyzer
    Strategy copy(*s);
    Strategy assigned(nullptr, nullptr);
    assigned = copy;
    // The original is destroyed before either copy plays, so a copy that still leaned on its state
    // would not get through the plays below.
    s.reset();
    ExpectResults(Analyse(copy, 3).results, Expected(3, false), "copy");
    ExpectResults(Analyse(assigned, 3).results, Expected(3, false), "assigned");
}

TEST_F(DolbyVisionExport, TheAsyncSwitchCountsForStrategiesMadeAfterIt) {
    DolbyVisionExportStrategy before(nullptr, nullptr);
    DolbyVisionExportStrategy::SetUseAsyncExecution(false);
    EXPECT_FALSE(DolbyVisionExportStrategy::GetUseAsyncExecution());
    DolbyVisionExportStrategy after(nullptr, nullptr);
    // The strategy made before the switch was turned off remains asynchronous: the setting belongs
    // to the object once it exists.
    EXPECT_TRUE(before.IsAsyncExporter());
    EXPECT_FALSE(after.IsAsyncExporter());
    VELK::SampleRequest r;
    EXPECT_FALSE(after.IsSampleRequestInProgress(r));
    // Each construction writes the console note; a copy does not.
    const DolbyVisionExportStrategy copy(after);
    int notes = 0;
    // rfind with position 0 tests whether the line starts with the text, and the bool adds 0 or 1.
    // Two strategies were constructed normally and one was copied, hence 2.
    for (const auto& line : qelsim::ConsolePrints()) notes += line.rfind("TO DO: Analysis", 0) == 0;
    EXPECT_EQ(notes, 2);
}

TEST_F(DolbyVisionExport, PreLoadRefusesProtocolsBeforeVersion4AndAPlayWithoutExecutor) {
    auto s = MakeStrategy(kModes[0], false);
    // The last argument is the protocol selector; 0 is refused, while the default 1 used by the
    // other plays is accepted.
    const Play old = Analyse(*s, 2, 0);
    EXPECT_EQ(old.error, "CORE_UNABLE_TO_DO");
    // Version 2 without the names of a colour space refuses the first frame.
    auto v2 = MakeStrategy(kModes[0], false);
    EXPECT_EQ(Analyse(*v2, 2, 2).error, "unknown colorspace name");
    qelsim::SetDeferredTaskExecutorAvailable(false);
    // The strategy can still be made and reports itself asynchronous; the lack of an executor
    // becomes an error only when it is played.
    auto none = MakeStrategy(kModes[2], false);
    EXPECT_EQ(Analyse(*none, 2).error,
              "DolbyVisionExportStrategy::ExecuteRequest Unable To Construct DeferredTaskExecutor");
}

TEST_F(DolbyVisionExport, PreLoadNamesTheMethodOfTheRefusedProtocol) {
    Strategy s(nullptr, nullptr);
    // The empty consumer list leaves the player without a frame rate, which the second half of
    // this test needs. The first half fails on the protocol instead.
    AConsumer* list[] = {nullptr};
    DolbyVision::AnalysisPlayer* player = DolbyVision::AnalysisPlayer::New(nullptr, list, 1.0);
    player->mProtocolSelector = 0;
    try {
        // PreLoad is called directly rather than through a play, so that the parameters of the
        // XError can be read and not just its code.
        s.PreLoad(player->GetPlayContext(), videoVitals_t{}, VideoInfo_t{});
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(*e.FindParam("str methodName"), "GetAnalysisEOTF");
        EXPECT_EQ(*e.FindParam("str preventedAction"),
                  "Perform L1 analysis using Dolby Vision protocol version prior to 4");
    }
    // Without a consumer's rate (0/0) the filter would divide by zero.
    player->mProtocolSelector = 1;
    qelsim::ExpectAssertion("fps_rational.GetDen() != 0");
    // With this policy the code runs on past the failed assertion, so the test can also see the
    // exception that follows it.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    try {
        s.PreLoad(player->GetPlayContext(), videoVitals_t{}, VideoInfo_t{});
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "CORE_INVALID_VALUE");
        EXPECT_EQ(*e.FindParam("str valName"), "fps");
    }
    player->GetPlayContext()->Dispose();
}

TEST_F(DolbyVisionExport, ProgressShowsTheCopiedTextAfterEachFrame) {
    auto text = std::make_unique<std::string>("Analysing");
    DolbyVisionExportStrategy::SetUseAsyncExecution(false);
    DolbyVisionExportStrategy s(nullptr, text->c_str());
    // Frees the caller's string before the play: the strategy must show its own copy, not the
    // pointer it was given.
    text.reset();
    Analyse(s, 3);
    const auto therms = qelsim::Therms();
    ASSERT_EQ(therms.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(therms[size_t(k)].text, "Analysing");
        // The frame number shown counts from 0, so the last of three frames reads 2 with a total
        // of 3.
        EXPECT_EQ(therms[size_t(k)].current, k);
        EXPECT_EQ(therms[size_t(k)].total, 3);
    }
    // A null text turns the display off: the count below is still the 3 from the first play.
    DolbyVisionExportStrategy quiet(nullptr, nullptr);
    Analyse(quiet, 2);
    EXPECT_EQ(qelsim::Therms().size(), 3u);
}

// Answers yes to the listed component formats and records what it was offered.
struct ComponentFormats : PlayThing {
    std::vector<uint32_t> accepted, offered;
    bool CanUProduce(uint32_t id, void* value) override {
        const uint32_t v = *static_cast<uint32_t*>(value);
        // The value is recorded before it is judged, so refused formats appear in the list as well
        // and the order of the questions can be checked.
        offered.push_back(v);
        return id == QEL::kAttrComponentFormat &&
               std::find(accepted.begin(), accepted.end(), v) != accepted.end();
    }
};

TEST(DolbyVisionExportFormats, FloatComponentsOnlyWithTheirToggle) {
    DolbyVisionExportStrategy s(nullptr, nullptr);
    ComponentFormats thing;
    thing.accepted = {32, 1};
    EXPECT_TRUE(s.CheckComponentFormat(&thing));
    // The object would accept 32, but without the toggle it is never asked. 16 is refused, 1 is
    // accepted and the search ends there.
    EXPECT_EQ(thing.offered, (std::vector<uint32_t>{16, 1}));
    EXPECT_EQ(s.GetPreferredBitDepth(), 10);
    qelsim::SetToggle("/Tessary/ComponentFormatFloat", true);
    thing.offered.clear();
    EXPECT_TRUE(s.CheckComponentFormat(&thing));
    // With the toggle on, 32 is asked first and accepted, so 16 and 1 are not offered at all.
    EXPECT_EQ(thing.offered, (std::vector<uint32_t>{32}));
    EXPECT_EQ(s.GetPreferredBitDepth(), 32);
    thing.accepted.clear();
    thing.offered.clear();
    EXPECT_FALSE(s.CheckComponentFormat(&thing));
    // When nothing is accepted the whole list is tried in order of preference before the answer is
    // false.
    EXPECT_EQ(thing.offered, (std::vector<uint32_t>{32, 16, 1}));
}

}  // namespace
