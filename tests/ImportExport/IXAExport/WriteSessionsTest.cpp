// The outputs a file writeback makes of its composition: sessions per eye,
// their names, the clones over the export range and the tracks kept.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ATrack.h"
#include "engine/ExportSequences.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"

#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"

namespace {

// Only handed to the constructor here; the tests in this suite go no further than
// CreateWriteSessions and open no writer.
constexpr _nuxUID kWriter = NUXUIDFromString("84608448-A3C6-4EEB-8A8D-B6B5B48AB0B8");

// The defaults export the whole range with each track kept, disabled audio included, so a test
// sets only the flag it is about.
struct Flags {
    bool useMarks = false;
    bool enabledTracksOnly = false;
    bool keepDisabledAudio = true;
    bool applyBoundsMask = false;
};

// Passed to each behavior but seen only when applyBoundsMask is set. The mask call then lists the
// pairs in this order, as 1/2,0/1,16/1,9/1.
const AttrBoundsBox kBounds{{1, 2}, {0, 1}, {16, 1}, {9, 1}};

// Fixes the arguments that the tests do not vary. The file name is the constant clip, so the
// expected paths end in it, with an eye suffix where there is one. A null partial means no partial
// replacement.
FileWritebackBehavior MakeBehavior(AComposition* composition, const icu::UnicodeString& folder,
                                   Flags flags = {},
                                   const PartialReplacementSettings* partial = nullptr) {
    return FileWritebackBehavior(composition, kWriter, folder, u"clip", u"", flags.useMarks,
                                 flags.enabledTracksOnly, flags.keepDisabledAudio,
                                 flags.applyBoundsMask, kBounds, true, false, false, partial);
}

std::string UTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The clip a track of a clone plays: its single source clip.
const ASourceClip* ClipOf(const AComposition* clone, int32_t track) {
    // Gives null for a missing track, for a track holding more or less than one component, and,
    // through the cast, for a component that is no source clip. Callers that dereference the
    // result directly count on the single clip.
    const ATrack* t = clone->GetTrack(track);
    if (t == nullptr || t->GetComponent()->GetNumComponents() != 1) return nullptr;
    return dynamic_cast<const ASourceClip*>(t->GetComponent()->GetComponent(0));
}

// Writes each track as kind.number in track order, so one comparison checks which tracks exist and
// how they are sorted. Kind 1 is video, 2 is audio and 3 is timecode: the second audio track reads
// 2.2.
std::vector<std::string> Labels(const AComposition* clone) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < clone->GetNumTracks(); ++i) {
        const _TrackLabel_t l = clone->GetTrackLabel(i);
        out.push_back(std::to_string(l.kind) + "." + std::to_string(l.number));
    }
    return out;
}

AComposition* OnlyExportMob(const WriteSession& session) {
    // A function that returns a value cannot use the ASSERT macros of googletest, so a wrong count
    // is recorded and the test goes on.
    EXPECT_EQ(session.exportMobs->GetCount(), 1);
    return session.exportMobs->Get(0);
}

class WriteSessions : public testing::Test {
protected:
    // The stereoscopic format is set outside the fixture and outlasts a test. Left in place, a
    // format such as 7 would give the next test two sessions where it expects one.
    void TearDown() override { qelsim::SetStereoscopic(Stereoscopic::kSSProjectFormatNone); }
    WriteSessionList m_sessions;
};

// Describes one project format and its outputs. The paths and formats are matched by index, so
// both lists need the same length and order.
struct EyeCase {
    int32_t project;
    std::vector<std::string> paths;
    std::vector<int32_t> formats;
};

class WriteSessionEyes : public WriteSessions, public testing::WithParamInterface<EyeCase> {};

TEST_P(WriteSessionEyes, OneSessionPerOutputNamedByItsEye) {
    const EyeCase& c = GetParam();
    // Has to precede CreateWriteSessions, which picks the number of sessions, their suffixes and
    // their formats by the project.
    qelsim::SetStereoscopic(Stereoscopic::SSProjectFormat_e(c.project));
    qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(10, 1);
    auto behavior = MakeBehavior(seq, u"X:\\out");
    behavior.CreateWriteSessions(&m_sessions, nullptr);
    // Stops the test on a wrong count, since the loop indexes the expected lists by session.
    ASSERT_EQ(m_sessions.size(), c.paths.size());
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        EXPECT_EQ(UTF8(m_sessions[i]->path), c.paths[i]);
        EXPECT_EQ(int32_t(m_sessions[i]->stereoFormat), c.formats[i]);
        EXPECT_EQ(m_sessions[i]->bin, nullptr);
        // A sequence gives a depth of 1, while a clip exported through a made sequence gives -1.
        EXPECT_EQ(m_sessions[i]->audioEffectsDepth, 1);
        // Each eye has a clone of its own.
        EXPECT_EQ(m_sessions[i]->clonedMobs.size(), 1u);
        EXPECT_EQ(OnlyExportMob(*m_sessions[i]), m_sessions[i]->clonedMobs[0]);
    }
    // The eyes must not share a clone, or a change made for one output would show in the other.
    if (m_sessions.size() == 2) {
        EXPECT_NE(m_sessions[0]->exportMobs->Get(0), m_sessions[1]->exportMobs->Get(0));
    }
}

// Only project 7 yields two sessions, left as format 2 and right as format 3. In the other cases
// the session takes the project's own number, and formats 0 and 4 add no suffix to the name.
INSTANTIATE_TEST_SUITE_P(Projects, WriteSessionEyes,
                         testing::Values(EyeCase{0, {"X:\\out\\clip"}, {0}},
                                         EyeCase{7, {"X:\\out\\clip_L", "X:\\out\\clip_R"}, {2, 3}},
                                         EyeCase{2, {"X:\\out\\clip_L"}, {2}},
                                         EyeCase{3, {"X:\\out\\clip_R"}, {3}},
                                         EyeCase{5, {"X:\\out\\clip_SS"}, {5}},
                                         EyeCase{6, {"X:\\out\\clip_OU"}, {6}},
                                         EyeCase{4, {"X:\\out\\clip"}, {4}}));

// Both the backslash and the slash count as an ending separator. In the other tests the folder
// X:\out has none, and one is inserted before the name.
TEST_F(WriteSessions, AFolderEndingInASeparatorGetsNoSecond) {
    qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(10, 1);
    for (const char16_t* folder : {u"X:\\out\\", u"/tmp/out/"}) {
        // Empties the list so that the count of one refers to this folder alone.
        m_sessions.clear();
        auto behavior = MakeBehavior(seq, folder);
        behavior.CreateWriteSessions(&m_sessions, nullptr);
        ASSERT_EQ(m_sessions.size(), 1u);
        EXPECT_EQ(m_sessions[0]->path, icu::UnicodeString(folder) + u"clip");
    }
}

// The list is a precondition: even with a valid sequence a null one raises an error and is not
// taken as a request for nothing.
TEST_F(WriteSessions, WithoutASessionListItIsALogicError) {
    qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(10, 1);
    auto behavior = MakeBehavior(seq, u"X:\\out");
    try {
        behavior.CreateWriteSessions(nullptr, nullptr);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Assertion failed: writeSessions");
    }
}

// Unsuitable input is no error; the list just stays empty. A file mob and a null composition are
// both tried, under a stereo project.
TEST_F(WriteSessions, ACompositionNeitherSequenceNorClipGetsNoSession) {
    qelsim::SetStereoscopic(Stereoscopic::kSSProjectFormatDualStream);
    qelsim::Owned<AComposition> fileMob(AComposition::New(AComposition::kFileMob, ER_25));
    auto behavior = MakeBehavior(fileMob.get(), u"X:\\out");
    behavior.CreateWriteSessions(&m_sessions, nullptr);
    EXPECT_TRUE(m_sessions.empty());
    // A null composition is accepted by the constructor and gets the same quiet refusal from
    // CreateWriteSessions.
    auto none = MakeBehavior(nullptr, u"X:\\out");
    none.CreateWriteSessions(&m_sessions, nullptr);
    EXPECT_TRUE(m_sessions.empty());
}

// One combination of marks and partial replacement with the clone expected from it. Start and
// length are in the source's frames, while the marks are those set on the clone itself.
struct RangeCase {
    const char* what;
    bool useMarks;
    bool partial;
    int32_t start;   // where the clone's clips begin in the sequence
    int32_t length;  // the clone's length
    int32_t markIn;  // the clone's marks
    int32_t markOut;
};

class WriteSessionRanges : public WriteSessions, public testing::WithParamInterface<RangeCase> {};

// The clone does not copy the source's content: each track holds one source clip that refers back
// to the sequence. Length, markers and attributes therefore have to be carried over separately,
// and each is checked here.
TEST_P(WriteSessionRanges, TheSequenceCloneCoversTheExportRange) {
    const RangeCase& c = GetParam();
    qeltest::SequenceBuilder b;
    b.Video(1).Clip(b.VideoMedia(40), 0, 40);
    b.Audio(1).Clip(b.AudioMedia(40), 0, 40);
    // The end is exclusive: marks at 10 and 30 select 20 frames, the length expected when marks
    // are used.
    b.Marks(10, 30);
    qeltest::Sequence seq = b.Build();
    seq->AddCrumb({2, 12, 4});  // spanned marker inside the range
    seq->AddCrumb({2, 35, 2});  // outside it
    seq->AddCrumb({3, 12, 4});  // another kind
    // Markers on a track's component travel apart from those on the composition. This one lies in
    // both ranges and is expected at 20 for the whole sequence and at 10 when the clone starts at
    // 10.
    seq->GetTrack(0)->GetComponent()->AddCrumb({2, 20, 5});
    // Each track gets a different one of the two attribute sets, so a set that is mixed up or
    // invented on the clone would be noticed.
    seq->GetTrack(0)->SetAttributeSet(kTrackAttributes, {{"gain", "1"}});
    seq->GetTrack(1)->SetAttributeSet(kTrackEffectAttributes, {{"eq", "flat"}});
    // The settings stay at their defaults, because passing a pointer to them is already enough to
    // select partial replacement.
    PartialReplacementSettings settings;
    Flags flags;
    flags.useMarks = c.useMarks;
    auto behavior = MakeBehavior(seq, u"X:\\out", flags, c.partial ? &settings : nullptr);
    behavior.CreateWriteSessions(&m_sessions, nullptr);
    ASSERT_EQ(m_sessions.size(), 1u);
    AComposition* clone = OnlyExportMob(*m_sessions[0]);
    EXPECT_TRUE(clone->IsSequence());
    EXPECT_NE(clone, seq.get());
    EXPECT_EQ(clone->GetLength(), c.length);
    EXPECT_EQ(Labels(clone), (std::vector<std::string>{"1.1", "2.1"}));
    for (int32_t t = 0; t < 2; ++t) {
        const ASourceClip* clip = ClipOf(clone, t);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetSourceMob(), seq.get());
        EXPECT_EQ(clip->GetStartTime(), c.start);
    }
    EXPECT_EQ(clone->GetMarkIn(), c.markIn);
    EXPECT_EQ(clone->GetMarkOut(), c.markOut);
    // Spanned markers of the range, rebased onto the clone.
    std::vector<int32_t> starts;
    for (const Crumb_t& crumb : clone->GetCrumbs()) {
        EXPECT_EQ(crumb.kind, 2);
        starts.push_back(crumb.start);
    }
    // For the whole sequence the expected starts are 12 and 35. With marks the range ends at 10 +
    // 20 = 30, so the marker at 35 drops out and the other moves to 12 - 10 = 2.
    std::vector<int32_t> expected{12 - c.start};
    if (c.start + c.length > 35) expected.push_back(35 - c.start);
    EXPECT_EQ(starts, expected);
    ASSERT_EQ(clone->GetTrack(0)->GetComponent()->GetCrumbs().size(), 1u);
    EXPECT_EQ(clone->GetTrack(0)->GetComponent()->GetCrumbs()[0].start, 20 - c.start);
    // The tracks' attribute sets the source has.
    ASSERT_TRUE(clone->GetTrack(0)->GetAttributeSet(kTrackAttributes));
    EXPECT_EQ(clone->GetTrack(0)->GetAttributeSet(kTrackAttributes)->at("gain"), "1");
    // A set that the source track lacks stays absent on the clone and is not created empty.
    EXPECT_FALSE(clone->GetTrack(0)->GetAttributeSet(kTrackEffectAttributes));
    ASSERT_TRUE(clone->GetTrack(1)->GetAttributeSet(kTrackEffectAttributes));
    EXPECT_EQ(m_sessions[0]->audioEffectsDepth, 1);
}

// When marks cut the range, the clone carries none, since its whole length is already the marked
// part. Partial replacement needs the marks on the clone to tell which part is replaced within the
// full 40 frames.
INSTANTIATE_TEST_SUITE_P(Ranges, WriteSessionRanges,
                         testing::Values(RangeCase{"whole", false, false, 0, 40, kNoMark, kNoMark},
                                         RangeCase{"marks", true, false, 10, 20, kNoMark, kNoMark},
                                         // A partial replacement plays the whole sequence with its
                                         // marks on the clone, use of marks or not.
                                         RangeCase{"partial", false, true, 0, 40, 10, 30},
                                         RangeCase{"partialMarks", true, true, 0, 40, 10, 30}),
                         [](const auto& info) { return std::string(info.param.what); });

// A master clip is not a sequence, so a new sequence playing it is made and takes over its name
// and timecode. With marks at 5 and 45 it is 40 frames long.
TEST_F(WriteSessions, AClipBecomesAnExportSequenceNamedAndTimedAsTheClip) {
    qeltest::SequenceBuilder b;
    AComposition* clip = b.VideoMedia(50);
    qeltest::Sequence holder = b.Build();
    clip->SetName("Interview take 3");
    clip->SetStartTimecode(TCConstruct(10, 0, 0, 0, 25, false));
    clip->SetMarkIn(5);
    clip->SetMarkOut(45);
    Flags flags;
    flags.useMarks = true;
    auto behavior = MakeBehavior(clip, u"X:\\out", flags);
    behavior.CreateWriteSessions(&m_sessions, nullptr);
    ASSERT_EQ(m_sessions.size(), 1u);
    const WriteSession& session = *m_sessions[0];
    AComposition* clone = OnlyExportMob(session);
    EXPECT_TRUE(clone->IsSequence());
    EXPECT_EQ(clone->GetLength(), 40);
    EXPECT_EQ(ClipOf(clone, 0)->GetSourceMob(), clip);
    EXPECT_EQ(ClipOf(clone, 0)->GetStartTime(), 5);
    EXPECT_EQ(clone->GetName(), "Interview take 3");
    // The start timecode moves with the mark in: five frames past 10:00:00:00 give 10:00:00:05, so
    // the exported frames keep the timecode they have in the clip.
    EXPECT_EQ(clone->GetStartTimecode().frames, TCConstruct(10, 0, 0, 5, 25, false).frames);
    EXPECT_EQ(clone->GetStartTimecode().fps, 25u);
    int32_t flag = 0;
    // The made sequence carries this attribute, set to 1.
    EXPECT_TRUE(clone->GetIntAttribute("ATTR_IXA_EXPORT_SEQUENCE", flag));
    EXPECT_EQ(flag, 1);
    // The made sequence is the only clone; a clip with just proxy media adds a second one.
    EXPECT_EQ(session.clonedMobs, std::vector<AComposition*>{clone});
    EXPECT_EQ(session.audioEffectsDepth, -1);
}

// Without a timecode of its own the clip gets frame 0, with the rate rounded to whole frames per
// second. Drop frame follows the exact rate and not the rounded one: 29.97 and 30 both give 30
// fps, but only 29.97 drops frames.
TEST_F(WriteSessions, AClipWithoutTimecodeStartsAtMidnightDropFrameOnlyAtNtscRates) {
    struct Case {
        ExactEditRate_t rate;
        uint32_t fps;
        bool dropFrame;
    };
    // The second number of a rate is a power of ten, so 5994 with -2 is 59.94, which becomes 60
    // fps with drop frame, and 30 with 0 is exactly 30.
    for (const Case& c :
         {Case{ER_29_97, 30, true}, Case{ER_25, 25, false}, Case{ExactEditRate_t{30, 0}, 30, false},
          Case{ExactEditRate_t{5994, -2}, 60, true}}) {
        m_sessions.clear();
        qeltest::SequenceBuilder b(c.rate);
        AComposition* clip = b.VideoMedia(20);
        qeltest::Sequence holder = b.Build();
        auto behavior = MakeBehavior(clip, u"X:\\out");
        behavior.CreateWriteSessions(&m_sessions, nullptr);
        ASSERT_EQ(m_sessions.size(), 1u);
        const timecode_t tc = OnlyExportMob(*m_sessions[0])->GetStartTimecode();
        EXPECT_EQ(tc.frames, 0);
        EXPECT_EQ(tc.fps, c.fps);
        EXPECT_EQ((tc.flags & kTimecodeDropFrame) != 0, c.dropFrame) << c.fps;
    }
}

// The limit counts characters and not bytes. The name has 301 characters in 601 bytes.
TEST_F(WriteSessions, ALongClipNameIsCutAt255CharactersNeverInsideOne) {
    qeltest::SequenceBuilder b;
    AComposition* clip = b.VideoMedia(10);
    qeltest::Sequence holder = b.Build();
    std::string name = "a";
    for (int i = 0; i < 300; ++i) name += "\xC3\xA9";  // é
    clip->SetName(name);
    auto behavior = MakeBehavior(clip, u"X:\\out");
    behavior.CreateWriteSessions(&m_sessions, nullptr);
    ASSERT_EQ(m_sessions.size(), 1u);
    // The letter a and 254 two-byte characters make the 255 that are kept, which is 509 bytes. A
    // limit of 255 bytes would have left only 128 characters.
    EXPECT_EQ(OnlyExportMob(*m_sessions[0])->GetName(), name.substr(0, 1 + 254 * 2));
}

// Adds one link to the chain: the clone plays the synthetic composition, which in turn plays the
// clip.
TEST_F(WriteSessions, AProxyOnlyClipIsExportedThroughAProxySyntheticComposition) {
    qeltest::SequenceBuilder b;
    AComposition* clip = b.VideoMedia(30);
    qeltest::Sequence holder = b.Build();
    qelsim::SetProxyOnly(qeltest::SequenceBuilder::MediaOf(clip), true);
    // Set on the clip only, two links away from the clone, so finding it there shows that the
    // lookup goes past the synthetic composition.
    clip->GetTrack(0)->SetAttributeSet(kTrackAttributes, {{"lut", "709"}});
    auto behavior = MakeBehavior(clip, u"X:\\out");
    behavior.CreateWriteSessions(&m_sessions, nullptr);
    ASSERT_EQ(m_sessions.size(), 1u);
    const WriteSession& session = *m_sessions[0];
    // The order is that of creation: the synthetic composition comes first, because the clone
    // refers to it.
    ASSERT_EQ(session.clonedMobs.size(), 2u);
    AComposition* synthetic = session.clonedMobs[0];
    AComposition* clone = OnlyExportMob(session);
    EXPECT_EQ(session.clonedMobs[1], clone);
    EXPECT_EQ(MixAndMatch::GetSourceFromSyntheticComposition(synthetic), clip);
    EXPECT_EQ(ClipOf(clone, 0)->GetSourceMob(), synthetic);
    EXPECT_EQ(ClipOf(synthetic, 0)->GetSourceMob(), clip);
    // The clip's track attributes reach the clone through the synthetic's source.
    ASSERT_TRUE(clone->GetTrack(0)->GetAttributeSet(kTrackAttributes));
    // The synthetic is a sequence: its bounds attributes are refreshed.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("RefreshSourceAttribute").size(), 3u);

    // A clip that is itself a proxy synthetic composition is not wrapped again.
    WriteSessionList again;
    // Starts from the synthetic composition made above and gets just the export clone. The results
    // go to a second list because session still refers into m_sessions.
    auto direct = MakeBehavior(synthetic, u"X:\\out");
    direct.CreateWriteSessions(&again, nullptr);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->clonedMobs.size(), 1u);
}

// One set of flags with the track labels the clone must keep, in order, and whether a mask is
// expected.
struct PruneCase {
    const char* what;
    Flags flags;
    std::vector<std::string> kept;
    bool masked;
};

class WriteSessionPruning : public WriteSessions, public testing::WithParamInterface<PruneCase> {};

// Not enabled and disabled are separate states. V2, A3 and both timecode tracks are not enabled,
// while A2 is disabled, so each flag can be seen to act on its own state.
TEST_P(WriteSessionPruning, TheCloneKeepsTheTracksTheFlagsAskFor) {
    const PruneCase& c = GetParam();
    qeltest::SequenceBuilder b;
    b.Video(1).Clip(b.VideoMedia(10), 0, 10);
    b.Video(2).Clip(b.VideoMedia(10), 0, 10).Enabled(false);
    b.Audio(1).Clip(b.AudioMedia(10), 0, 10);
    b.Audio(2).Clip(b.AudioMedia(10), 0, 10).Disabled(true);
    b.Audio(3).Clip(b.AudioMedia(10), 0, 10).Enabled(false);
    qeltest::Sequence seq = b.Build();
    seq->AddTrack(NewTrackLabel(kTrackKindTimecode, 1))->SetEnabled(false);
    seq->AddTrack(NewTrackLabel(kTrackKindTimecode, 2))->SetEnabled(false);
    auto behavior = MakeBehavior(seq, u"X:\\out", c.flags);
    // Forgets the calls made while the sequence was built, so that a mask found below was added by
    // CreateWriteSessions.
    qelsim::ClearEngineCalls();
    behavior.CreateWriteSessions(&m_sessions, nullptr);
    ASSERT_EQ(m_sessions.size(), 1u);
    EXPECT_EQ(Labels(OnlyExportMob(*m_sessions[0])), c.kept);
    const auto masks = qelsim::EngineCallsStartingWith("AddMaskToComposition");
    if (c.masked) {
        // Exactly one mask is expected, on V1, the only video track left in the case that asks for
        // it.
        EXPECT_EQ(masks, std::vector<std::string>{"AddMaskToComposition(V1 1/2,0/1,16/1,9/1)"});
    } else {
        EXPECT_TRUE(masks.empty());
    }
}

// Leaves useMarks at false, so the cases differ only in the tracks kept and the mask, never in the
// range.
Flags PruneFlags(bool enabledOnly, bool keepDisabledAudio, bool mask) {
    Flags f;
    f.enabledTracksOnly = enabledOnly;
    f.keepDisabledAudio = keepDisabledAudio;
    f.applyBoundsMask = mask;
    return f;
}

// With enabledOnly, V2, A3 and TC2 go, but A2 stays because it is merely disabled. With
// noInactiveAudio it is the reverse for audio: A2 goes and A3 stays. Both flags together leave one
// track of each kind.
INSTANTIATE_TEST_SUITE_P(
    Flags, WriteSessionPruning,
    testing::Values(PruneCase{"all",
                              PruneFlags(false, true, false),
                              {"1.1", "1.2", "2.1", "2.2", "2.3", "3.1", "3.2"},
                              false},
                    // TC1 stays even when not enabled.
                    PruneCase{"enabledOnly",
                              PruneFlags(true, true, false),
                              {"1.1", "2.1", "2.2", "3.1"},
                              false},
                    PruneCase{"noInactiveAudio",
                              PruneFlags(false, false, false),
                              {"1.1", "1.2", "2.1", "2.3", "3.1", "3.2"},
                              false},
                    PruneCase{"both", PruneFlags(true, false, true), {"1.1", "2.1", "3.1"}, true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
