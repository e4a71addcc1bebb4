/*
 * Runs binExportQT2 from end to end and judges the result from outside, through the movie on disk,
 * the dialogs shown and the recorded QuickTime calls. The Driver fixture builds a sequence, the
 * vitals and a setting in Make, Export hands them to the exporter, and ExportCode turns a raised
 * XError into its code so that a test can compare it. Make comes first, because Export reads what
 * it left in the fixture; a test changes the setting between the two. The parametrised suites
 * derive from Driver and cover movies, questions and faults, and the last tests check
 * ComputeTimeScale by itself.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "engine/IExportSetting.h"
#include "engine/QTExportSetting.h"
#include "engine/Timecode.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Kit.h"
#include "qelsim/Media.h"
#include "qelsim/ProjectType.h"
#include "qelsim/Qt.h"

#include "ImportExport/QTExport/QTExportDriver.h"
#include "ImportExport/common/ExportCommon.h"
#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/QtMovies.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

namespace k = QTExportSettingKeys;

constexpr uint32_t kDV25NTSC = 140;
constexpr uint32_t kDV25PAL = 141;
constexpr uint32_t kHexonLB = 1235;
constexpr uint32_t kAvcLongG50 = 4301;
constexpr int32_t kMediaStart = 10;  // the clips start at this frame of their media

// Raw and Jpeg render the small raster with that codec. SameAsSource makes Make set up a whole
// project as well, because the pictures are then copied in the coding of the sequence.
enum class Path { Raw, Jpeg, SameAsSource };

// One rate in the three forms the tests need: the exact one builds the sequence, fps serves the
// sample arithmetic and the target format, and timecodeFps is the whole number of frames a
// timecode second counts, 30 for 29.97.
struct Rate {
    ExactEditRate_t exact;
    double fps;
    int16_t timecodeFps;
};
constexpr Rate k25{ER_25, 25.0, 25};
constexpr Rate k2997{ER_29_97, 30000.0 / 1001.0, 30};
constexpr Rate k23976{ER_23_976, 24000.0 / 1001.0, 24};

// The sequence's video for a same-as-source export, as the project has it.
struct SourceCoding {
    uint32_t compression;
    int16_t width;
    // Height of one field, so the raster is fieldHeight times fields: 288 x 2 = 576 lines for DV
    // PAL, 240 x 2 = 480 for DV NTSC.
    int16_t fieldHeight;
    uint8_t fields;
    videoFormat_t videoFormat;
    projType_t projectType;
};
constexpr SourceCoding kDvPal{kDV25PAL, 720, 288, 2, kVideoFormat_PAL, kProjType_PAL};
constexpr SourceCoding kDvNtsc{kDV25NTSC, 720, 240, 2, kVideoFormat_NTSC, kProjType_NTSC};
constexpr SourceCoding kHexonLB1080p{
    kHexonLB, 256, 144, 1, kVideoFormat_1080p, kProjType_1080p_23_976};
// The small raster of a rendered export's source.
constexpr SourceCoding kRendered{0, 64, 32, 1, kVideoFormat_Other, kProjType_None};

// DV at 25 and 29.97, DNxHR LB at the other rates.
SourceCoding SourceCodingAt(const Rate& rate) {
    // The whole timecode count picks the coding, which avoids comparing floating-point rates; 24
    // is what remains for the last choice.
    if (rate.timecodeFps == 25) return kDvPal;
    return rate.timecodeFps == 30 ? kDvNtsc : kHexonLB1080p;
}

// Exact matches only; a name that is not in the list gives 0.
size_t Count(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

// A sequence of one video clip and two audio tracks of tone, exported by
// binExportQT2 with one setting as both of its settings.
class Driver : public ::testing::Test {
public:
    // Builds the sequence, then the vitals and the setting that Export passes on. It may be called
    // again: the sequence, the vitals, the frame count and the settings named here are replaced,
    // while other settings keep their values. longGopTail and clipCoding are read here, so they
    // must be set before the call.
    void Make(const Rate& rate, int32_t frames, Path path = Path::Raw, int32_t channels = 2) {
        m_frames = frames;
        const bool same = path == Path::SameAsSource;
        const SourceCoding src = same ? SourceCodingAt(rate) : kRendered;
        // The target format, the project type and the capabilities are state outside the fixture,
        // and only a same-as-source export changes them here. They follow src, as the vitals do.
        if (same) {
            QelTargetFormat target;
            target.videoFormat = src.videoFormat;
            target.rasterWidth = src.width;
            target.rasterHeight = src.fieldHeight * src.fields;
            target.trueRate = rate.fps;
            qelsim::SetTargetFormat(target);
            qelsim::SetProjectType(src.projectType);
            // The engine codes the project's own compression.
            qelsim::PlayCapabilities caps = qelsim::DefaultPlayCapabilities();
            caps.compressionIds.insert(src.compression);
            qelsim::SetPlayCapabilities(caps);
        }
        // The clips may differ from the project only for same as source; a rendered case ignores
        // clipCoding.
        const SourceCoding clips = same && clipCoding != nullptr ? *clipCoding : src;
        qeltest::SequenceBuilder b(rate.exact);
        b.SetRaster(clips.width, clips.fieldHeight, clips.fields);
        if (same) b.SetVideoCompression(clips.compression);
        // Twenty frames more than the range: a clip starts at media frame 10, which leaves ten
        // unused frames behind its end.
        AComposition* media = b.VideoMedia(frames + 20);
        if (longGopTail != 0) {
            // The last frame of the range from media the movie cannot hold as it is.
            b.SetVideoCompression(longGopTail);
            // The tail carries on the media frame numbers of the first clip. With 4 frames the
            // first clip shows 10 to 12 and the tail shows 13 of its own media, so the expected
            // picture tags are the same as without a tail. The first media was made before the
            // compression was switched and keeps its own.
            b.Video(1).Clip(media, kMediaStart, frames - 1).Clip(b.VideoMedia(frames + 20),
                                                                  kMediaStart + frames - 1, 1);
        } else {
            b.Video(1).Clip(media, kMediaStart, frames);
        }
        // Each track gets media of its own, so that their tones have different source ids and a
        // mix-up of the channels shows.
        b.Audio(1).Clip(b.AudioMedia(frames + 20), kMediaStart, frames);
        b.Audio(2).Clip(b.AudioMedia(frames + 20), kMediaStart, frames);
        b.StartTimecode(TCConstruct(1, 0, 0, 0, rate.timecodeFps, false));
        seq = b.Build();

        // Taken from src and not from clips: with clipCoding set, the vitals and the clips
        // disagree on purpose. The field height comes before the width in this list.
        vitals = {src.fieldHeight, src.width, src.compression, src.videoFormat, src.fields};
        // Set for same as source too, although the pictures expected there have the size of the
        // vitals and not 64 x 32.
        setting.SetDestWidth(64);
        setting.SetDestHeight(32);
        setting.SetInt(IExportSetting::kKeyKeepsVideoLevels, 1);
        setting.SetInt(IExportSetting::kKeyAudioSampleRate, 48000);
        setting.SetInt(IExportSetting::kKeyAudioSampleSize, 2);
        // Same as source also gets "raw ", so the setting names a codec if the export ends up
        // rendering.
        setting.SetInt(IExportSetting::kKeyCodecFourChar,
                       int32_t(FourCC(path == Path::Jpeg ? "jpeg" : "raw ")));
        // Eight channels ask for 7.1; any other count gives stereo.
        setting.SetAudioMixdownFormat(AudioMixdownFormat_t(channels == 8 ? kMixdown71
                                                                         : kMixdownStereo));
        setting.SetSameAsSource(same);
        setting.SetAspect(1);
    }
    // The cached setting lives outside the fixture, so it is cleared before the next test.
    // TearDown runs before the members are destroyed, while the setting still exists.
    void TearDown() override { SetCachedExportSetting(nullptr); }

    // Exports the frames from in up to out, where -2 stands for the length given to the last Make.
    // The setting goes in twice, and the export may change it, which some tests read back
    // afterwards. An XError passes through, so a test that calls this directly fails on one.
    void Export(IExportProgress* progressObject, int32_t in = 0, int32_t out = -2) {
        std::unique_ptr<AFileLocator> locator(AFileLocator::New());
        locator->SetPath(path.c_str());
        binExportQT2(seq, locator.get(), &setting, in, out == -2 ? m_frames : out, 0, nullptr,
                     &setting, nullptr, nullptr, vitals, progressObject);
    }
    // Gives the code of the XError raised by the export, or an empty string when it went through.
    // Without a progress object the fixture's own recorder is used. Exceptions of other types are
    // not caught.
    std::string ExportCode(IExportProgress* progressObject = nullptr) {
        try {
            Export(progressObject != nullptr ? progressObject : &progress);
        } catch (const XError& e) {
            // Kept for the failure message of a test that expected no error; a later success does
            // not clear it.
            last = e.ExpandText(false);
            return e.GetCode();
        }
        return "";
    }
    std::string last;
    uint32_t longGopTail = 0;  // nonzero: the range's last frame is of this compression
    // The clips' media when they are not of the project's coding (same as source).
    const SourceCoding* clipCoding = nullptr;

    // Must stay above path, which is initialised from it: members are set up in the order of their
    // declaration.
    TempDir dir;
    std::string path = dir / "export.mov";
    qeltest::Sequence seq;
    QTExportSetting setting;
    videoVitals_t vitals;
    qeltest::RecordingProgress progress;
    // Length set by the last Make. It is the default end of Export and the frame count that the
    // dialog tests expect.
    int32_t m_frames = 0;
};

// The rate, channel and path matrix: each movie is read back by ffprobe,
// decoded by ffmpeg to the range's frames and tones, and carries the start
// timecode; fast start puts the movie atom first, so that it plays from a pipe.
struct MatrixCase {
    const char* name;
    Rate rate;
    int32_t channels;
    Path path;
    // Also requested for some same-as-source cases, where the movie atom is still expected behind
    // the media data.
    bool fastStart;
};

class DriverMatrix : public Driver, public testing::WithParamInterface<MatrixCase> {};

TEST_P(DriverMatrix, WritesTheRangeWithItsFramesTonesAndTimecode) {
    const MatrixCase& c = GetParam();
    const int32_t frames = c.path == Path::SameAsSource ? 3 : 5;
    Make(c.rate, frames, c.path, c.channels);
    QTExportSettingQueries::SetFastStart(setting, c.fastStart);
    ASSERT_EQ(ExportCode(), "") << last;

    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->frameCount, frames);
    // The same choice of coding as in Make, so a same-as-source movie is expected as dnxhd at
    // 23.976 and as dvvideo at the other two rates.
    const char* codec = c.path == Path::Raw                         ? "rawvideo"
                        : c.path == Path::Jpeg                      ? "mjpeg"
                        : SourceCodingAt(c.rate).compression == kHexonLB ? "dnxhd"
                                                                        : "dvvideo";
    EXPECT_EQ(video->codecName, codec);
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->channels, c.channels);
    EXPECT_EQ(audio->sampleRate, 48000);
    // Five frames at 25 give 9600 samples. Three frames at 29.97 give 4804.8, which is no whole
    // number, hence the tolerance.
    const double samples = frames * 48000.0 / c.rate.fps;
    EXPECT_NEAR(double(audio->SampleCount()), samples, 2.0);
    ASSERT_NE(probe.Stream("data"), nullptr);
    // The start timecode that Make put on the sequence reads the same at all three rates. ffprobe
    // lists the timecode track as a data stream.
    EXPECT_EQ(probe.Stream("data")->Field("tags.timecode"), "01:00:00:00");

    const auto tags = qeltest::ReadPictureTags(path);
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> expected;
    // Each picture carries the number of its media frame, so five frames must read 10 to 14. A
    // dropped, repeated or shifted frame changes the list even when the count is right.
    for (int32_t f = 0; f < frames; ++f) expected.push_back(kMediaStart + f);
    EXPECT_EQ(tags.Frames(), expected);

    const auto sound = qeltest::DecodeAudio(path, {}, 2);
    ASSERT_TRUE(sound.ok) << sound.error;
    // The sample at which media frame 10 begins: 19200 at 25, 16016 at 29.97 and 20020 at 23.976.
    const int64_t first = std::llround(kMediaStart * 48000.0 / c.rate.fps);
    std::vector<uint32_t> sources;
    // The sequence has two audio tracks, so only the first two channels are looked at, in an
    // eight-channel movie too.
    for (int ch = 0; ch < 2; ++ch) {
        const auto tone = qelsim::LocateTone(sound.Channel(ch).data(), 1000, 48000, 2);
        ASSERT_TRUE(tone) << ch;
        EXPECT_NEAR(double(tone->first), double(first), 1.0) << ch;
        sources.push_back(tone->sourceId);
    }
    EXPECT_NE(sources[0], sources[1]);  // one track a channel

    const std::string atoms = qeltest::TopLevelAtomTypes(path);
    // The order of the names in the string stands for the order of the atoms in the movie. A
    // missing movie atom is found at npos and so does not count as first.
    const bool moovFirst = atoms.find("moov") < atoms.find("mdat");
    // A same-as-source movie is never rewritten here.
    EXPECT_EQ(moovFirst, c.fastStart && c.path != Path::SameAsSource) << atoms;
    if (moovFirst) {
        // ffmpeg cannot seek in its pipe input, so this decodes only if the movie atom arrives
        // before the media data. framemd5 prints one line for each picture, after header lines
        // that begin with '#'.
        const auto piped = qeltest::RunProcess(
            {"sh", "-c", "ffmpeg -v error -f mov -i pipe: -map 0:v:0 -f framemd5 - < '" + path +
                             "'"});
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        int32_t pictures = 0;
        for (size_t at = 0; at < piped.out.size();) {
            // Without a final newline find gives npos, and the minimum turns that into the end of
            // the text, so the last line is counted as well. Empty lines are passed over.
            const size_t end = std::min(piped.out.find('\n', at), piped.out.size());
            if (end > at && piped.out[at] != '#') ++pictures;
            at = end + 1;
        }
        EXPECT_EQ(pictures, frames);
    }

    // MediaInfo is a second reader beside ffprobe and reports the QuickTime container as MPEG-4.
    const auto info = qeltest::RunMediaInfo(path);
    EXPECT_EQ(info.Get("General", "Format"), "MPEG-4");
    EXPECT_EQ(info.Get("Video", "FrameCount"), std::to_string(frames));
}

// Each path meets each rate, and each path runs with 2 and 8 channels and with fast start on and
// off. That takes ten movies where all combinations would be 36. The names become part of the test
// names, so they hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Movies, DriverMatrix,
    testing::Values(MatrixCase{"Raw25Stereo", k25, 2, Path::Raw, true},
                    MatrixCase{"Jpeg25Eight", k25, 8, Path::Jpeg, false},
                    MatrixCase{"Raw2997Eight", k2997, 8, Path::Raw, false},
                    MatrixCase{"Jpeg2997Stereo", k2997, 2, Path::Jpeg, true},
                    MatrixCase{"Raw23976Stereo", k23976, 2, Path::Raw, false},
                    MatrixCase{"Jpeg23976Eight", k23976, 8, Path::Jpeg, true},
                    MatrixCase{"SameAsSource25Stereo", k25, 2, Path::SameAsSource, true},
                    MatrixCase{"SameAsSource2997Eight", k2997, 8, Path::SameAsSource, false},
                    MatrixCase{"SameAsSource23976Stereo", k23976, 2, Path::SameAsSource, true},
                    MatrixCase{"SameAsSource23976Eight", k23976, 8, Path::SameAsSource, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes the component known to the wrapper and the setting's choice.
void UseComponent(QTExportSetting& s, const qelsim::QtExportComponent& component) {
    // A pair that was never added leads to the question about a component that is no longer
    // installed, so the component is registered as well as chosen.
    qelsim::AddQtExportComponent(component);
    QTExportSettingQueries::SetComponent(s, component.subType, component.manufacturer);
}

// Every question of the export, answered from the script.
struct DialogCase {
    const char* name;
    // Runs after the default Make, so its changes win. It gets the fixture too, for cases that
    // alter the vitals or build another sequence with a second Make.
    std::function<void(Driver&, QTExportSetting&)> prepare;
    std::vector<std::string> answers;
    std::vector<std::string> dialogs;  // the start of each text shown, in order
    const char* code;                  // "" when the export goes on to a movie
};

class DriverDialogs : public Driver, public testing::WithParamInterface<DialogCase> {};

// Sets up the case, queues its answers and exports. The dialogs must match in number and order, so
// an extra question fails as surely as a missing one.
TEST_P(DriverDialogs, EachAnswerLeadsWhereItSays) {
    const DialogCase& c = GetParam();
    Make(k25, 4);
    c.prepare(*this, setting);
    for (const std::string& answer : c.answers) qelsim::ScriptDialogAnswer(answer);
    EXPECT_EQ(ExportCode(), c.code);
    const auto shown = qelsim::Dialogs();
    ASSERT_EQ(shown.size(), c.dialogs.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        // A test for the start of the text: rfind from position 0 can match only there and gives
        // npos otherwise.
        EXPECT_EQ(shown[i].text.rfind(c.dialogs[i], 0), 0u) << shown[i].text;
    }
    // A file must be there exactly when no code is expected; a refused export leaves nothing at
    // the path.
    EXPECT_EQ(std::filesystem::exists(path), *c.code == '\0');
    if (*c.code != '\0') return;
    // The export went on: a whole movie, its pictures copied only when the
    // same-as-source choice held.
    const auto probe = qeltest::ProbeMedia(path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->frameCount, m_frames);
    // The export can switch the same-as-source choice off in the setting itself, so the setting is
    // read after the export and must agree with the coding found in the movie.
    EXPECT_EQ(video->codecName == "dvvideo", setting.IsSameAsSource()) << video->codecName;
    if (setting.IsSameAsSource()) {
        // Pictures of the export's own vitals, whatever the clips' coding.
        EXPECT_EQ(video->width, vitals.width);
        EXPECT_EQ(video->height, vitals.fieldHeight * vitals.fieldCount);
    }
    ASSERT_NE(probe.Stream("audio"), nullptr);
    const auto tags = qeltest::ReadPictureTags(path);
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> expected;
    for (int32_t f = 0; f < m_frames; ++f) expected.push_back(kMediaStart + f);
    EXPECT_EQ(tags.Frames(), expected);
}

// The vitals still have compression 0 from the rendered Make, and the case expects that to be
// refused as a codec the movie cannot have.
void SourceCompressionWithoutMovieCodec(Driver&, QTExportSetting& s) { s.SetSameAsSource(true); }

// Only the vitals claim DV PAL; the clips stay as the rendered Make built them. The compression
// therefore has a movie codec, but no clip qualifies, which leads to the fallback question.
void RenderedFallback(Driver& d, QTExportSetting& s) {
    s.SetSameAsSource(true);
    d.vitals.compressionId = kDV25PAL;
    d.vitals.videoFormat = kVideoFormat_PAL;
}

// DV PAL clips in an NTSC project whose vitals are DV NTSC: the clips do not
// qualify, yet the vitals' compression has a movie codec.
void ClipsOfAnotherFormat(Driver& d, QTExportSetting&) {
    // Set before Make, which reads it. The rate of 29.97 makes the project and the vitals DV NTSC.
    d.clipCoding = &kDvPal;
    d.Make(k2997, 4, Path::SameAsSource);
}

// DV that qualifies for same as source, then a frame of AVC long GOP.
void LongGopTail(Driver& d, QTExportSetting&) {
    // Must come before the second Make, which replaces the plain sequence by DV PAL with this last
    // frame.
    d.longGopTail = kAvcLongG50;
    d.Make(k25, 4, Path::SameAsSource);
}

// Only the start of a dialog is compared, so these texts stop before the parts that vary.
const char* const kFallback =
    "Warning: no clips in the sequence were found to have resolutions";
const char* const kLongGop = "Long GOP media export may fail because of using same as source.";

const char* const kNoTracks = "No tracks to export! Please double check that Video And/Or Audio";

INSTANTIATE_TEST_SUITE_P(
    Questions, DriverDialogs,
    testing::Values(
        DialogCase{"CorvaneRaster",
                   [](Driver&, QTExportSetting& s) {
                       // Make asks for a 64 x 32 destination, which is not the one size this codec
                       // accepts.
                       s.SetInt(IExportSetting::kKeyCodecFourChar, int32_t(FourCC("NVUI")));
                   },
                   {"OK"},
                   {"The Nerova Corvane Uncompressed Codec only supports frame size 720x486"},
                   "BASE_USER_ABORT"},
        DialogCase{"UnsupportedSameAsSourceCodec", SourceCompressionWithoutMovieCodec, {"OK"},
                   {"QuickTime Export using "}, "BASE_USER_ABORT"},
        DialogCase{"SameAsSourceFallbackCancelled", RenderedFallback, {"Cancel"},
                   {kFallback}, "BASE_USER_ABORT"},
        DialogCase{"SameAsSourceFallbackContinues", ClipsOfAnotherFormat, {"Continue"},
                   {kFallback}, ""},
        DialogCase{"LongGopWarned", LongGopTail, {"OK"}, {kLongGop}, ""},
        DialogCase{"LongGopWithoutQuestionsRenders",
                   [](Driver& d, QTExportSetting& s) {
                       // The sequence of LongGopWarned again. With questions off, no dialog may
                       // appear and the movie must still be finished.
                       LongGopTail(d, s);
                       s.SetInt(k::kNoQuestions, 1);
                   },
                   {},
                   {},
                   ""},
        DialogCase{"ComponentGoneContinues",
                   [](Driver&, QTExportSetting& s) {
                       // This pair is never registered, so it counts as a component that was
                       // removed after the setting was made.
                       QTExportSettingQueries::SetComponent(s, FourCC("gone"), FourCC("none"));
                       s.SetComponentSettings({1, 2, 3});
                   },
                   {"OK"},
                   {"This Export Component is no longer installed, reverting to "
                    "\"QUICKTIME_MOVIE\"."},
                   ""},
        DialogCase{"ComponentGoneCancelled",
                   [](Driver&, QTExportSetting& s) {
                       QTExportSettingQueries::SetComponent(s, FourCC("gone"), FourCC("none"));
                   },
                   {"Cancel"},
                   {"This Export Component is no longer installed"},
                   "BASE_USER_ABORT"},
        DialogCase{"NoTracks",
                   [](Driver&, QTExportSetting& s) { s.SetInt(k::kTrackFlags, 0); },
                   {"OK"},
                   {kNoTracks},
                   "BASE_USER_ABORT"},
        DialogCase{"NoEnabledTracks",
                   [](Driver&, QTExportSetting& s) {
                       s.SetInt(k::kTrackFlags, 0);
                       // The flags are 0 as in NoTracks; the track mode alone changes which text
                       // is shown.
                       s.SetTrackMode(true);
                   },
                   {"OK"},
                   {"No tracks to export! Please double check that the Use Enabled Tracks"},
                   "BASE_USER_ABORT"},
        DialogCase{"ShortAsf",
                   [](Driver&, QTExportSetting& s) {
                       // The export is four frames long, below the ten that the ASF message asks
                       // for.
                       UseComponent(
                           s, {FourCC("ASF "), FourCC("msft"), FourCC("ASF "), 0x40, true});
                   },
                   {"OK"},
                   {"ASF export requires a length of at least ten frames."},
                   "BASE_USER_ABORT"},
        DialogCase{"NeedsAudio",
                   [](Driver&, QTExportSetting& s) {
                       UseComponent(
                           s, {FourCC("snd "), FourCC("appl"), FourCC("MooV"), 0x42, true});
                       s.SetInt(k::kTrackFlags, 1);
                   },
                   {"OK"},
                   {"This export format requires an audio track."},
                   "BASE_USER_ABORT"},
        DialogCase{"NeedsBoth",
                   [](Driver&, QTExportSetting& s) {
                       UseComponent(
                           s, {FourCC("both"), FourCC("appl"), FourCC("MooV"), 0x43, true});
                       s.SetInt(k::kTrackFlags, 2);
                   },
                   {"OK"},
                   {"This export format requires both audio and video tracks."},
                   "BASE_USER_ABORT"},
        DialogCase{"NoQuestionsExportsRendered",
                   [](Driver&, QTExportSetting& s) {
                       // The same choice is refused in UnsupportedSameAsSourceCodec. With
                       // questions off the export renders and shows no dialog.
                       s.SetSameAsSource(true);
                       s.SetInt(k::kNoQuestions, 1);
                   },
                   {},
                   {},
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Complements NoQuestionsExportsRendered by reading the setting: the export itself must have
// switched the choice off. Export is called directly, so an error would fail the test.
TEST_F(Driver, WithoutQuestionsTheSameAsSourceChoiceStaysOff) {
    Make(k25, 4);
    setting.SetSameAsSource(true);
    setting.SetInt(k::kNoQuestions, 1);
    Export(&progress);
    EXPECT_FALSE(setting.IsSameAsSource());
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

TEST_F(Driver, AComponentThatIsGoneRevertsToTheMovieAndItsDefaults) {
    Make(k25, 4);
    QTExportSettingQueries::SetComponent(setting, FourCC("gone"), FourCC("none"));
    // Settings that belong to the missing component; they must not survive the change to another
    // one.
    setting.SetComponentSettings({1, 2, 3});
    qelsim::ScriptDialogAnswer("OK");
    Export(&progress);
    // Make chose "raw ", so the jpeg found below can only come from the revert, which changes
    // component, component settings and codec together.
    EXPECT_EQ(QTExportSettingQueries::ComponentSubType(setting), FourCC("MooV"));
    EXPECT_TRUE(setting.GetComponentSettings().empty());
    EXPECT_EQ(setting.GetCodecFourChar(), FourCC("jpeg"));  // the default component's codec
    const auto probe = qeltest::ProbeMedia(path, {});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->codecName, "mjpeg");
}

TEST_F(Driver, AnExistingFileIsReplaced) {
    Make(k25, 4);
    {
        // Closed again before the export starts, so that the old content is on disk. Four frames
        // read back then show that it was replaced and not added to.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a movie", f);
        std::fclose(f);
    }
    Export(&progress);
    const auto probe = qeltest::ProbeMedia(path, {});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->frameCount, 4);
}

TEST_F(Driver, ACancelLeavesNoFile) {
    Make(k25, 5);
    // Takes the place of the fixture's recorder and stops the export. The code is the same as for
    // a cancelled question.
    qeltest::RecordingProgress aborting(2);
    EXPECT_EQ(ExportCode(&aborting), "BASE_USER_ABORT");
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct FaultCase {
    const char* name;
    const char* call;
    // Some calls raise an error and one answers with an error value; both must leave the export as
    // an XError.
    qelsim::FaultAction action;
};

class DriverFaults : public Driver, public testing::WithParamInterface<FaultCase> {};

// Whatever fails, the data callback and the export component are cleared,
// every object is released (the test host counts them) and no file stays.
TEST_P(DriverFaults, ClearTheManagerReleaseEverythingAndLeaveNoFile) {
    const FaultCase& c = GetParam();
    Make(k25, 4);
    qelsim::PlanFault(qelsim::kQtComponent, c.call, 1, c.action);
    EXPECT_FALSE(ExportCode().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto names = qelsim::QtCallNames();
    // Exactly once, so neither a forgotten clear nor a second one passes.
    EXPECT_EQ(Count(names, "ClearDataCallback"), 1u);
    EXPECT_EQ(Count(names, "ClearExportComponent"), 1u);
    // Searches from the clear onwards: the callback must not be set again after it. Had there been
    // no clear, the search would be over an empty range and pass, which the count above rules out.
    const auto cleared = std::find(names.begin(), names.end(), "ClearDataCallback");
    EXPECT_EQ(std::find(cleared, names.end(), "SetDataCallback"), names.end());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DriverFaults,
    testing::Values(FaultCase{"ComponentCheck", "GetExportComponentFlags",
                              qelsim::FaultAction::Raise(-50)},
                    FaultCase{"VideoSource", "AddDataSource", qelsim::FaultAction::Answer(-50)},
                    FaultCase{"Reopen", "FinishReopenedMovie", qelsim::FaultAction::Raise(-50)},
                    FaultCase{"Export", "ExportFromProcedures", qelsim::FaultAction::Raise(-2034)}),
    [](const auto& info) { return std::string(info.param.name); });

// A rate, the units that one frame lasts, and the units per second expected from them.
struct TimeScaleCase {
    ExactEditRate_t rate;
    int32_t scale;
    int32_t timeScale;
};

// The rate is a decimal mantissa with a power of ten: {3, 1} is 30 frames a second, and with 1000
// units a frame that makes 30000. 29.97 gives exactly 29970.
TEST(ComputeTimeScale, IsTheRateTimesTheUnitsOfAFrame) {
    for (const TimeScaleCase& c :
         {TimeScaleCase{ER_29_97, 1000, 29970}, TimeScaleCase{ER_25, 1000, 25000},
          TimeScaleCase{ER_23_976, 1000, 23976}, TimeScaleCase{{3, 1}, 1000, 30000},
          TimeScaleCase{ER_59_940, 1000, 59940}}) {
        EXPECT_EQ(ComputeTimeScale(c.rate, c.scale), c.timeScale) << c.rate.count;
    }
}

TEST(ComputeTimeScale, ARateBeyondThirtyTwoBitsIsRefused) {
    // 30000000 x 1000 is 3 x 10^10, beyond 32 bits through the mantissa; the second rate gets
    // there through its exponent.
    EXPECT_EQ(qeltest::RaisedCode([] { ComputeTimeScale({30000000, 0}, 1000); }),
              "CORE_INVALID_VALUE");
    EXPECT_EQ(qeltest::RaisedCode([] { ComputeTimeScale({25, 12}, 1000); }), "CORE_INVALID_VALUE");
}

}  // namespace
