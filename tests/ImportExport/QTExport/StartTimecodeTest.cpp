/*
 * Runs GetSequenceStartTimecode over a table of sequences, marks and movie rates and checks the
 * timecode fields it writes. The in/out flag doesn't travel as an argument: the test puts it in an
 * export setting and publishes that through SetCachedExportSetting before the call. The fixture
 * owns the setting and withdraws the pointer after each case.
 */
#include <gtest/gtest.h>

#include "engine/IExportSetting.h"
#include "engine/Timecode.h"

#include "ImportExport/QTExport/QTUtils2.h"
#include "ImportExport/common/ExportCommon.h"
#include "support/SequenceBuilder.h"

namespace {

struct StartTimecodeCase {
    const char* name;
    bool hasStart;
    timecode_t start;
    bool useInOut;
    int32_t markIn;  // kNoMark: none
    int32_t rateNumerator, rateDenominator;
    bool found;
    int16_t hours, minutes, seconds, frames;
    bool drop;
};

constexpr int32_t kNone = -1;

class StartTimecode : public ::testing::TestWithParam<StartTimecodeCase> {
protected:
    // The cached pointer refers to m_setting, which dies with the fixture, so it is cleared while
    // the setting still exists.
    void TearDown() override { SetCachedExportSetting(nullptr); }
    IExportSetting m_setting;
};

TEST_P(StartTimecode, ComesFromTheMarkOrTheSequenceStartAtTheMovieRate) {
    const StartTimecodeCase& c = GetParam();
    m_setting.SetInt(IExportSetting::kKeyUseInOut, c.useInOut ? 1 : 0);
    SetCachedExportSetting(&m_setting);
    qeltest::SequenceBuilder b(ER_25);
    b.Video(1).Clip(b.VideoMedia(200), 0, 200);
    if (c.hasStart) b.StartTimecode(c.start);
    // The mark out stays at 150, inside the 200-frame clip; only the mark in varies between cases.
    if (c.markIn != kNone) b.Marks(c.markIn, 150);
    qeltest::Sequence seq = b.Build();

    // The outputs start with values that no correct answer has: -1 in the fields and the opposite
    // of the expected drop flag. An output left alone can therefore be told from one that was
    // written.
    int16_t h = -1, m = -1, s = -1, f = -1;
    bool drop = !c.drop;
    EXPECT_EQ(
        GetSequenceStartTimecode(&h, &m, &s, &f, &drop, seq, c.rateNumerator, c.rateDenominator),
        c.found);
    if (!c.found) {
        EXPECT_EQ(h, -1);  // nothing written
        EXPECT_EQ(drop, !c.drop);
        return;
    }
    EXPECT_EQ(h, c.hours);
    EXPECT_EQ(m, c.minutes);
    EXPECT_EQ(s, c.seconds);
    EXPECT_EQ(f, c.frames);
    EXPECT_EQ(drop, c.drop);
    // The drop-frame pointer may be null.
    EXPECT_TRUE(
        GetSequenceStartTimecode(&h, &m, &s, &f, nullptr, seq, c.rateNumerator, c.rateDenominator));
}

// Frame 12 at 25 fps becomes frame 24 at 50 fps, half a second less one frame either way counted
// from the same second. A mark at frame 30 is 1 second and 5 frames, which turns a start of
// 00:00:10:00 into 00:00:11:05. At 30000/1001 the labels count 30 frames a second. A zero
// denominator is refused, with nothing written.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartTimecode,
    ::testing::Values(
        StartTimecodeCase{"SequenceStartAtItsOwnRate", true, TCConstruct(10, 0, 0, 0, 25, false),
                          false, kNone, 25, 1, true, 10, 0, 0, 0, false},
        StartTimecodeCase{"ConvertedToTheMovieRate", true, TCConstruct(1, 0, 0, 12, 25, false),
                          false, kNone, 50, 1, true, 1, 0, 0, 24, false},
        StartTimecodeCase{"NtscRateCountsAtThirty", true, TCConstruct(1, 0, 0, 0, 30, true), false,
                          kNone, 30000, 1001, true, 1, 0, 0, 0, true},
        StartTimecodeCase{"DropFrameLabelsKept", true, TCConstruct(0, 1, 0, 2, 30, true), false,
                          kNone, 30000, 1001, true, 0, 1, 0, 2, true},
        StartTimecodeCase{"MarkInWhenLimitedToTheMarks", true, TCConstruct(0, 0, 10, 0, 25, false),
                          true, 30, 25, 1, true, 0, 0, 11, 5, false},
        StartTimecodeCase{"MarkIgnoredWithoutTheInOutFlag", true,
                          TCConstruct(0, 0, 10, 0, 25, false), false, 30, 25, 1, true, 0, 0, 10, 0,
                          false},
        StartTimecodeCase{"NoMarkFallsBackToTheStart", true, TCConstruct(0, 0, 10, 0, 25, false),
                          true, kNone, 25, 1, true, 0, 0, 10, 0, false},
        // The mark one second after 23:59:59:00 is at midnight: 00:00:00:00.
        StartTimecodeCase{"MarkTimecodeOfZeroFallsBackToTheStart", true,
                          TCConstruct(23, 59, 59, 0, 25, false), true, 25, 25, 1, true, 23, 59, 59,
                          0, false},
        StartTimecodeCase{
            "NoStartTimecode", false, {}, false, kNone, 25, 1, false, 0, 0, 0, 0, false},
        StartTimecodeCase{"ZeroDenominator", true, TCConstruct(1, 0, 0, 0, 25, false), false, kNone,
                          25, 0, false, 0, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<StartTimecodeCase>& info) { return info.param.name; });

}  // namespace
