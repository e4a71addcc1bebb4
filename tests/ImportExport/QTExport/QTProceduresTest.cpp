/*
 * Runs rendered QuickTime exports against the simulated engine and checks the written movies with
 * media probes and the simulation's call logs. In the fixture, Make builds a short sequence, the
 * export state and the consumers and joins them to the manager through the data callback; Export
 * then hands them to the exporter, so Make has to run first. The state and the manager hold raw
 * pointers into the fixture, which TearDown unhooks where they would outlive it. Planned faults,
 * toggles and scripted dialog answers are set before the export they are meant for. A separate
 * table checks how a final status code becomes a dialog, an error or nothing.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "engine/AudioMixdownExportQuickTime.h"
#include "engine/IExportSetting.h"
#include "engine/Timecode.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Assert.h"
#include "qelsim/Dialog.h"
#include "qelsim/Dio.h"
#include "qelsim/Engine.h"
#include "qelsim/Ftf.h"
#include "qelsim/Kit.h"
#include "qelsim/Media.h"
#include "qelsim/Qt.h"

#include "ImportExport/QTExport/QTExportProcedures.h"
#include "ImportExport/common/ExportCommon.h"
#include "QTExportFixture.h"
#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/RaisedCode.h"
#include "support/TempDir.h"

namespace {

// Four frames at 25 fps are 160 ms, or 7680 samples at 48 kHz, which keeps each rendering short.
constexpr int32_t kFrames = 4;
constexpr int16_t kWidth = 64;
constexpr int16_t kHeight = 32;
constexpr const char* kOldDirectOut = "/Tessary/UseOldQTCustomDirectOutBehaviour";

size_t Count(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

// A rendered export of a 25 fps sequence (one clip from frame 10 of its media,
// start timecode 01:00:00:00) through the writer, with the consumers that the
// driver would make: the QuickTime strategy and the QuickTime audio writer.
class Procedures : public ::testing::Test {
protected:
    // directOut adds a second audio track and selects the direct-out format, so such a movie
    // should end up with one mono track for each sequence track. The ASSERT near the end leaves
    // Make alone, not the test.
    void Make(bool video, bool audio, bool directOut = false) {
        qeltest::SequenceBuilder b(ER_25);
        b.SetRaster(kWidth, kHeight, 1);
        // The media has 24 frames and the clip uses 10 to 13, which leaves 10 unused frames on
        // either side. An export that ignores the clip's offset then shows other frame numbers,
        // not a short or empty movie.
        if (video) b.Video(1).Clip(b.VideoMedia(kFrames + 20), 10, kFrames);
        if (audio) {
            b.Audio(1).Clip(b.AudioMedia(kFrames + 20), 10, kFrames);
            if (directOut) b.Audio(2).Clip(b.AudioMedia(kFrames + 20), 10, kFrames);
        }
        b.StartTimecode(TCConstruct(1, 0, 0, 0, 25, false));
        seq = b.Build();

        setting.SetDestWidth(kWidth);
        setting.SetDestHeight(kHeight);
        setting.SetInt(IExportSetting::kKeyKeepsVideoLevels, 1);
        const AudioMixdownFormat_t format(directOut ? kMixdownDirectOut : kMixdownStereo);
        setting.SetAudioMixdownFormat(format);
        // This registers a pointer to a fixture member as the process-wide setting. TearDown has
        // to clear it, or the next user would read a destroyed object.
        SetCachedExportSetting(&setting);
        state = std::make_unique<QTExportState>(hold.manager, false);
        state->exportSetting = &setting;
        // With 25000 units a second, one frame at 25 fps lasts 1000 units.
        state->timeScale = 25000;
        // The height comes before the width in this initialiser, the reverse of the SetDestWidth
        // and SetDestHeight calls above.
        vitals = {kHeight, kWidth, 0, kVideoFormat_Other, 1};
        if (video) {
            strategy.reset(NewQTVideoExpConsumerStrategy(*state, FourCC("raw "),
                                                         ExactEditRateToFixed(ER_25), vitals,
                                                         kVideoFormat_Other, nullptr));
            // A local pointer is passed, so whatever the call does to its argument, hold.manager
            // itself keeps its value for the export and for TearDown.
            NUXPtr<QTWrapper::IQTExportManager> given = hold.manager;
            strategy->SetQTExportManager(given);
            // The consumer is made with a bare pointer to the strategy. The strategy is therefore
            // created first, and being declared earlier in the fixture it is also destroyed later.
            videoConsumer.reset(GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals,
                                                         strategy.get(), false, false, nullptr));
            state->videoConsumer = videoConsumer.get();
        }
        if (audio) {
            writer.reset(new AudioMixdownExportQuickTime(
                nullptr, seq, nullptr, 3, 0, kFrames, nullptr, 48000, 2, state.get(), format,
                false, false, false, hold.manager, directOut, nullptr));
            // The state gets a plain pointer and writer remains the owner. The direct-out tests
            // compare the two to see that the export gives the pointer back.
            state->audioWriter = writer.get();
        }
        ASSERT_EQ(CreateQTExportDataCallback(nullptr, nullptr, QTWrapper::IID_IQTExportDataCallback,
                                             callback.OutVoid()),
                  0);
        // The callback must know the state before the manager can call it, so this comes ahead of
        // SetDataCallback.
        callback->SetExportState(state.get());
        hold.manager->SetDataCallback(callback.Get());
        locator.reset(AFileLocator::New());
        locator->SetPath(path.c_str());
    }
    void TearDown() override {
        // The callback refers to the state, which goes away with the fixture, so the manager is
        // made to drop it first. The null check covers a fixture whose manager was not obtained.
        if (hold.manager) hold.manager->ClearDataCallback();
        SetCachedExportSetting(nullptr);
    }

    // The export covers frames 0 to kFrames, the whole sequence. The progress object goes in as an
    // argument here and is not stored in the state, which a test has to do itself if the data
    // callback is to see it.
    void Export(IExportProgress* progressObject, int16_t aspect = 1) {
        NUXPtr<INUXComponentFactory> factory;
        ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()), 0);
        qtExportUsingProcedures(factory.Get(), hold.manager, state.get(), seq, vitals, 0, kFrames,
                                nullptr, locator.get(), aspect, nullptr, progressObject, 48000);
    }
    // Gives the code of the error the export raised, so that a test can compare it as a string; an
    // empty string means that the export returned normally.
    std::string ExportCode(IExportProgress* progressObject) {
        return qeltest::RaisedCode([&] { Export(progressObject); });
    }
    // The state's player slots must be null after an export, whether it succeeded or raised, or a
    // later user would find a play context left over from this one.
    void ExpectPlayersCleared() const {
        for (APlayContext* p : state->players) ASSERT_EQ(p, nullptr);
    }

    // Members are destroyed from the bottom up, so the callback, writer, consumer and strategy go
    // before the state they were made with, and the manager goes after them. Keep that order when
    // adding a member.
    qeltest::QTManagerHold hold;
    TempDir dir;
    std::string path = dir / "rendered.mov";
    qeltest::Sequence seq;
    IExportSetting setting;
    videoVitals_t vitals;
    std::unique_ptr<QTExportState> state;
    std::unique_ptr<QTVideoExpConsumerStrategy> strategy;
    qelsim::Owned<GenVideoExpConsumer> videoConsumer;
    qelsim::Owned<AudioMixdownExportQuickTime> writer;
    NUXPtr<QTWrapper::IQTExportDataCallback> callback;
    std::unique_ptr<AFileLocator> locator;
    qeltest::RecordingProgress progress;
};

TEST_F(Procedures, VideoAndAudioArePulledIntoAMovieWithItsTimecodeAndAspect) {
    Make(true, true);
    Export(&progress);
    ExpectPlayersCleared();

    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->frameCount, kFrames);
    EXPECT_EQ(video->width, kWidth);
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->channels, 2);
    // A frame at 25 fps holds 48000 / 25 = 1920 samples, so 4 frames must give exactly 7680.
    EXPECT_EQ(audio->SampleCount(), kFrames * 1920);
    ASSERT_NE(probe.Stream("data"), nullptr);
    EXPECT_EQ(probe.Stream("data")->Field("tags.timecode"), "01:00:00:00");

    const auto tags = qeltest::ReadPictureTags(path);
    ASSERT_TRUE(tags.ok) << tags.error;
    // The picture tags carry the media's frame numbers. The clip starts at media frame 10, so the
    // four exported frames are 10 to 13 and not 0 to 3.
    EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{10, 11, 12, 13}));
    const auto sound = qeltest::DecodeAudio(path, {}, 2);
    ASSERT_TRUE(sound.ok) << sound.error;
    const auto tone = qelsim::LocateTone(sound.Channel(0).data(), 4000, 48000, 2);
    ASSERT_TRUE(tone);
    // The tone gives the position in the media that the first sound comes from: frame 10 starts at
    // sample 19200. This is the audio counterpart of the picture tags.
    EXPECT_EQ(tone->first, 10 * 1920);

    const auto names = qelsim::QtCallNames();
    EXPECT_EQ(Count(names, "EndExport"), 2u);  // after the export and in the clean-up
    EXPECT_EQ(Count(names, "SetAspectRatio"), 1u);
    EXPECT_EQ(Count(names, "IsAudioCodecSupported"), 1u);
    // The sequence is played twice, once for the video and once for the audio; the direct-out test
    // below, where audio is held back, sees a single start.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("APlayContext::Start").size(), 2u);
}

TEST_F(Procedures, TheHardwareIsLentAroundTheExportWhenItIsShared) {
    Make(true, false);
    // The two hardware tests differ in the second flag alone, so that flag decides whether the
    // release and reacquire calls are made.
    qelsim::SetDioHardware(true, true);
    Export(&progress);
    const auto dio = qelsim::CallLogOf(qelsim::kDioComponent);
    // The exact size comes first: it guards the two index accesses, and it shows that nothing else
    // was asked of the hardware component.
    ASSERT_EQ(dio.size(), 2u);
    EXPECT_EQ(dio[0].call, "ReleaseHardware");
    EXPECT_EQ(dio[1].Text(), "ReacquireHardware(1000)");
}

TEST_F(Procedures, HardwareThatIsNotSharedIsKept) {
    Make(true, false);
    qelsim::SetDioHardware(true, false);
    Export(&progress);
    EXPECT_TRUE(qelsim::CallLogOf(qelsim::kDioComponent).empty());
}

TEST_F(Procedures, DirectOutAudioIsHeldBackAndAddedByTheAudioPass) {
    Make(true, true, true);
    Export(&progress);
    EXPECT_EQ(state->audioWriter, writer.get());  // back for the driver to dispose of
    EXPECT_FALSE(state->audioPassActive);
    // With the audio held back, only the video is played during the export. For the same reason
    // the audio codec is not checked there.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("APlayContext::Start").size(), 1u);
    const auto names = qelsim::QtCallNames();
    EXPECT_EQ(Count(names, "IsAudioCodecSupported"), 0u);
    EXPECT_EQ(Count(names, "AddTimecodeTrack"), 1u);  // the audio pass's, not the writer's

    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->frameCount, kFrames);
    // The two sequence tracks must arrive as two separate mono tracks and not be mixed to one
    // stereo track.
    for (int n = 0; n < 2; ++n) {
        ASSERT_NE(probe.Stream("audio", n), nullptr) << n;
        EXPECT_EQ(probe.Stream("audio", n)->channels, 1) << n;
    }
    ASSERT_NE(probe.Stream("data"), nullptr);
    EXPECT_EQ(probe.Stream("data")->Field("tags.timecode"), "01:00:00:00");
}

TEST_F(Procedures, DirectOutWithTheOldBehaviourStaysInTheExport) {
    // The toggle is set before Make, so both the building of the writer and the export run with
    // it.
    qelsim::SetToggle(kOldDirectOut, true);
    Make(true, true, true);
    Export(&progress);
    // The audio is played along with the video again, which makes two starts where the held-back
    // export has one.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("APlayContext::Start").size(), 2u);
    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_EQ(probe.Stream("audio", 1), nullptr);  // one track of the mix-down
}

TEST_F(Procedures, AFailureWhileAudioIsHeldBackPutsTheWriterBack) {
    Make(true, true, true);
    // The error strikes while the writer is detached from the state. The export must restore the
    // pointer and the pass flag on the way out, since the code that disposes of the writer finds
    // it through the state.
    qelsim::PlanFault(qelsim::kQtComponent, "GetExportFileType", 1,
                      qelsim::FaultAction::Raise(-2034));
    EXPECT_FALSE(ExportCode(&progress).empty());
    EXPECT_EQ(state->audioWriter, writer.get());
    EXPECT_FALSE(state->audioPassActive);
    ExpectPlayersCleared();
}

TEST_F(Procedures, HeldBackAudioWithoutAProgressObjectIsExportedQuietly) {
    Make(true, true, true);
    // Under this policy an assertion does not stop the run, so an export that merely completes
    // proves little. The empty list of assertions shows that the null progress object was handled
    // quietly.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    Export(nullptr);
    EXPECT_TRUE(qelsim::Assertions().empty());
    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NE(probe.Stream("audio", 1), nullptr);
}

TEST_F(Procedures, ACancelInTheDataCallbackEndsTheExportWithoutADialog) {
    Make(false, true);
    qeltest::RecordingProgress aborting(1);
    state->progress = &aborting;  // the data callback polls the state's progress
    // The same object is given to the export and to the state, so the abort is seen whichever of
    // the two is polled. A user's cancel must surface as an abort code with no message shown.
    EXPECT_EQ(ExportCode(&aborting), "BASE_USER_ABORT");
    EXPECT_TRUE(qelsim::Dialogs().empty());
    ExpectPlayersCleared();
    // A cancelled export makes the same two EndExport calls as a successful one, so the clean-up
    // does not depend on the outcome.
    EXPECT_EQ(Count(qelsim::QtCallNames(), "EndExport"), 2u);
}

TEST_F(Procedures, AFailedReopenIsOnlyLoggedAndTheMovieStands) {
    Make(true, false);
    // The movie is opened again after the rendering to receive its timecode track. When that fails
    // the track is missing, but the frames are already stored and the export does not raise.
    qelsim::PlanFault(qelsim::kQtComponent, "OpenMovieStorage", 1,
                      qelsim::FaultAction::Answer(QTWrapper::kQTFileNotFound));
    Export(&progress);
    const auto names = qelsim::QtCallNames();
    EXPECT_EQ(Count(names, "AddTimecodeTrack"), 0u);
    EXPECT_EQ(Count(names, "CloseMovieStorage"), 1u);
    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->frameCount, kFrames);
}

struct AspectCase {
    int16_t aspect;
    const char* call;  // "" for none
};

// Procedures is already a testing::Test, so the parameter comes in through WithParamInterface.
// Deriving from TestWithParam would bring in a second Test base.
class ProceduresAspect : public Procedures, public testing::WithParamInterface<AspectCase> {};

TEST_P(ProceduresAspect, OnlyAspectOneAndTwoSetTheAspectOfAMovie) {
    Make(true, false);
    Export(&progress, GetParam().aspect);
    std::vector<std::string> calls;
    for (const auto& call : qelsim::QtCalls()) {
        if (call.call == "SetAspectRatio") calls.push_back(call.Text());
    }
    // The whole list is compared, so a repeated call fails as well as a wrong or an unexpected
    // one. Values 0 and 3 lie just outside the two that set an aspect.
    const std::string want = GetParam().call;
    EXPECT_EQ(calls, want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
}

INSTANTIATE_TEST_SUITE_P(Aspects, ProceduresAspect,
                         testing::Values(AspectCase{0, ""}, AspectCase{1, "SetAspectRatio(4, 3)"},
                                         AspectCase{2, "SetAspectRatio(16, 9)"},
                                         AspectCase{3, ""}));

TEST_F(Procedures, AnUnsupportedAudioCodecStopsBeforeAnyPlay) {
    // The component is registered with the same subtype and maker that SetExportComponent selects
    // below, so the export runs against this one.
    qelsim::AddQtExportComponent({FourCC("MooV"), FourCC("lsls"), FourCC("MooV"), 0x40, false});
    Make(true, true);
    uint32_t subType = FourCC("MooV"), maker = FourCC("lsls");
    hold.manager->SetExportComponent(QTWrapper::kQTMovieExportType, subType, maker, 0, 0, 0);
    // The answer is queued beforehand because the dialog appears inside the export call.
    qelsim::ScriptDialogAnswer("OK");
    EXPECT_EQ(ExportCode(&progress), "BASE_USER_ABORT");
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text,
              "The \"Apple Lossless\" audio codec is not supported for export.\nPlease select "
              "another audio codec.");
    // No play context was made and no file exists, so the codec is checked before any rendering or
    // writing begins.
    EXPECT_TRUE(qelsim::EngineCallsStartingWith("APlayContext::New").empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct StatusCase {
    const char* name;
    int32_t status;
    const char* dialog;  // "" without one
    const char* code;
};

class ProceduresStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ProceduresStatus, EndsTheExportWithItsMessage) {
    const StatusCase& c = GetParam();
    // An answer is scripted only for a case that expects a dialog.
    if (*c.dialog != '\0') qelsim::ScriptDialogAnswer("OK");
    EXPECT_EQ(qeltest::RaisedCode([&] { ReportExportFromProceduresStatus(c.status); }), c.code);
    const auto dialogs = qelsim::Dialogs();
    if (*c.dialog == '\0') {
        EXPECT_TRUE(dialogs.empty());
        return;
    }
    ASSERT_EQ(dialogs.size(), 1u);
    // rfind with position 0 can match at the start alone, so this tests for a prefix. The table
    // can then hold just the beginning of a long message.
    EXPECT_EQ(dialogs[0].text.rfind(c.dialog, 0), 0u) << dialogs[0].text;
    EXPECT_EQ(dialogs[0].buttons, "OK");
}

// The rows fall into four groups: 0 returns quietly, codes with a message show it and then raise a
// user abort, -128 raises the abort without a dialog, and the last two raise a text of their own
// with no dialog. A new status needs a row that says which group it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Table, ProceduresStatus,
    testing::Values(
        StatusCase{"Success", 0, "", ""},
        StatusCase{"FrameSize8963", -8963, "The Nerova Codec cannot export using this frame size.",
                   "BASE_USER_ABORT"},
        StatusCase{"FrameSize8960", -8960, "The Nerova Codec cannot export using this frame size.",
                   "BASE_USER_ABORT"},
        StatusCase{"UnknownCodec", -8961, "Unknown codec error.", "BASE_USER_ABORT"},
        StatusCase{"TwoGigabytes", -2125, "Error exporting a file to disk. The file cannot be",
                   "BASE_USER_ABORT"},
        StatusCase{"Length", -2014, "Error creating the QuickTime movie.", "BASE_USER_ABORT"},
        StatusCase{"DiskFull", -36, "Error exporting a file to disk. One or more of your disks",
                   "BASE_USER_ABORT"},
        StatusCase{"Cancel", -128, "", "BASE_USER_ABORT"},
        StatusCase{"Parameter", -50, "",
                   "Parameter Error! This export format may require audio or video tracks."},
        StatusCase{"Other", -2034, "", "Movie export from procedures FAILED!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
