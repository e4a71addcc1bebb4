// The reference movie's track writers over real source files: the edits of a
// track keep every segment at its place in the sequence (filler as empty
// track time of whole target frames), the samples are the source frames, a
// channel without media leaves no track, and the mix-down track references
// the file's samples.

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "engine/ATrack.h"
#include "engine/MobManager.h"
#include "engine/ProjectGlobals.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Engine.h"
#include "qelsim/Kit.h"
#include "qelsim/Qt.h"
#include "qelsim/ReferenceTracks.h"

#include "ImportExport/QTExport/QTRefTrackWriters.h"
#include "support/Process.h"
#include "support/QtMovies.h"
#include "support/RaisedCode.h"
#include "support/RefMovies.h"
#include "support/SourceFiles.h"
#include "support/TempDir.h"

namespace {

using namespace QTWrapper;
using qeltest::SequenceBuilder;

// One frame rate under test. The rate goes to the sequence builder, trueRate turns a frame into
// time scale units, and timeScale is set on the movie, passed to the writers and used as the
// test's name suffix, so it must differ between the cases of a suite.
struct RateCase {
    ExactEditRate_t rate;
    double trueRate;
    int32_t timeScale;
};

// A target frame in the time scale, rounded to the nearest.
int32_t FrameUnits(const RateCase& c) {
    // At 29.97, 2997 / (30000 / 1001) is 99.9999, which a plain cast would cut to 99; lround gives
    // 100. At 23.976, 24000 / (24000 / 1001) gives 1001.
    return static_cast<int32_t>(std::lround(c.timeScale / c.trueRate));
}

using qeltest::Edit;
using qeltest::EditsOf;
using qeltest::FrameMd5s;

// Opens an empty movie in a temporary folder for the test's rate. A test builds a sequence, calls
// WriteTracks, then Close, and checks the movie that Close reads back from disk.
class QtRefTrackWriters : public testing::TestWithParam<RateCase> {
protected:
    void SetUp() override {
        qelsim::SetTargetFormat(qeltest::SourceFiles::ProjectFor(GetParam().rate));
        ASSERT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, m_factory.OutVoid()), NUX_S_OK);
        ASSERT_EQ(m_manager->CreateMovieStorage(qeltest::MakeQtString(m_movie).Get(),
                                                FourCC("TVOD"), 0, 0x10000001),
                  kQTNoErr);
        ASSERT_EQ(m_manager->SetMovieTimeScale(GetParam().timeScale), kQTNoErr);
        std::unique_ptr<AFileLocator> movie(AFileLocator::New());
        movie->SetPath(m_movie.c_str());
        m_folder.reset(ADirLocator::NewParentOf(*movie));
    }

    // Every track of the group between in and out, as the export writes them
    // (effects not rendered: what is rendered already is referenced).
    void WriteTracks(const qeltest::Sequence& seq, int32_t in, int32_t out,
                     AComposition* fillerMob = nullptr) {
        const PrecomputeChooser chooser(0);
        // One rendered flag is shared by the calls for the sequence's tracks, while each call gets
        // its own track index and the total.
        uint8_t rendered = 0;
        const int16_t total = static_cast<int16_t>(seq->GetNumTracks());
        for (int16_t i = 0; i < total; ++i) {
            WriteTrackChannelsToMovie(m_factory.Get(), m_manager, seq.get(), 1, &chooser, i, in,
                                      out, GetParam().timeScale, 1, false, false, fillerMob, 720,
                                      576, false, false, false, i, total, &rendered, 0,
                                      m_folder.get(), nullptr, 0, nullptr);
        }
    }
    // Updates the movie in its storage before closing it, then reads the file again, so the tests
    // check what was stored and not the manager's state. Failures here are EXPECTs, so the read is
    // still tried. Call it once, after the last track.
    qelsim::QtReadMovie Close() {
        EXPECT_EQ(m_manager->UpdateMovieInStorage(), kQTNoErr);
        EXPECT_EQ(m_manager->CloseMovieStorage(), kQTNoErr);
        return qelsim::ReadQtMovie(m_movie);
    }

    // Declared before m_movie, whose initializer builds a path from it; members are initialized in
    // the order of declaration.
    TempDir m_dir;
    std::string m_movie = m_dir / "ref.mov";
    std::unique_ptr<ADirLocator> m_folder;
    NUXPtr<IQTExportManager> m_manager = qeltest::MakeQtManager();
    NUXPtr<INUXComponentFactory> m_factory;
};

// Video tracks over each kind of source file: DV at 25 and 29.97, DNxHR at 24
// (offline media become DV filler at every rate).
class QtRefTrackWritersDV : public QtRefTrackWriters {};

// Writes frames 0 to 43 of the standard sequence. An expected edit is {start, length, has media}
// in time scale units, and the edits leave no gap: 10 + 8 + 5 + 3 + 3 + 8 + 3 + 3 = 43 frames.
TEST_P(QtRefTrackWritersDV, TheStandardSequenceKeepsEverySegmentInPlace) {
    const int32_t f = FrameUnits(GetParam());
    const qeltest::RefSequence ref = qeltest::BuildRefSequence(GetParam().rate, m_dir.path());
    ASSERT_NO_FATAL_FAILURE(WriteTracks(ref.sequence, 0, 43));
    const auto movie = Close();

    const auto* video = movie.Find(kQTVideoMediaType);
    ASSERT_NE(video, nullptr);
    // Cuts, the filler as empty time, the transition's two sides, the
    // rendered effect and the nested group's two pieces.
    EXPECT_EQ(EditsOf(*video), (std::vector<Edit>{{0, 10 * f, true},
                                                  {10 * f, 8 * f, true},
                                                  {18 * f, 5 * f, false},
                                                  {23 * f, 3 * f, true},
                                                  {26 * f, 3 * f, true},
                                                  {29 * f, 8 * f, true},
                                                  {37 * f, 3 * f, true},
                                                  {40 * f, 3 * f, true}}));
    // One sample per frame of media: 43 frames less the 5 of filler, which has an edit but no
    // samples.
    ASSERT_EQ(video->samples.size(), 38u);
    for (const auto& sample : video->samples) EXPECT_EQ(sample.duration, uint32_t(f));
    // The files the samples come from, in segment order.
    std::vector<std::string> files;
    for (const auto& sample : video->samples) {
        // A sample's dataRef counts from 1, the vector from 0; at() throws on an index outside the
        // list.
        const std::string& ref = video->dataRefs.at(size_t(sample.dataRef - 1));
        // Takes the part after the last slash of either kind. Without a slash, npos + 1 wraps to 0
        // and the whole reference is the name.
        const std::string name = ref.substr(ref.find_last_of("/\\") + 1);
        // Runs of the same file collapse to one name, so ten samples of a.mov give one entry,
        // while a later return to a.mov gives another.
        if (files.empty() || files.back() != name) files.push_back(name);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"a.mov", "b.mov", "a.mov", "b.mov", "r.mov",
                                               "b.mov", "a.mov"}));

    // Both sound channels: s from 0 for 20 frames, 5 frames of filler, s from 25.
    for (int n = 0; n < 2; ++n) {
        const auto* sound = movie.Find(kQTSoundMediaType, n);
        ASSERT_NE(sound, nullptr) << n;
        // The media counts in samples, at 48000, while the edits below count in the movie's time
        // scale; hence the same f as for video.
        EXPECT_EQ(sound->timeScale, 48000);
        EXPECT_EQ(EditsOf(*sound), (std::vector<Edit>{{0, 20 * f, true},
                                                      {20 * f, 5 * f, false},
                                                      {25 * f, 18 * f, true}}))
            << n;
    }
    // A second reader next to ReadQtMovie. ffprobe follows references to other files only with
    // enable_drefs. The video's time base is the movie's time scale, the sound's is its sample
    // rate.
    const auto probe = qeltest::RunProcess({"ffprobe", "-v", "error", "-enable_drefs", "1",
                                            "-show_entries", "stream=codec_type,time_base", "-of",
                                            "csv=p=0", m_movie});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.out, "video,1/" + std::to_string(GetParam().timeScale) +
                             "\naudio,1/48000\naudio,1/48000\n");
}

TEST_P(QtRefTrackWritersDV, TheSamplesAreTheSourceFrames) {
    SequenceBuilder b(GetParam().rate);
    qeltest::SourceFiles files(b, m_dir.path());
    AComposition* a = files.Video("a", 40);
    // Two separate ranges of one source, 0 to 10 and 20 to 30, with a gap between them: a writer
    // that lost the source offset would give the wrong frames in the second clip.
    b.Video(1).Clip(a, 0, 10).Filler(5).Clip(a, 20, 10);
    const qeltest::Sequence seq = b.Build();
    ASSERT_NO_FATAL_FAILURE(WriteTracks(seq, 0, 25));
    const auto movie = Close();
    const int32_t f = FrameUnits(GetParam());
    ASSERT_NE(movie.Find(kQTVideoMediaType), nullptr);
    EXPECT_EQ(EditsOf(*movie.Find(kQTVideoMediaType)),
              (std::vector<Edit>{{0, 10 * f, true}, {10 * f, 5 * f, false}, {15 * f, 10 * f, true}}));

    const auto source = FrameMd5s({"-i", files.PosixPath("a.mov")}, "0:v:0");
    ASSERT_EQ(source.size(), 40u);
    std::vector<std::string> expected(source.begin(), source.begin() + 10);
    expected.insert(expected.end(), source.begin() + 20, source.begin() + 30);
    // ignore_editlist makes ffmpeg hand out the samples as stored, so the empty time has no effect
    // on the list, and 20 hashes are expected for the 25 frames of the sequence.
    EXPECT_EQ(FrameMd5s({"-enable_drefs", "1", "-ignore_editlist", "1", "-i", m_movie}, "0:v:0"),
              expected);
}

TEST_P(QtRefTrackWritersDV, OfflineMediaBecomeADVFillerFileBesideTheMovie) {
    SequenceBuilder b(GetParam().rate);
    qeltest::SourceFiles files(b, m_dir.path());
    AComposition* a = files.Video("a", 20);
    b.Video(1).Clip(a, 0, 4).Clip(a, 10, 6);
    const qeltest::Sequence seq = b.Build();
    // The second clip's file mob is offline.
    const PrecomputeChooser chooser(0);
    int32_t length = 1, position = 0, fileLength = 0, renderLength = 0;
    uint8_t rendered = 0;
    _TrackLabel_t label{};
    // Looks the file mob up at the start of the track's component, with a chooser built like the
    // one in WriteTracks. The out parameters are there for the call; the test goes on with the mob
    // alone.
    AComposition* fileMob =
        FindFileMobAtTime(seq->GetTrack(0)->GetComponent(), &chooser, 0, &length, &position,
                          &fileLength, &label, 0, &rendered, 1, &renderLength, 0, 1, nullptr, 0,
                          nullptr, nullptr);
    ASSERT_NE(fileMob, nullptr);
    qelsim::SetMobMediaOffline(fileMob->GetMobID(), true);
    ASSERT_NO_FATAL_FAILURE(WriteTracks(seq, 0, 10));
    const auto movie = Close();
    qelsim::SetMobMediaOffline(fileMob->GetMobID(), false);

    // The 29.97 and the 24 cases both expect the NTSC name. The size comes from the 720 and 576
    // that WriteTracks passes at each rate, so the NTSC name says 720x576 as well.
    const bool pal = GetParam().timeScale == 2500;
    const std::string filler = std::string("Filler_") + (pal ? "PAL" : "NTSC") + "_720x576.dv";
    EXPECT_TRUE(std::filesystem::exists(m_dir / filler));
    const auto* video = movie.Find(kQTVideoMediaType);
    ASSERT_NE(video, nullptr);
    const int32_t f = FrameUnits(GetParam());
    // Both clips play the same file mob: the whole track is filler frames.
    EXPECT_EQ(EditsOf(*video), (std::vector<Edit>{{0, 4 * f, true}, {4 * f, 6 * f, true}}));
    // 4 + 6 frames, each a sample that references the filler file; so the edits above count as
    // media and not as empty time.
    ASSERT_EQ(video->samples.size(), 10u);
    for (const auto& sample : video->samples) {
        EXPECT_EQ(sample.duration, uint32_t(f));
        EXPECT_NE(video->dataRefs.at(size_t(sample.dataRef - 1)).find(filler), std::string::npos);
    }
}

// RenderGroupOf is passed as a plain function pointer and can't capture, so the test leaves its
// group here. It points to a local of the test and is cleared before that local ends.
VolumeGroup* g_renderGroup = nullptr;
VolumeGroup* RenderGroupOf(AComponent*) { return g_renderGroup; }

// The writers render what is not rendered yet, and hand the stop-ifs on to
// the rendering, so that an unattended export asks nothing.
TEST_P(QtRefTrackWritersDV, TheStopIfsReachTheRendering) {
    const qeltest::RefSequence ref = qeltest::BuildRefSequence(GetParam().rate, m_dir.path());
    VolumeGroup group(m_dir.path());
    g_renderGroup = &group;
    const PrecomputeChooser chooser(0);
    std::set<std::string> stopIfs;
    uint8_t rendered = 0;
    // Called directly because WriteTracks passes no group function and no stop-ifs, and false for
    // the flag that is true here. One track is written from 0 to 49, 6 frames past the range of
    // the standard test.
    WriteTrackChannelsToMovie(m_factory.Get(), m_manager, ref.sequence.get(), 1, &chooser, 0, 0,
                              49, GetParam().timeScale, 1, true, false, nullptr, 720, 576, false,
                              false, false, 0, 1, &rendered, 0, m_folder.get(), &RenderGroupOf, 0,
                              &stopIfs);
    g_renderGroup = nullptr;
    Close();
    EXPECT_EQ(rendered, 1);
    const auto renders = qelsim::EngineCallsStartingWith("PreComputeEffectRange");
    // The count is asserted so that the loop below can't pass over an empty list.
    ASSERT_EQ(renders.size(), 2u);
    for (const auto& call : renders) EXPECT_NE(call.find(",stopIfs"), std::string::npos) << call;
}

INSTANTIATE_TEST_SUITE_P(Rates, QtRefTrackWritersDV,
                         testing::Values(RateCase{ER_25, 25.0, 2500},
                                         RateCase{ER_29_97, 30000.0 / 1001.0, 2997},
                                         RateCase{ER_24, 24.0, 2400}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.timeScale);
                         });

// Sound only: a clip after filler starts where the sequence plays it, at every
// rate, and a channel of filler alone leaves no track.
TEST_P(QtRefTrackWriters, FillerIsCountedInTargetFramesOfTheTimeScale) {
    SequenceBuilder b(GetParam().rate);
    qeltest::SourceFiles files(b, m_dir.path());
    AComposition* s = files.Audio("s", 30, 1, 48000, 16);
    // At 23.976 a frame is 1001 units, so the edits are {0, 7007}, {7007, 5005} and {12012, 9009}.
    // Filler counted in another unit would move the second clip.
    b.Audio(1).Clip(s, 0, 7).Filler(5).Clip(s, 12, 9);
    b.Audio(2).Filler(21);
    const qeltest::Sequence seq = b.Build();
    ASSERT_NO_FATAL_FAILURE(WriteTracks(seq, 0, 21));
    const auto movie = Close();
    const int64_t f = FrameUnits(GetParam());
    ASSERT_NE(movie.Find(kQTSoundMediaType), nullptr);
    EXPECT_EQ(EditsOf(*movie.Find(kQTSoundMediaType)),
              (std::vector<Edit>{{0, 7 * f, true}, {7 * f, 5 * f, false}, {12 * f, 9 * f, true}}));
    EXPECT_EQ(movie.Find(kQTSoundMediaType, 1), nullptr);
}

// A frame is 1001 units at 23.976 and 100 at the other rates, so a length fixed at 100 would fail
// at 23.976.
INSTANTIATE_TEST_SUITE_P(Rates, QtRefTrackWriters,
                         testing::Values(RateCase{ER_24, 24.0, 2400},
                                         RateCase{ER_23_976, 24000.0 / 1001.0, 24000},
                                         RateCase{ER_30, 30.0, 3000},
                                         RateCase{ER_50, 50.0, 5000},
                                         RateCase{ER_25, 25.0, 2500}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.timeScale);
                         });

// Runs twice over one source file: first the call succeeds and the movie is read back, then the
// manager's call is made to answer -50 and the writer has to raise an error. Each pass has its own
// movie, ref0.mov and ref50.mov.
TEST(QtRefMixdownTrack, ReferencesTheFileAtTheMediaPreferencesRate) {
    TempDir dir;
    SequenceBuilder b(ER_25);
    qeltest::SourceFiles files(b, dir.path());
    files.Audio("mix", 10, 2, 48000, 16);
    NUXPtr<INUXComponentFactory> factory;
    ASSERT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    std::unique_ptr<AFileLocator> mix(AFileLocator::New());
    mix->SetPath(files.HostPath("mix.wav").c_str());

    for (const int32_t refusal : {0, -50}) {
        const std::string movie = dir / ("ref" + std::to_string(-refusal) + ".mov");
        NUXPtr<IQTExportManager> manager = qeltest::MakeQtManager();
        ASSERT_EQ(manager->CreateMovieStorage(qeltest::MakeQtString(movie).Get(), FourCC("TVOD"),
                                              0, 0x10000001),
                  kQTNoErr);
        ASSERT_EQ(manager->SetMovieTimeScale(2500), kQTNoErr);
        if (refusal != 0) {
            qelsim::PlanFault("qt", "CreateRefTrackFromAudioMix", 1,
                              qelsim::FaultAction::Answer(refusal));
            EXPECT_EQ(qeltest::RaisedCode([&] {
                          AddAudioMixdownTrack(factory.Get(), manager, mix.get(), nullptr, 2500,
                                               1, false, false, 0, 1, 0);
                      }),
                      "QTWCreateRefTrackFromAudioMix failed");
            // The refused track leaves nothing to read back, so there is no update, but the
            // storage is still closed.
            ASSERT_EQ(manager->CloseMovieStorage(), kQTNoErr);
            continue;
        }
        AddAudioMixdownTrack(factory.Get(), manager, mix.get(), nullptr, 2500, 1, false, false, 0,
                             1, 0);
        ASSERT_EQ(manager->UpdateMovieInStorage(), kQTNoErr);
        ASSERT_EQ(manager->CloseMovieStorage(), kQTNoErr);
        const auto read = qelsim::ReadQtMovie(movie);
        const auto* sound = read.Find(kQTSoundMediaType);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->timeScale, 48000);
        const auto probe = qeltest::RunProcess(
            {"ffprobe", "-v", "error", "-enable_drefs", "1", "-show_entries",
             "stream=codec_type,sample_rate,channels", "-of", "csv=p=0", movie});
        EXPECT_EQ(probe.out, "audio,48000,2\n") << probe.err;
    }
}

}  // namespace
