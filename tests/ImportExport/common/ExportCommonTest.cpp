/*
 * Checks the helpers that choose the tracks of an export and read the cached export setting. The
 * track tests build a small sequence, call the helper and compare labels, whose first number is 1
 * for video, 2 for audio and 7 for master audio. The cached setting is shared state held by
 * pointer: a test that sets it uses a local object and clears the pointer before that object goes
 * out of scope. The tests that run without a setting depend on this clearing to see the assertion.
 */
#include <gtest/gtest.h>

#include "core/XError.h"
#include "qelsim/Assert.h"

#include "ImportExport/common/ExportCommon.h"
#include "support/SequenceBuilder.h"

namespace {

using qeltest::SequenceBuilder;

struct Track {
    bool enabled, monitored;
};

// Video tracks V1..Vn (bottom to top) with their switches.
qeltest::Sequence Videos(const std::vector<Track>& tracks) {
    SequenceBuilder b;
    AComposition* media = b.VideoMedia(10);
    for (size_t i = 0; i < tracks.size(); ++i) {
        b.Video(static_cast<int16_t>(i + 1))
            .Clip(media, 0, 10)
            .Enabled(tracks[i].enabled)
            .Monitored(tracks[i].monitored);
        // The audio tracks take the same numbers as the video tracks, so a label must carry type 1
        // to prove that a video track was chosen.
        b.Audio(static_cast<int16_t>(i + 1)).Clip(b.AudioMedia(10), 0, 10);
    }
    return b.Build();
}

struct TrackChoiceCase {
    const char* name;
    std::vector<Track> tracks;
    bool trackMode;
    unsigned char firstOnly;
    unsigned char result;
    int16_t number;  // the chosen video track (when result is 1)
};

// With track mode off the topmost monitored track is chosen, or the top track if none is
// monitored; a firstOnly of 1 takes the top track whatever its monitor switch. With track mode on
// the topmost enabled track is chosen, and if none is enabled the answer is 0.
TEST(GetVideoExportTrackLabel, ChoosesByTheSettingsTrackMode) {
    IExportSetting setting;
    SetCachedExportSetting(&setting);
    for (const TrackChoiceCase& c : std::vector<TrackChoiceCase>{
             {"top monitored", {{true, true}, {true, true}}, false, 0, 1, 2},
             {"monitored below an unmonitored top", {{true, true}, {true, false}}, false, 0, 1, 1},
             {"none monitored keeps the top", {{true, false}, {true, false}}, false, 0, 1, 2},
             {"only track unmonitored", {{true, false}}, false, 0, 1, 1},
             {"first only takes the top unmonitored",
              {{true, true}, {true, false}},
              false,
              1,
              1,
              2},
             {"enabled: top enabled", {{true, true}, {false, true}}, true, 0, 1, 1},
             {"enabled: none", {{false, true}, {false, true}}, true, 0, 0, 0},
             {"no video tracks", {}, false, 0, 0, 0}}) {
        // The mode changes after the setting was cached, so the function must read it through the
        // pointer at the time of the call.
        setting.SetTrackMode(c.trackMode);
        qeltest::Sequence seq = Videos(c.tracks);
        _TrackLabel_t label{99, 99};
        EXPECT_EQ(GetVideoExportTrackLabel(label, seq, c.firstOnly), c.result) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(label, (_TrackLabel_t{1, c.number})) << c.name;
        } else {
            EXPECT_EQ(label, (_TrackLabel_t{99, 99})) << c.name;  // untouched
        }
    }
    SetCachedExportSetting(nullptr);
}

// The Continue policy records the failed check and lets the call go on, so the fallback answer can
// be tested too.
TEST(GetVideoExportTrackLabel, WithoutACachedSettingAssertsAndChoosesNone) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    qeltest::Sequence seq = Videos({{true, true}});
    _TrackLabel_t label{99, 99};
    EXPECT_EQ(GetVideoExportTrackLabel(label, seq, 0), 0);
    EXPECT_EQ(label, (_TrackLabel_t{99, 99}));
    ASSERT_EQ(qelsim::Assertions().size(), 1u);
    EXPECT_EQ(qelsim::Assertions()[0].condition, "setting != NULL");
}

// Audio 1 is disabled and is listed only when keep is 1. Audio 3 has its enabled switch off and
// drops out only when enabled is 1. The labels come in track order although track 2 was added
// first, and the video and data tracks are in none of the lists.
TEST(GetAudioExportTrackLabelList, KeepsAudioAndMasterTracksAsAsked) {
    SequenceBuilder b;
    b.Video(1).Clip(b.VideoMedia(10), 0, 10);
    b.Audio(2).Clip(b.AudioMedia(10), 0, 10);
    b.Audio(1).Clip(b.AudioMedia(10), 0, 10).Disabled(true);
    b.Audio(3).Clip(b.AudioMedia(10), 0, 10).Enabled(false);
    b.MasterAudio(1).Clip(b.AudioMedia(10), 0, 10);
    b.Data(1).Clip(b.DataMedia(10), 0, 10);
    qeltest::Sequence seq = b.Build();

    const auto labels = [&](unsigned char enabled, unsigned char keep) {
        qelsim::Owned<ATrackLabelList> list(GetAudioExportTrackLabelList(seq, enabled, keep));
        return list->Labels();
    };
    EXPECT_EQ(labels(0, 0), (std::vector<_TrackLabel_t>{{2, 2}, {2, 3}, {7, 1}}));
    EXPECT_EQ(labels(0, 1), (std::vector<_TrackLabel_t>{{2, 1}, {2, 2}, {2, 3}, {7, 1}}));
    EXPECT_EQ(labels(1, 1), (std::vector<_TrackLabel_t>{{2, 1}, {2, 2}, {7, 1}}));

    qelsim::ExpectAssertion("audioTracks != NULL");
    EXPECT_THROW(GetAudioExportTrackLabelList(nullptr, 0, 0), qelsim::AssertionFailure);
}

TEST(CachedSettings, FullFrameIsTheCachedSettingsAtEachCall) {
    IExportSetting setting;
    SetCachedExportSetting(&setting);
    setting.SetFullFrame(true);
    EXPECT_EQ(binExportGetFullFrame(), 1);
    setting.SetFullFrame(false);
    EXPECT_EQ(binExportGetFullFrame(), 0);
    SetCachedExportSetting(nullptr);
}

TEST(CachedSettings, FullFrameWithoutACachedSettingAssertsAndAnswersZero) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    EXPECT_EQ(binExportGetFullFrame(), 0);
    ASSERT_EQ(qelsim::Assertions().size(), 1u);
    EXPECT_EQ(qelsim::Assertions()[0].condition, "setting != NULL");
}

TEST(AudioProjectSetting, CheckValidityValidatesFirstAndRaisesWhenStillInvalid) {
    AudioProjectSetting good(48000, 24, 2);
    AudioProjectSetting::CheckValidity(&good, "sampleRate");
    EXPECT_TRUE(good.IsValid());

    AudioProjectSetting bad(48000, 20, 2);
    // A setting with 20 bits and a null pointer must raise the same error with the same
    // parameters; "ptr val" is present even when the value it reports is null.
    for (AudioProjectSetting* setting : {&bad, static_cast<AudioProjectSetting*>(nullptr)}) {
        try {
            AudioProjectSetting::CheckValidity(setting, "bitsPerSample");
            ADD_FAILURE();
        } catch (const XError& e) {
            EXPECT_EQ(e.GetCode(), "CORE_INVALID_VALUE");
            EXPECT_EQ(*e.FindParam("str className"), "AudioProjectSetting");
            EXPECT_EQ(*e.FindParam("str methodName"), "CheckValidity");
            EXPECT_EQ(*e.FindParam("str valName"), "bitsPerSample");
            EXPECT_NE(e.FindParam("ptr val"), nullptr);
        }
    }
}

}  // namespace
