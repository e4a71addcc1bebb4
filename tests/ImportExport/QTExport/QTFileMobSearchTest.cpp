// The file mob search of the reference export over sequences of real source
// files: cuts, filler, transitions, precomputes, nested groups, effects
// measured and rendered, the codec refusals and the guards of the walk.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "engine/DIDDescriptor.h"
#include "engine/MobManager.h"
#include "engine/VCInfo.h"
#include "qelsim/Assert.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Kit.h"
#include "qelsim/RefGraph.h"

#include "ImportExport/QTExport/QTExport.h"
#include "ImportExport/QTExport/QTFileMobSearch.h"
#include "support/Probe.h"
#include "support/RaisedCode.h"
#include "support/SourceFiles.h"
#include "support/TempDir.h"

namespace {

using qeltest::SequenceBuilder;

const _TrackLabel_t kV1 = NewTrackLabel(kTrackKindVideo, 1);

// What one search found.
struct Found {
    const AMediaDesc* media = nullptr;  // of the file mob; null: none
    // The tests expect no negative values, so -1 marks a field that the search left alone and
    // keeps it apart from a genuine 0.
    int32_t position = -1;
    int32_t fileLength = -1;
    int32_t length = -1;
    _TrackLabel_t label{};
    int32_t renderLength = -1;
    bool rendered = false;
    bool colour = false;
};

// The callback receives nothing but a component, so the group it answers with has to be kept here.
// Whoever sets it must clear it again before the group is destroyed.
VolumeGroup* g_volumeGroup = nullptr;
VolumeGroup* VolumeGroupOf(AComponent*) { return g_volumeGroup; }

// Wraps the long argument list of the search and gathers its outputs. The length goes both ways:
// the caller passes the span it asks about and gets back the length of the segment found there.
// Phase 0 only measures what would have to be rendered, phase 1 renders it if allowRender is set.
// Without stopIfs a refused codec leads to a dialog, with it to an error that carries the text.
Found Find(AComponent* component, int32_t time, int32_t length, bool allowRender = false,
           int32_t phase = 1, std::set<std::string>* stopIfs = nullptr,
           VolumeGroupForFn volumeGroupFor = &VolumeGroupOf, int16_t channel = 0) {
    const PrecomputeChooser chooser(0);
    Found f;
    uint8_t rendered = 0, colour = 0;
    f.length = length;
    AComposition* mob = FindFileMobAtTime(component, &chooser, time, &f.length, &f.position,
                                          &f.fileLength, &f.label, allowRender, &rendered, phase,
                                          &f.renderLength, 0, 1, &colour, channel, volumeGroupFor,
                                          stopIfs);
    f.media = mob != nullptr ? mob->GetMediaDesc() : nullptr;
    f.rendered = rendered != 0;
    f.colour = colour != 0;
    return f;
}

class FileMobSearch : public testing::TestWithParam<ExactEditRate_t> {
protected:
    // Each test builds its own sequence and files, so a precompute rendered by one test cannot be
    // found by the next.
    void SetUp() override {
        ref = qeltest::BuildRefSequence(GetParam(), dir.path());
        v1 = ref.sequence->GetTrack(0)->GetComponent();
        a = SequenceBuilder::MediaOf(ref.a);
        b = SequenceBuilder::MediaOf(ref.b);
        volumeGroup = std::make_unique<VolumeGroup>(dir.path());
        g_volumeGroup = volumeGroup.get();
    }
    // Runs before the members are destroyed, so the global never points to a group that is gone.
    void TearDown() override { g_volumeGroup = nullptr; }

    // Declared first and therefore destroyed last: the sequence and the volume group, which both
    // work in this directory, go before it.
    TempDir dir;
    qeltest::RefSequence ref;
    AComponent* v1 = nullptr;
    const AMediaDesc* a = nullptr;
    const AMediaDesc* b = nullptr;
    std::unique_ptr<VolumeGroup> volumeGroup;
};

TEST_P(FileMobSearch, FindsTheFileRangeOfEverySegmentWithoutRendering) {
    struct Expect {
        int32_t time;
        const AMediaDesc* media;
        int32_t position;
        int32_t length;
    };
    // Position and length move together inside a segment. The first clip is 10 long, so at time 4
    // the file position is 4 and 6 are left. The transition runs from 23 to 29 with its cut at 26:
    // before the cut the outgoing file is found, from the cut on the incoming one. Gaps report a
    // length as well, 5 for the filler, so that a caller can step over them.
    const Expect expected[] = {
        {0, a, 0, 10},               // cut
        {4, a, 4, 6},                //
        {10, b, 5, 8},               // cut
        {18, nullptr, 0, 5},         // filler
        {23, a, 20, 3},              // transition, before its cut
        {24, a, 21, 2},              //
        {26, b, 33, 3},              // from the cut on
        {29, ref.rendered, 0, 8},    // the rendered effect's precompute
        {31, ref.rendered, 2, 6},    //
        {37, b, 10, 3},              // nested group, its first track
        {40, a, 0, 3},               // the group nested in it
        {43, a, 5, 6},               // an unrendered effect shows its input A
        {49, nullptr, 0, 1},         // past the end
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.time);
        // Asks for all that is left of the track, 49 long, and relies on the search to shorten it
        // to the segment. At time 49 nothing is left, and max keeps the request at 1.
        const Found f = Find(v1, e.time, std::max(1, 49 - e.time));
        EXPECT_EQ(f.media, e.media);
        EXPECT_EQ(f.length, e.length);
        EXPECT_EQ(f.renderLength, 0);
        if (e.media == nullptr) continue;
        EXPECT_EQ(f.position, e.position);
        EXPECT_EQ(f.fileLength, e.length);
        EXPECT_EQ(f.label, kV1);
    }
    // Sound: channel 2 of the stereo file, filler between.
    AComponent* a2 = ref.sequence->GetTrack(2)->GetComponent();
    const AMediaDesc* sound = SequenceBuilder::MediaOf(ref.sound, 2);
    // At 3 there are 17 left, so the first sound clip ends at 20, where the filler begins. The
    // clip found at 25 fills the whole request of 24, up to the end at 49.
    Found f = Find(a2, 3, 46);
    EXPECT_EQ(f.media, sound);
    EXPECT_EQ(f.position, 3);
    EXPECT_EQ(f.length, 17);
    EXPECT_EQ(f.label, NewTrackLabel(kTrackKindAudio, 2));
    EXPECT_EQ(Find(a2, 20, 29).media, nullptr);
    f = Find(a2, 25, 24);
    EXPECT_EQ(f.position, 25);
    EXPECT_EQ(f.length, 24);
}

TEST_P(FileMobSearch, AWalkCoversTheTrackSegmentBySegment) {
    int32_t cur = 0, segments = 0;
    while (cur < 49) {
        const Found f = Find(v1, cur, 49 - cur);
        // A length of 0 would keep the loop on the same spot for ever, so this has to stop the
        // test and not just record a failure.
        ASSERT_GE(f.length, 1);
        cur += f.length;
        ++segments;
    }
    EXPECT_EQ(cur, 49);
    // The segments are 10, 8, 5, 3, 3, 8, 3, 3 and 6 long, 49 in all. The transition counts as
    // two, split at its cut, and the nested group as two, one for each file.
    EXPECT_EQ(segments, 9);
}

TEST_P(FileMobSearch, MeasuresUnrenderedEffectsThenRendersThemOnce) {
    // Phase 0 measures the effect and the transition, not what is rendered.
    Found f = Find(v1, 43, 6, true, 0);
    EXPECT_EQ(f.media, nullptr);
    EXPECT_EQ(f.renderLength, 6);
    EXPECT_EQ(f.length, 6);
    // The whole transition is measured, 3 on either side of its cut, although without rendering
    // the search reports only the 3 before the cut.
    EXPECT_EQ(Find(v1, 23, 26, true, 0).renderLength, 6);
    // This effect already has its precompute, so the file is found even in phase 0 and nothing is
    // left to measure.
    f = Find(v1, 29, 20, true, 0);
    EXPECT_EQ(f.media, ref.rendered);
    EXPECT_EQ(f.renderLength, 0);
    EXPECT_TRUE(qelsim::EngineCallsStartingWith("PreComputeEffectRange").empty());

    // Phase 1 renders the effect into a DV movie of the volume group.
    f = Find(v1, 43, 6, true, 1);
    ASSERT_NE(f.media, nullptr);
    EXPECT_TRUE(f.rendered);
    EXPECT_EQ(f.renderLength, 6);
    EXPECT_EQ(f.length, 6);
    EXPECT_EQ(f.position, 0);
    EXPECT_EQ(f.fileLength, 6);
    EXPECT_EQ(f.label, kV1);
    const auto* locator = dynamic_cast<const AFileLocator*>(f.media->GetLocator());
    ASSERT_NE(locator, nullptr);
    // The movie must land in the directory that the volume group was made for.
    EXPECT_EQ(std::filesystem::path(locator->GetPosixPath()).parent_path(), dir.path());
    // Reads the written file itself, so codec, frame count and rate are checked on the disk and
    // not only in the engine's records.
    const qeltest::ProbeResult probe = qeltest::ProbeMedia(locator->GetPosixPath());
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->codecName, "dvvideo");
    EXPECT_EQ(probe.Stream("video")->frameCount, 6);
    EXPECT_EQ(probe.Stream("video")->frameRate,
              std::to_string(TrueRationalFromExactEditRate(GetParam()).num) + "/" +
                  std::to_string(TrueRationalFromExactEditRate(GetParam()).den));

    // Rendered now: found in the precompute, nothing rendered again.
    const Found again = Find(v1, 45, 4, true, 1);
    EXPECT_EQ(again.media, f.media);
    // The effect starts at 43, so time 45 is 2 into the rendered file, with 4 of its 6 left.
    EXPECT_EQ(again.position, 2);
    EXPECT_EQ(again.length, 4);
    EXPECT_EQ(again.renderLength, 0);
    EXPECT_FALSE(again.rendered);
    // The count covers both searches: the first made the one call, the second none.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("PreComputeEffectRange").size(), 1u);
}

TEST_P(FileMobSearch, ATransitionRendersAsAPrecomputeToo) {
    const Found f = Find(v1, 23, 26, true, 1);
    ASSERT_NE(f.media, nullptr);
    // Without rendering, file a is what the search finds at 23, so any other media shows that the
    // transition itself was rendered.
    EXPECT_NE(f.media, a);
    EXPECT_EQ(f.renderLength, 6);
    EXPECT_EQ(f.length, 6);
    // A nested group is not an effect: its tracks are searched even when rendering.
    EXPECT_EQ(Find(v1, 37, 12, true, 1).media, b);
}

TEST_P(FileMobSearch, AnEffectWithoutAVolumeGroupStaysAGapOfItsLength) {
    // The last argument replaces the callback with null, so there is nowhere to render to. The
    // effect is then reported as a gap of 6, not as its input, and a walk can still go on.
    const Found f = Find(v1, 43, 6, true, 1, nullptr, nullptr);
    EXPECT_EQ(f.media, nullptr);
    EXPECT_EQ(f.length, 6);
    EXPECT_TRUE(qelsim::EngineCallsStartingWith("PreComputeEffectRange").empty());
}

TEST_P(FileMobSearch, ACancelledRenderingIsAUserAbort) {
    // Makes the first rendering call fail the way a cancelled one does.
    qelsim::PlanFault("engine", "PreComputeEffectRange", 1);
    EXPECT_EQ(qeltest::RaisedCode([&] { Find(v1, 43, 6, true, 1); }), "BASE_USER_ABORT");
    const PrecomputeChooser chooser(0);
    // Nothing half rendered stays on the effect, where a later search would take it for a finished
    // precompute.
    EXPECT_EQ(ref.unrenderedEffect->GetPrecompute(&chooser), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rates, FileMobSearch, testing::Values(ER_25, ER_29_97, ER_24),
                         [](const auto& info) {
                             // Test names may not contain a minus sign, so the exponent is shifted
                             // by 10: an exponent of -2 is shown as 8.
                             return std::to_string(info.param.count) + "e" +
                                    std::to_string(info.param.exponent + 10);
                         });

constexpr uint32_t kDV25PAL = 141;
constexpr uint32_t kXdcamHD25 = 4003;  // same-as-source movies only
constexpr uint32_t kAvcLongG = 4301;   // no QuickTime codec at all

// One clip of video of a compression, for the codec checks.
struct CodecSequence {
    // The clip pointer is taken from the built sequence, so it is valid only as long as seq is. A
    // colour of 0 leaves the attribute off instead of storing a zero.
    explicit CodecSequence(uint32_t compressionId, int32_t colour = 0) {
        SequenceBuilder builder(ER_25);
        DCDCIDescriptor* desc = DCDCIDescriptor::New(ER_25, 20);
        const bool dv = compressionId == kDV25PAL;
        // Field height comes before width in this list. The casts are needed because the choice is
        // made at run time, and braces do not allow an int to narrow to int16_t there.
        desc->SetVideoVitals({static_cast<int16_t>(dv ? 288 : 540), static_cast<int16_t>(dv ? 720 : 1440),
                              compressionId, dv ? kVideoFormat_PAL : kVideoFormat_1080i, 2});
        AComposition* media = builder.Media(desc);
        builder.Video(1).Clip(media, 0, 10);
        seq = builder.Build();
        clip = seq->GetTrack(0)->GetComponent()->GetComponent(0);
        if (colour != 0) clip->SetIntAttribute("ColorCorrection", colour);
    }
    qeltest::Sequence seq;
    AComponent* clip = nullptr;
    AComponent* Track() const { return seq->GetTrack(0)->GetComponent(); }
};

// The same text is expected as the code of the thrown error and as the text of the dialog, so it
// is built in one place.
std::string CheckText(const char* shortName) {
    return std::string("QuickTime Reference Export using ") + shortName +
           " codec is not supported.\nPlease, select another one in media creation settings.";
}

std::string ShortName(uint32_t id) {
    char name[kVCNameSize];
    vcSName(id, name, kVCLabel_Short);
    return name;
}

// The warning flag is shared by the whole process and is cleared once the warning has been
// accepted. Setting it before and after each test keeps the result independent of the order in
// which they run.
class QTRefCodecChecks : public testing::Test {
protected:
    void SetUp() override { sWarnZulMedia = true; }
    void TearDown() override { sWarnZulMedia = true; }
};

TEST_F(QTRefCodecChecks, AnUnreferenceableCompressionIsRefusedWithTheCheckText) {
    CodecSequence xdcam(kXdcamHD25);
    std::set<std::string> stopIfs;
    // With stop-ifs: an error carrying the text, no dialog.
    try {
        Find(xdcam.Track(), 0, 10, false, 1, &stopIfs);
        // Reached only if the search returns normally, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(std::string(e.GetCode()), CheckText(ShortName(kXdcamHD25).c_str()));
    }
    EXPECT_TRUE(qelsim::Dialogs().empty());
    // Interactive: the check dialog, then a user abort.
    qelsim::ScriptDialogAnswer("OK");
    EXPECT_EQ(qeltest::RaisedCode([&] { Find(xdcam.Track(), 0, 10); }), "BASE_USER_ABORT");
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text, CheckText(ShortName(kXdcamHD25).c_str()));
    EXPECT_EQ(qelsim::Dialogs()[0].buttons, "OK");
    // DV passes.
    CodecSequence dv(kDV25PAL);
    EXPECT_NE(Find(dv.Track(), 0, 10, false, 1, &stopIfs).media, nullptr);
}

TEST_F(QTRefCodecChecks, TheWarningAboutMediaWithoutACodecComesOncePerExportAlsoWithStopIfs) {
    CodecSequence avc(kAvcLongG);
    std::set<std::string> stopIfs;
    qelsim::ScriptDialogAnswer("Continue");
    // Two things happen in this one call: the warning is shown and answered with Continue, and the
    // codec is then refused all the same with the error text.
    EXPECT_EQ(qeltest::RaisedCode([&] { Find(avc.Track(), 0, 10, false, 1, &stopIfs); }),
              CheckText(ShortName(kAvcLongG).c_str()));
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text, kQTRefZulWarningText);
    EXPECT_EQ(qelsim::Dialogs()[0].buttons, "Continue|Cancel");
    EXPECT_EQ(qelsim::Dialogs()[0].defaultButton, 1);
    EXPECT_FALSE(sWarnZulMedia.load());
    // Not again in the same export.
    EXPECT_EQ(qeltest::RaisedCode([&] { Find(avc.Track(), 0, 10, false, 1, &stopIfs); }),
              CheckText(ShortName(kAvcLongG).c_str()));
    EXPECT_EQ(qelsim::Dialogs().size(), 1u);

    // Cancel aborts and leaves the warning for the next export.
    sWarnZulMedia = true;
    qelsim::ScriptDialogAnswer("Cancel");
    EXPECT_EQ(qeltest::RaisedCode([&] { Find(avc.Track(), 0, 10, false, 1, &stopIfs); }),
              "BASE_USER_ABORT");
    // Only Continue uses up the warning, Cancel does not.
    EXPECT_TRUE(sWarnZulMedia.load());
}

TEST_F(QTRefCodecChecks, RenderedMediaOfAnUnreferenceableResolutionAreRefused) {
    TempDir dir;
    qeltest::RefSequence ref = qeltest::BuildRefSequence(ER_25, dir.path());
    AComponent* v1 = ref.sequence->GetTrack(0)->GetComponent();
    // Set after the sequence was built, so the precompute at 29 was already there and is refused
    // even so.
    qelsim::SetRenderResolution(kXdcamHD25, kVideoFormat_1080i);
    std::set<std::string> stopIfs;
    EXPECT_EQ(qeltest::RaisedCode([&] { Find(v1, 29, 20, false, 1, &stopIfs); }),
              CheckText(ShortName(kXdcamHD25).c_str()));
    VolumeGroup group(dir.path());
    g_volumeGroup = &group;
    // This effect has no file yet, so the refusal has to come before any rendering. The empty call
    // list below confirms that.
    EXPECT_EQ(qeltest::RaisedCode([&] { Find(v1, 43, 6, true, 1, &stopIfs); }),
              CheckText(ShortName(kXdcamHD25).c_str()));
    g_volumeGroup = nullptr;
    EXPECT_TRUE(qelsim::EngineCallsStartingWith("PreComputeEffectRange").empty());
}

TEST_F(QTRefCodecChecks, TheCheckTextTakesTheNameLiterallyInItsOneFormatSlot) {
    const std::string name = ShortName(kXdcamHD25);
    // Only the first %s takes the name. The lone percent sign and the later %d, %s and %n stay as
    // text, so the string must not go through a printf-style call.
    EXPECT_EQ(UnsupportedQTCodecText("100% of %s, %d %s %n", kXdcamHD25),
              "100% of " + name + ", %d %s %n");
}

TEST(FileMobSearchGuards, TheChannelPicksTheTrackOfANestedGroupOnlyAtTheTop) {
    SequenceBuilder builder(ER_25);
    // Each call makes a new mob, so the three files can be told apart by their descriptors.
    const auto dvMedia = [&] {
        DCDCIDescriptor* desc = DCDCIDescriptor::New(ER_25, 50);
        desc->SetVideoVitals({288, 720, kDV25PAL, kVideoFormat_PAL, 2});
        return builder.Media(desc);
    };
    AComposition* left = dvMedia();
    AComposition* right = dvMedia();
    AComposition* inner = dvMedia();
    auto innerGroup = builder.Nested();
    innerGroup.Video(1).Clip(inner, 7, 4);
    // A decoy: if the channel also applied inside the inner group, this track would be picked and
    // left would be found.
    innerGroup.Video(2).Clip(left, 0, 4);
    auto nested = builder.Nested();
    nested.Video(1).Clip(left, 10, 8);
    nested.Video(2).Clip(right, 20, 4).Group(innerGroup);
    builder.Video(1).Group(nested);
    qeltest::Sequence seq = builder.Build();
    AComponent* v1 = seq->GetTrack(0)->GetComponent();

    // Channels count from 0, so 1 means the second track, which starts with 4 of right. Channel 0
    // below gives the first track with 8 of left.
    Found f = Find(v1, 0, 8, false, 1, nullptr, nullptr, 1);
    EXPECT_EQ(f.media, SequenceBuilder::MediaOf(right));
    EXPECT_EQ(f.position, 20);
    EXPECT_EQ(f.length, 4);
    f = Find(v1, 0, 8, false, 1, nullptr, nullptr, 0);
    EXPECT_EQ(f.media, SequenceBuilder::MediaOf(left));
    EXPECT_EQ(f.position, 10);
    EXPECT_EQ(f.length, 8);
    // Below the top the nested group's first track plays: inner, not left.
    f = Find(v1, 5, 3, false, 1, nullptr, nullptr, 1);
    // On the second track right covers 0 to 4 and the inner group follows. Time 5 is 1 into that
    // group, which gives position 7 + 1 = 8 and 4 - 1 = 3 left.
    EXPECT_EQ(f.media, SequenceBuilder::MediaOf(inner));
    EXPECT_EQ(f.position, 8);
    EXPECT_EQ(f.length, 3);
}

TEST(FileMobSearchGuards, ColourCorrectionOfAClipIsReported) {
    CodecSequence graded(kDV25PAL, 1);
    EXPECT_TRUE(Find(graded.Track(), 0, 10).colour);
    CodecSequence plain(kDV25PAL);
    EXPECT_FALSE(Find(plain.Track(), 0, 10).colour);
}

TEST(FileMobSearchGuards, ACycleOfMobReferencesStopsAtTheDepthLimit) {
    qelsim::Owned<AComposition> loop(AComposition::New(AComposition::kMasterMob, ER_25));
    // The mob's only clip refers to the mob's own track, so following the reference leads back to
    // the same clip each time. Only the depth limit ends the descent, as an error that can be
    // caught.
    loop->AddTrack(kV1)->GetComponent()->Append(ASourceClip::New(ER_25, 10, loop.get(), kV1, 0));
    qelsim::Owned<ASequence> track(ASequence::New(ER_25));
    track->SetType(kTrackKindVideo);
    track->Append(ASourceClip::New(ER_25, 10, loop.get(), kV1, 0));
    EXPECT_EQ(qeltest::RaisedCode([&] { Find(track.get(), 0, 10); }), "CORE_UNABLE_TO_DO");
}

// A component whose segment query sets no length.
class SilentComponent : public AComponent {
public:
    SilentComponent() : AComponent(ER_25, 10) {}
    Class GetClass() const override { return kFiller; }
    // The last pointer is left untouched on purpose, so the caller still holds the value it put
    // there before the call. The descriptor itself is filled in like that of an ordinary
    // component.
    int32_t GetSegment(int32_t, int32_t, CompDesc_t* desc, int32_t*) const override {
        *desc = CompDesc_t{};
        desc->acomp = const_cast<SilentComponent*>(this);
        return kSegmentComponent;
    }
};

TEST(FileMobSearchGuards, AQueryThatSetsNoLengthIsAssertedAndTheWalkStillMovesOn) {
    qelsim::Owned<SilentComponent> silent(new SilentComponent);
    qelsim::ExpectAssertion("realLength != QTCOMPEXPORT_LENGTH_SANITY_CHECK");
    EXPECT_THROW(Find(silent.get(), 0, 10), qelsim::AssertionFailure);
    // With the assertion no longer throwing, the search falls back to a length of 1. A walk that
    // adds up lengths thus still moves forward.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    const Found f = Find(silent.get(), 0, 10);
    EXPECT_EQ(f.media, nullptr);
    EXPECT_EQ(f.length, 1);
}

}  // namespace
