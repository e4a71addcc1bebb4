// The media references of a reference movie over real source files: the
// frames a segment references are the source's frames (ffmpeg follows the
// data reference), a sound run is the source's samples, and the writers'
// refusals add nothing.

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/ProjectGlobals.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Engine.h"
#include "qelsim/Kit.h"
#include "qelsim/Qt.h"

#include "ImportExport/QTExport/QTFileMobSearch.h"
#include "ImportExport/QTExport/QTMediaReferences.h"
#include "support/Process.h"
#include "support/QtMovies.h"
#include "support/RefMovies.h"
#include "support/RaisedCode.h"
#include "support/SourceFiles.h"
#include "support/TempDir.h"

namespace {

using namespace QTWrapper;
using qeltest::SequenceBuilder;

// EXPECT is used here because gtest's ASSERT macros need a void function. A failed lookup is
// recorded as a test failure and the pointer is returned all the same.
NUXPtr<INUXComponentFactory> Factory() {
    NUXPtr<INUXComponentFactory> factory;
    EXPECT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    return factory;
}

// The file mob that plays at time 0 of the sequence's track.
AComposition* FileMobOf(const qeltest::Sequence& seq, int32_t track, _TrackLabel_t* label) {
    const PrecomputeChooser chooser(0);
    // The locals take the search's other results and are not read afterwards. What the tests use
    // is the returned mob and the label filled through the pointer.
    int32_t length = 1, position = 0, fileLength = 0, renderLength = 0;
    uint8_t rendered = 0, colour = 0;
    return FindFileMobAtTime(seq->GetTrack(track)->GetComponent(), &chooser, 0, &length, &position,
                             &fileLength, label, 0, &rendered, 1, &renderLength, 0, 1, &colour, 0,
                             nullptr, nullptr);
}

// ffmpeg's MD5 of all the output of the first sound stream at once.
std::vector<std::string> SoundMd5(const std::vector<std::string>& input,
                                  const std::vector<std::string>& output) {
    // ffmpeg applies an option to the file that follows it. Options such as -enable_drefs
    // therefore belong in input, ahead of -i, while filters and the codec belong in output, after
    // the map.
    std::vector<std::string> args = {"ffmpeg", "-v", "error"};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-map", "0:a:0"});
    args.insert(args.end(), output.begin(), output.end());
    args.insert(args.end(), {"-f", "md5", "-"});
    const auto run = qeltest::RunProcess(args);
    // Two runs that both failed would give equal empty lists, so a comparison of the lists alone
    // could pass. The exit code check makes such a test fail, with ffmpeg's own error text.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> md5s;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') md5s.push_back(line);
    }
    return md5s;
}

// A frame lasts frameDuration units of timeScale, and the quotient is the frame rate: 2500 / 100
// is 25, 2997 / 100 is 29.97 and 600 / 25 is 24. The codec is the name ffprobe gives the source
// video at that rate.
struct RateCase {
    ExactEditRate_t rate;
    double trueRate;
    int32_t timeScale;
    int32_t frameDuration;
    const char* codec;
};

class QtMediaReferences : public testing::TestWithParam<RateCase> {
protected:
    // The target format is process-wide engine state, so it is set for the case's rate before a
    // test builds its sequence or movie.
    void SetUp() override {
        qelsim::SetTargetFormat(qeltest::SourceFiles::ProjectFor(GetParam().rate));
    }

    // A movie of one empty track of the kind; its id.
    int32_t StartMovie(uint32_t mediaType, int32_t mediaScale) {
        // The order is that of the QuickTime movie calls: storage, time scale, track, the track's
        // media, then the opening of the media for edits. The media stays open on return so that a
        // writer can add sample references, and EndMovie closes it.
        EXPECT_EQ(m_manager->CreateMovieStorage(qeltest::MakeQtString(m_movie).Get(),
                                                FourCC("TVOD"), 0, 0x10000001),
                  kQTNoErr);
        EXPECT_EQ(m_manager->SetMovieTimeScale(GetParam().timeScale), kQTNoErr);
        int32_t track = 0;
        EXPECT_EQ(
            m_manager->NewMovieTrack(0, 0, mediaType == kQTSoundMediaType ? 0x100 : 0, &track),
            kQTNoErr);
        EXPECT_EQ(m_manager->NewTrackMedia(track, mediaType, mediaScale), kQTNoErr);
        EXPECT_EQ(m_manager->BeginMediaEdits(track), kQTNoErr);
        return track;
    }
    void EndMovie(int32_t track, int32_t mediaStart, int32_t mediaDuration) {
        // The media edits are closed before the media is placed in the track, and the movie is
        // updated before its storage is closed, since readers see what the update wrote. A failed
        // ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(m_manager->EndMediaEdits(track), kQTNoErr);
        // A movie whose media got no samples skips the insertion and can still be finished, which
        // the refusal test relies on with a duration of 0.
        if (mediaDuration > 0) {
            ASSERT_EQ(m_manager->InsertMediaIntoTrack(track, 0, mediaStart, mediaDuration, 0x10000),
                      kQTNoErr);
        }
        ASSERT_EQ(m_manager->UpdateMovieInStorage(), kQTNoErr);
        ASSERT_EQ(m_manager->CloseMovieStorage(), kQTNoErr);
    }

    // A sequence of one clip of a new video file "a.mov" of `frames`; the file
    // mob and label of the clip's media in m_fileMob and m_label.
    void OneVideoClip(int32_t frames) {
        SequenceBuilder b(GetParam().rate);
        // The source files are held by the fixture because the tests ask for their paths, and one
        // test deletes a file, after this helper has returned.
        m_files = std::make_unique<qeltest::SourceFiles>(b, m_dir.path());
        AComposition* a = m_files->Video("a", frames);
        b.Video(1).Clip(a, 0, frames);
        m_seq = b.Build();
        // The mob is a raw pointer found through the sequence. The sequence is a member, so it is
        // still there while the test body uses the pointer.
        m_fileMob = FileMobOf(m_seq, 0, &m_label);
        ASSERT_NE(m_fileMob, nullptr);
    }

    // Members are initialised in declaration order, and m_movie takes its path from m_dir, so the
    // folder must stay declared before it. Destruction runs the other way: the manager is released
    // before the folder object goes.
    TempDir m_dir;
    std::unique_ptr<qeltest::SourceFiles> m_files;
    qeltest::Sequence m_seq;
    AComposition* m_fileMob = nullptr;
    _TrackLabel_t m_label{};
    std::string m_movie = m_dir / "ref.mov";
    NUXPtr<IQTExportManager> m_manager = qeltest::MakeQtManager();
    NUXPtr<INUXComponentFactory> m_factory = Factory();
};

// Video of every kind of source file: DV at 25 and 29.97, DNxHR at 24.
class QtVideoReferences : public QtMediaReferences {};

TEST_P(QtVideoReferences, ASegmentReferencesTheSourceFramesOfItsRange) {
    // An ASSERT inside the helper returns from the helper alone. Without this wrapper the test
    // would go on with a null file mob.
    ASSERT_NO_FATAL_FAILURE(OneVideoClip(12));
    AComposition* fileMob = m_fileMob;
    const _TrackLabel_t label = m_label;

    const int32_t track = StartMovie(kQTVideoMediaType, GetParam().timeScale);
    // The outputs start at values other than the expected ones, so a writer that leaves one
    // untouched is caught. The first sample, for instance, must change from -1 to 0.
    int32_t added = -1, rate = 0, first = -1, duration = -1;
    videoVitals_t vitals;
    // The segment starts at source frame 3 and is 5 frames long, so it covers frames 3 to 7 of the
    // 12. Starting away from 0 shows that the position reaches the reference.
    ASSERT_TRUE(WriteVideoFileMobToMedia(m_factory.Get(), m_manager, fileMob, label, track, 3, 5,
                                         GetParam().timeScale, &added, &rate, false, false, &vitals,
                                         &first, &duration, 0, nullptr));
    // Both amounts are in media units: 5 frames are 500 units at 25 fps and 125 units at 24 fps.
    EXPECT_EQ(added, 5 * GetParam().frameDuration);
    EXPECT_EQ(duration, 5 * GetParam().frameDuration);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(rate, 0x10000);
    EXPECT_EQ(vitals.compressionId,
              qeltest::SourceFiles::VideoVitalsFor(GetParam().rate).compressionId);
    EndMovie(track, first, duration);

    // ffmpeg's QuickTime reader does not follow references to other files unless enable_drefs is
    // set. The CSV output without section names gives one plain line, such as dvvideo,1/2500.
    const auto probe =
        qeltest::RunProcess({"ffprobe", "-v", "error", "-enable_drefs", "1", "-show_entries",
                             "stream=codec_name,time_base", "-of", "csv=p=0", m_movie});
    EXPECT_EQ(probe.out,
              std::string(GetParam().codec) + ",1/" + std::to_string(GetParam().timeScale) + "\n");
    const auto source = qeltest::FrameMd5s({"-i", m_files->PosixPath("a.mov")}, "0:v:0");
    // The count is checked first because the next comparison takes iterators up to begin() + 8,
    // which must lie inside the list.
    ASSERT_EQ(source.size(), 12u);
    EXPECT_EQ(qeltest::FrameMd5s({"-enable_drefs", "1", "-i", m_movie}, "0:v:0"),
              std::vector<std::string>(source.begin() + 3, source.begin() + 8));
    // Every sample lasts one target frame in the movie's time scale.
    const auto movie = qelsim::ReadQtMovie(m_movie);
    const auto* video = movie.Find(kQTVideoMediaType);
    ASSERT_NE(video, nullptr);
    for (const auto& sample : video->samples)
        EXPECT_EQ(sample.duration, uint32_t(GetParam().frameDuration));
}

TEST_P(QtMediaReferences, ASoundSegmentReferencesTheSourceSamplesOfItsRange) {
    SequenceBuilder b(GetParam().rate);
    qeltest::SourceFiles files(b, m_dir.path());
    // The source has 20 frames of two-channel, 48 kHz, 24-bit sound. The depth matters below,
    // where the sample code is expected to be in24.
    AComposition* s = files.Audio("s", 20, 2, 48000, 24);
    b.Audio(1).Clip(s, 0, 20);
    const qeltest::Sequence seq = b.Build();
    _TrackLabel_t label{};
    AComposition* fileMob = FileMobOf(seq, 0, &label);
    ASSERT_NE(fileMob, nullptr);
    AComponent* component = seq->GetTrack(0)->GetComponent();

    const int32_t track = StartMovie(kQTSoundMediaType, 48000);
    // The record starts with littleEndian false, so the check for true further down proves that
    // the writer filled it in from the WAV source.
    ReferenceTrackRecord record{track, 0, 0, false};
    int32_t samples = -1, rate = 0;
    ASSERT_TRUE(WriteAudioFileMobToMedia(m_factory.Get(), m_manager, fileMob, component, label,
                                         &record, 5, 10, 48000, &samples, &rate, false, false));
    // Frame 5 starts at sample 9600 at 25 fps, 8008 at 29.97 and 10000 at 24. The 10 frames of the
    // segment are 19200, 16016 and 20000 samples.
    const int32_t start = EditUnitsToAudioSamples(5, GetParam().rate, 48000);
    EXPECT_EQ(samples, EditUnitsToAudioSamples(10, GetParam().rate, 48000));
    EXPECT_EQ(rate, 0x10000);
    EXPECT_EQ(record.sampleFourChar, FourCC("in24"));
    EXPECT_TRUE(record.littleEndian);
    EndMovie(track, 0, samples);

    // atrim drops the samples from end_sample on, so the end is start plus the count. At 25 fps
    // samples 9600 to 28799 are kept.
    const std::string trim = "atrim=start_sample=" + std::to_string(start) +
                             ":end_sample=" + std::to_string(start + samples);
    // Both sides are decoded to 32-bit samples, which hold the 24-bit sound whole. ffmpeg's md5
    // output would otherwise turn it into 16 bits, and a difference in the low bits would go
    // unseen.
    EXPECT_EQ(
        SoundMd5({"-enable_drefs", "1", "-i", m_movie}, {"-c:a", "pcm_s32le"}),
        SoundMd5({"-i", files.PosixPath("s.wav")}, {"-af", trim, "-c:a", "pcm_s32le"}));
}

TEST_P(QtMediaReferences, ASegmentThatCannotBeReferencedAddsNothing) {
    ASSERT_NO_FATAL_FAILURE(OneVideoClip(6));
    AComposition* fileMob = m_fileMob;
    const _TrackLabel_t label = m_label;
    const int32_t track = StartMovie(kQTVideoMediaType, GetParam().timeScale);
    int32_t added = -1, rate = 0, first = -1, duration = -1;

    // Positions before the file's start, and data references the wrapper refuses.
    for (const auto& [position, count] : {std::pair{-1, 2}, std::pair{0, -3}}) {
        // The first pair has a negative position and the second a negative count. Both raise the
        // same code, and the media duration read at the end shows that neither left a sample
        // behind.
        EXPECT_EQ(qeltest::RaisedCode([&] {
                      WriteVideoFileMobToMedia(m_factory.Get(), m_manager, fileMob, label, track,
                                               position, count, GetParam().timeScale, &added, &rate,
                                               false, false, nullptr, &first, &duration, 0,
                                               nullptr);
                  }),
                  "CORE_INVALID_VALUE");
    }
    // A data reference the wrapper refuses is raised as an error, whereas the missing source file
    // further down makes the writer return false. Callers have to handle both ways of failing.
    qelsim::PlanFault("qt", "AddMediaDataRef", 1, qelsim::FaultAction::Answer(-50));
    EXPECT_EQ(qeltest::RaisedCode([&] {
                  WriteVideoFileMobToMedia(m_factory.Get(), m_manager, fileMob, label, track, 0, 2,
                                           GetParam().timeScale, &added, &rate, false, false,
                                           nullptr, &first, &duration, 0, nullptr);
              }),
              "ADD_MEDIA_DATA_REF_FAILED");
    // A source file that is gone: no reference, nothing added.
    std::filesystem::remove(m_files->PosixPath("a.mov"));
    EXPECT_FALSE(WriteVideoFileMobToMedia(m_factory.Get(), m_manager, fileMob, label, track, 0, 2,
                                          GetParam().timeScale, &added, &rate, false, false,
                                          nullptr, &first, &duration, 0, nullptr));
    // The duration is read after all the failed attempts on the same open media, so one stray
    // sample from an earlier attempt would show here. The start value of -1 keeps an unanswered
    // call from passing as 0.
    int32_t mediaDuration = -1;
    ASSERT_EQ(m_manager->GetMediaDuration(track, &mediaDuration), kQTNoErr);
    EXPECT_EQ(mediaDuration, 0);
    // The movie must still close and store without error, so the refusals may not leave the
    // manager or the media in a broken state.
    EndMovie(track, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, QtVideoReferences,
                         testing::Values(RateCase{ER_25, 25.0, 2500, 100, "dvvideo"},
                                         RateCase{ER_29_97, 30000.0 / 1001.0, 2997, 100,
                                                  "dvvideo"},
                                         RateCase{ER_24, 24.0, 600, 25, "dnxhd"}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             // gtest allows letters, digits and underscores in a case name and
                             // wants the names unique. The time scales 2500, 2997 and 600 meet
                             // both conditions.
                             return std::to_string(info.param.timeScale);
                         });
INSTANTIATE_TEST_SUITE_P(Rates, QtMediaReferences,
                         testing::Values(RateCase{ER_25, 25.0, 2500, 100, "dvvideo"},
                                         RateCase{ER_29_97, 30000.0 / 1001.0, 2997, 100, "dvvideo"},
                                         RateCase{ER_24, 24.0, 600, 25, "dnxhd"}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.timeScale);
                         });

// One frame at 29.97 is 48000 * 1001 / 30000 = 1601.6 samples, which rounds to 1602, and -1 gives
// -1602. Rounding happens once, on the total: 90000 frames are exactly 144144000 samples, while
// 90000 times the rounded 1602 would be 144180000.
TEST(EditUnitsToAudioSamples, CountsTheNtscRatesAsTheirTrueRates) {
    const struct {
        int32_t units;
        ExactEditRate_t rate;
        double audioRate;
        int32_t samples;
    } cases[] = {
        {1, ER_29_97, 48000, 1602},          {1, ER_25, 48000, 1920},
        {-1, ER_29_97, 48000, -1602},        {1, ER_23_976, 48000, 2002},
        {1, ER_59_940, 48000, 801},          {0, ER_25, 48000, 0},
        {90000, ER_29_97, 48000, 144144000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditUnitsToAudioSamples(c.units, c.rate, c.audioRate), c.samples) << c.units;
    }
    // At 25 fps and 96 kHz a frame is 3840 samples, so INT32_MAX frames are far beyond an int32_t
    // result. The overflow is raised and does not wrap.
    EXPECT_EQ(qeltest::RaisedCode([] { EditUnitsToAudioSamples(INT32_MAX, ER_25, 96000); }),
              "CORE_INVALID_VALUE");
}

}  // namespace
