/*
 * Builds small sequences and compares the answers of the queries about tracks, marks, media,
 * timecode, crumbs and ANC data with values worked out from what was built. Nothing is played
 * here: a test builds, sometimes scripts the engine's media or target format, and then asks. The
 * later tests need no sequence and check edit rates, export settings, mixdown channel counts and
 * video vitals. Where a query answers through an output argument, several tests preset it to a
 * value that the right answer would replace.
 */
#include <tuple>

#include <gtest/gtest.h>

#include "engine/IExportSetting.h"
#include "engine/SequenceQueries.h"
#include "engine/Timecode.h"
#include "qelsim/Anc.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"

#include "support/SequenceBuilder.h"

namespace {

using qeltest::Sequence;
using qeltest::SequenceBuilder;

// Takes over the list and releases it on return, so the caller must not use it again; the labels
// come back as a copy. The list must not be null.
std::vector<_TrackLabel_t> LabelsOf(ATrackLabelList* list) {
    qelsim::Owned<ATrackLabelList> owned(list);
    return list->Labels();
}

TEST(SequenceModel, TracksListInTrackOrderAndEnabledModeLeavesDisabledSwitchesOut) {
    SequenceBuilder b;
    b.Video(1).Clip(b.VideoMedia(10), 0, 10).Enabled(false);
    b.Audio(1).Clip(b.AudioMedia(10), 0, 10);
    b.Audio(2).Clip(b.AudioMedia(10), 0, 10).Disabled(true);
    Sequence seq = b.Build();

    EXPECT_EQ(LabelsOf(CMGetTracks(seq, kCMTracksAll)),
              (std::vector<_TrackLabel_t>{{1, 1}, {2, 1}, {2, 2}}));
    // The enabled switch filters; the disabled (inactive) switch is the callers' to apply.
    EXPECT_EQ(LabelsOf(CMGetTracks(seq, kCMTracksAll | kCMTracksEnabledOnly)),
              (std::vector<_TrackLabel_t>{{2, 1}, {2, 2}}));
    // Tracks are indexed from 0, so this is A2, the one built with the inactive switch. It still
    // appears in the enabled-only list above.
    EXPECT_TRUE(IsTrackDisabled(seq->GetTrack(2)));
    EXPECT_FALSE(CMGetTrackEnable(seq, NewTrackLabel(1, 1)));
    // A track that does not exist answers false instead of raising.
    EXPECT_FALSE(CMGetTrackMonitor(seq, NewTrackLabel(1, 9)));
    EXPECT_EQ(CMGetTracks(nullptr, 1), nullptr);
}

TEST(SequenceModel, LabelListSelectsKindsOrdersAndFindsTheNthOfAKind) {
    qelsim::Owned<ATrackLabelList> list(ATrackLabelList::New());
    for (_TrackLabel_t l : {_TrackLabel_t{2, 2}, {7, 1}, {1, 1}, {2, 1}, {16, 1}}) list->Add(l);
    // Adding a label twice changes nothing: the count stays at 5 and the count of kind 2 at 2.
    list->Add({2, 2});  // already listed
    EXPECT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->CountKind(2), 2);

    // Drops the labels of other kinds for good, here {1, 1} and {16, 1}. What stays keeps its
    // place until the order is set, after which {2, 1} stands ahead of {2, 2}.
    list->SelectKinds(2, 7);
    list->SetOrder(0);
    EXPECT_EQ(list->Labels(), (std::vector<_TrackLabel_t>{{2, 1}, {2, 2}, {7, 1}}));
    _TrackLabel_t second;
    // The position within a kind counts from 1, so 2 asks for the second label of kind 2.
    ASSERT_TRUE(list->GetNthOfKind(2, 2, second));
    EXPECT_EQ(second, (_TrackLabel_t{2, 2}));
    // Kind 1 was removed by the selection above, so there is no first one to find.
    EXPECT_FALSE(list->GetNthOfKind(1, 1, second));

    list->SelectKinds(2, 0);
    EXPECT_EQ(list->CountKind(7), 0);
}

// The marks that are set, whether they are to be used, and the offsets expected from them.
struct OffsetsCase {
    int32_t markIn, markOut;
    bool useMarks;
    int32_t in, out;
};

TEST(SequenceModel, ExportOffsetsFollowTheMarksOnlyWhenAskedAndStayInsideTheSequence) {
    // The sequence is 20 frames long. A missing mark falls back to that end of the sequence, and
    // marks outside are pulled in, so -3 and 50 give 0 and 20. With OUT before IN, as in 15 and 9,
    // the result is an empty range at IN and never a negative length.
    for (const OffsetsCase& c : std::vector<OffsetsCase>{{kNoMark, kNoMark, true, 0, 20},
                                                         {5, 12, true, 5, 12},
                                                         {5, 12, false, 0, 20},
                                                         {5, kNoMark, true, 5, 20},
                                                         {-3, 50, true, 0, 20},
                                                         {15, 9, true, 15, 15}}) {
        SequenceBuilder b;
        b.Video(1).Clip(b.VideoMedia(20), 0, 20);
        b.Marks(c.markIn, c.markOut);
        Sequence seq = b.Build();
        // No case expects -7, so a result that was never written cannot pass.
        int32_t in = -7, out = -7;
        GetExportOffsets(seq, 0, &in, &out, c.useMarks);
        EXPECT_EQ(in, c.in) << c.markIn << "," << c.markOut << "," << c.useMarks;
        EXPECT_EQ(out, c.out) << c.markIn << "," << c.markOut << "," << c.useMarks;
    }
}

TEST(SequenceModel, MediaIsFoundThroughTheMasterMobOnTheTopVideoTrack) {
    SequenceBuilder b;
    b.SetRaster(64, 24, 2);
    AComposition* low = b.VideoMedia(50);
    // The raster applies to media made after it: the first keeps 64 by 24 and the second gets 32
    // by 16, which tells them apart below.
    b.SetRaster(32, 16, 1);
    AComposition* high = b.VideoMedia(50);
    b.Video(1).Clip(low, 0, 20);
    b.Video(2).Filler(10).Clip(high, 5, 10);
    Sequence seq = b.Build();

    // V2 has only filler in positions 0 to 5, so the search goes down to V1. Over the whole 20
    // positions the clip on V2 is found and wins, although it covers just the second half.
    EXPECT_EQ(FindBestMediaDesc(seq, 0, 5, 2, false), SequenceBuilder::MediaOf(low));
    EXPECT_EQ(FindBestMediaDesc(seq, 0, 20, 2, false), SequenceBuilder::MediaOf(high));
    videoVitals_t vitals;
    ASSERT_TRUE(FindVideoVitals(seq, 12, &vitals, nullptr));
    EXPECT_EQ(vitals.width, 32);
    // Position 20 is the end of the sequence, so nothing lies in the range.
    EXPECT_EQ(FindBestMediaDesc(seq, 20, 5, 2, false), nullptr);
}

TEST(SequenceModel, NamedTimecodeIsTheStartOrTheInMarkAndFailsWithoutOne) {
    SequenceBuilder b;
    b.Video(1).Clip(b.VideoMedia(100), 0, 100);
    b.StartTimecode(TCConstruct(1, 0, 0, 0, 25, false)).Marks(50, kNoMark);
    Sequence seq = b.Build();

    // Preset to true, so the check for false proves that the query wrote its answer.
    bool failed = true;
    // One hour at 25 frames is 3600 * 25 = 90,000; the mark at 50 adds to that.
    EXPECT_EQ(GetNamedTC(seq, kNamedTCStart, 1, 0, &failed).frames, 90000);
    EXPECT_FALSE(failed);
    EXPECT_EQ(GetNamedTC(seq, kNamedTCMarkIn, 1, 0, &failed).frames, 90050);
    CMSetMarkIn(seq, kNoMark);
    GetNamedTC(seq, kNamedTCMarkIn, 1, 0, &failed);
    EXPECT_TRUE(failed);

    // The IN mark's timecode is a time of day: past midnight it starts again
    // (a drop-frame day at 29.97 has 2,589,408 frames).
    for (const bool drop : {false, true}) {
        SequenceBuilder late;
        late.Video(1).Clip(late.VideoMedia(100), 0, 100);
        // Ten frames remain until midnight from label 20 of 30. The mark at 15 therefore falls on
        // frame 5 of the new day, whether labels are dropped or not.
        late.StartTimecode(TCConstruct(23, 59, 59, 20, 30, drop)).Marks(15, kNoMark);
        Sequence lateSeq = late.Build();
        EXPECT_EQ(GetNamedTC(lateSeq, kNamedTCMarkIn, 1, 0, &failed).frames, 5) << drop;
    }

    Sequence bare = SequenceBuilder::Simple(5);
    const timecode_t tc = GetNamedTC(bare, kNamedTCStart, 1, 0, &failed);
    EXPECT_TRUE(failed);
    // Without a start timecode the query reports a failure and still returns a usable value, the
    // default.
    EXPECT_EQ(tc.frames, TCGetDefault(0).frames);
}

TEST(SequenceModel, DropFrameTimecodeSkipsTheFirstLabelsOfEveryMinuteButTheTenth) {
    char text[16];
    ASSERT_TRUE(TCToStr(TCConstruct(0, 1, 0, 2, 30, true), text, sizeof text, 0));
    EXPECT_STREQ(text, "00:01:00;02");
    // Labels ;00 and ;01 of this minute do not exist, so ;02 directly follows the 60 * 30 = 1800
    // frames of the first minute. The tenth minute keeps its ;00.
    EXPECT_EQ(TCConstruct(0, 1, 0, 2, 30, true).frames, 1800);
    ASSERT_TRUE(TCToStr(TCConstruct(0, 10, 0, 0, 30, true), text, sizeof text, 0));
    EXPECT_STREQ(text, "00:10:00;00");
    ASSERT_TRUE(TCToStr(TCConstruct(10, 11, 12, 13, 25, false), text, sizeof text, 0));
    EXPECT_STREQ(text, "10:11:12:13");
    // The text takes eleven characters and a closing zero. A buffer that is too small gets an
    // empty string and a false answer, not a shortened timecode.
    char small[8];
    EXPECT_FALSE(TCToStr(TCGetDefault(0), small, sizeof small, 0));
    EXPECT_STREQ(small, "");
}

TEST(SequenceModel, TimecodeFieldsFollowDropFrameAt60AndWrapAtMidnight) {
    // 59.94 drop-frame skips four labels a minute: 00:01:00;04 is frame 3600.
    timecodeFields_t f = TCGetFields(TCConstruct(0, 1, 0, 4, 60, true));
    EXPECT_EQ(std::tie(f.hours, f.minutes, f.seconds, f.frames, f.fps, f.dropFrame),
              std::make_tuple(0, 1, 0, 4, 60u, true));
    timecode_t late = TCConstruct(23, 59, 59, 24, 25, false);
    // One frame past the last label of the day, which the fields must show as midnight and not as
    // hour 24.
    late.frames += 1;
    f = TCGetFields(late);
    EXPECT_EQ(std::tie(f.hours, f.minutes, f.seconds, f.frames), std::make_tuple(0, 0, 0, 0));
    // The flag means nothing at 25: labels count straight on.
    f = TCGetFields(TCConstruct(0, 1, 0, 0, 25, true));
    EXPECT_FALSE(f.dropFrame);
}

TEST(SequenceModel, CrumbsOfAKindAreListedWhereTheyOverlapTheRange) {
    Sequence seq = SequenceBuilder::Simple(100);
    AComponent* first = seq->GetTrack(0)->GetComponent();
    // A crumb is given as kind, start and length. The first two share a place and differ in kind,
    // so only the filter on the kind can separate them.
    first->AddCrumb({2, 10, 5});
    first->AddCrumb({3, 10, 5});
    first->AddCrumb({2, 40, 10});
    qelsim::Owned<ACrumbList> list(CMGetCrumbRange(first, 0, 20, 2));
    ASSERT_EQ(list->crumbs.size(), 1u);
    EXPECT_EQ(list->crumbs[0].start, 10);
    // The first crumb covers 10 to 14 and so touches the range with its last frame; the one at 40
    // is reached as well. Partial overlap is enough.
    list.reset(CMGetCrumbRange(first, 14, 41, 2));
    EXPECT_EQ(list->crumbs.size(), 2u);
    EXPECT_EQ(CMGetCrumbRange(nullptr, 0, 1, 2), nullptr);
}

TEST(SequenceModel, ScriptedOfflineMediaComesOnlineAfterItsWalks) {
    SequenceBuilder b;
    AComposition* media = b.VideoMedia(10);
    b.Video(1).Clip(media, 0, 10);
    Sequence seq = b.Build();
    // Each walk over the sources uses up one of the two offline answers, so the third walk finds
    // the media online.
    qelsim::SetMediaOfflineForWalks(SequenceBuilder::MediaOf(media), 2);

    std::vector<bool> online;
    for (int walk = 0; walk < 3; ++walk) {
        OnlineSourceVisitor visitor(1);
        CMVisitSources(seq, visitor, 0, 0x7FFFFFFF);
        online.push_back(visitor.AllOnline());
    }
    EXPECT_EQ(online, (std::vector<bool>{false, false, true}));

    qelsim::SetOnline(SequenceBuilder::MediaOf(media), false);
    OnlineSourceVisitor visitor(1);
    CMVisitSources(seq, visitor, 0, 0x7FFFFFFF);
    EXPECT_FALSE(visitor.AllOnline());
}

TEST(SequenceModel, DataMediaTagsEachFrameUnlessGivenAnElement) {
    SequenceBuilder b;
    AComposition* data = b.DataMedia(10);
    AMediaDesc* desc = SequenceBuilder::MediaOf(data);
    const auto element = qelsim::GetANCElement(desc, 7);
    const auto tag = qelsim::ReadANCTag(element.data(), element.size());
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->sourceId, qelsim::GetSourceId(desc));
    EXPECT_EQ(tag->frame, 7);
    // 16-byte key, 0x83, 3-byte length, then the value.
    ASSERT_GE(element.size(), 22u);
    EXPECT_EQ(element[16], 0x83);
    // The 16-byte key, the marker byte and three length bytes make 20 bytes ahead of the value.
    // Byte 19 is the lowest of the length bytes, and comparing it alone works as long as the value
    // is shorter than 256 bytes.
    EXPECT_EQ(size_t(element[19]), element.size() - 20);
    // The tag reads from the value alone as well (the KL already removed).
    EXPECT_TRUE(qelsim::ReadANCTag(element.data() + 20, element.size() - 20));

    const auto empty = qelsim::MakeANCElement({});
    EXPECT_EQ(empty.size(), 22u);
    // Replaces the generated element of frame 3 with one that carries no tag, so reading a tag
    // from it must fail.
    qelsim::SetANCElement(desc, 3, empty);
    EXPECT_EQ(qelsim::GetANCElement(desc, 3), empty);
    EXPECT_FALSE(qelsim::ReadANCTag(empty.data(), empty.size()));
}

TEST(ExactEditRate, RatesCompareByValueAndConvert) {
    // A rate is a count times a power of ten, so 250 with exponent -1 equals 25. The comparison
    // goes by that value and not by the fields.
    EXPECT_TRUE(EqualExactEditRate(ExactEditRate_t{250, -1}, ER_25));
    EXPECT_FALSE(EqualExactEditRate(ER_29_97, ER_30));
    EXPECT_DOUBLE_EQ(EditRateFromExactEditRate(ER_29_97), 29.97);
    EXPECT_NEAR(TrueNTSCEditRate(29.97), 30000.0 / 1001.0, 1e-12);
    EXPECT_DOUBLE_EQ(TrueNTSCEditRate(25.0), 25.0);
    // The true fraction finds its way back to the nominal 59.94 rate, so converting there and back
    // keeps a rate equal to itself.
    EXPECT_TRUE(EqualExactEditRate(ExactEditRateFromFloat(60000.0 / 1001.0), ER_59_940));
    EXPECT_TRUE(EqualExactEditRate(ExactEditRateFromFloat(50.0), ER_50));
    // Rounds to the nearest whole rate; cutting off the decimals would give 29.
    EXPECT_EQ(IntFromEditRate(ER_29_97), 30);
    EXPECT_TRUE(EqualExactEditRate(
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate),
        ER_29_97));
}

TEST(ExactEditRate, FractionsGiveTheNTSCRatesTheirTrueValue) {
    struct Case {
        ExactEditRate_t rate;
        int32_t num, den;
    };
    // The same rate written in two ways must give the same fraction, as 29.97 does. Others are
    // reduced: 125 with exponent -1 is 12.5, or 25/2, and 3 with exponent 1 is 30/1.
    for (const Case& c :
         {Case{ER_29_97, 30000, 1001}, Case{ER_59_940, 60000, 1001}, Case{ER_23_976, 24000, 1001},
          Case{{29970, -3}, 30000, 1001}, Case{ER_25, 25, 1}, Case{{250, -1}, 25, 1},
          Case{{125, -1}, 25, 2}, Case{{3, 1}, 30, 1}}) {
        const Rational f = TrueRationalFromExactEditRate(c.rate);
        EXPECT_EQ(f.num, c.num) << c.rate.count << "e" << c.rate.exponent;
        EXPECT_EQ(f.den, c.den) << c.rate.count << "e" << c.rate.exponent;
    }
}

TEST(ExportSetting, QueriesReadTheirKeysAndFallBackToDefaults) {
    IExportSetting setting;
    EXPECT_EQ(setting.GetDestWidth(), 0);
    EXPECT_EQ(setting.GetFieldOrder(), 1);
    setting.SetDestWidth(720);
    setting.SetInt(IExportSetting::kKeyFieldOrder, 2);
    setting.SetText("WM_PRXFileCaption", "C:\\p.prx");
    setting.SetDouble("WM_V_FPSIE", 29.97);
    EXPECT_EQ(setting.GetDestWidth(), 720);
    EXPECT_EQ(setting.GetFieldOrder(), 2);

    int32_t i = 0;
    double d = 0;
    std::string t;
    // The integer query refuses a stored decimal instead of cutting it to 29, and the right query
    // still finds it afterwards.
    EXPECT_FALSE(setting.GetInt("WM_V_FPSIE", i));  // a decimal is no integer
    EXPECT_TRUE(setting.GetDouble("WM_V_FPSIE", d));
    EXPECT_TRUE(setting.GetText("WM_PRXFileCaption", t));
    EXPECT_EQ(t, "C:\\p.prx");
    setting.Remove("WM_PRXFileCaption");
    EXPECT_FALSE(setting.Has("WM_PRXFileCaption"));
    // Nothing was stored for the mixdown, so this is the default.
    EXPECT_EQ(setting.GetAudioMixdownFormat().GetFormat(), kMixdownStereo);
}

TEST(AudioMixdownFormat, ChannelCountFollowsTheTracksOnlyForDirectOut) {
    // The second argument is the number of tracks. Direct-out gives each its own channel, so 5
    // stay 5, while 7.1 has 8 channels even with two tracks.
    EXPECT_EQ(MixdownChannelCount(AudioMixdownFormat_t(kMixdownDirectOut), 5), 5);
    EXPECT_EQ(MixdownChannelCount(AudioMixdownFormat_t(kMixdown71), 2), 8);
}

}  // namespace

namespace {

TEST(SequenceModel, VitalsOfACompressionComeFromItsStoredRasterElseFromTheVideoFormat) {
    videoVitals_t v;
    // The compression's stored raster decides here, and fieldHeight counts the lines of one field,
    // so 608 stored lines appear as 304.
    fillVideoVitals(&v, 160, kVideoFormat_PAL, 1);
    EXPECT_EQ(v.width, 720);
    EXPECT_EQ(v.fieldHeight, 304);  // D-10 keeps the VBI: 608 stored lines
    EXPECT_EQ(v.fieldCount, 2);
    EXPECT_EQ(v.compressionId, 160u);

    // Compression 0 brings no raster of its own, so the size follows from the video format: a
    // progressive picture with all 720 lines in one field.
    fillVideoVitals(&v, 0, kVideoFormat_720p, 1);
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.fieldHeight, 720);
    EXPECT_EQ(v.fieldCount, 1);

    QelTargetFormat target;
    target.rasterWidth = 960;
    target.rasterHeight = 540;
    target.scanKind = 1;
    // Must come before the call below, since this video format takes its size from the engine's
    // current target. With scanKind 1 the 540 lines stay together in a single field.
    qelsim::SetTargetFormat(target);
    fillVideoVitals(&v, 0, kVideoFormat_Other, 1);
    EXPECT_EQ(v.width, 960);
    EXPECT_EQ(v.fieldHeight, 540);
    EXPECT_EQ(v.fieldCount, 1);
}

}  // namespace
