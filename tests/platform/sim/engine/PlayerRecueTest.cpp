/*
 * Stops a play and starts it again elsewhere, to check which frames then arrive and how they are
 * numbered. The fixture builds the sequence first, then the consumer, and then the context that
 * plays one into the other; the tests step that context themselves. Frame numbers count from the
 * play's start position and picture tags from the start of the media, so frame k carries the tag
 * 15 + k.
 */
#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/APlayContext.h"
#include "engine/GenVideoExpConsumer.h"
#include "qelsim/Media.h"

#include "support/PlayProbes.h"
#include "support/SequenceBuilder.h"

#include "PlayerProbes.h"

namespace {

using qeltest::ProbeStrategy;
using qeltest::SequenceBuilder;

// A play of frames 10.. of a 40-frame clip from position 5, re-cued by the test.
class PlayerRecue : public ::testing::Test {
protected:
    void SetUp() override {
        SequenceBuilder b;
        b.SetRaster(64, 24, 1);
        media = b.VideoMedia(100);
        b.Video(1).Clip(media, 10, 40);
        seq = b.Build();
        consumers.Add(GenVideoExpConsumer::New(NewTrackLabel(1, 1), qeltest::SmallVitals(1),
                                               &strategy, false, false, nullptr));
        list = consumers.Get();
        // The context receives a bare pointer without a count, so a null has to close the list.
        list.push_back(nullptr);
        play = APlayContext::New(nullptr, list.data(), 1.0);
        play->SetTrackGroup(seq);
        // Twenty frames from position 5, which the strategy sees as frames 0 to 19.
        play->SetPlayRange(5, 20, 0x100400, 100);
    }
    // Runs before the members are destroyed, so the play goes while its consumers and strategy
    // still exist.
    void TearDown() override { play->Dispose(); }

    void StepFrames(int n) {
        for (int k = 0; k < n; ++k) play->Step();
    }
    void PlayToTheEnd() {
        while (play->Step() != APlayContext::kPlayEnded) {
        }
    }
    // Index k counts received frames, not play positions, and that frame must carry a tag.
    int64_t SourceFrame(size_t k) const { return strategy.tags.at(k)->frame; }

    // Declared ahead of the consumers, and so destroyed after the consumer that points to it.
    ProbeStrategy strategy;
    AComposition* media = nullptr;
    qeltest::Sequence seq;
    qeltest::ConsumerList consumers;
    std::vector<AConsumer*> list;
    APlayContext* play = nullptr;
};

TEST_F(PlayerRecue, GoesOnFromTheNewStartCountingFromTheStartPosition) {
    StepFrames(3);
    ASSERT_EQ(strategy.frames, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(play->GetStartPosition(), 5);
    play->Stop();
    // The position is one of the sequence, 17, while the strategy goes on counting from 5 and sees
    // frame 12.
    play->Recue(5 + 12, 3);  // frames 12..14 of the play
    PlayToTheEnd();
    EXPECT_EQ(strategy.preLoads, 1);  // the negotiation is kept
    EXPECT_EQ(strategy.frames, (std::vector<int32_t>{0, 1, 2, 12, 13, 14}));
    EXPECT_EQ(SourceFrame(3), 10 + 5 + 12);
    EXPECT_EQ(SourceFrame(5), 10 + 5 + 14);
    EXPECT_EQ(play->GetStartPosition(), 5);
    // The single entry shows that stopping after three frames brought no PostOp(); it came only
    // when the re-cued range ended.
    EXPECT_EQ(strategy.postOpAfter, std::vector<int32_t>{6});
}

TEST_F(PlayerRecue, BackwardsAndAfterTheEnd) {
    PlayToTheEnd();
    ASSERT_EQ(strategy.frames.size(), 20u);
    play->Stop();
    // Position 6 is frame 1 of the play. The two new frames are entries 20 and 21, and the latter
    // shows media frame 10 + 5 + 2 = 17.
    play->Recue(5 + 1, 2);
    PlayToTheEnd();
    ASSERT_EQ(strategy.frames.size(), 22u);
    EXPECT_EQ(strategy.frames[20], 1);
    EXPECT_EQ(SourceFrame(21), 10 + 5 + 2);
    EXPECT_EQ(strategy.postOpAfter, (std::vector<int32_t>{20, 22}));
}

TEST_F(PlayerRecue, BeforeTheFirstStepStartsThereAndBeforeTheStartPositionRaises) {
    // No step has been taken yet, so nothing of the original range is delivered: position 9 gives
    // frames 4 and 5 alone.
    play->Recue(5 + 4, 2);
    PlayToTheEnd();
    EXPECT_EQ(strategy.frames, (std::vector<int32_t>{4, 5}));
    play->Stop();
    try {
        // One position below the start at 5, which would be frame -1.
        play->Recue(4, 2);
        FAIL() << "a re-cue before the start position was taken";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "CORE_UNABLE_TO_DO");
    }
}

}  // namespace
