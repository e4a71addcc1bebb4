/*
 * Plays one small sequence into recording strategies and exporters, and compares what they
 * received with what the sequence holds. A test adds its consumers to the fixture's list and then
 * plays a range, mostly in one call; the tests about call order drive a play context by hand. An
 * expected picture is the clip's start in its media plus the distance into the clip, while frame
 * numbers count from the start of the range. Engine behaviour such as capabilities or the stall
 * limit is scripted ahead of the play. The last two tests check the master fader and the video
 * claim without playing anything.
 */
#include <functional>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/AAttrList.h"
#include "engine/AClaimant.h"
#include "engine/APlayContext.h"
#include "engine/AncExpConsumer.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/ExportPlayerParams.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "qelsim/Anc.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"

#include "support/PlayProbes.h"
#include "support/SequenceBuilder.h"

#include "PlayerProbes.h"

namespace {

using qeltest::ConsumerList;
using qeltest::ProbeStrategy;
using qeltest::SequenceBuilder;
using qeltest::SmallVitals;

// Holds the sequence and the consumer list that the tests share. The strategies are locals of the
// tests and are handed over by address, so they have to exist for the whole play.
class Player : public ::testing::Test {
protected:
    // V1: 6 frames of media from frame 10, 2 of filler, 4 frames of another media.
    void SetUp() override {
        SequenceBuilder b;
        b.SetRaster(64, 24, 2);
        first = b.VideoMedia(100);
        second = b.VideoMedia(100);
        b.Video(1).Clip(first, 10, 6).Filler(2).Clip(second, 0, 4);
        // The audio and data clips span 12 frames like V1 (6 + 2 + 4). A2 takes the second channel
        // of its media and the data clip starts at frame 20, so that a wrong channel or offset
        // shows up in the results.
        b.Audio(1).Clip(b.AudioMedia(100), 0, 12);
        b.Audio(2).Clip(b.AudioMedia(100, 2), 0, 12, 2);
        b.Data(1).Clip(b.DataMedia(100), 20, 12);
        seq = b.Build();
    }

    // The fixture's list owns the consumer; the returned pointer is only borrowed. The cast merely
    // restores the type that Add() gives back as its base.
    GenVideoExpConsumer* Video(ProbeStrategy& s, uint8_t fields = 2,
                               IExportProgress* progress = nullptr) {
        return static_cast<GenVideoExpConsumer*>(consumers.Add(GenVideoExpConsumer::New(
            NewTrackLabel(1, 1), SmallVitals(fields), &s, false, false, progress)));
    }

    AComposition* first = nullptr;
    AComposition* second = nullptr;
    qeltest::Sequence seq;
    ConsumerList consumers;
};

TEST_F(Player, VideoStrategyNegotiatesThenGetsEveryFrameOfTheRangeOnceInOrder) {
    ProbeStrategy s;
    Video(s);
    qeltest::PlayRange(seq, consumers.Get(), 0, 12);

    EXPECT_EQ(s.preLoads, 1);
    EXPECT_EQ(s.frames, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // The total handed over with each of the twelve frames is the length of the play, not the
    // number still to come.
    EXPECT_EQ(s.totals, std::vector<int32_t>(12, 12));
    EXPECT_EQ(s.postOpAfter, std::vector<int32_t>{12});
    const uint32_t a = qelsim::GetSourceId(SequenceBuilder::MediaOf(first));
    const uint32_t b = qelsim::GetSourceId(SequenceBuilder::MediaOf(second));
    // The first clip starts at media frame 10, so position k shows 10 + k.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(s.tags[k], (qelsim::PictureTag{a, 10 + k})) << k;
    EXPECT_FALSE(s.tags[6]);  // filler is black
    EXPECT_FALSE(s.tags[7]);
    // The second clip starts at position 8 with media frame 0, so position 11 shows frame 3.
    for (int k = 8; k < 12; ++k) EXPECT_EQ(s.tags[k], (qelsim::PictureTag{b, k - 8})) << k;
    EXPECT_EQ(s.consumer, consumers.owned[0].get());

    // The negotiation reached the engine in the documented order, before any frame.
    const auto calls = qelsim::EngineCallsStartingWith("video.");
    // Guards the indexing below: a shorter log ends the test here instead of being read past its
    // end.
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(calls[0], "video.SetExportConsumer()");
    EXPECT_EQ(calls[1], "video.GetSamplesToRead(12)=12");
    EXPECT_EQ(calls[2], "video.NeedSplicer()=0");
    EXPECT_EQ(calls[3], "video.CanUProduce(0x10100000,NONE)=1");
    EXPECT_EQ(calls[5], "video.CanUProduce(0x30600000,BGRA)=1");
    EXPECT_EQ(calls.back(), "video.PostOp()");
}

TEST_F(Player, FramesFollowTheRangeTheLayoutAndTheBlankLinesOfThePlay) {
    // Scripted before the play begins, because the picture's layout is settled during the
    // negotiation.
    qelsim::PlayCapabilities caps = qelsim::DefaultPlayCapabilities();
    caps.blankTop = 2;
    caps.blankBottom = 1;
    caps.twoFieldLayout = FourCC("SPFD");
    qelsim::SetPlayCapabilities(caps);
    ProbeStrategy s(FourCC("Y422"));
    s.componentFormat = 2;
    Video(s);
    qeltest::PlayRange(seq, consumers.Get(), 3, 4);

    // Blank lines belong to each field: 24 + 2 + 1 = 27 lines, and two fields make 54.
    EXPECT_EQ(s.info.height, (24 + 2 + 1) * 2);
    EXPECT_EQ(s.info.width, 64);
    EXPECT_EQ(s.info.blankTop, 2);
    EXPECT_EQ(s.info.frameLayout.code, FourCC("SPFD"));
    const uint32_t a = qelsim::GetSourceId(SequenceBuilder::MediaOf(first));
    ASSERT_EQ(s.frames, (std::vector<int32_t>{0, 1, 2, 3}));
    // The range starts at position 3, so frame 0 is media frame 10 + 3 = 13. Frame 3 is position
    // 6, where the filler begins, and has no tag.
    EXPECT_EQ(s.tags[0], (qelsim::PictureTag{a, 13}));
    EXPECT_EQ(s.tags[2], (qelsim::PictureTag{a, 15}));
    EXPECT_FALSE(s.tags[3]);
}

TEST_F(Player, AStrategyThatReadsFewerSamplesGetsOnlyThose) {
    ProbeStrategy s;
    s.samplesToRead = 3;
    Video(s, 1);
    // The range offers twelve frames, but the strategy's answer of 3 wins and the play still ends
    // normally.
    qeltest::PlayRange(seq, consumers.Get(), 0, 12);
    EXPECT_EQ(s.frames, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(Player, AFramesANCReachesItsStrategyBeforeTheFramesVideo) {
    ProbeStrategy s;
    qeltest::RecordingANCStrategy anc;
    // With video ahead of ANC in the list, the order checked below cannot simply come from the
    // order of the list.
    Video(s);  // listed first
    consumers.Add(new AncExpConsumer(&anc, true));
    qeltest::PlayRange(seq, consumers.Get(), 2, 5);

    EXPECT_EQ(anc.frames, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    const auto tag = qelsim::ReadANCTag(anc.elements[1].data(), anc.elements[1].size());
    ASSERT_TRUE(tag);
    // Element 1 belongs to the second frame of the range: 20 + 2 + 1 = 23.
    EXPECT_EQ(tag->frame, 23);  // the data clip starts at 20, the range at 2
    std::vector<std::string> order;
    for (const auto& call : qelsim::EngineCalls()) {
        if (call.starts_with("anc.ProcessANCData(") || call.starts_with("video.ProcessSample(")) {
            // Cutting at the first comma keeps the call's name and its first argument, which is
            // enough to tell the kind and the frame.
            order.push_back(call.substr(0, call.find(',')));
        }
    }
    ASSERT_EQ(order.size(), 10u);
    // The ten calls must come in pairs, ANC at the even places and video of the same frame right
    // after it.
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(order[2 * k], "anc.ProcessANCData(" + std::to_string(k));
        EXPECT_TRUE(order[2 * k + 1].starts_with("video.ProcessSample(" + std::to_string(k) + "/"));
    }
}

TEST_F(Player, VideoWaitsForAnANCStrategyThatHoldsBack) {
    ProbeStrategy s;
    qeltest::RecordingANCStrategy anc;
    int asks = 0;
    // Ready on every third question only, so the strategy keeps refusing and the play has to ask
    // again. No frame may be lost or doubled on either side meanwhile.
    anc.ready = [&] { return ++asks % 3 == 0; };
    consumers.Add(new AncExpConsumer(&anc, false));
    Video(s);
    qeltest::PlayRange(seq, consumers.Get(), 0, 4);
    EXPECT_EQ(s.frames, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(anc.frames.size(), 4u);
}

TEST_F(Player, CancelThroughTheProgressObjectEndsThePlayWithUserAbort) {
    ProbeStrategy s;
    qeltest::RecordingProgress progress(3);
    Video(s, 2, &progress);
    try {
        qeltest::PlayRange(seq, consumers.Get(), 0, 12);
        FAIL() << "the play did not stop";
    } catch (const XError& e) {
        EXPECT_TRUE(e.FindCode("BASE_USER_ABORT"));
    }
    // The object was set up to cancel at 3: frames 0 to 2 have arrived, and its last report is 3
    // of 12. An aborted play does not reach PostOp().
    EXPECT_EQ(s.frames, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(progress.calls.back(), (std::pair<int64_t, int64_t>{3, 12}));
    EXPECT_TRUE(s.postOpAfter.empty());
}

TEST_F(Player, AStrategyThatNeverLetsAFrameThroughFailsThePlayInsteadOfHanging) {
    // Has to be set before the play; the same number comes back in the error as its unableValue.
    qelsim::SetStallLimit(50);
    ProbeStrategy s;
    // Overrides the default rule, so no frame may pass even when nothing is pending.
    s.gate = [](int32_t) { return false; };
    Video(s);
    try {
        qeltest::PlayRange(seq, consumers.Get(), 0, 12);
        FAIL() << "the play did not stop";
    } catch (const XError& e) {
        EXPECT_TRUE(e.FindCode("CORE_UNABLE_TO_DO"));
        // Stops the test if the parameter is absent, since the next line reads through the
        // pointer.
        ASSERT_NE(e.FindParam("str className"), nullptr);
        EXPECT_EQ(*e.FindParam("str className"), "APlayContext");
        EXPECT_EQ(*e.FindParam("int32 unableValue"), "50");
    }
    EXPECT_TRUE(s.frames.empty());
}

TEST_F(Player, APictureThePlayCannotMakeIsRefusedBeforeAnyFrame) {
    qelsim::PlayCapabilities caps = qelsim::DefaultPlayCapabilities();
    caps.pixelFormats = {FourCC("Y422")};
    qelsim::SetPlayCapabilities(caps);
    ProbeStrategy s(FourCC("BGRA"));
    Video(s);
    // The play only makes Y422 and the strategy wants BGRA. The count of 0 below shows that the
    // refusal comes before PreLoad(), not merely before the first frame.
    EXPECT_THROW(qeltest::PlayRange(seq, consumers.Get(), 0, 12), XError);
    EXPECT_EQ(s.preLoads, 0);
    EXPECT_TRUE(s.frames.empty());
}

TEST_F(Player, AnAsynchronousStrategyFinishesItsRequestsBeforePostOp) {
    ProbeStrategy s;
    s.async = true;
    Video(s);
    qeltest::PlayRange(seq, consumers.Get(), 0, 5);
    EXPECT_EQ(s.frames.size(), 5u);
    EXPECT_EQ(s.postOpAfter, std::vector<int32_t>{5});
    // Three "in progress" answers and one "finished" make at least four questions for a sample.
    // Together with the single PostOp() entry after five frames, this shows that the play waits
    // for open requests.
    for (const auto& [frame, polls] : s.polls) EXPECT_GE(polls, 4) << frame;
}

TEST_F(Player, StepAfterTheEndAndAfterAFailureAnswersTheEnd) {
    ProbeStrategy s;
    Video(s);
    auto list = consumers.Get();
    list.push_back(nullptr);
    APlayContext* play = APlayContext::New(nullptr, list.data(), 1.0);
    play->SetTrackGroup(seq);
    play->SetPlayRange(0, 2, 0, 100);
    while (play->Step() != APlayContext::kPlayEnded) {
    }
    // A further step once the end is reached is allowed and repeats the same answer instead of
    // raising.
    EXPECT_EQ(play->Step(), APlayContext::kPlayEnded);
    play->Stop();
    play->Dispose();

    // A second context on the same consumer list, but with neither group nor range. Its first step
    // raises, and from then on it answers like a play that has ended, so a loop that steps until
    // the end would still finish.
    APlayContext* unset = APlayContext::New(nullptr, list.data(), 1.0);
    EXPECT_THROW(unset->Step(), XError);  // no group, no range
    EXPECT_EQ(unset->Step(), APlayContext::kPlayEnded);
    unset->Dispose();
}

TEST_F(Player, AnExportsCallsReachTheEngineInOrderAndTheAttributeListOutlivesItsOwner) {
    ProbeStrategy s;
    Video(s, 1);
    auto list = consumers.Get();
    list.push_back(nullptr);
    AMediaPrefs* prefs = nullptr;
    AAttrList* attributes = DetermineCorrectPlayContextForMixDown(nullptr, &prefs, nullptr, 48000);
    // Empties the log after the attribute list is made, so that the comparison at the end starts
    // with the creation of the play.
    qelsim::ClearEngineCalls();

    APlayContext* play = APlayContext::New(nullptr, list.data(), 1.0);
    play->SetTrackGroup(seq);
    play->SetAttributeList(attributes);  // either order
    attributes->Dispose();               // the caller's reference; the play keeps its own
    // Read after the caller's Dispose(), so the answer can only come through the reference that
    // the play holds.
    EXPECT_EQ(play->GetAttributeList()->GetAttribute("_MEDIA_PREFS"), prefs);
    DefaultExportPlayerParams params;
    params.setBitDepth(10);
    params.setForceEncode(true);
    // Puts the values 10 and true into the play. The call after it changes the bit depth to 8 but
    // leaves forceEncode alone, so the order of these two calls decides the result.
    params.setParams(play);
    SetPlayerParamsForExport(play, 8, true, Stereoscopic::kSSProjectFormatLeftEye, nullptr, nullptr,
                             nullptr);
    play->SetPlayRange(2, 3, 0x100400, 100);
    while (play->Step() != APlayContext::kPlayEnded) {
    }
    EXPECT_EQ(play->GetPlayerParams().bitDepth, 8);
    EXPECT_TRUE(play->GetPlayerParams().forceEncode);  // kept from the parameters object
    EXPECT_TRUE(play->GetPlayerParams().progressive);
    play->Stop();
    play->Dispose();
    // A null play is accepted without an error and still leaves an entry, the last one in the
    // expected list.
    SetPlayerParamsForExport(nullptr, 8, true, Stereoscopic::kSSProjectFormatNone, nullptr, nullptr,
                             nullptr);

    std::vector<std::string> engine;
    for (const auto& call : qelsim::EngineCalls()) {
        // Leaves out the strategy's calls and cuts the arguments off the others. Step stands once
        // in the expected list although the loop calls it until the end.
        if (!call.starts_with("video.")) engine.push_back(call.substr(0, call.find('(')));
    }
    EXPECT_EQ(engine,
              (std::vector<std::string>{
                  "APlayContext::New", "APlayContext::SetTrackGroup",
                  "APlayContext::SetAttributeList", "IExportPlayerParams::setParams",
                  "SetPlayerParamsForExport", "APlayContext::SetPlayRange", "APlayContext::Step",
                  "APlayContext::Stop", "APlayContext::Dispose", "SetPlayerParamsForExport"}));
    EXPECT_EQ(s.frames, (std::vector<int32_t>{0, 1, 2}));
}

// --- audio -----------------------------------------------------------------------

class AudioPlay : public Player {
protected:
    // Start and stop are positions in the sequence, and stop is the end rather than a length. The
    // fixture's list owns the writer, while the exporter stays with the test and must last through
    // the play.
    AudioExportMixWriter* Writer(qeltest::RecordingAudioExporter& exporter, uint8_t kind,
                                 int32_t start = 0, int32_t stop = 12) {
        return static_cast<AudioExportMixWriter*>(consumers.Add(CreateGenAudioMixdownExportWriter(
            seq, kAudioExportFileGeneric, start, stop, 0, nullptr, 48000, 2, &exporter,
            AudioMixdownFormat_t(kind), false, false, 0)));
    }
};

TEST_F(AudioPlay, MixWriterHandsOnPlanarChunksOfTheExportersSizeAndEndsOnce) {
    // A chunk of 1600 samples is shorter than a frame of 1920, so chunk and frame borders do not
    // fall together.
    qeltest::RecordingAudioExporter exporter(1600);
    Writer(exporter, kMixdownDirectOut);
    qeltest::PlayRange(seq, consumers.Get(), 0, 12);

    EXPECT_EQ(exporter.detailsCalls, 1);
    EXPECT_EQ(exporter.doneCalls, 1);
    EXPECT_EQ(exporter.details.numChannels, 2);
    EXPECT_EQ(exporter.details.sampleRate, 48000);
    ASSERT_EQ(exporter.channels.size(), 2u);
    const int32_t total = 12 * 1920;  // 25 fps
    EXPECT_EQ(exporter.channels[0].size(), size_t(total));
    EXPECT_EQ(exporter.channels[1].size(), size_t(total));
    int32_t expectFirst = 0;
    // Writes come in pairs, channel 0 and then channel 1. The running sum must equal the first
    // sample of each next chunk, so a gap or an overlap fails. The whole, 12 * 1920 = 23,040
    // samples, is no multiple of 1600, which is why sizes are only checked against an upper limit.
    for (size_t i = 0; i < exporter.writes.size(); i += 2) {
        EXPECT_EQ(exporter.writes[i].channel, 0);
        EXPECT_EQ(exporter.writes[i + 1].channel, 1);
        EXPECT_EQ(exporter.writes[i].firstSample, expectFirst);
        EXPECT_LE(exporter.writes[i].samples, 1600);
        expectFirst += exporter.writes[i].samples;
    }
    // Each channel is its track's tone, sample for sample: A1 plays channel 1
    // of its media, A2 channel 2 of its own.
    const auto a1 = qelsim::LocateTone(exporter.channels[0].data(), 4000, 48000, 2);
    // Looks near the end, at samples 20,000 to 23,000 of 23,040, so that a drift built up over the
    // chunks would show. Channels count from 0 here: the media's channel 2 is reported as 1.
    const auto a2 = qelsim::LocateTone(exporter.channels[1].data() + 20000, 3000, 48000, 2);
    ASSERT_TRUE(a1);
    ASSERT_TRUE(a2);
    EXPECT_EQ(a1->channel, 0);
    EXPECT_EQ(a1->first, 0);
    EXPECT_EQ(a2->channel, 1);
    EXPECT_EQ(a2->first, 20000);
}

TEST_F(AudioPlay, MixKindsGiveTheirChannelCountsAndMonoSumsTheTracks) {
    for (const auto& [kind, channels] : std::vector<std::pair<uint8_t, int>>{
             {kMixdownMono, 1}, {kMixdownStereo, 2}, {kMixdown51, 6}, {kMixdown71, 8}}) {
        qeltest::RecordingAudioExporter exporter(4000);
        // A fresh list for each kind, so that only one writer takes part in a play.
        ConsumerList list;
        list.Add(CreateGenAudioMixdownExportWriter(seq, 6, 0, 2, 0, nullptr, 48000, 3, &exporter,
                                                   AudioMixdownFormat_t(kind), false, false, 0));
        qeltest::PlayRange(seq, list.Get(), 0, 2);
        EXPECT_EQ(exporter.details.numChannels, channels);
        ASSERT_EQ(exporter.channels.size(), size_t(channels));
        // Two frames of 1920 samples, whatever the number of channels.
        EXPECT_EQ(exporter.channels[0].size(), 3840u);
        if (kind == kMixdownMono) {
            // Mono adds two different tones, so no single tone can be recognised in it. With two
            // or more channels, channel 1 still carries a clear tone, and the third is silent.
            EXPECT_FALSE(qelsim::LocateTone(exporter.channels[0].data(), 200, 48000, 3));
        } else {
            EXPECT_TRUE(qelsim::LocateTone(exporter.channels[1].data(), 200, 48000, 3));
            if (channels > 2) {
                EXPECT_EQ(exporter.channels[2], std::vector<int32_t>(3840, 0));
            }
        }
    }
}

TEST_F(AudioPlay, SamplesContinueExactlyAcrossChunksAtNtscRates) {
    SequenceBuilder b(ER_29_97);
    AComposition* media = b.AudioMedia(100);
    b.Audio(1).Clip(media, 7, 30);
    qeltest::Sequence ntsc = b.Build();
    qeltest::RecordingAudioExporter exporter(1000);
    qeltest::PlayDirectOut(ntsc, 30, 2, exporter);
    ASSERT_EQ(exporter.channels.size(), 1u);
    // The frame length is not a whole number of samples, so rounding each frame by itself would
    // miss this total: 30 * 1601 gives 48,030 and 30 * 1602 gives 48,060.
    EXPECT_EQ(exporter.channels[0].size(), 48048u);  // 30 frames of 1601.6 samples
    // The window covers samples 900 to 1099 and so crosses the chunk border at 1000.
    const auto origin = qelsim::LocateTone(exporter.channels[0].data() + 900, 200, 48000, 2);
    ASSERT_TRUE(origin);
    // Seven frames are 7 * 1601.6 = 11,211.2 samples, of which the whole part counts.
    EXPECT_EQ(origin->first, 900 + 11211);  // the clip starts at the sample of frame 7
}

TEST_F(AudioPlay, AnExporterThatIsNotReadyHoldsTheAudioBack) {
    qeltest::RecordingAudioExporter exporter(48000);
    int asks = 0;
    // Three refusals before each consent. The play has to come back and ask again, and the full 4
    // * 1920 samples must still arrive.
    exporter.ready = [&] { return ++asks % 4 == 0; };
    Writer(exporter, kMixdownStereo, 0, 4);
    const int64_t steps = qeltest::PlayRange(seq, consumers.Get(), 0, 4);
    EXPECT_EQ(exporter.doneCalls, 1);
    EXPECT_EQ(exporter.channels[0].size(), 4u * 1920);
    EXPECT_GE(steps, 4);
}

TEST_F(AudioPlay, TheWriterPlaysOnlyWhereItsRangeAndThePlaysMeet) {
    qeltest::RecordingAudioExporter exporter(100000);
    Writer(exporter, kMixdownStereo, 2, 6);
    // The play covers positions 4 to 12 and the writer 2 to 6. They share 4 and 5, which makes two
    // frames, and the first sample is that of position 4, not of the writer's own start.
    qeltest::PlayRange(seq, consumers.Get(), 4, 8);
    EXPECT_EQ(exporter.channels[0].size(), 2u * 1920);
    const auto origin = qelsim::LocateTone(exporter.channels[0].data(), 300, 48000, 2);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->first, 4 * 1920);
}

TEST(MasterFader, TheCheckAcceptsUnlessARefusalIsScripted) {
    EXPECT_TRUE(
        CheckAudioExportMixFormatMasterFader(nullptr, nullptr, AudioMixdownFormat_t(2), nullptr));
    // From here on the check raises with this code; the arguments of the second call are the same
    // as in the first, so only the script makes the difference.
    qelsim::SetMasterFaderRefusal("AUDIO_EXPORT_CANNOT_PROCEED");
    try {
        CheckAudioExportMixFormatMasterFader(nullptr, nullptr, AudioMixdownFormat_t(2), nullptr);
        FAIL();
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "AUDIO_EXPORT_CANNOT_PROCEED");
    }
}

TEST(Claimant, TheVideoClaimIsHeldByOneClaimantAtATime) {
    AClaim* claim = Get_VDM3_GlobalMisc()->GetVideoClaim();
    AClaimant* a = new AClaimant(0x2800, false);
    AClaimant* b = new AClaimant(0x2800, false);
    EXPECT_TRUE(a->ClaimObject(claim));
    EXPECT_FALSE(b->ClaimObject(claim));
    // Gives up the claim but keeps the claimant itself usable: it asks again further down and is
    // disposed of at the end.
    a->Release();
    EXPECT_TRUE(b->ClaimObject(claim));
    b->Dispose();  // gives the claim back
    // The claim is free at this point, because its last holder has been disposed of. The refusal
    // that follows therefore comes from the scripted switch and not from another holder.
    qelsim::SetVideoClaimAvailable(false);
    EXPECT_FALSE(a->ClaimObject(claim));
    a->Dispose();
}

}  // namespace
