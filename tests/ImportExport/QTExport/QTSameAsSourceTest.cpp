/*
 * Exports a five-frame DV sequence, or its sound alone, into a QuickTime movie that keeps the
 * source's compressed samples, and checks the file with outside tools and the recorded Qt calls.
 * The fixture's Make builds the sequence and hangs a video consumer and a sound writer on one
 * export state; Export then runs qtExportSameAsSource over them, and ExportCode gives the code of
 * a failure. The tests of the second pass, qtAddSameAsSourceAudio, first export a movie and then
 * hand it over with a state of their own. Failed or cancelled exports must leave no movie behind.
 */
#include <cstdint>
#include <cstdio>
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
#include "qelsim/Engine.h"
#include "qelsim/Kit.h"
#include "qelsim/MediaStream.h"
#include "qelsim/Qt.h"

#include "ImportExport/QTExport/QuickTimeExport.h"
#include "ImportExport/common/ExportCommon.h"
#include "QTExportFixture.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/RaisedCode.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kDV25PAL = 141;
// At 25 frames and 48000 samples a second a frame holds 1920 samples, so the sound of 5 frames is
// 9600 samples.
constexpr int32_t kFrames = 5;

// A same-as-source export of DV PAL with a stereo sound track (or either alone).
class SameAsSource : public ::testing::Test {
protected:
    // Builds the parts of an export without running it. A part that isn't asked for leaves its
    // pointer in the new state unset, and the export then has no video or no sound. A second call
    // replaces the state, so the strategy and the consumer built on the old one have to be reset
    // first.
    void Make(bool video, bool audio, bool directOut = false, bool hdTarget = false) {
        QelTargetFormat pal;
        pal.videoFormat = kVideoFormat_PAL;
        pal.rasterWidth = 720;
        pal.rasterHeight = 576;
        pal.trueRate = 25.0;
        // With hdTarget the target format is left as it was instead of being set to PAL; the test
        // of the DV25 warning depends on that.
        if (!hdTarget) qelsim::SetTargetFormat(pal);
        qeltest::SequenceBuilder b(ER_25);
        // The raster is given per field: 288 lines times 2 fields make the 576 lines of a frame.
        b.SetRaster(720, 288, 2);
        b.SetVideoCompression(kDV25PAL);
        // The clip starts at frame 10 of its media, so that source frames 10 to 14 can be told
        // from movie frames 0 to 4 in the result.
        if (video) b.Video(1).Clip(b.VideoMedia(40), 10, kFrames);
        if (audio) b.Audio(1).Clip(b.AudioMedia(40), 10, kFrames);
        b.StartTimecode(TCConstruct(10, 0, 0, 0, 25, false));
        seq = b.Build();

        setting.SetSameAsSource(true);
        setting.SetAspect(1);
        // The cache gets the address of a fixture member; TearDown clears it before the fixture is
        // destroyed.
        SetCachedExportSetting(&setting);
        state = std::make_unique<QTExportState>(hold.manager, true);
        state->exportSetting = &setting;
        // 1000 units a frame at 25 frames a second; the tests find it again as the video stream's
        // time base of 1/25000.
        state->timeScale = 25000;
        vitals = {288, 720, kDV25PAL, kVideoFormat_PAL, 2};
        if (video) {
            // The strategy comes first because the consumer is created with it. The state and the
            // consumer get raw pointers, and the fixture keeps the ownership.
            strategy.reset(NewQTVideoExpConsumerStrategy(*state, 0, ExactEditRateToFixed(ER_25),
                                                         vitals, kVideoFormat_PAL, nullptr));
            NUXPtr<QTWrapper::IQTExportManager> given = hold.manager;
            strategy->SetQTExportManager(given);
            videoConsumer.reset(GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals,
                                                         strategy.get(), false, false, nullptr));
            state->videoConsumer = videoConsumer.get();
        }
        if (audio) {
            writer.reset(new AudioMixdownExportQuickTime(
                nullptr, seq, nullptr, 3, 0, kFrames, nullptr, 48000, 2, state.get(),
                AudioMixdownFormat_t(directOut ? kMixdownDirectOut : kMixdownStereo), false,
                false, false, hold.manager, directOut, nullptr));
            state->audioWriter = writer.get();
        }
        locator.reset(AFileLocator::New());
        locator->SetPath(path.c_str());
    }
    void TearDown() override { SetCachedExportSetting(nullptr); }

    void Export(IExportProgress* progressObject) {
        NUXPtr<INUXComponentFactory> factory;
        ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()), 0);
        qtExportSameAsSource(factory.Get(), hold.manager, state.get(), seq, vitals, 0, kFrames,
                             nullptr, locator.get(), 1, nullptr, 48000, progressObject);
    }
    std::string ExportCode(IExportProgress* progressObject) {
        return qeltest::RaisedCode([&] { Export(progressObject); });
    }

    // Members are destroyed in reverse order, so the writer, the consumer and the strategy go
    // before the state they were built with, and the state before the setting it points to.
    qeltest::QTManagerHold hold;
    TempDir dir;
    std::string path = dir / "same.mov";
    qeltest::Sequence seq;
    IExportSetting setting;
    videoVitals_t vitals;
    std::unique_ptr<QTExportState> state;
    std::unique_ptr<QTVideoExpConsumerStrategy> strategy;
    qelsim::Owned<GenVideoExpConsumer> videoConsumer;
    qelsim::Owned<AudioMixdownExportQuickTime> writer;
    std::unique_ptr<AFileLocator> locator;
    qeltest::RecordingProgress progress;
};

// The DV frames the engine delivers for the range, as a stream ffmpeg reads.
std::vector<std::string> PacketHashes(const std::string& file, const char* format = nullptr) {
    // Copies the packets without decoding them and lets framemd5 write one line per packet, so
    // equal hashes mean equal compressed bytes.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    if (format != nullptr) argv.insert(argv.end(), {"-f", format});
    argv.insert(argv.end(), {"-i", file, "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"});
    const auto run = qeltest::RunProcess(argv);
    std::vector<std::string> hashes;
    size_t at = 0;
    while (at < run.out.size()) {
        const size_t end = run.out.find('\n', at);
        const std::string line = run.out.substr(at, end - at);
        // A last line without a newline gives npos: substr takes the rest and at moves to the end,
        // which ends the loop.
        at = end == std::string::npos ? run.out.size() : end + 1;
        // Lines with # are framemd5's header; in the others the hash is the field after the last
        // comma.
        if (line.empty() || line[0] == '#') continue;
        hashes.push_back(line.substr(line.rfind(',') + 1));
    }
    return hashes;
}

TEST_F(SameAsSource, VideoAndAudioMovieHoldsTheSourceSamplesTheToneAndTheTimecode) {
    Make(true, true);
    Export(&progress);
    ASSERT_TRUE(std::filesystem::exists(path));

    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "dvvideo");
    EXPECT_EQ(video->codecTag, "dvcp");
    EXPECT_EQ(video->frameCount, kFrames);
    EXPECT_EQ(video->width, 720);
    EXPECT_EQ(video->height, 576);
    EXPECT_EQ(video->Field("time_base"), "1/25000");
    // 720 pixels of 16:15 are as wide as 768 square ones, and 768 by 576 is 4:3.
    EXPECT_EQ(video->sampleAspect, "16:15");
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->SampleCount(), kFrames * 1920);
    const auto* data = probe.Stream("data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Field("tags.timecode"), "10:00:00:00");

    // The samples are the engine's DV frames, byte for byte.
    const auto tags = qeltest::ReadPictureTags(path);
    ASSERT_TRUE(tags.ok) << tags.error;
    // Source frame numbers read from the pictures: the clip starts at 10, so the movie's first
    // frame shows 10 and not 0.
    EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{10, 11, 12, 13, 14}));
    const auto audioOut = qeltest::DecodeAudio(path, {}, 2);
    ASSERT_TRUE(audioOut.ok) << audioOut.error;
    // Finds where the first 4000 samples lie in the source tone. The clip's offset of 10 frames at
    // 1920 samples puts them at 19200.
    const auto tone = qelsim::LocateTone(audioOut.Channel(0).data(), 4000, 48000, 2);
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->first, 10 * 1920);

    const auto info = qeltest::RunMediaInfo(path);
    EXPECT_EQ(info.Get("General", "Format"), "MPEG-4");
    EXPECT_EQ(info.Get("Video", "Format"), "DV");
    EXPECT_EQ(info.Get("Video", "FrameCount"), std::to_string(kFrames));
}

// Keeps the compressed samples the engine delivers for a compression.
class SampleRecorder : public VideoExportStrategy {
public:
    explicit SampleRecorder(IExportSetting* setting) : VideoExportStrategy(setting, kPixelFormatR888) {}
    bool CheckCompressionType(PlayThing* thing, uint32_t compression, bool*) override {
        return thing->CanUProduce(QEL::kAttrCompressionId, &compression);
    }
    bool IsXDCAMHDAncData() override { return false; }
    using VideoExportStrategy::ProcessSample;
    // Appends each sample's data in the order of delivery, so bytes ends up as one raw DV stream.
    // The using declaration above keeps the base's overloads of ProcessSample visible, which this
    // override would otherwise hide.
    void ProcessSample(char*, const videoVitals_t&, const VideoInfo_t&, int32_t, int32_t,
                       NVS::AVideoSample* sample) override {
        const uint8_t* data = sample->GetData(1);
        bytes.insert(bytes.end(), data, data + sample->GetDataSize(1));
    }
    std::vector<uint8_t> bytes;
};

TEST_F(SameAsSource, VideoSamplesAreTheSourceSamplesByteForByte) {
    Make(true, false);
    Export(&progress);
    // The engine's DV frames of the same range, played again into a recorder.
    SampleRecorder recorder(&setting);
    // Same track label, vitals and range as the export, with the recorder in place of the
    // QuickTime strategy, so a difference points to the way into the movie and not to the source.
    qelsim::Owned<GenVideoExpConsumer> consumer(
        GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals, &recorder, false, false, nullptr));
    qeltest::PlayRange(seq, {consumer.get()}, 0, kFrames);
    const std::string dv = dir / "source.dv";
    {
        std::FILE* f = std::fopen(dv.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(recorder.bytes.data(), 1, recorder.bytes.size(), f);
        // Closing flushes the buffered bytes; ffmpeg opens the file by its path afterwards and
        // could otherwise see a short stream.
        std::fclose(f);
    }
    const auto movie = PacketHashes(path);
    // Guards the comparison: two empty lists, say after ffmpeg failed on both files, would be
    // equal too.
    EXPECT_EQ(movie.size(), size_t(kFrames));
    EXPECT_EQ(movie, PacketHashes(dv, "dv"));
}

TEST_F(SameAsSource, SDMediaInAnHDProjectWarnsOnceAndCancelDeletesTheMovie) {
    const std::string warning =
        "This sequence contains DV25 420 media. DV25 420 media will export incorrectly.\nFor "
        "correct results you must transcode the DV25 420 media \nto a different resolution and "
        "export as a QuickTime Reference \nor export the sequence as a custom QuickTime Movie.";
    Make(true, false, false, true);
    qelsim::ScriptDialogAnswer("Continue");
    Export(&progress);
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);  // once for the export, not per sample
    EXPECT_EQ(qelsim::Dialogs()[0].text, warning);
    EXPECT_EQ(qelsim::Dialogs()[0].buttons, "Continue|Cancel");
    EXPECT_TRUE(std::filesystem::exists(path));
    // The next export warns again (the strategy ended), and Cancel ends it.
    strategy.reset();
    videoConsumer.reset();
    Make(true, false, false, true);
    qelsim::ScriptDialogAnswer("Cancel");
    EXPECT_EQ(ExportCode(&progress), "BASE_USER_ABORT");
    // The list still holds the first export's dialog, so 2 means one more. The first export left
    // its movie at the same path, so the missing file below shows a deletion.
    EXPECT_EQ(qelsim::Dialogs().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SameAsSource, NeitherVideoNorAudioMakesNoFile) {
    Make(false, false);
    EXPECT_EQ(ExportCode(&progress), "No audio or video present for export!");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SameAsSource, ACancelDuringAnAudioOnlyExportDeletesTheMovie) {
    Make(false, true);
    qeltest::RecordingProgress aborting(1);
    EXPECT_EQ(ExportCode(&aborting), "BASE_USER_ABORT");
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto names = qelsim::QtCallNames();
    // The storage was closed before the file went; nothing was inserted.
    EXPECT_NE(std::find(names.begin(), names.end(), "CloseMovieStorage"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "InsertMediaIntoTrack"), names.end());
}

// One Qt call made to fail, and the code the caller has to get. name is the test's suffix; call
// and count choose which call answers -50. A count of 2 for NewMovieTrack means the sound track,
// since the video track is made first.
struct FailureCase {
    const char* name;
    const char* call;
    int32_t count;  // the call's n-th time
    const char* code;
    bool audio = true;  // with a sound track (its samples are added too)
};

class SameAsSourceFailures : public SameAsSource,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(SameAsSourceFailures, CloseTheStorageDeleteTheFileAndReachTheCaller) {
    const FailureCase& c = GetParam();
    Make(true, c.audio);
    qelsim::PlanFault(qelsim::kQtComponent, c.call, c.count, qelsim::FaultAction::Answer(-50));
    EXPECT_EQ(ExportCode(&progress), c.code);
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto names = qelsim::QtCallNames();
    // If the storage was never created there is none to close. In the other cases it is closed
    // exactly once, also when the close itself is the call that fails, so a failed close isn't
    // tried again.
    if (std::string(c.call) != "CreateMovieStorage") {
        EXPECT_EQ(std::count(names.begin(), names.end(), "CloseMovieStorage"), 1);
    }
}

// The Sample case goes without sound, so the third AddMediaSample is the third of the five video
// frames and the failure comes with samples already in the movie.
INSTANTIATE_TEST_SUITE_P(
    Calls, SameAsSourceFailures,
    testing::Values(FailureCase{"Storage", "CreateMovieStorage", 1, "CREATE_MOVIE_STORAGE_FAILED"},
                    FailureCase{"SoundTrack", "NewMovieTrack", 2, "NEW_MOVIE_TRACK Audio FAILED"},
                    FailureCase{"EndEdits", "EndMediaEdits", 1, "END_MEDIA_EDITS Video FAILED"},
                    FailureCase{"Insert", "InsertMediaIntoTrack", 1, "InsertMediaIntoTrack Failed"},
                    FailureCase{"Update", "UpdateMovieInStorage", 1, "UPDATE_MOVIE_RESOURCE_FAILED"},
                    FailureCase{"Sample", "AddMediaSample", 3, "AddMediaSample Failed", false},
                    FailureCase{"Close", "CloseMovieStorage", 1, "QTWCloseMovieStorage Failed!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SameAsSource, WithoutAStartTimecodeTheTrackStartsAtZeroNonDrop) {
    // Video alone, because a sound writer would be built with the sequence that starts at
    // 10:00:00:00 and is replaced below.
    Make(true, false);
    qeltest::SequenceBuilder b(ER_25);
    b.SetRaster(720, 288, 2);
    b.SetVideoCompression(kDV25PAL);
    b.Video(1).Clip(b.VideoMedia(40), 0, kFrames);
    seq = b.Build();
    Export(&progress);
    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("data"), nullptr);
    EXPECT_EQ(probe.Stream("data")->Field("tags.timecode"), "00:00:00:00");
}

TEST_F(SameAsSource, ANullProgressObjectIsReportedAndTolerated) {
    Make(false, true);
    // Lets the code go on after an assertion, so that the test can look at the recorded condition
    // and at the finished movie.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    Export(nullptr);
    ASSERT_EQ(qelsim::Assertions().size(), 1u);
    EXPECT_EQ(qelsim::Assertions()[0].condition, "progressCallback");
    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("audio")->SampleCount(), kFrames * 1920);
}

// A second pass run with its own time scale. samples is the expected length of each sound track:
// 9600 for the whole mix, or less where the video's end cuts it.
struct AudioPassCase {
    const char* name;
    int32_t timeScale;  // of the pass's state: 1000 units a frame
    bool video;         // the export has a video consumer: sound is cut to the video's length
    int64_t samples;    // in the movie's sound track
};

class AudioPass : public SameAsSource, public testing::WithParamInterface<AudioPassCase> {};

// The pass reopens the movie and adds one mono track per channel of a direct-out
// mix of 5 frames; at 50 frames a second 5 frames last 4800 samples.
TEST_P(AudioPass, AddsTheSoundToTheReopenedMovieCutToTheVideo) {
    const AudioPassCase& c = GetParam();
    Make(true, false);
    // The pass works on a finished movie, so the video-only export runs first and leaves one at
    // the path in locator.
    Export(&progress);
    qeltest::SequenceBuilder b(ER_25);
    b.Audio(1).Clip(b.AudioMedia(40, 2), 0, kFrames, 1);
    b.Audio(2).Clip(b.AudioMedia(40, 2), 0, kFrames, 2);
    qeltest::Sequence sound = b.Build();
    QTExportState pass(hold.manager, true);
    pass.exportSetting = &setting;
    pass.timeScale = c.timeScale;
    if (c.video) pass.videoConsumer = videoConsumer.get();  // only tested for null
    qelsim::Owned<AudioMixdownExportQuickTime> direct(new AudioMixdownExportQuickTime(
        nullptr, sound, nullptr, 3, 0, kFrames, nullptr, 48000, 2, &pass,
        AudioMixdownFormat_t(kMixdownDirectOut), false, false, false, hold.manager, true,
        nullptr));
    pass.audioWriter = direct.get();
    NUXPtr<INUXComponentFactory> factory;
    ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()), 0);
    qtAddSameAsSourceAudio(factory.Get(), hold.manager, &pass, sound, vitals, 0, kFrames,
                           nullptr, locator.get(), 1, nullptr, 48000, &progress);
    EXPECT_EQ(pass.audioTrackIDCount, 2);

    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->frameCount, kFrames);  // the first samples stay
    for (int n = 0; n < 2; ++n) {
        const auto* audio = probe.Stream("audio", n);
        ASSERT_NE(audio, nullptr) << n;
        EXPECT_EQ(audio->channels, 1);
        // The edit's length (decoders hand out whole packets past a cut).
        EXPECT_NEAR(audio->duration, c.samples / 48000.0, 1e-4) << n;
        EXPECT_GE(audio->SampleCount(), c.samples) << n;
    }
    EXPECT_FALSE(progress.calls.empty());  // the pass reports the writer's progress
}

// At 50000 units a second the 5 video frames are 5000 units, 0.1 s or 4800 samples, while the mix
// lasts 0.2 s. The third case has the same scale without a video consumer and keeps all 9600, so
// the cut depends on that pointer and not on the scale alone.
INSTANTIATE_TEST_SUITE_P(
    Lengths, AudioPass,
    testing::Values(AudioPassCase{"SameLength", 25000, true, kFrames * 1920},
                    AudioPassCase{"CutToTheVideo", 50000, true, 4800},
                    AudioPassCase{"NoVideoNoCut", 50000, false, kFrames * 1920}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SameAsSource, ACancelDuringTheAudioPassDeletesTheWholeMovie) {
    Make(true, false);
    Export(&progress);
    // Makes sure the first export left a movie; otherwise the check for its absence at the end
    // would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(path));
    QTExportState pass(hold.manager, true);
    pass.exportSetting = &setting;
    pass.timeScale = 25000;
    qelsim::Owned<AudioMixdownExportQuickTime> direct(new AudioMixdownExportQuickTime(
        nullptr, seq, nullptr, 3, 0, kFrames, nullptr, 48000, 2, &pass,
        AudioMixdownFormat_t(kMixdownStereo), false, false, false, hold.manager, false, nullptr));
    pass.audioWriter = direct.get();
    NUXPtr<INUXComponentFactory> factory;
    ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()), 0);
    qeltest::RecordingProgress aborting(1);
    EXPECT_EQ(qeltest::RaisedCode([&] {
                  qtAddSameAsSourceAudio(factory.Get(), hold.manager, &pass, seq, vitals, 0,
                                         kFrames, nullptr, locator.get(), 1, nullptr, 48000,
                                         &aborting);
              }),
              "BASE_USER_ABORT");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SameAsSource, TheAudioPassWithoutAnAudioWriterLeavesTheMovie) {
    Make(true, false);
    Export(&progress);
    const auto before = std::filesystem::file_size(path);
    const size_t calls = qelsim::QtCalls().size();
    // No audio writer is set in this state. The number of Qt calls and the file size stay the
    // same, so the pass ends before it opens the movie.
    QTExportState pass(hold.manager, true);
    qtAddSameAsSourceAudio(nullptr, hold.manager, &pass, seq, vitals, 0, kFrames, nullptr,
                           locator.get(), 1, nullptr, 48000, &progress);
    EXPECT_EQ(qelsim::QtCalls().size(), calls);
    EXPECT_EQ(std::filesystem::file_size(path), before);
}

}  // namespace
