// The open component graph: transitions, nested groups, effects with their
// precomputes, subclips and mob references, as the segment query, the walks
// and the player see them.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Media.h"

#include "support/PlayProbes.h"
#include "support/SequenceBuilder.h"

#include "PlayerProbes.h"

namespace {

using qeltest::ConsumerList;
using qeltest::ProbeStrategy;
using qeltest::SequenceBuilder;
using qelsim::PictureTag;

// V1, frame by frame:
//   0..2   clip of a from 10
//   3..8   transition, cut at 2: a from 40 (3, 4), then b from 2 (5..8)
//   9..12  nested group: its first track (c from 20) plays, not its second
//   13..18 effect over a from 60, rendered for policy 0 at its frames 2..4
//   19..20 a subclip of c from 50, taken from its frame 5
// with segments of no length between them.
class ComponentGraph : public ::testing::Test {
protected:
    // Builds the 21 frames laid out above: 3 + 6 + 4 + 6 + 2, as the filler and the clip of no
    // length add nothing. The media pointers are kept so that the tests can name the source of
    // each picture.
    void SetUp() override {
        SequenceBuilder b;
        b.SetRaster(64, 24, 2);
        a = b.VideoMedia(100);
        bm = b.VideoMedia(100);
        c = b.VideoMedia(100);
        auto nested = b.Nested();
        nested.Video(1).Clip(c, 20, 4);
        nested.Video(2).Clip(a, 0, 4);
        auto effect = b.Effect("Blur");
        effect.Video(1).Clip(a, 60, 6);
        // The rendered media stands in for three frames of the effect from its frame 2, which are
        // frames 15 to 17 of the sequence.
        rendered = effect.Rendered(0, 2, 3);
        // Transition takes the outgoing media and its start, the incoming media and its start,
        // then the length and the cut. Both sides run from the transition's first frame, so bm,
        // started at 0, is first seen at its frame 2.
        b.Video(1)
            .Clip(a, 10, 3)
            .Filler(0)
            .Transition(a, 40, bm, 0, 6, 2)
            .Group(nested)
            .Clip(a, 0, 0)
            .Group(effect)
            .Clip(b.Subclip(c, 50, 20), 5, 2);
        seq = b.Build();
    }

    // Plays the whole sequence through one video consumer and returns an entry for each picture,
    // empty where a picture has no tag. The strategy is declared before the consumers that are
    // given its address, so it outlives them.
    std::vector<std::optional<PictureTag>> Play(const PrecomputeChooser* chooser) {
        ProbeStrategy s;
        ConsumerList consumers;
        consumers.Add(GenVideoExpConsumer::New(NewTrackLabel(1, 1), qeltest::SmallVitals(2), &s,
                                               false, false, nullptr));
        qeltest::PlayRange(seq, consumers.Get(), 0, 21, 0x100400, chooser);
        return s.tags;
    }

    // Turns a media pointer into the source number that picture tags carry, so that expected tags
    // can be written in terms of a, bm and c.
    uint32_t Id(AComposition* media) const {
        return qelsim::GetSourceId(SequenceBuilder::MediaOf(media));
    }

    AComposition* a = nullptr;
    AComposition* bm = nullptr;
    AComposition* c = nullptr;
    AMediaDesc* rendered = nullptr;
    qeltest::Sequence seq;
};

TEST_F(ComponentGraph, APlayDeliversTheSourceFramesOfEveryKindOfSegment) {
    const PrecomputeChooser policy0(0);
    const PrecomputeChooser policy1(1);
    struct Case {
        const char* name;
        const PrecomputeChooser* chooser;
        bool effectRendered;
    };
    for (const Case& k : {Case{"no chooser: policy 0", nullptr, true},
                          Case{"policy 0", &policy0, true},
                          Case{"policy 1: nothing rendered", &policy1, false}}) {
        SCOPED_TRACE(k.name);
        std::vector<PictureTag> expected;
        for (int f = 0; f < 3; ++f) expected.push_back({Id(a), 10 + f});
        for (int f = 0; f < 2; ++f) expected.push_back({Id(a), 40 + f});  // before the cut
        for (int f = 2; f < 6; ++f) expected.push_back({Id(bm), f});  // from the cut
        for (int f = 0; f < 4; ++f) expected.push_back({Id(c), 20 + f});   // nested track 0
        for (int f = 0; f < 6; ++f) {
            // Offsets 2 to 4 come from the rendered media, whose own frames count from 0, so
            // offset 2 shows its frame 0. Under policy 1 the same offsets show frames 62 to 64 of
            // a.
            const bool precomputed = k.effectRendered && f >= 2 && f < 5;
            expected.push_back(precomputed ? PictureTag{qelsim::GetSourceId(rendered), f - 2}
                                           : PictureTag{Id(a), 60 + f});
        }
        // The clip starts 5 frames into a subclip that itself starts at 50, so the picture is
        // frame 55 of the master.
        for (int f = 0; f < 2; ++f) expected.push_back({Id(c), 55 + f});  // subclip
        const auto tags = Play(k.chooser);
        // An assert, because the loop below indexes tags by the expected size.
        ASSERT_EQ(tags.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tags[i], expected[i]) << i;
    }
}

TEST_F(ComponentGraph, TheSegmentQueryAnswersReferencesAndComponentsWithTheirLengths) {
    ASequence* v1 = seq->GetTrack(0)->GetComponent();
    struct Case {
        int32_t time, length;
        int32_t kind;
        AComponent::Class component;  // of acomp, for kSegmentComponent
        // At 20 this is 5 + 1 = 6, the position within the subclip, not frame 56 of the media
        // behind it.
        int32_t position;             // in the mob, or the offset into acomp
        // Frames left in the segment from time on, capped by the length asked: at time 1 a length
        // of 100 gives 2, and 1 gives 1. A length of 0 sets no cap, so 13 gives all 6. Outside the
        // sequence the length asked comes back, with 0 raised to 1.
        int32_t realLength;
    };
    for (const Case& k : {
             Case{1, 100, kSegmentSourceRef, AComponent::kSourceClip, 11, 2},
             Case{1, 1, kSegmentSourceRef, AComponent::kSourceClip, 11, 1},
             Case{4, 100, kSegmentComponent, AComponent::kTransition, 1, 5},
             Case{10, 2, kSegmentComponent, AComponent::kTrackGroup, 1, 2},
             Case{13, 0, kSegmentComponent, AComponent::kTrackGroup, 0, 6},
             Case{20, 100, kSegmentSourceRef, AComponent::kSourceClip, 6, 1},
             Case{21, 5, kSegmentNone, AComponent::kFiller, 0, 5},
             Case{-1, 0, kSegmentNone, AComponent::kFiller, 0, 1},
         }) {
        SCOPED_TRACE(k.time);
        CompDesc_t desc;
        // Starts at a value that no case expects, so a query that leaves it unset is caught.
        int32_t realLength = -1;
        ASSERT_EQ(v1->GetSegment(k.time, k.length, &desc, &realLength), k.kind);
        EXPECT_EQ(realLength, k.realLength);
        if (k.kind == kSegmentSourceRef) {
            ASSERT_NE(desc.sourceClip, nullptr);
            EXPECT_EQ(desc.position, k.position);
            // The reference stops at the mob the clip names; a subclip is not followed on to its
            // master.
            EXPECT_EQ(desc.mob, desc.sourceClip->GetSourceMob());
            EXPECT_EQ(desc.label, NewTrackLabel(kTrackKindVideo, 1));
        } else if (k.kind == kSegmentComponent) {
            ASSERT_NE(desc.acomp, nullptr);
            EXPECT_EQ(desc.acomp->GetClass(), k.component);
            EXPECT_EQ(desc.offset, k.position);
            EXPECT_EQ(desc.acomp->GetType(), kTrackKindVideo);  // from the track it is in
        }
    }
}

TEST_F(ComponentGraph, TransitionSidesAndPrecomputeLookupsStayOnTheirSideOfTheirBounds) {
    ASequence* v1 = seq->GetTrack(0)->GetComponent();
    int32_t offset = 0;
    const auto* transition = dynamic_cast<ATransition*>(v1->SegmentAt(4, &offset));
    ASSERT_NE(transition, nullptr);
    // The cut frame already belongs to the incoming side: with the cut at 2, frame 1 is on side 0
    // and frame 2 on side 1.
    EXPECT_EQ(transition->SideAt(1), 0);
    EXPECT_EQ(transition->SideAt(2), 1);
    // Both go in as a request, and length comes back limited to the side. From 1, side 0 has a
    // single frame left before the cut, so 5 becomes 1. From 3, side 1 has frames 3, 4 and 5, so
    // 10 becomes 3.
    int32_t position = 1;
    int32_t length = 5;
    EXPECT_NE(transition->GetSide(0, &position, &length), nullptr);
    EXPECT_EQ(length, 1);  // up to the cut
    // Set afresh, since the previous call took both by address.
    position = 3;
    length = 10;
    EXPECT_NE(transition->GetSide(1, &position, &length), nullptr);
    EXPECT_EQ(length, 3);  // up to the end
    EXPECT_EQ(transition->GetSide(2), nullptr);

    // The clip of no length sits at 13 too; the search must pass over it to reach the effect.
    const AComponent* effect = v1->SegmentAt(13, &offset);
    ASSERT_EQ(effect->GetClass(), AComponent::kTrackGroup);
    const PrecomputeChooser policy1(1);
    struct Case {
        const PrecomputeChooser* chooser;
        int32_t offset, length;
        bool rendered;
        // The number of frames from offset on for which the answer holds, ended by a change
        // between rendered and not, the end of the group or the length asked. Offset 0 gives 2,
        // offset 2 gives 3, and offset 5 has one frame left. Policy 1 has no change to stop at, so
        // offset 2 gives 4. At 6, past the last frame, the length asked comes back.
        int32_t extent;
    };
    for (const Case& k : {Case{nullptr, 0, 0, false, 2}, Case{nullptr, 2, 0, true, 3},
                          Case{nullptr, 3, 1, true, 1}, Case{nullptr, 5, 0, false, 1},
                          Case{&policy1, 2, 0, false, 4}, Case{nullptr, 6, 4, false, 4}}) {
        int32_t extent = -1;
        EXPECT_EQ(effect->LookupPrecompute(k.chooser, k.offset, k.length, &extent), k.rendered)
            << k.offset;
        EXPECT_EQ(extent, k.extent) << k.offset;
    }
}

TEST_F(ComponentGraph, TheComponentWalkFollowsTransitionSidesAndEveryTrackOfAGroup) {
    // Records the start of each clip in the order visited. The walk goes on after a false, as the
    // seven starts of the first case show.
    struct Clips : ComponentVisitor {
        bool VisitSourceClip(ASourceClip* clip) override {
            starts.push_back(clip->GetStartTime());
            return false;
        }
        std::vector<int32_t> starts;
    };
    struct Case {
        int32_t start, end;
        std::vector<int32_t> starts;
    };
    // In order: the first clip, the two transition sides, both nested tracks, the clip inside the
    // effect and the subclip. The second nested track is visited although it never plays. The clip
    // of no length is passed over, or another 0 would stand before 60.
    for (const Case& k : {Case{0, 21, {10, 40, 0, 20, 0, 60, 5}},
                          Case{3, 5, {40}},   // only the outgoing side plays there
                          Case{5, 13, {0, 20, 0}},
                          Case{19, 21, {5}}}) {  // the subclip, not the master behind it
        Clips clips;
        // The end is exclusive: 3 to 5 stops short of frame 5, where the incoming side takes over.
        CMVisitComponents(seq, clips, k.start, k.end);
        EXPECT_EQ(clips.starts, k.starts) << k.start;
    }
}

TEST(ComponentGraphLengths, SegmentsOfNoOrANegativeLengthHoldNoFrameAndShiftNoOther) {
    SequenceBuilder b;
    b.SetRaster(64, 24, 2);
    AComposition* media = b.VideoMedia(100);
    // The two clips of positive length make 2 + 1 = 3 frames. Summing the lengths as given would
    // make -3 - 2 + 2 + 0 + 1 = -2 and move the later clips back.
    b.Video(1).Filler(-3).Clip(media, 0, -2).Clip(media, 7, 2).Filler(0).Clip(media, 30, 1);
    qeltest::Sequence seq = b.Build();
    EXPECT_EQ(seq->GetLength(), 3);
    ProbeStrategy s;
    ConsumerList consumers;
    consumers.Add(GenVideoExpConsumer::New(NewTrackLabel(1, 1), qeltest::SmallVitals(2), &s,
                                           false, false, nullptr));
    qeltest::PlayRange(seq, consumers.Get(), 0, 3);
    const uint32_t id = qelsim::GetSourceId(SequenceBuilder::MediaOf(media));
    EXPECT_EQ(s.tags, (std::vector<std::optional<PictureTag>>{PictureTag{id, 7}, PictureTag{id, 8},
                                                              PictureTag{id, 30}}));
}

TEST(ComponentGraphAudio, TonesFollowTheTransitionsCutAndTheNestedGroupsFirstTrack) {
    SequenceBuilder b;
    AComposition* x = b.AudioMedia(100);
    AComposition* y = b.AudioMedia(100);
    auto nested = b.Nested();
    nested.Audio(1).Clip(y, 30, 2);
    // Gives three runs of two frames: x from 40 up to the cut, y from 2 after it, then y from 30
    // out of the nested group.
    b.Audio(1).Transition(x, 40, y, 0, 4, 2).Group(nested);
    qeltest::Sequence seq = b.Build();
    qeltest::RecordingAudioExporter exporter(48000);
    qeltest::PlayDirectOut(seq, 6, 2, exporter);
    ASSERT_EQ(exporter.channels.size(), 1u);
    // At 48000 Hz and 25 fps a frame holds 1920 samples.
    ASSERT_EQ(exporter.channels[0].size(), 6u * 1920);
    const int32_t* samples = exporter.channels[0].data();
    const uint32_t xId = qelsim::GetSourceId(SequenceBuilder::MediaOf(x));
    const uint32_t yId = qelsim::GetSourceId(SequenceBuilder::MediaOf(y));
    struct Run {
        int frame;  // of the play: 1920 samples each
        // Its last number is a position in samples: frame 40 of x starts at 40 * 1920 = 76800.
        qelsim::ToneOrigin origin;
    };
    for (const Run& r : {Run{0, {xId, 0, 40 * 1920}}, Run{2, {yId, 0, 2 * 1920}},
                         Run{4, {yId, 0, 30 * 1920}}}) {
        // Two frames of one source, exactly, and not one sample more.
        EXPECT_EQ(qelsim::LocateTone(samples + r.frame * 1920, 2 * 1920, 48000, 2), r.origin)
            << r.frame;
        if (r.frame > 0) {
            // A window with 64 samples on either side of the join must match no single tone, so
            // the switch lies within it. At frame 4 both sides come from y, and the jump from its
            // frame 4 to 30 is what breaks the tone.
            EXPECT_FALSE(qelsim::LocateTone(samples + r.frame * 1920 - 64, 128, 48000, 2));
        }
    }
}

TEST(ComponentGraphCycles, MobsThatReferToEachOtherFailThePlayAndTheWalkWithAnError) {
    // Both mobs are made before either clip, as each clip needs the other mob's pointer. Following
    // the references leads from first to second and back without end unless the walk itself stops.
    qelsim::Owned<AComposition> first(AComposition::New(AComposition::kCompositionMob, ER_25));
    qelsim::Owned<AComposition> second(AComposition::New(AComposition::kCompositionMob, ER_25));
    const _TrackLabel_t v1 = NewTrackLabel(kTrackKindVideo, 1);
    first->AddTrack(v1)->GetComponent()->Append(ASourceClip::New(ER_25, 4, second.get(), v1, 0));
    second->AddTrack(v1)->GetComponent()->Append(ASourceClip::New(ER_25, 4, first.get(), v1, 0));

    ProbeStrategy s;
    ConsumerList consumers;
    consumers.Add(GenVideoExpConsumer::New(v1, qeltest::SmallVitals(2), &s, false, false, nullptr));
    struct Nothing : ComponentVisitor {};
    Nothing visitor;
    const std::vector<std::pair<const char*, std::function<void()>>> walks = {
        {"play", [&] { qeltest::PlayRange(first.get(), consumers.Get(), 0, 4); }},
        {"component walk", [&] { CMVisitComponents(first.get(), visitor, 0, 4); }},
        {"offline status", [&] { GetOfflineStatus(first.get(), nullptr); }},
    };
    for (const auto& [name, walk] : walks) {
        // Returning normally counts as a failure too. An exception of another type is not caught
        // here and so fails the test as well.
        try {
            walk();
            ADD_FAILURE() << name << " ended without an error";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetCode(), "CORE_UNABLE_TO_DO") << name;
        }
    }
    // The play must fail before a picture reaches the strategy.
    EXPECT_TRUE(s.tags.empty());
}

TEST(ComponentGraphMobs, WellKnownMobsPlayNothingAndMobReferencesResolveToTheirTrack) {
    // Declared before the builder and the sequence that use it, so it is destroyed after them.
    qelsim::Owned<AComposition> black(
        AComposition::New(AComposition::kMasterMob, ER_25, kWellKnownMobIDBlack));
    const _TrackLabel_t v1 = NewTrackLabel(kTrackKindVideo, 1);
    black->AddTrack(v1)->GetComponent()->Append(AFiller::New(ER_25, 1000));
    EXPECT_TRUE(IsWellKnownMobID(black->GetMobID()));
    EXPECT_TRUE(IsWellKnownMobID(kWellKnownMobIDSilence));
    qelsim::Owned<AComposition> plain(AComposition::New(AComposition::kMasterMob, ER_25));
    EXPECT_FALSE(IsWellKnownMobID(plain->GetMobID()));

    SequenceBuilder b;
    b.SetRaster(64, 24, 2);
    AComposition* media = b.VideoMedia(100);
    b.Video(1).Clip(media, 0, 1).Clip(black.get(), 0, 1);
    qeltest::Sequence seq = b.Build();
    ProbeStrategy s;
    ConsumerList consumers;
    consumers.Add(GenVideoExpConsumer::New(v1, qeltest::SmallVitals(2), &s, false, false, nullptr));
    qeltest::PlayRange(seq, consumers.Get(), 0, 2);
    // The black clip still yields an entry, so the count stays at one per frame; what it lacks is
    // a tag.
    ASSERT_EQ(s.tags.size(), 2u);
    EXPECT_TRUE(s.tags[0]);
    EXPECT_FALSE(s.tags[1]);  // black

    // A reference at 50 fps into the master's 25 fps track.
    int32_t position = -1;
    int32_t length = -1;
    // Position and length convert down separately: 21 is 10.5 units at 25 fps and gives 10, and 9
    // is 4.5 and gives 4. Converting the end instead, 30 to 15, would give a length of 5.
    const AComponent* track =
        ResolveMobRef(media, v1, 21, 9, ER_50, &position, &length);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track, media->GetTrack(0)->GetComponent());
    EXPECT_EQ(position, 10);
    EXPECT_EQ(length, 4);
    // The media has no audio track, so the reference resolves to null.
    EXPECT_EQ(ResolveMobRef(media, NewTrackLabel(kTrackKindAudio, 1), 0, 1, ER_25, &position,
                            &length),
              nullptr);
}

TEST(ComponentGraphAttributes, ComponentsKeepIntegerAndTextAttributesApart) {
    qelsim::Owned<AFiller> filler(AFiller::New(ER_25, 3));
    // Both calls use one name: if the two kinds shared a slot, the text would replace the 1 read
    // back below.
    filler->SetIntAttribute("ColorCorrection", 1);
    filler->SetAttribute("ColorCorrection", "none");
    int32_t number = 0;
    std::string text;
    EXPECT_TRUE(filler->GetIntAttribute("ColorCorrection", number));
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(filler->GetAttribute("ColorCorrection", text));
    EXPECT_EQ(text, "none");
    EXPECT_FALSE(filler->GetIntAttribute("TapeID", number));
    // The integer decides. The text "none" does not switch the effect off, while an integer of 0
    // does.
    EXPECT_TRUE(HasColorCorrectionAttrEffect(filler.get()));
    filler->SetIntAttribute("ColorCorrection", 0);
    EXPECT_FALSE(HasColorCorrectionAttrEffect(filler.get()));
    EXPECT_FALSE(HasColorCorrectionAttrEffect(nullptr));
}

TEST(ConvertEUs, EditUnitsConvertDownToTheUnitThatHoldsTheTime) {
    struct Case {
        int32_t value;
        ExactEditRate_t from, to;
        int32_t out;
    };
    // Results round towards minus infinity, so -1 at 50 fps, half a unit below zero, gives -1 and
    // not 0. The rate 29.97 is taken as exactly that: 2997 units are 100 seconds, or 3000 at 30
    // fps, where 30000/1001 would give 2999.997 and thus 2999. A default rate leaves the value
    // unchanged.
    for (const Case& k : {Case{10, ER_25, ER_50, 20}, Case{21, ER_50, ER_25, 10},
                          Case{-1, ER_50, ER_25, -1}, Case{30, ER_29_97, ER_29_97, 30},
                          Case{30, ER_30, ER_29_97, 29}, Case{2997, ER_29_97, ER_30, 3000},
                          Case{7, ER_25, ExactEditRate_t{250, -1}, 7},
                          Case{5, ER_25, ExactEditRate_t{}, 5}}) {
        EXPECT_EQ(ConvertEUs(k.value, k.from, k.to), k.out) << k.value;
    }
}

}  // namespace
