// qelhost qt-ref as a person runs it on source files made with ffmpeg: the
// reference movie read back by ffprobe following its data references, the
// mix-down by ffprobe, and refused inputs that leave no file.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/ExactEditRate.h"
#include "qelsim/Qt.h"

#include "support/Probe.h"
#include "support/Process.h"
#include "support/RefMovies.h"
#include "support/SequenceBuilder.h"
#include "support/SourceFiles.h"
#include "support/TempDir.h"

#include "RunQelhost.h"

namespace {

qeltest::ProcessResult RunQtRef(std::vector<std::string> args) {
    args.insert(args.begin(), "qt-ref");
    return qeltest::RunQelhost(std::move(args));
}

// What ffprobe lists of the movie with its data references followed: one
// "codec_type,codec_name" line a stream.
std::string ProbedStreams(const std::string& movie) {
    const auto r =
        qeltest::RunProcess({"ffprobe", "-v", "error", "-enable_drefs", "1", "-show_entries",
                             "stream=codec_type,codec_name", "-of", "csv=p=0", movie});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Source files in a folder, made as the reference export tests make theirs.
struct Sources {
    explicit Sources(ExactEditRate_t rate) : builder(rate), files(builder, dir.path()) {}
    TempDir dir;
    qeltest::SequenceBuilder builder;
    qeltest::SourceFiles files;
};

struct QtRefCase {
    const char* name;
    ExactEditRate_t rate;
    std::vector<int32_t> movieFrames;  // a.mov, b.mov, ...
    int16_t channels;                  // of s.wav
    int32_t sampleRate;
    int16_t bits;
    std::vector<std::string> options;
    const char* mixdownCodec;  // "": no mix-down file
    int mixdownChannels;
    int mixdownRate;
    const char* probed;  // ffprobe's streams of the movie
    friend void PrintTo(const QtRefCase& c, std::ostream* out) { *out << c.name; }
};

class QelhostQtRef : public testing::TestWithParam<QtRefCase> {};

TEST_P(QelhostQtRef, WritesAReferenceMovieOfTheSourcesAndItsMixdown) {
    const QtRefCase& c = GetParam();
    Sources s(c.rate);
    std::vector<std::string> args = {"--out", s.dir / "ref.mov"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    int32_t frames = 0;
    for (size_t i = 0; i < c.movieFrames.size(); ++i) {
        const std::string name(1, char('a' + i));
        s.files.Video(name, c.movieFrames[i]);
        args.push_back(s.files.PosixPath(name + ".mov"));
        frames += c.movieFrames[i];
    }
    s.files.Audio("s", frames, c.channels, c.sampleRate, c.bits);
    args.push_back(s.files.PosixPath("s.wav"));

    const auto r = RunQtRef(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("qt-ref: " + s.dir / "ref.mov"), std::string::npos) << r.out;
    // The engine's developer console does not write over the progress line.
    EXPECT_EQ(r.err.find("CalcDiskToDisplayOffset"), std::string::npos) << r.err;
    EXPECT_EQ(ProbedStreams(s.dir / "ref.mov"), c.probed);

    // The video track's samples are the movies' frames, one after another.
    const auto movie = qelsim::ReadQtMovie(s.dir / "ref.mov");
    const auto* video = movie.Find(FourCC("vide"));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->samples.size(), size_t(frames));
    size_t sample = 0;
    for (size_t i = 0; i < c.movieFrames.size(); ++i) {
        const std::string path = s.files.PosixPath(std::string(1, char('a' + i)) + ".mov");
        for (int32_t n = 0; n < c.movieFrames[i]; ++n, ++sample) {
            EXPECT_EQ(video->dataRefs.at(size_t(video->samples[sample].dataRef - 1)), path)
                << sample;
        }
    }
    // FFmpeg follows one data reference a track: the frames of a single movie.
    if (c.movieFrames.size() == 1) {
        const auto source = qeltest::FrameMd5s({"-i", s.files.PosixPath("a.mov")}, "0:v:0");
        EXPECT_EQ(
            qeltest::FrameMd5s(
                {"-enable_drefs", "1", "-ignore_editlist", "1", "-i", s.dir / "ref.mov"}, "0:v:0"),
            source);
    }

    const std::string mixdown = s.dir / "ref.wav";
    if (*c.mixdownCodec == 0) {
        EXPECT_FALSE(std::filesystem::exists(mixdown));
        const auto* sound = movie.Find(FourCC("soun"));
        ASSERT_NE(sound, nullptr);
        const std::string wave = s.files.PosixPath("s.wav");
        EXPECT_NE(std::find(sound->dataRefs.begin(), sound->dataRefs.end(), wave),
                  sound->dataRefs.end());
        return;
    }
    EXPECT_NE(r.out.find("qt-ref: " + mixdown + "  audio mix-down"), std::string::npos) << r.out;
    const auto probe = qeltest::ProbeMedia(mixdown);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_EQ(probe.Stream("audio")->codecName, c.mixdownCodec);
    EXPECT_EQ(probe.Stream("audio")->channels, c.mixdownChannels);
    EXPECT_EQ(probe.Stream("audio")->sampleRate, c.mixdownRate);
    const Rational rate = TrueRationalFromExactEditRate(c.rate);
    EXPECT_NEAR(probe.Stream("audio")->duration, double(frames) * rate.den / rate.num, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, QelhostQtRef,
    testing::Values(QtRefCase{"TwoPalMoviesAndAStereoWave",
                              ER_25,
                              {6, 4},
                              2,
                              48000,
                              16,
                              {},
                              "pcm_s16le",
                              2,
                              48000,
                              "pcm_s16le,audio\ndvvideo,video\nunknown,data\n"},
                    QtRefCase{"NtscAt24BitsAnd44100",
                              ER_29_97,
                              {5},
                              2,
                              48000,
                              24,
                              {"--bits", "24", "--audio-rate", "44100", "--aspect", "16:9"},
                              "pcm_s24le",
                              2,
                              44100,
                              "pcm_s24le,audio\ndvvideo,video\nunknown,data\n"},
                    QtRefCase{"WithoutMixdownTheWaveIsReferenced",
                              ER_25,
                              {4},
                              1,
                              48000,
                              24,
                              {"--mixdown", "no"},
                              "",
                              0,
                              0,
                              "dvvideo,video\npcm_s24le,audio\nunknown,data\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;  // "{dir}/" stands for the folder of the sources
    int exitCode;
    const char* message;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class QelhostQtRefRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(QelhostQtRefRefuses, WithAClearMessageAndNoFileLeft) {
    const RefusedCase& c = GetParam();
    Sources s(ER_25);
    s.files.Video("a", 3);
    s.files.Audio("s", 3, 2, 48000, 16);
    for (const char* name : {"notes.mov", "notes.txt"}) std::ofstream(s.dir / name) << "notes\n";
    ASSERT_EQ(qeltest::RunFfmpeg(
                  {"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "pcm_u8", s.dir / "u8.wav"}),
              "");
    const std::set<std::string> before = FilesIn(s.dir.path());
    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (a.rfind("{dir}/", 0) == 0) a = s.dir / a.substr(6);
        args.push_back(a);
    }
    const auto r = RunQtRef(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("qt-ref: "), std::string::npos) << r.out;
    EXPECT_EQ(FilesIn(s.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QelhostQtRefRefuses,
    testing::Values(RefusedCase{"AMissingSource",
                                {"--out", "{dir}/ref.mov", "{dir}/a.mov", "{dir}/gone.wav"},
                                1,
                                "gone.wav: no such file"},
                    RefusedCase{"AnUnreadableMovie",
                                {"--out", "{dir}/ref.mov", "{dir}/notes.mov"},
                                1,
                                "notes.mov: not a movie that can be read"},
                    RefusedCase{"ASourceOfAnotherKind",
                                {"--out", "{dir}/ref.mov", "{dir}/a.mov", "{dir}/notes.txt"},
                                1,
                                "notes.txt: a source is a DV movie (.mov) or a WAVE file (.wav)"},
                    RefusedCase{"AWaveOf8BitSound",
                                {"--out", "{dir}/ref.mov", "{dir}/a.mov", "{dir}/u8.wav"},
                                1,
                                "u8.wav: the sound is not 16- or 24-bit PCM"},
                    RefusedCase{"ASourceOfAnotherRate",
                                {"--out", "{dir}/ref.mov", "--rate", "29.97", "{dir}/a.mov"},
                                1,
                                "DV PAL at 25, but the sequence runs at 29.97"},
                    RefusedCase{"AnUnwritableOutput",
                                {"--out", "{dir}/missing/ref.mov", "{dir}/a.mov", "{dir}/s.wav"},
                                1,
                                "qelhost qt-ref: FILE_CREATE_FAILED"},
                    RefusedCase{
                        "NoSources", {"--out", "{dir}/ref.mov"}, 2, "one or more source files"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
