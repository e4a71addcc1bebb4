/*
 * Checks the callback that hands a movie writer its samples: a request names a track and a time,
 * and the reply carries a status, a buffer and its size. Both fixtures register a player in an
 * export state under the track's index, then give that state to the callback. The video tests pull
 * frames in chosen orders, since a reply depends on where the previous request left the player.
 * The sound tests pull blocks that the audio writer fills. Counts of logged engine calls tell
 * playing on, re-cueing and reusing a buffer apart.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/AudioMixdownExportQuickTime.h"
#include "engine/IExportSetting.h"
#include "qelsim/Assert.h"
#include "qelsim/Engine.h"
#include "qelsim/Ftf.h"
#include "qelsim/Media.h"

#include "QTExportFixture.h"

namespace {

using qeltest::FrameLayout;
using qeltest::RenderedQTPlay;
using qeltest::UnswapARGB;

// Preset before each request, so a callback that returns without writing an answer is not taken
// for the success value 0.
constexpr int16_t kNotAsked = 1;

// A rendered video track of 8 frames pulled through the data callback.
class DataCallback : public ::testing::Test {
protected:
    void SetUp() override {
        setting.SetDestWidth(64);
        setting.SetDestHeight(32);
        setting.SetInt(IExportSetting::kKeyKeepsVideoLevels, 1);
        p = std::make_unique<RenderedQTPlay>(64, 32, 8, setting);
        // The first frame sets the track up (PreLoad); the wrapper asks from there.
        ASSERT_GT(p->NextFrame(), 0);
        trackId = p->strategy->GetTrackID();
        // The callback finds players by track index, not track ID, so the ID has to be converted
        // first.
        p->state.players[p->state.GetTrackIndex(trackId)] = p->play;
        ASSERT_EQ(CreateQTExportDataCallback(nullptr, nullptr,
                                             QTWrapper::IID_IQTExportDataCallback,
                                             callback.OutVoid()),
                  0);
        callback->SetExportState(&p->state);
    }

    struct Pulled {
        int16_t answer = kNotAsked;
        int64_t frame = -1;  // of the sequence's clip; -1 without a picture
        int32_t size = 0;
    };

    // Track 0 means the fixture's own track. The call itself must return 0 even for a refused
    // request; the failure shows only in the answer.
    Pulled Get(int32_t time, int32_t track = 0) {
        Pulled out;
        int32_t actual = -1, count = 0;
        void* data = nullptr;
        EXPECT_EQ(callback->GetData(&out.answer, track == 0 ? trackId : track, time, &actual,
                                    &out.size, &count, &data),
                  0);
        // The buffer counts only with answer 0. Otherwise frame stays -1, which is what the
        // table's error and end rows expect.
        if (out.answer != 0) return out;
        EXPECT_EQ(actual, time);
        EXPECT_EQ(count, 1);
        const std::vector<uint8_t> bgra =
            UnswapARGB(static_cast<const char*>(data), static_cast<size_t>(out.size));
        const auto tag = qelsim::ReadPictureTag(bgra.data(), FrameLayout(64, 32, FourCC("BGRA")));
        // The clip's first picture is tagged 10, so tag 15 gives frame 5. An unreadable tag leaves
        // -1.
        if (tag) out.frame = tag->frame - 10;
        return out;
    }

    // A running total, so a test compares it with the sum over its requests, not with the last
    // request alone.
    size_t Recues() const { return qelsim::EngineCallsStartingWith("APlayContext::Recue").size(); }

    IExportSetting setting;
    std::unique_ptr<RenderedQTPlay> p;
    int32_t trackId = -1;
    NUXPtr<QTWrapper::IQTExportDataCallback> callback;
};

struct Request {
    int32_t time;
    int16_t answer;
    int64_t frame;  // -1: none
    size_t recues;  // re-cues so far
};

struct GetDataCase {
    const char* name;
    std::vector<Request> requests;
};

class DataCallbackRequests : public DataCallback,
                             public testing::WithParamInterface<GetDataCase> {};

// Requests of one case share a callback and player, so their order matters; each case starts from
// a fresh fixture.
TEST_P(DataCallbackRequests, FollowTheStateMachine) {
    for (const Request& r : GetParam().requests) {
        const Pulled got = Get(r.time);
        EXPECT_EQ(got.answer, r.answer) << "time " << r.time;
        EXPECT_EQ(got.frame, r.frame) << "time " << r.time;
        EXPECT_EQ(Recues(), r.recues) << "time " << r.time;
    }
}

// At 25000 units a second and 25 frames a second, a frame lasts 1000 units and the 8 frames end at
// 8000. Time 1500 falls in frame 1 (1500 / 1000, rounded down), yet costs a re-cue because the
// time that plays on after 0 is exactly 1000. Refused times do not move the player: after -1000,
// time 0 still needs no re-cue.
INSTANTIATE_TEST_SUITE_P(
    Table, DataCallbackRequests,
    testing::Values(
        GetDataCase{"NextFramesPlayOn", {{0, 0, 0, 0}, {1000, 0, 1, 0}, {2000, 0, 2, 0}}},
        GetDataCase{"SameTimeAgainHandsTheBufferBack", {{0, 0, 0, 0}, {0, 0, 0, 0}}},
        GetDataCase{"LaterFrameReCues", {{0, 0, 0, 0}, {5000, 0, 5, 1}, {6000, 0, 6, 1}}},
        GetDataCase{"EarlierFrameReCues", {{0, 0, 0, 0}, {3000, 0, 3, 1}, {1000, 0, 1, 2}}},
        GetDataCase{"AtTheDurationTheEnd", {{0, 0, 0, 0}, {8000, -39, -1, 0}}},
        GetDataCase{"PastTheEndThenBack", {{9000, -39, -1, 0}, {7000, 0, 7, 1}, {8000, -39, -1, 1}}},
        GetDataCase{"InsideAFrameTakesIt", {{0, 0, 0, 0}, {1500, 0, 1, 1}}},
        GetDataCase{"NegativeTimeIsAnError", {{-1000, -2034, -1, 0}, {0, 0, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each expected assertion is announced before the request that raises it. The last request shows
// that the refusals leave the callback usable once the player is back.
TEST_F(DataCallback, ATrackOrPlayerTheStateDoesNotKnowAnswersAnErrorWithoutUsingIt) {
    qelsim::ExpectAssertion("trackIndex >= 0");
    EXPECT_EQ(Get(0, 77).answer, -2034);
    p->state.players[p->state.GetTrackIndex(trackId)] = nullptr;
    qelsim::ExpectAssertion("mp_exportState->players[trackIndex] != NULL");
    EXPECT_EQ(Get(0).answer, -2034);
    p->state.players[p->state.GetTrackIndex(trackId)] = p->play;
    EXPECT_EQ(Get(0).answer, 0);
}

TEST_F(DataCallback, WithoutAStateAnswersAnError) {
    callback->SetExportState(nullptr);
    qelsim::ExpectAssertion("mp_exportState != NULL");
    EXPECT_EQ(Get(0).answer, -2034);
    int32_t frames = 0, rate = 0, scale = 0;
    // Unlike GetData, this call reports the missing state through its return value.
    EXPECT_EQ(callback->GetExportInfo(nullptr, &frames, &rate, &scale), NUX_E_NULLOBJECT);
    callback->SetExportState(&p->state);
    EXPECT_EQ(callback->GetExportInfo(nullptr, &frames, &rate, &scale), 0);
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(rate, 0);  // no audio writer
    EXPECT_EQ(scale, 25000);
}

// A rendered sound track: the QuickTime audio writer fills the track's buffer.
class SoundDataCallback : public ::testing::Test {
protected:
    void SetUp() override {
        qeltest::SequenceBuilder b(ER_25);
        b.Audio(1).Clip(b.AudioMedia(20), 0, 10);
        seq = b.Build();
        state.audioTrackIDs[0] = 3;
        state.audioTrackIDCount = 1;
        // The index must be added before it can be looked up; the media type and the player are
        // then stored under it.
        state.AddTrackIndex(3);
        index = state.GetTrackIndex(3);
        state.mediaTypes[index] = FourCC("soun");
        state.duration = 10;
        state.timeScale = 25000;
        state.progress = &progress;
        writer.reset(new AudioMixdownExportQuickTime(
            nullptr, seq, nullptr, 3, 0, 10, nullptr, 48000, 2, &state,
            AudioMixdownFormat_t(kMixdownStereo), false, false, false, hold.manager, false, nullptr));
        state.audioWriter = writer.get();
        // The list carries no count, so the null entry ends it.
        list = {writer.get(), nullptr};
        play = APlayContext::New(nullptr, list.data(), 1.0);
        play->SetTrackGroup(seq);
        play->SetPlayRange(0, 10, 0x100400, 100);
        state.players[index] = play;
        ASSERT_EQ(CreateQTExportDataCallback(nullptr, nullptr,
                                             QTWrapper::IID_IQTExportDataCallback,
                                             callback.OutVoid()),
                  0);
        callback->SetExportState(&state);
    }
    void TearDown() override {
        // The state lets go of the player before it is disposed of, so no dangling pointer stays
        // behind.
        state.players[index] = nullptr;
        play->Dispose();
    }

    // Times here count audio samples at 48000 a second, so one video frame spans 48000 / 25 =
    // 1920.
    int16_t Get(int32_t time, int32_t* size, void** data) {
        int16_t answer = kNotAsked;
        int32_t actual = 0, count = 0;
        callback->GetData(&answer, 3, time, &actual, size, &count, data);
        return answer;
    }

    qeltest::QTManagerHold hold;
    // Declared before the writer, which holds its address: members are destroyed in reverse order,
    // so the state outlives the writer.
    QTExportState state{hold.manager, false};
    qeltest::RecordingProgress progress;
    qeltest::Sequence seq;
    qelsim::Owned<AudioMixdownExportQuickTime> writer;
    std::vector<AConsumer*> list;
    APlayContext* play = nullptr;
    int32_t index = -1;
    NUXPtr<QTWrapper::IQTExportDataCallback> callback;
};

TEST_F(SoundDataCallback, HandsOverChunksAndTheSameTimeAgainWithoutStepping) {
    int32_t size = 0;
    void* data = nullptr;
    ASSERT_EQ(Get(0, &size, &data), 0);
    EXPECT_EQ(size, 1920 * 2 * 2);  // one block, stereo, 16 bits
    std::vector<int32_t> left;
    for (int32_t k = 0; k < 1920; ++k) {
        // A stereo sample takes 4 bytes, left channel first and low byte first: 0x34, 0x12 reads
        // as 0x1234.
        const auto* s = static_cast<const uint8_t*>(data) + k * 4;
        left.push_back(static_cast<int16_t>(s[0] | (s[1] << 8)));
    }
    const auto tone = qelsim::LocateTone(left.data(), left.size(), 48000, 2);
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->first, 0);
    const size_t steps = qelsim::EngineCallsStartingWith("audio.WriteAudioData").size();
    void* again = nullptr;
    ASSERT_EQ(Get(0, &size, &again), 0);
    EXPECT_EQ(again, data);
    EXPECT_EQ(qelsim::EngineCallsStartingWith("audio.WriteAudioData").size(), steps);
    ASSERT_EQ(Get(1920, &size, &data), 0);
    EXPECT_GT(qelsim::EngineCallsStartingWith("audio.WriteAudioData").size(), steps);
    EXPECT_FALSE(progress.calls.empty());  // audio only: the writer's progress is shown
}

// Ten frames hold 19200 samples, so requests 0 to 17280 succeed and 19200 ends the loop. Any
// nonzero answer ends it, so an early error shows up as too few chunks.
TEST_F(SoundDataCallback, PlaysToTheEndThenAnswersNoMoreData) {
    int32_t size = 0;
    void* data = nullptr;
    int32_t chunks = 0;
    for (int32_t t = 0; Get(t, &size, &data) == 0; t += 1920) ++chunks;
    EXPECT_EQ(chunks, 10 * 1920 / 1920);
}

TEST_F(SoundDataCallback, ACancelAnswersMinus128) {
    qeltest::RecordingProgress aborting(0);
    // The writer already exists here, so the swap works only because the progress is read from the
    // state during the request.
    state.progress = &aborting;
    int32_t size = 0;
    void* data = nullptr;
    EXPECT_EQ(Get(0, &size, &data), -128);
}

}  // namespace
