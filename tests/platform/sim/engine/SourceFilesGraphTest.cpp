// Sequences over real media files: the files the builder makes, the
// descriptors and locators of their file mobs, and what the segment query,
// the media stream manager and the mob queries answer over them.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "engine/DIDDescriptor.h"
#include "engine/MSMLocator.h"
#include "engine/MediaCreationSetting.h"
#include "engine/MobQueries.h"
#include "qelsim/RefGraph.h"

#include "support/Probe.h"
#include "support/SequenceBuilder.h"
#include "support/SourceFiles.h"
#include "support/TempDir.h"

namespace {

using qeltest::SequenceBuilder;

struct RateCase {
    ExactEditRate_t rate;
    const char* codec;
    int width, height;
    const char* frameRate;
};

class SourceFilesAtRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(SourceFilesAtRate, VideoAndSoundFilesAreWhatTheirDescriptorsSay) {
    const RateCase& c = GetParam();
    TempDir dir;
    SequenceBuilder b(c.rate);
    qeltest::SourceFiles files(b, dir.path());
    AComposition* video = files.Video("v", 7);
    AComposition* sound = files.Audio("s", 7, 2, 48000, 24);
    b.Video(1).Clip(video, 0, 7);
    b.Audio(1).Clip(sound, 0, 7, 2);
    qeltest::Sequence seq = b.Build();

    const auto* vdesc = dynamic_cast<DIDDescriptor*>(SequenceBuilder::MediaOf(video));
    ASSERT_NE(vdesc, nullptr);
    const auto* locator = dynamic_cast<AFileLocator*>(vdesc->GetLocator());
    ASSERT_NE(locator, nullptr);
    EXPECT_EQ(locator->GetPosixPath(), dir / "v.mov");
    EXPECT_EQ(vdesc->GetPhysicalMobType(), kPhysicalMobFile);

    const qeltest::ProbeResult probe = qeltest::ProbeMedia(dir / "v.mov", {.countFrames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const qeltest::ProbedStream* v = probe.Stream("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codecName, c.codec);
    EXPECT_EQ(v->width, c.width);
    EXPECT_EQ(v->height, c.height);
    EXPECT_EQ(v->height, vdesc->GetVideoVitals().fieldHeight * vdesc->GetVideoVitals().fieldCount);
    EXPECT_EQ(v->frameRate, c.frameRate);
    EXPECT_EQ(v->frameCount, 7);

    const auto* sdesc = dynamic_cast<WAVEDescriptor*>(SequenceBuilder::MediaOf(sound, 2));
    ASSERT_NE(sdesc, nullptr);
    const qeltest::ProbeResult wav = qeltest::ProbeMedia(dir / "s.wav");
    ASSERT_TRUE(wav.ok) << wav.error;
    const qeltest::ProbedStream* a = wav.Stream("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->bitsPerSample, 24);
    EXPECT_EQ(sdesc->GetBitsPerSample(), 24);
    // The data chunk holds exactly the seven frames' samples.
    const Rational r = TrueRationalFromExactEditRate(c.rate);
    const int64_t samples = (7LL * 48000 * r.den * 2 + r.num) / (2LL * r.num);
    EXPECT_EQ(int64_t(std::filesystem::file_size(dir / "s.wav")) - sdesc->GetDataOffset(),
              samples * 2 * 3);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SourceFilesAtRate,
    ::testing::Values(RateCase{ER_25, "dvvideo", 720, 576, "25/1"},
                      RateCase{ER_29_97, "dvvideo", 720, 480, "30000/1001"},
                      RateCase{ER_24, "dnxhd", 256, 144, "24/1"}));

// What the segment query answers down V1 of the standard sequence.
TEST(RefSequenceGraph, SegmentQueryWalksCutsFillerTransitionEffectsAndNestedGroups) {
    TempDir dir;
    qeltest::RefSequence ref = qeltest::BuildRefSequence(ER_25, dir.path());
    const AComponent* v1 = ref.sequence->GetTrack(0)->GetComponent();
    ASSERT_EQ(v1->GetLength(), 49);

    struct Expect {
        int32_t time;
        int32_t kind;
        int32_t length;
        const void* what;  // the mob referenced, or the component that plays
        int32_t where;     // position in the mob, or offset into the component
    };
    const auto* rendered = ref.renderedEffect;
    const Expect expected[] = {
        {0, kSegmentSourceRef, 10, ref.a, 0},
        {4, kSegmentSourceRef, 6, ref.a, 4},
        {10, kSegmentSourceRef, 8, ref.b, 5},
        {18, kSegmentComponent, 5, nullptr, 0},
        {29, kSegmentComponent, 8, rendered, 0},
        {31, kSegmentComponent, 6, rendered, 2},
        {37, kSegmentComponent, 6, ref.nested, 0},
        {43, kSegmentComponent, 6, ref.unrenderedEffect, 0},
        {49, kSegmentNone, 3, nullptr, 0},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.time);
        CompDesc_t desc;
        int32_t realLength = 0;
        const int32_t kind = v1->GetSegment(e.time, 0, &desc, &realLength);
        if (e.kind == kSegmentNone) {
            EXPECT_EQ(v1->GetSegment(e.time, 3, &desc, &realLength), kSegmentNone);
        } else {
            EXPECT_EQ(kind, e.kind);
        }
        EXPECT_EQ(realLength, e.length);
        if (e.kind == kSegmentSourceRef) {
            EXPECT_EQ(desc.mob, e.what);
            EXPECT_EQ(desc.position, e.where);
            EXPECT_EQ(desc.label, NewTrackLabel(kTrackKindVideo, 1));
        } else if (e.what != nullptr) {
            EXPECT_EQ(desc.acomp, e.what);
            EXPECT_EQ(desc.offset, e.where);
        }
    }
    // The filler and the transition are components of their own.
    CompDesc_t desc;
    int32_t realLength = 0;
    ASSERT_EQ(v1->GetSegment(18, 0, &desc, &realLength), kSegmentComponent);
    EXPECT_EQ(desc.acomp->GetClass(), AComponent::kFiller);
    ASSERT_EQ(v1->GetSegment(25, 0, &desc, &realLength), kSegmentComponent);
    EXPECT_EQ(desc.acomp->GetClass(), AComponent::kTransition);
    EXPECT_EQ(desc.offset, 2);
    EXPECT_EQ(static_cast<ATransition*>(desc.acomp)->GetCutPoint(), 3);

    // The precompute of the rendered effect leads to the rendered file's mob.
    const PrecomputeChooser chooser(0);
    int32_t extent = 0;
    EXPECT_TRUE(ref.renderedEffect->LookupPrecompute(&chooser, 0, 8, &extent));
    EXPECT_EQ(extent, 8);
    EXPECT_FALSE(ref.unrenderedEffect->LookupPrecompute(&chooser, 0, 6, &extent));
    const auto* pc = static_cast<APrecompute*>(ref.renderedEffect->GetPrecompute(&chooser));
    ASSERT_EQ(pc->GetFileMobs().size(), 1u);
    EXPECT_EQ(pc->GetFileMobs()[0]->GetMediaDesc(), ref.rendered);
    EXPECT_EQ(dynamic_cast<AFileLocator*>(ref.rendered->GetLocator())->GetPosixPath(),
              dir / "r.mov");
}

TEST(RefSequenceGraph, MobTypesAndTheChannelCombiner) {
    TempDir dir;
    qeltest::RefSequence ref = qeltest::BuildRefSequence(ER_25, dir.path());
    EXPECT_EQ(CMGetMobType(nullptr), MT_NULL);
    EXPECT_EQ(CMGetMobType(ref.sequence), MT_COMPOSITION);
    EXPECT_EQ(CMGetMobType(ref.a), MT_MASTER);
    const PrecomputeChooser chooser(0);
    const auto* pc = static_cast<APrecompute*>(ref.renderedEffect->GetPrecompute(&chooser));
    EXPECT_EQ(CMGetMobType(pc->GetFileMobs()[0]), MT_FILE);

    EXPECT_FALSE(CMIsVideoChannelCombiner(ref.renderedEffect));
    qelsim::Owned<AEffectGroup> combiner(
        AEffectGroup::New(ER_25, kVideoChannelCombinerEffectID));
    EXPECT_FALSE(CMIsVideoChannelCombiner(combiner.get()));  // no video kind yet
    combiner->SetType(kTrackKindVideo);
    EXPECT_TRUE(CMIsVideoChannelCombiner(combiner.get()));
}

TEST(RefSequenceGraph, NestedVideoTimingStaysInsideTheGroup) {
    TempDir dir;
    qeltest::RefSequence ref = qeltest::BuildRefSequence(ER_25, dir.path());
    struct Case {
        int32_t offset, length, mappedLength;
    };
    for (const Case& c : {Case{0, 6, 6}, Case{2, 10, 4}, Case{5, 1, 1}, Case{6, 3, 0},
                          Case{-1, 3, 0}}) {
        int32_t offset = c.offset, length = c.length;
        CMMapNestedVideoTiming(ref.nested, &offset, &length);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(length, c.mappedLength) << c.offset << "+" << c.length;
    }
}

TEST(MediaStreamManager, ResolvesKnownMediaIdsIntoFileLocators) {
    TempDir dir;
    MobID_t id{};
    id[31] = 7;
    std::unique_ptr<MSMLocator> byId(MSMLocator::New(id));
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    EXPECT_FALSE(AMediaStreamManager::ResolveMediaID(byId->GetMediaID(), file.get()));
    EXPECT_FALSE(file->HasPath());
    qelsim::SetMediaFilePath(id, dir / "x.mov");
    ASSERT_TRUE(AMediaStreamManager::ResolveMediaID(byId->GetMediaID(), file.get()));
    EXPECT_EQ(file->GetPosixPath(), dir / "x.mov");
}

TEST(MediaCreationSetting, RenderResolutionAsScriptedAndNoOtherSetting) {
    ASSERT_NE(QELCallbackGlobals::gMediaCreationSettingInterfaceP, nullptr);
    uint32_t id = 0;
    videoFormat_t vf = kVideoFormat_None;
    auto* settings = QELCallbackGlobals::gMediaCreationSettingInterfaceP;
    ASSERT_TRUE(settings->GetResolution(kMediaCreationRender, &id, &vf));
    EXPECT_EQ(id, 141u);
    EXPECT_EQ(vf, kVideoFormat_PAL);
    qelsim::SetRenderResolution(140, kVideoFormat_NTSC);
    ASSERT_TRUE(settings->GetResolution(kMediaCreationRender, &id, &vf));
    EXPECT_EQ(id, 140u);
    EXPECT_EQ(vf, kVideoFormat_NTSC);
    EXPECT_FALSE(settings->GetResolution(4, &id, &vf));
    qelsim::SetMediaCreationSettingInstalled(false);
    EXPECT_EQ(QELCallbackGlobals::gMediaCreationSettingInterfaceP, nullptr);
}

}  // namespace
