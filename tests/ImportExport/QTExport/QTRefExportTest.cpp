// The QuickTime reference export of a track group over real source files:
// the movie's time base, tracks, timecode and edits, its samples against the
// source frames, the audio mix-down file beside it, the range rules, and the
// refusals and failures, after each of which neither the movie nor a
// mix-down file this export made is left in the folder.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "engine/ATrack.h"
#include "engine/DIDDescriptor.h"
#include "engine/IExportSetting.h"
#include "engine/MobManager.h"
#include "engine/ProjectGlobals.h"
#include "engine/ReferenceExportQueries.h"
#include "engine/Timecode.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Kit.h"
#include "qelsim/NetShares.h"
#include "qelsim/Qt.h"
#include "qelsim/ReferenceExport.h"

#include "ImportExport/QTExport/QTRefExport.h"
#include "ImportExport/common/ExportCommon.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/RaisedCode.h"
#include "support/RefMovies.h"
#include "support/SourceFiles.h"
#include "support/TempDir.h"

namespace {

using QTWrapper::kQTSoundMediaType;
using QTWrapper::kQTVideoMediaType;
using qeltest::SequenceBuilder;

constexpr uint32_t kTimecodeMediaType = 0x746D6364;  // 'tmcd'
constexpr uint32_t kXdcamHD25 = 4003;               // not in reference movies
constexpr uint32_t kAvcLongG = 4301;                // no QuickTime codec at all
constexpr const char* kColourKey = "Export_StopIf_Color_Will_Not_Seen_In_Quick_Time_Reference";

struct RateCase {
    ExactEditRate_t rate;
    double trueRate;
    int32_t timeScale;
};

// The result is rounded because 2997 / (30000 / 1001) is 99.9999, which truncation would turn into
// 99. The three rates give 100, 100 and 25 units.
int32_t FrameUnits(const RateCase& c) {
    return static_cast<int32_t>(std::lround(c.timeScale / c.trueRate));
}

// The export takes a plain function pointer for the volume lookup, which cannot capture a fixture,
// so the group travels through this global. Configure sets it and TearDown clears it before the
// fixture's group is destroyed.
VolumeGroup* g_volumeGroup = nullptr;
VolumeGroup* VolumeGroupOf(AComponent*) { return g_volumeGroup; }
// Stands in for a lookup that fails by raising. The return after the raise satisfies the
// function's type.
VolumeGroup* NameTooLong(AComponent*) {
    +XError("QT_NAME_TOO_LONG");
    return nullptr;
}

// The arguments of one export that the tests vary.
struct Options {
    int32_t in = 0;
    // An out of -1 means the end of the group: the clamping test expects 44 of 49 frames for a
    // range of 5 to -1.
    int32_t out = -1;
    bool renderEffects = true;
    bool mixdownAudio = true;
    int16_t aspect = 0;
    bool networkReferences = false;
    bool allowShareCreation = false;
    bool keepTrackState = true;
    VolumeGroupForFn volumeGroupFor = &VolumeGroupOf;
    // Null is the interactive mode, in which a problem may bring up a dialog. With a set, even an
    // empty one, the refusals come as errors without a dialog.
    std::set<std::string>* stopIfs = nullptr;
};

using qeltest::Edit;
using qeltest::EditsOf;
using qeltest::FrameMd5s;

// Whether a data reference of the track names the file.
bool References(const qelsim::QtReadTrack& track, const std::string& fileName) {
    // Compares the end of the reference, since the folder in front differs from run to run. The
    // size check comes first because the subtraction would wrap for a reference shorter than the
    // name. Callers put a slash before the name so that a longer file name with the same ending
    // does not match.
    return std::any_of(track.dataRefs.begin(), track.dataRefs.end(), [&](const std::string& ref) {
        return ref.size() >= fileName.size() &&
               ref.compare(ref.size() - fileName.size(), fileName.size(), fileName) == 0;
    });
}

// The paths the data references were made with (quoted as the call log has them).
std::vector<std::string> ReferencedPaths() {
    std::vector<std::string> paths;
    // Both calls have the path as their first argument. The list keeps the order of the calls and
    // repeats a path for each reference made to it, so a caller that wants the distinct files has
    // to reduce it.
    for (const auto& call : qelsim::CallLogOf("qt")) {
        if (call.call == "AddMediaDataRef" || call.call == "CreateRefTrackFromAudioMix")
            paths.push_back(call.arguments.at(0));
    }
    return paths;
}

std::string Probe(const std::string& movie, const std::string& entries) {
    const auto run = qeltest::RunProcess({"ffprobe", "-v", "error", "-enable_drefs", "1",
                                          "-show_entries", entries, "-of", "csv=p=0", movie});
    // A failed probe is reported with ffprobe's own error, since the comparison of the output
    // alone would show just a missing or shortened text.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

class RefExportBase : public testing::Test {
protected:
    // Puts the process-wide target format, the volume lookup and the warning flag into a known
    // state for one test. It runs before the sequence is built.
    void Configure(double trueRate) {
        QelTargetFormat target;
        target.trueRate = trueRate;
        qelsim::SetTargetFormat(target);
        m_setting.SetInt(IExportSetting::kKeyAudioSampleRate, 48000);
        // The size is in bytes: 2 gives the 16-bit pcm_s16le mix-down that the tests expect.
        m_setting.SetInt(IExportSetting::kKeyAudioSampleSize, 2);
        // The volume group lies in the test's own folder, so rendered effects appear beside the
        // sources, which is why Outputs has to filter them out.
        m_volumeGroup = std::make_unique<VolumeGroup>(m_dir.path());
        g_volumeGroup = m_volumeGroup.get();
        sWarnZulMedia = true;
    }
    // Whatever a test or an export left in the globals is undone here, so that the next test does
    // not start with a pointer to this fixture's setting or volume group.
    void TearDown() override {
        // The export keeps the setting as the process's cached one.
        SetCachedExportSetting(nullptr);
        g_volumeGroup = nullptr;
        sWarnZulMedia = true;
    }

    void Export(ATrackGroup* group, const Options& o, const std::string& movie = "ref.mov") {
        const PrecomputeChooser chooser(0);
        std::unique_ptr<AFileLocator> location(AFileLocator::New());
        location->SetPath(HostPath(movie).c_str());
        // Cleared before the call because a test may export more than once, and the flag has to
        // speak for the latest export.
        m_effectsRendered = false;
        // Many neighbouring arguments are plain booleans that the compiler cannot tell apart, so a
        // new option has to be matched to its place in the declaration. The literals are the ones
        // no test here varies.
        QTCompExportTrackGroup(group, 1, &chooser, o.in, o.out, location.get(), o.keepTrackState,
                               false, o.renderEffects, o.mixdownAudio, false, o.aspect, false,
                               false, o.networkReferences, o.allowShareCreation, false, 0, 0,
                               o.volumeGroupFor, &m_effectsRendered, nullptr, &m_setting,
                               o.stopIfs);
    }
    // The code an export raised ("" when it returned).
    std::string Refusal(ATrackGroup* group, const Options& o) {
        return qeltest::RaisedCode([&] { Export(group, o); });
    }
    // The path as the export is to see it. The share fixture overrides this with a drive path,
    // while m_movie stays the local path that the probes open.
    virtual std::string HostPath(const std::string& name) const { return m_dir / name; }

    // The names in the folder other than the source files and the renders.
    std::set<std::string> Outputs() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            const std::string name = entry.path().filename().string();
            // Rendered effects are told apart by their Render_ prefix, so neither a source nor an
            // expected output may be given such a name.
            if (m_sources.count(name) == 0 && name.rfind("Render_", 0) != 0) names.insert(name);
        }
        return names;
    }
    // Must run after the sources are made and before the export, or the export's own files would
    // count as sources and vanish from Outputs. Names are added to the set, so a test that makes
    // further sources can call it again.
    void NoteSources() {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            m_sources.insert(entry.path().filename().string());
    }

    TempDir m_dir;
    std::string m_movie = m_dir / "ref.mov";
    IExportSetting m_setting;
    std::unique_ptr<VolumeGroup> m_volumeGroup;
    std::set<std::string> m_sources;
    bool m_effectsRendered = false;
};

class RefExport : public RefExportBase, public testing::WithParamInterface<RateCase> {
protected:
    void SetUp() override {
        Configure(GetParam().trueRate);
        m_ref = qeltest::BuildRefSequence(GetParam().rate, m_dir.path());
        // The group starts at 01:00:10:00, counted without dropped frames. A start other than zero
        // shows that the movie's timecode comes from the sequence.
        m_ref.sequence->SetStartTimecode(TCConstruct(1, 0, 10, 0, FpsOf(), false));
        NoteSources();
    }
    // Timecode counts whole frames, so 29.97 becomes 30 here.
    uint32_t FpsOf() const { return static_cast<uint32_t>(std::lround(GetParam().trueRate)); }

    qeltest::RefSequence m_ref;
};

TEST_P(RefExport, TheStandardSequenceBecomesAMovieOfReferencesWithItsMixdown) {
    ASSERT_NO_THROW(Export(m_ref.sequence.get(), {}));
    EXPECT_TRUE(m_effectsRendered);
    EXPECT_EQ(Outputs(), (std::set<std::string>{"ref.mov", "ref.wav"}));
    const int32_t f = FrameUnits(GetParam());
    const std::string scale = std::to_string(GetParam().timeScale);

    // The peer: the movie's time base, its tracks and the timecode.
    EXPECT_EQ(Probe(m_movie, "stream=codec_type,time_base"),
              "audio,1/48000\nvideo,1/" + scale + "\ndata,1/" + scale + "\n");
    // One line is printed for each stream. The sound stream has no timecode, hence the empty first
    // line, and the video and the timecode track both report the start.
    EXPECT_EQ(Probe(m_movie, "stream_tags=timecode"), "\n01:00:10:00\n01:00:10:00\n");

    const auto movie = qelsim::ReadQtMovie(m_movie);
    EXPECT_EQ(movie.timeScale, GetParam().timeScale);
    const auto* video = movie.Find(kQTVideoMediaType);
    ASSERT_NE(video, nullptr);
    // Every segment in place, the filler an empty edit, both effects rendered.
    EXPECT_EQ(EditsOf(*video), (std::vector<Edit>{{0, 10 * f, true},
                                                  {10 * f, 8 * f, true},
                                                  {18 * f, 5 * f, false},
                                                  {23 * f, 6 * f, true},
                                                  {29 * f, 8 * f, true},
                                                  {37 * f, 3 * f, true},
                                                  {40 * f, 3 * f, true},
                                                  {43 * f, 6 * f, true}}));
    // One sample for each frame that has media: the 49 frames less the 5 of the filler.
    EXPECT_EQ(video->samples.size(), 44u);
    // One sound track: the mix-down file's, which no audio track is beside.
    const auto* sound = movie.Find(kQTSoundMediaType);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(movie.Find(kQTSoundMediaType, 1), nullptr);
    EXPECT_TRUE(References(*sound, "/ref.wav"));
    ASSERT_NE(movie.Find(kTimecodeMediaType), nullptr);

    // The mix-down file: stereo, 48 kHz, 16 bits, the whole sequence long.
    const std::string mix = m_dir / "ref.wav";
    const auto probe = qeltest::ProbeMedia(mix);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_EQ(probe.Stream("audio")->codecName, "pcm_s16le");
    EXPECT_EQ(probe.Stream("audio")->sampleRate, 48000);
    EXPECT_EQ(probe.Stream("audio")->channels, 2);
    // The sequence is 49 frames long, which is 1.96 seconds at 25 fps. MediaInfo reports
    // milliseconds, hence the factor of 1000 below.
    const double seconds = 49.0 / GetParam().trueRate;
    EXPECT_NEAR(probe.Stream("audio")->duration, seconds, 0.001);
    const auto info = qeltest::RunMediaInfo(mix);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("Audio", "SamplingRate"), "48000");
    EXPECT_EQ(info.Get("Audio", "Channel(s)"), "2");
    EXPECT_EQ(info.Get("Audio", "BitDepth"), "16");
    EXPECT_NEAR(std::stod(info.Get("Audio", "Duration")), seconds * 1000.0, 1.0);
}

TEST_P(RefExport, TheSamplesAreTheSourceFramesOverTheRange) {
    SequenceBuilder b(GetParam().rate);
    qeltest::SourceFiles files(b, m_dir.path());
    AComposition* a = files.Video("c", 40);
    AComposition* s = files.Audio("t", 40, 2, 48000, 24);
    // On the timeline, source frames 0 to 9 lie at 0 to 9, the filler at 10 to 14 and source
    // frames 20 to 29 at 15 to 24.
    b.Video(1).Clip(a, 0, 10).Filler(5).Clip(a, 20, 10);
    b.Audio(1).Clip(s, 0, 25);
    const qeltest::Sequence seq = b.Build();
    Options o;
    o.in = 2;
    // The out point is exclusive, so the range is frames 2 to 21, 20 in all, and cuts into both
    // clips.
    o.out = 22;
    ASSERT_NO_THROW(Export(seq.get(), o));

    const auto source = FrameMd5s({"-i", files.PosixPath("c.mov")}, "0:v:0");
    ASSERT_EQ(source.size(), 40u);
    // The first clip gives source frames 2 to 9. The second starts at timeline frame 15 and is cut
    // at 22, which leaves 7 frames, 20 to 26. The filler adds no sample.
    std::vector<std::string> expected(source.begin() + 2, source.begin() + 10);
    expected.insert(expected.end(), source.begin() + 20, source.begin() + 27);
    // The edit list is ignored so that ffmpeg delivers the stored samples as they are, without
    // acting on the empty edit. The edits are checked separately below.
    EXPECT_EQ(FrameMd5s({"-enable_drefs", "1", "-ignore_editlist", "1", "-i", m_movie}, "0:v:0"), expected);
    const int32_t f = FrameUnits(GetParam());
    const auto movie = qelsim::ReadQtMovie(m_movie);
    ASSERT_NE(movie.Find(kQTVideoMediaType), nullptr);
    // Edit starts count from the in point and not from the start of the sequence: 8 frames of
    // media, 5 of filler and 7 of media make up the 20.
    EXPECT_EQ(EditsOf(*movie.Find(kQTVideoMediaType)),
              (std::vector<Edit>{{0, 8 * f, true}, {8 * f, 5 * f, false}, {13 * f, 7 * f, true}}));

    // The mix-down covers the range at the setting's rate and sample size.
    const auto probe = qeltest::ProbeMedia(m_dir / "ref.wav");
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_EQ(probe.Stream("audio")->codecName, "pcm_s16le");
    // 20 frames are 0.8 seconds at 25 fps. The audio clip reaches to frame 25, so the length is
    // set by the range and not by the clip.
    EXPECT_NEAR(probe.Stream("audio")->duration, 20.0 / GetParam().trueRate, 0.001);
}

TEST_P(RefExport, WithoutMixdownEveryAudioTrackIsItsOwnReferenceTrack) {
    Options o;
    o.mixdownAudio = false;
    ASSERT_NO_THROW(Export(m_ref.sequence.get(), o));
    EXPECT_EQ(Outputs(), (std::set<std::string>{"ref.mov"}));
    const auto movie = qelsim::ReadQtMovie(m_movie);
    const int32_t f = FrameUnits(GetParam());
    // Both audio tracks play the same source and so have the same edits: 20 frames, a gap of 5 and
    // 24 frames, 49 in all. They refer to the source file directly, because no mix-down exists.
    for (int n = 0; n < 2; ++n) {
        const auto* sound = movie.Find(kQTSoundMediaType, n);
        ASSERT_NE(sound, nullptr) << n;
        EXPECT_EQ(EditsOf(*sound), (std::vector<Edit>{{0, 20 * f, true},
                                                      {20 * f, 5 * f, false},
                                                      {25 * f, 24 * f, true}}))
            << n;
        EXPECT_TRUE(References(*sound, "/s.wav"));
    }
    EXPECT_EQ(movie.Find(kQTSoundMediaType, 2), nullptr);
    // With no mix-down track made up front, the video track comes first here, the reverse of the
    // order in the mix-down test.
    EXPECT_EQ(Probe(m_movie, "stream=codec_type"), "video\naudio\naudio\ndata\n");
}

TEST_P(RefExport, TheRangeIsClampedToTheGroup) {
    struct Case {
        int32_t in, out;
        int32_t frames;  // of the video track; 0: no video track
    };
    // The group is 49 frames long. Starting at 5 leaves 44, an out point of 200 is cut back to 49,
    // and an in point of 100 lies past the end and leaves an empty range, which still makes a
    // movie.
    for (const Case c : {Case{5, -1, 44}, Case{0, 200, 49}, Case{100, -1, 0}}) {
        SCOPED_TRACE(std::to_string(c.in) + "," + std::to_string(c.out));
        Options o;
        o.in = c.in;
        o.out = c.out;
        o.renderEffects = false;
        ASSERT_NO_THROW(Export(m_ref.sequence.get(), o));
        const auto movie = qelsim::ReadQtMovie(m_movie);
        const auto* video = movie.Find(kQTVideoMediaType);
        EXPECT_NE(movie.Find(kTimecodeMediaType), nullptr);
        if (c.frames == 0) {
            // An empty range: every finishing step, no track with media.
            EXPECT_EQ(video, nullptr);
            // The mix-down is on in these exports, so this also shows that an empty range yields
            // no sound track. The timecode track is expected all the same.
            EXPECT_EQ(movie.Find(kQTSoundMediaType), nullptr);
            continue;
        }
        ASSERT_NE(video, nullptr);
        int64_t duration = 0;
        // Empty edits are counted too, so the sum is the length of the range and not just of the
        // frames with media.
        for (const auto& e : video->edits) duration += e.duration;
        EXPECT_EQ(duration, int64_t(c.frames) * FrameUnits(GetParam()));
    }
}

TEST_P(RefExport, AMixdownNameInUseGetsAUniqueNameAndTheFileInUseStays) {
    {
        // The stream is a temporary that is flushed and closed at the end of the statement, so the
        // text is on disk before the export looks for a free name.
        std::ofstream(m_dir / "ref.wav") << "keep";
    }
    ASSERT_NO_THROW(Export(m_ref.sequence.get(), {}));
    // The movie keeps its name and the mix-down moves to ref_1.wav. The text read back below shows
    // that the old file was not opened for writing.
    EXPECT_EQ(Outputs(), (std::set<std::string>{"ref.mov", "ref.wav", "ref_1.wav"}));
    std::ifstream kept(m_dir / "ref.wav");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
    const auto movie = qelsim::ReadQtMovie(m_movie);
    ASSERT_NE(movie.Find(kQTSoundMediaType), nullptr);
    // The leading slash and the number matter: the movie has to refer to the new file and not to
    // the one that already had the name.
    EXPECT_TRUE(References(*movie.Find(kQTSoundMediaType), "/ref_1.wav"));

    // No unique name: the export stops and deletes neither file in use.
    qelsim::PlanFault("engine", "MakeUniqueName", 1);
    EXPECT_EQ(Refusal(m_ref.sequence.get(), {}),
              "Could not create unique audio mixdown file!\nTry again with a different name or "
              "location.");
    // The movie of the first export is gone as well, since the second one used the same path and
    // removes the movie when it fails. The two sound files stay, as the failed export made
    // neither.
    EXPECT_EQ(Outputs(), (std::set<std::string>{"ref.wav", "ref_1.wav"}));
}

TEST_P(RefExport, TheAspectIsSetOnlyFor4By3And16By9) {
    struct Case {
        int16_t aspect;
        std::string call;  // "" none
    };
    for (const Case& c : {Case{1, "SetAspectRatio(4, 3)"}, Case{2, "SetAspectRatio(16, 9)"},
                          Case{0, ""}, Case{3, ""}}) {
        SCOPED_TRACE(c.aspect);
        // The call log keeps growing over the exports of this loop, so the search starts where the
        // log ended before this one. Otherwise the call made for aspect 1 would be found again in
        // the later cases.
        const size_t before = qelsim::CallLogOf("qt").size();
        Options o;
        o.aspect = c.aspect;
        o.renderEffects = false;
        o.mixdownAudio = false;
        ASSERT_NO_THROW(Export(m_ref.sequence.get(), o));
        std::vector<std::string> calls;
        const auto log = qelsim::CallLogOf("qt");
        for (size_t i = before; i < log.size(); ++i) {
            if (log[i].call == "SetAspectRatio") calls.push_back(log[i].Text());
        }
        // Comparing the whole list also catches a second call for the same export.
        EXPECT_EQ(calls, c.call.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.call});
    }
}

TEST_P(RefExport, StopIfsReachTheRenderingAndNoDialogIsShown) {
    // The set is empty on purpose: its presence alone turns the dialogs off, with no stop
    // condition asked for.
    std::set<std::string> stopIfs;
    Options o;
    o.stopIfs = &stopIfs;
    ASSERT_NO_THROW(Export(m_ref.sequence.get(), o));
    const auto renders = qelsim::EngineCallsStartingWith("PreComputeEffectRange");
    // The standard sequence has two effects, and each is rendered by one call. The set has to
    // reach both, since a rendering could otherwise ask the user a question.
    ASSERT_EQ(renders.size(), 2u);
    for (const auto& call : renders) EXPECT_NE(call.find(",stopIfs"), std::string::npos) << call;
    EXPECT_TRUE(qelsim::Dialogs().empty());
    // The render progress is reported around each search and cleared after it.
    const auto progress = qelsim::EngineCallsStartingWith("SetPrecomputeCompletionState");
    ASSERT_FALSE(progress.empty());
    // The last report must be the cleared one, or the progress display would keep showing a
    // rendering that is over.
    EXPECT_EQ(progress.back(), "SetPrecomputeCompletionState(0,0)");
}

TEST_P(RefExport, TheMixdownHasTheChannelsOfTheGroupsLayout) {
    struct Case {
        int32_t layout;
        int channels;
    };
    // The layout is a property of the group and not of the export's options: value 0 gives 2
    // channels, 4 gives 6 and 5 gives 8.
    for (const Case c : {Case{0, 2}, Case{4, 6}, Case{5, 8}}) {
        SCOPED_TRACE(c.layout);
        qelsim::SetAudioChannelLayout(m_ref.sequence.get(), c.layout);
        Options o;
        o.renderEffects = false;
        ASSERT_NO_THROW(Export(m_ref.sequence.get(), o));
        const auto probe = qeltest::ProbeMedia(m_dir / "ref.wav");
        ASSERT_TRUE(probe.ok) << probe.error;
        ASSERT_NE(probe.Stream("audio"), nullptr);
        EXPECT_EQ(probe.Stream("audio")->channels, c.channels);
        const auto info = qeltest::RunMediaInfo(m_dir / "ref.wav");
        EXPECT_EQ(info.Get("Audio", "Channel(s)"), std::to_string(c.channels));
        // The file is removed so that the next export can use the plain name again. If it stayed,
        // the new mix-down would become ref_1.wav and the probe would read the old channel count.
        std::filesystem::remove(m_dir / "ref.wav");
    }
}

TEST_P(RefExport, WithoutKeepTrackStateEachTrackIsWrittenWithItsStateValueCleared) {
    // A value other than 0 is needed on the first track to tell the clearing and the restoring
    // apart.
    CMSetTrackStateValue(m_ref.sequence.get(), 0, 7);
    Options o;
    o.keepTrackState = false;
    o.renderEffects = false;
    o.mixdownAudio = false;
    ASSERT_NO_THROW(Export(m_ref.sequence.get(), o));
    EXPECT_EQ(CMGetTrackStateValue(m_ref.sequence.get(), 0), 7);
    // The video track, then the two audio tracks: cleared, written, put back.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("CMSetTrackStateValue"),
              (std::vector<std::string>{"CMSetTrackStateValue(0,7)", "CMSetTrackStateValue(0,0)",
                                        "CMSetTrackStateValue(0,7)", "CMSetTrackStateValue(1,0)",
                                        "CMSetTrackStateValue(1,0)", "CMSetTrackStateValue(2,0)",
                                        "CMSetTrackStateValue(2,0)"}));
}

INSTANTIATE_TEST_SUITE_P(Rates, RefExport,
                         testing::Values(RateCase{ER_25, 25.0, 2500},
                                         RateCase{ER_29_97, 30000.0 / 1001.0, 2997},
                                         RateCase{ER_24, 24.0, 600}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(info.param.timeScale);
                         });

// Data references through the network share of the sources' drive.
class RefExportOverAShare : public RefExportBase {
protected:
    void SetUp() override {
        // One rate is enough here, since the form of the paths does not depend on it.
        Configure(25.0);
        // The sequence is built with its sources addressed on drive M, and the share is then added
        // for that same letter. The export has to connect the two by the letter.
        m_ref = qeltest::BuildRefSequence(ER_25, m_dir.path(), 'M');
        qelsim::AddNetworkShare('M', "\\\\SRV\\media");
        NoteSources();
    }
    std::string HostPath(const std::string& name) const override { return "M:\\" + name; }
    qeltest::RefSequence m_ref;
};

TEST_F(RefExportOverAShare, NetworkReferencesNameTheShare) {
    Options o;
    o.networkReferences = true;
    ASSERT_EQ(Refusal(m_ref.sequence.get(), o), "");
    // The sources on the drive through its share; the renders lie elsewhere,
    // and the mix-down track takes the file's own path.
    std::vector<std::string> onTheDrive;
    for (const std::string& path : ReferencedPaths()) {
        // The quotes of the log are part of the strings, so the search is for the name anywhere in
        // the path.
        if (path.find("Render_") == std::string::npos) onTheDrive.push_back(path);
    }
    // A source used by several clips is referenced several times. std::unique removes neighbouring
    // duplicates only, so the list is sorted first, which also makes the expected order fixed.
    std::sort(onTheDrive.begin(), onTheDrive.end());
    onTheDrive.erase(std::unique(onTheDrive.begin(), onTheDrive.end()), onTheDrive.end());
    // The three sources appear under the share's name, while the mix-down keeps its drive path. An
    // M sorts before a backslash, so that path comes first.
    EXPECT_EQ(onTheDrive, (std::vector<std::string>{
                              "\"M:\\ref.wav\"", "\"\\\\SRV\\media\\a.mov\"",
                              "\"\\\\SRV\\media\\b.mov\"", "\"\\\\SRV\\media\\r.mov\""}));
    const auto movie = qelsim::ReadQtMovie(m_movie);
    ASSERT_NE(movie.Find(kQTVideoMediaType), nullptr);
    EXPECT_TRUE(References(*movie.Find(kQTVideoMediaType), "/a.mov"));
    // The drive already has a share and the option to create one is off, so the export must make
    // do with the existing one.
    EXPECT_TRUE(qelsim::CreatedNetworkShares().empty());
}

// One clip of media of a compression that is not a real file, after a real clip.
struct CodecClip {
    CodecClip(SequenceBuilder& b, qeltest::SourceFiles& files, uint32_t compressionId,
              bool nested = false) {
        // The real clip fills frames 0 to 9, so the unusual media starts at frame 10. A range that
        // ends at 10 therefore leaves it out, which the codec gate test uses.
        AComposition* a = files.Video("a", 20);
        DCDCIDescriptor* desc = DCDCIDescriptor::New(ER_25, 20);
        desc->SetVideoVitals({540, 1440, compressionId, kVideoFormat_1080i, 2});
        AComposition* media = b.Media(desc);
        if (nested) {
            // The same media at the same timeline position, but one level down inside a group. A
            // check that looks at the top-level clips alone would miss it.
            auto group = b.Nested();
            group.Video(1).Clip(media, 0, 5);
            b.Video(1).Clip(a, 0, 10).Group(group);
        } else {
            b.Video(1).Clip(a, 0, 10).Clip(media, 0, 5);
        }
        seq = b.Build();
    }
    qeltest::Sequence seq;
};

class RefExportRefusals : public RefExportBase {
protected:
    void SetUp() override {
        Configure(25.0);
        m_ref = qeltest::BuildRefSequence(ER_25, m_dir.path());
        // Called after the reference sequence is built, so that in these tests an empty Outputs
        // means the export left nothing of its own.
        NoteSources();
    }
    qeltest::RefSequence m_ref;
};

// Every refusal and failure leaves neither the movie nor the mix-down file.
TEST_F(RefExportRefusals, EachLeavesNoMovieAndNoMixdown) {
    std::set<std::string> stopIfs;
    struct Case {
        const char* name;
        // The IXA link is a lasting state of the media and would make the following cases fail
        // too, so it is taken back. The planned faults concern a single call, and their functions
        // do nothing when passed false.
        std::function<void(bool)> plan;  // true: plan it, false: take it back
        std::string code;
        Options options;
    };
    Options withStopIfs;
    withStopIfs.stopIfs = &stopIfs;
    Options mixOnly;
    // With rendering off, the export gets to the mix-down and the later steps directly, so these
    // cases strike at the stage they are named for.
    mixOnly.renderEffects = false;
    // The cases fail at different depths: before the movie exists, while its storage is created,
    // in the mix-down, in a track after it, at the final update and on a cancel. A new way to fail
    // inside the export belongs in this table.
    const Case cases[] = {
        {"IXA media",
         [&](bool on) { qelsim::SetMobLinkedViaIXA(m_ref.b->GetMobID(), on); },
         "QuickTime reference exports cannot be performed on clips linked via IXA or on "
         "sequences containing media linked via IXA.",
         {}},
        {"movie storage", [](bool on) { if (on) qelsim::PlanFault("qt", "CreateMovieStorage", 1,
                                                  qelsim::FaultAction::Answer(-50)); },
         "CREATE_MOVIE_STORAGE_FAILED", {}},
        {"inside the mix-down",
         [](bool on) { if (on) qelsim::PlanFault("qt", "CreateRefTrackFromAudioMix", 1,
                                qelsim::FaultAction::Answer(-50)); },
         "QTWCreateRefTrackFromAudioMix failed", mixOnly},
        {"a track writer after the mix-down",
         [](bool on) {
             // The mix-down track is made by a call of its own, so the first NewMovieTrack comes
             // after it. By then the mix-down file is on disk, and the export has to delete it as
             // well as the movie.
             if (on) qelsim::PlanFault("qt", "NewMovieTrack", 1, qelsim::FaultAction::Answer(-50));
         },
         "NEW_MOVIE_TRACK_FAILED", mixOnly},
        {"movie update",
         [](bool on) { if (on) qelsim::PlanFault("qt", "UpdateMovieInStorage", 1,
                                qelsim::FaultAction::Answer(-50)); },
         "UPDATE_MOVIE_RESOURCE_FAILED", mixOnly},
        {"a cancel at the progress bar",
         [](bool on) { if (on) qelsim::PlanFault("core", "DisplayTherm", 1); },
         "BASE_USER_ABORT", mixOnly},
        {"a rendering cancelled",
         [](bool on) { if (on) qelsim::PlanFault("engine", "PreComputeEffectRange", 1); },
         "BASE_USER_ABORT", withStopIfs},
    };
    // The cases share one folder and one sequence, so a file left behind by one case would also
    // fail the checks of those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plan(true);
        EXPECT_EQ(Refusal(m_ref.sequence.get(), c.options), c.code);
        c.plan(false);
        EXPECT_EQ(Outputs(), std::set<std::string>{});
        // The failures arrive as errors for the caller to present; the export itself shows
        // nothing.
        EXPECT_TRUE(qelsim::Dialogs().empty());
    }
}

TEST_F(RefExportRefusals, ANameTooLongIsRaisedAndTheWarningComesBackForTheNextExport) {
    // Configure has set the flag to true, so it is turned off here first. Otherwise the check at
    // the end would pass even if the export did not touch it.
    sWarnZulMedia = false;
    Options o;
    o.volumeGroupFor = &NameTooLong;
    // The lookup raises its own code, and the export must pass it on unchanged.
    EXPECT_EQ(Refusal(m_ref.sequence.get(), o), "QT_NAME_TOO_LONG");
    EXPECT_EQ(Outputs(), std::set<std::string>{});
    EXPECT_TRUE(sWarnZulMedia.load());
}

TEST_F(RefExportRefusals, AMovieThatCannotBeClosedIsDeletedAndTheFirstErrorWins) {
    // Only the closing fails here, after the movie has been written in full. The export still
    // counts as failed, and the finished file is deleted.
    qelsim::PlanFault("qt", "CloseMovieStorage", 1, qelsim::FaultAction::Answer(-50));
    EXPECT_EQ(Refusal(m_ref.sequence.get(), {}), "QTWCloseMovieStorage Failed!");
    EXPECT_EQ(Outputs(), std::set<std::string>{});

    qelsim::PlanFault("qt", "UpdateMovieInStorage", 1, qelsim::FaultAction::Answer(-50));
    // Two faults are planned together: the update fails, and then the close in the clean-up fails
    // too. The caller must be told of the update, which is the cause, and not of the later
    // failure.
    qelsim::PlanFault("qt", "CloseMovieStorage", 1, qelsim::FaultAction::Answer(-50));
    EXPECT_EQ(Refusal(m_ref.sequence.get(), {}), "UPDATE_MOVIE_RESOURCE_FAILED");
    EXPECT_EQ(Outputs(), std::set<std::string>{});
}

TEST_F(RefExportRefusals, TheCodecGateLooksAtTheClampedRangeOnly) {
    SequenceBuilder b(ER_25);
    qeltest::SourceFiles files(b, m_dir.path());
    const CodecClip xdcam(b, files, kXdcamHD25);
    // This test has added sources of its own to the folder, so they are noted as well; otherwise
    // they would show up as outputs.
    NoteSources();
    const std::string gate =
        "Some Long GOP or HexrUncompressed media can not be exported using QuickTime "
        "Reference.\nYou need to export the media as a custom QuickTime Movie.";
    std::set<std::string> stopIfs;
    Options o;
    o.stopIfs = &stopIfs;
    // With a set of stop conditions the refusal is the text itself. The same text appears in the
    // dialog further down, where the error is just a user abort.
    EXPECT_EQ(Refusal(xdcam.seq.get(), o), gate);
    EXPECT_TRUE(qelsim::Dialogs().empty());
    EXPECT_EQ(Outputs(), std::set<std::string>{});
    // Interactive: the dialog, then a user abort.
    qelsim::ScriptDialogAnswer("Cancel");
    EXPECT_EQ(Refusal(xdcam.seq.get(), {}), "BASE_USER_ABORT");
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text, gate);
    // Cancel is the sole button, so the user can read the message but cannot choose to go on.
    EXPECT_EQ(qelsim::Dialogs()[0].buttons, "Cancel");
    EXPECT_EQ(Outputs(), std::set<std::string>{});
    // The media lies after the range: the movie is made.
    o.out = 10;
    ASSERT_NO_THROW(Export(xdcam.seq.get(), o));
    // No mix-down file appears although the option is on, because this sequence has no audio
    // track.
    EXPECT_EQ(Outputs(), std::set<std::string>{"ref.mov"});
}

TEST_F(RefExportRefusals, MediaWithoutACodecInANestedGroupIsRefusedWithoutADialog) {
    SequenceBuilder b(ER_25);
    qeltest::SourceFiles files(b, m_dir.path());
    // The last argument puts the media into a nested group, so the check has to descend into
    // groups to find it.
    const CodecClip avc(b, files, kAvcLongG, true);
    NoteSources();
    std::set<std::string> stopIfs;
    Options o;
    o.stopIfs = &stopIfs;
    o.mixdownAudio = false;
    EXPECT_EQ(Refusal(avc.seq.get(), o),
              "Some Long GOP or HexrUncompressed media can not be exported using QuickTime "
              "Reference.\nYou need to export the media as a custom QuickTime Movie.");
    EXPECT_TRUE(qelsim::Dialogs().empty());
    EXPECT_EQ(Outputs(), std::set<std::string>{});
    // The warning flag has to be on again after a refused export as well, since it is shared by
    // the whole process.
    EXPECT_TRUE(sWarnZulMedia.load());
}

TEST_F(RefExportRefusals, ColourCorrectionStopsOnlyWhereTheKeyOrTheUserSaysSo) {
    // The attribute goes on the first clip of the video track, which lies inside the exported
    // range.
    m_ref.sequence->GetTrack(0)->GetComponent()->GetComponent(0)->SetIntAttribute(
        "ColorCorrection", 1);
    const std::string stopText =
        "ZQAPI:Export_StopIf_Color_Will_Not_Seen_In_Quick_Time_Reference: Export stopped because "
        "the sequence contains color correction, and it will thus not be seen in the QT "
        "reference";
    std::set<std::string> withKey{kColourKey};
    // This set holds a different key, so it turns the dialogs off without asking for a stop on
    // colour correction. The export then goes through.
    std::set<std::string> withoutKey{"Export_StopIf_Cannot_Export_Mixed_Resolution_Sequence"};
    struct Case {
        std::set<std::string>* stopIfs;
        const char* answer;  // the dialog's, or null: none
        std::string code;
    };
    // The four cases are a set with the key, which stops with a text; a set without it, which goes
    // on; and no set, where the user's answer decides between an abort and a complete export.
    for (const Case& c : {Case{&withKey, nullptr, stopText}, Case{&withoutKey, nullptr, ""},
                          Case{nullptr, "Cancel", "BASE_USER_ABORT"},
                          Case{nullptr, "Continue", ""}}) {
        SCOPED_TRACE(c.code + (c.answer != nullptr ? c.answer : ""));
        // The list of dialogs grows over the loop, so the number is taken before the export and
        // the difference is checked after it.
        const size_t dialogs = qelsim::Dialogs().size();
        std::filesystem::remove(m_movie);
        // The files of a case that succeeded are removed before the next one. A mix-down left in
        // place would push the new one to ref_1.wav and upset the list of outputs.
        std::filesystem::remove(m_dir / "ref.wav");
        if (c.answer != nullptr) qelsim::ScriptDialogAnswer(c.answer);
        Options o;
        o.stopIfs = c.stopIfs;
        EXPECT_EQ(Refusal(m_ref.sequence.get(), o), c.code);
        EXPECT_EQ(qelsim::Dialogs().size() - dialogs, c.answer != nullptr ? 1u : 0u);
        // An empty code means that the export returned, and then both the movie and its mix-down
        // must be there. After a stop of either kind the folder must hold neither.
        const std::set<std::string> left =
            c.code.empty() ? std::set<std::string>{"ref.mov", "ref.wav"} : std::set<std::string>{};
        EXPECT_EQ(Outputs(), left);
    }
}

}  // namespace
