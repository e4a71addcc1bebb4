// The example host as a person runs it: the built qelhost program, its files
// read back by ffprobe.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/Decode.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include "RunQelhost.h"

namespace {

using qeltest::RunQelhost;

// What ixa-export says it wrote: "  <file>  <kind>  <count> <unit> ..." lines.
struct Listed {
    // A kind or count that cannot be read from the line ends up empty or 0, which the comparisons
    // in the tests then report.
    std::string kind;
    int64_t count = 0;
};
// Keys the result by file name, so a name listed twice keeps its last line and shows up as a size
// smaller than the number of files on disk. Names are split at white space and so must not contain
// any.
std::map<std::string, Listed> ListedFiles(const std::string& out) {
    std::map<std::string, Listed> files;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 can match at the very start only, which makes this a "starts with
        // two spaces" test; headings and summary lines are passed over.
        if (line.rfind("  ", 0) != 0) continue;
        std::istringstream words(line);
        std::string name;
        Listed listed;
        words >> name >> listed.kind >> listed.count;
        files[name] = listed;
    }
    return files;
}

// Lists one level, folders as well as files; the failed-export test relies on that to see the
// folder it planted. A missing folder makes directory_iterator throw, which fails the test.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iteration order of a folder is unspecified, so the names are sorted before being
    // compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// One run of ixa-export: the options added to the common ones and what the files must then hold.
// The name becomes part of the gtest name, so it may hold letters and digits only.
struct IxaCase {
    const char* name;
    std::vector<std::string> args;
    int audioTracks;
    int64_t frames;   // exported
    // At 48 kHz; 0 when the case has no audio tracks, as no WAV file is then looked at.
    int64_t samples;  // per audio track
    double rate;
};

// "30000/1001" as a number.
double RateOf(const std::string& fraction) {
    // Text without a slash yields 0, which matches no expected rate, so a malformed value fails
    // the comparison. "30000/1001" gives about 29.97003.
    const size_t slash = fraction.find('/');
    if (slash == std::string::npos) return 0;
    return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// gtest builds a new fixture object for every case, so no case sees the folder member of another.
class QelhostIxaExport : public testing::TestWithParam<IxaCase> {
protected:
    TempDir m_dir;
};

// Checks the export three ways against each other: the files on disk, the listing the program
// prints, and what ffprobe reads from the media files.
TEST_P(QelhostIxaExport, WritesEveryTrackAsAFileTheReaderAccepts) {
    const IxaCase& c = GetParam();
    std::vector<std::string> args{"ixa-export", "--out", m_dir / "media", "--frames", "10"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = RunQelhost(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto listed = ListedFiles(run.out);
    // Track numbers run video, audio, ANC, starting at 1. Two audio tracks give g0_t1.nut,
    // g0_t2.wav, g0_t3.wav and g0_t4.anc; with none, the ANC file is g0_t2.anc.
    std::vector<std::string> expected{"g0_t1.nut"};
    for (int n = 0; n < c.audioTracks; ++n)
        expected.push_back("g0_t" + std::to_string(n + 2) + ".wav");
    expected.push_back("g0_t" + std::to_string(c.audioTracks + 2) + ".anc");
    // FilesIn sorts as text, where "g0_t10" comes before "g0_t2", so the expected names need the
    // same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(m_dir / "media"), expected) << run.out;
    // Stops here on a mismatch, because the at() calls below throw for a name that was not listed.
    ASSERT_EQ(listed.size(), expected.size()) << run.out;

    const auto video = qeltest::ProbeMedia(m_dir / "media/g0_t1.nut");
    ASSERT_TRUE(video.ok) << video.error;
    const auto* picture = video.Stream("video");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->codecName, "rawvideo");
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 180);
    // The tolerance is tight enough to tell 30000/1001 from a plain 29.97, which differ by about
    // 0.00003.
    EXPECT_NEAR(RateOf(picture->frameRate), c.rate, 1e-6) << picture->frameRate;
    EXPECT_EQ(picture->frameCount, c.frames);
    EXPECT_EQ(listed.at("g0_t1.nut").count, c.frames);

    for (int n = 0; n < c.audioTracks; ++n) {
        const std::string name = "g0_t" + std::to_string(n + 2) + ".wav";
        const auto audio = qeltest::ProbeMedia(m_dir / ("media/" + name), {.frames = true});
        ASSERT_TRUE(audio.ok) << audio.error;
        const auto* sound = audio.Stream("audio");
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->codecName, "pcm_s24le");
        EXPECT_EQ(sound->sampleRate, 48000);
        // Every audio track is a mono file of its own, so the sample count is per track and not
        // per channel pair.
        EXPECT_EQ(sound->channels, 1);
        EXPECT_EQ(sound->SampleCount(), c.samples) << name;
        EXPECT_EQ(listed.at(name).count, c.samples) << name;
    }
    const std::string anc = "g0_t" + std::to_string(c.audioTracks + 2) + ".anc";
    EXPECT_EQ(listed.at(anc).kind, "data");
    // The ANC file is checked through the listing alone: one entry for every exported frame, also
    // when ranges leave frames out.
    EXPECT_EQ(listed.at(anc).count, c.frames);
}

// At 25 fps a frame has 48000 / 25 = 1920 samples. At 29.97, each mark is rounded to a sample on
// its own: frame 8 is at 12812.8, so 12813, frame 2 at 3203.2, so 3203, which leaves 9610 samples
// for 6 frames. The spanned case exports three ranges of two frames, again 6 of the 10.
INSTANTIATE_TEST_SUITE_P(
    Runs, QelhostIxaExport,
    testing::Values(
        IxaCase{"WholeAt25", {}, 2, 10, 10 * 1920, 25.0},
        // Marks at frames 2 and 8; 1601.6 samples a frame.
        IxaCase{"InToOutAt2997",
                {"--rate", "29.97", "--ranges", "inout", "--audio-tracks", "1"},
                1,
                6,
                std::llround(8 * 1601.6) - std::llround(2 * 1601.6),
                30000.0 / 1001.0},
        // [0,2) [4,6) [8,10)
        IxaCase{
            "SpannedWithoutAudio", {"--ranges", "spanned", "--audio-tracks", "0"}, 0, 6, 0, 25.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct EsCase {
    const char* format;
    int width, height;
    // In ffprobe's words: "tt" is interlaced with the top field first, "progressive" has no
    // fields.
    const char* fieldOrder;
    const char* rate;
};

class QelhostMpegEs : public testing::TestWithParam<EsCase> {
protected:
    TempDir m_dir;
};

TEST_P(QelhostMpegEs, WritesAnElementaryStreamOfEveryFrame) {
    const EsCase& c = GetParam();
    const std::string file = m_dir / "video.m2v";
    const auto run = RunQelhost({"mpeg-es", "--out", file, "--frames", "8", "--format", c.format});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The spaces around the text keep a count such as 18 from matching.
    EXPECT_NE(run.out.find(" 8 pictures "), std::string::npos) << run.out;

    // An elementary stream has no container to describe it, so the input format is named instead
    // of left to detection.
    const auto probe = qeltest::ProbeMedia(file, {.inputFormat = "mpegvideo", .frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "mpeg2video");
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(video->fieldOrder, c.fieldOrder);
    EXPECT_EQ(video->frameRate, c.rate);
    EXPECT_EQ(video->frameCount, 8);
    // A decoder can start only at an intra picture. On an empty string substr(0, 1) gives "", so a
    // stream without pictures fails here without throwing.
    EXPECT_EQ(video->PictureTypes().substr(0, 1), "I");
    EXPECT_EQ(int64_t(std::filesystem::file_size(file)), probe.size);
}

// The format doubles as the test's name, so it too must be letters and digits. The 1080-line
// raster is coded 1440 wide, not 1920.
INSTANTIATE_TEST_SUITE_P(Formats, QelhostMpegEs,
                         testing::Values(EsCase{"hdv1080i25", 1440, 1080, "tt", "25/1"},
                                         EsCase{"hdv720p5994", 1280, 720, "progressive",
                                                "60000/1001"}),
                         [](const auto& info) { return std::string(info.param.format); });

// Writeback numbers its tracks from 0, unlike ixa-export, so the video is g0_t0 and the audio
// follows. The exact folder listing also shows that nothing else is left behind.
TEST(QelhostWriteback, WritesTheCompositionBackThroughTheExporterAsFilesThePeerReads) {
    TempDir dir;
    const std::string out = dir / "writeback";
    const auto run = RunQelhost({"writeback", "--out", out, "--frames", "10"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("writeback: 10 frames"), std::string::npos) << run.out;
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"g0_t0.nut", "g0_t1.wav", "g0_t2.wav"}));

    const auto video = qeltest::ProbeMedia(out + "/g0_t0.nut");
    ASSERT_TRUE(video.ok) << video.error;
    ASSERT_NE(video.Stream("video"), nullptr);
    EXPECT_EQ(video.Stream("video")->width, 320);
    EXPECT_EQ(video.Stream("video")->height, 180);
    EXPECT_EQ(video.Stream("video")->frameCount, 10);
    const auto audio = qeltest::ProbeMedia(out + "/g0_t1.wav");
    ASSERT_TRUE(audio.ok) << audio.error;
    ASSERT_NE(audio.Stream("audio"), nullptr);
    EXPECT_EQ(audio.Stream("audio")->sampleRate, 48000);
}

// The range is IN-OUT with OUT excluded: 2-5 replaces frames 2, 3 and 4. With --replace the video
// file is DNxHD instead of the NUT file of a plain run.
TEST(QelhostWriteback, ReplacesARangeOfTheFileItWrote) {
    TempDir dir;
    const std::string out = dir / "writeback";
    const auto run = RunQelhost({"writeback", "--out", out, "--frames", "8", "--replace", "2-5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("replaced frames 2 to 4"), std::string::npos) << run.out;
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"g0_t0.dnxhd", "g0_t1.wav", "g0_t2.wav"}));
    const auto video = qeltest::ProbeMedia(out + "/g0_t0.dnxhd");
    ASSERT_TRUE(video.ok) << video.error;
    ASSERT_NE(video.Stream("video"), nullptr);
    EXPECT_EQ(video.Stream("video")->codecName, "dnxhd");
    // The changed composition's clips start at frame 100 of their media.
    const auto tags = qeltest::ReadPictureTags(out + "/g0_t0.dnxhd");
    ASSERT_TRUE(tags.ok) << tags.error;
    // Replaced frames carry 100 plus their position, so 102 to 104 in the middle prove that the
    // new pictures landed in place, and 0, 1, 5, 6, 7 that their neighbours were left alone.
    EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{0, 1, 102, 103, 104, 5, 6, 7}));

    // Refused in turn: a reversed range, one whose end lies past the 8 frames, and text that is no
    // range. These runs reuse the output folder, so they come after its files have been read.
    for (const char* range : {"5-2", "0-9", "x"}) {
        const auto refused =
            RunQelhost({"writeback", "--out", out, "--frames", "8", "--replace", range});
        EXPECT_NE(refused.exitCode, 0) << range;
        EXPECT_NE(refused.err.find("--replace takes IN-OUT"), std::string::npos) << refused.err;
    }
}

// Covers both outputs of the command: one multiplexed .m2t file, or separate audio and video files
// with --elementary.
TEST(QelhostHdv, WritesAnHdvTransportStreamWithAProgressLineOrTheTwoElementaryFiles) {
    for (const auto& [format, height, videoPid] :
         {std::tuple{"1080i50", 1080, "0x810"}, std::tuple{"720p2997", 720, "0x810"}}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string file = dir / "clip.m2t";
        const auto run = RunQelhost({"hdv", "--out", file, "--frames", "8", "--format", format});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("hdv: " + file), std::string::npos) << run.out;
        // The multiplex shows its progress per MiB of video: none for 8 frames.
        for (const char* stage : {"Encoding Audio...", "Exporting MPEG video..."})
            EXPECT_NE(run.err.find(stage), std::string::npos) << run.err;
        // The elementary streams must not remain beside the finished transport stream.
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"clip.m2t"});
        const auto probe = qeltest::ProbeMedia(file);
        ASSERT_TRUE(probe.ok) << probe.error;
        const auto* video = probe.Stream("video");
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->height, height);
        // ffprobe gives the id of a transport stream's track as its PID in hexadecimal text, hence
        // a string comparison.
        EXPECT_EQ(video->Field("id"), videoPid);
        EXPECT_EQ(video->frameCount, 8);
        ASSERT_NE(probe.Stream("audio"), nullptr);
    }
    TempDir dir;
    const auto run =
        RunQelhost({"hdv", "--out", dir / "clip.m2t", "--frames", "4", "--elementary", "yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The name given with --out lends its stem only: clip.m2t becomes clip.mpa and clip.mpg, and
    // no .m2t is written.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"clip.mpa", "clip.mpg"}));
}

struct RydCase {
    const char* codec;
    const char* rate;
    // Added to the whole file name, not put in place of .ryd: the video track is read from
    // clip.ryd.m2v or clip.ryd.h264.
    const char* extension;
    const char* codecName;
    const char* inputFormat;
    const char* frameRate;
};

class QelhostRyd : public testing::TestWithParam<RydCase> {
protected:
    TempDir m_dir;
};

TEST_P(QelhostRyd, WritesARydFileAndItsVideoTrackThatThePeerReads) {
    const RydCase& c = GetParam();
    const std::string file = m_dir / "clip.ryd";
    const auto run = RunQelhost({"ryd", "--out", file, "--frames", "6", "--codec", c.codec,
                                 "--rate", c.rate, "--audio-tracks", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The printed track numbers are not consecutive: video is 0, ANC 4, and an audio track appears
    // at 9. Video and ANC both count one item per frame.
    EXPECT_NE(run.out.find("track 0  video  6 pictures"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("track 4  anc  6 packets"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("track 9  audio"), std::string::npos) << run.out;

    const auto probe = qeltest::ProbeMedia(file + c.extension, {.inputFormat = c.inputFormat});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, c.codecName);
    EXPECT_EQ(video->width, 1440);
    EXPECT_EQ(video->frameCount, 6);
    // The std::string makes this compare the text and not two pointers. An MPEG-2 sequence header
    // states a frame rate, while timing data is optional in H.264.
    if (std::string(c.inputFormat) == "mpegvideo") {
        EXPECT_EQ(video->frameRate, c.frameRate);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, QelhostRyd,
    testing::Values(RydCase{"mpeg2", "25", ".m2v", "mpeg2video", "mpegvideo", "25/1"},
                    RydCase{"avc", "29.97", ".h264", "h264", "h264", "30000/1001"}),
    [](const auto& info) { return std::string(info.param.codec); });

// Exit code 1 marks a run that started and failed, as against 2 for a wrong command line. The
// reason goes to stderr after the command's name.
TEST(Qelhost, AFailedExportSaysWhyAndLeavesNoneOfItsFiles) {
    TempDir dir;
    // The second track's file cannot be made: a folder is in its place.
    std::filesystem::create_directories(dir / "media/g0_t2.wav");
    const auto ixa = RunQelhost({"ixa-export", "--out", dir / "media", "--frames", "5"});
    EXPECT_EQ(ixa.exitCode, 1);
    EXPECT_NE(ixa.err.find("qelhost ixa-export: "), std::string::npos) << ixa.err;
    EXPECT_NE(ixa.err.find("g0_t2.wav"), std::string::npos) << ixa.err;
    // Only the folder planted above is left, so the video file g0_t1.nut, which comes before it in
    // track order, must not survive the failure.
    EXPECT_EQ(FilesIn(dir / "media"), std::vector<std::string>{"g0_t2.wav"});

    // Here the parent folder does not exist. The command must report the system's error and not
    // create the folder; ryd below is held to the same.
    const auto es = RunQelhost({"mpeg-es", "--out", dir / "missing/video.m2v"});
    EXPECT_EQ(es.exitCode, 1);
    EXPECT_NE(es.err.find("No such file or directory"), std::string::npos) << es.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    const auto ryd = RunQelhost({"ryd", "--out", dir / "missing/clip.ryd", "--frames", "3"});
    EXPECT_EQ(ryd.exitCode, 1);
    EXPECT_NE(ryd.err.find("qelhost ryd: "), std::string::npos) << ryd.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// Each row breaks one rule: unknown command, missing, repeated or valueless option, a value out of
// its list or not a number, too few frames, or an option of another command.
TEST(Qelhost, AWrongCommandLineGetsItsReasonAndTheUsage) {
    TempDir dir;
    const std::string out = dir / "media";
    struct Row {
        std::vector<std::string> args;
        const char* reason;
    };
    // The element type is spelled out because nested braces alone give the loop no type to deduce.
    for (const Row& r : std::vector<Row>{
             {{"export"}, "unknown command \"export\""},
             {{"ixa-export"}, "--out is required"},
             {{"ixa-export", "--out", out, "--rate", "30"}, "--rate must be one of 25, 29.97"},
             {{"ixa-export", "--out", out, "--frames", "12x"}, "--frames must be a whole number"},
             {{"ixa-export", "--out", out, "--ranges", "spanned", "--frames", "4"},
              "--ranges spanned needs at least 5 frames"},
             {{"ixa-export", "--out", out, "--out", out}, "--out given twice"},
             {{"mpeg-es", "--out", out, "--format", "dv"}, "--format must be one of hdv1080i25"},
             {{"mpeg-es", "--out"}, "--out needs a value"},
             {{"mpeg-es", "--out", out, "--audio-tracks", "2"}, "unknown option --audio-tracks"},
         }) {
        const auto run = RunQelhost(r.args);
        EXPECT_EQ(run.exitCode, 2) << r.reason;
        EXPECT_NE(run.err.find(r.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: qelhost"), std::string::npos) << r.reason;
    }
    // All rows share this path, so one check after the loop shows that no rejected command line
    // created any output.
    EXPECT_FALSE(std::filesystem::exists(out));

    // Help that was asked for is a success and goes to stdout, while the usage shown after an
    // error goes to stderr.
    const auto help = RunQelhost({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("qelhost ixa-export --out DIR"), std::string::npos);
    EXPECT_NE(help.out.find("qelhost mpeg-es --out FILE"), std::string::npos);
    EXPECT_NE(help.out.find("qelhost ryd --out FILE"), std::string::npos);
}

}  // namespace

namespace {

// The CSV lines of qelhost l1 after its header.
std::vector<std::vector<double>> L1Rows(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(line, "frame,min,mid,max,min_nits,mid_nits,max_nits");
    std::vector<std::vector<double>> rows;
    while (std::getline(lines, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        // std::stod throws on a field that is empty or not a number, which fails the calling test.
        std::string field;
        while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

// Runs the same 14 frames with 3 threads, in sync mode and with the filter. Frames 0 to 11 are one
// scene and 12 and 13 the next, so the count has to exceed 12 for the cut to be seen.
TEST(QelhostL1, PrintsEachFramesLevel1ValuesTheSameInEveryMode) {
    const std::vector<std::string> args = {"l1", "--frames", "14", "--width", "64", "--height", "32"};
    std::vector<std::string> sync = args, async = args, filtered = args;
    sync.insert(sync.end(), {"--mode", "sync"});
    async.insert(async.end(), {"--threads", "3"});
    filtered.insert(filtered.end(), {"--filter", "yes", "--threads", "2"});
    const auto a = RunQelhost(async);
    const auto s = RunQelhost(sync);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(s.exitCode, 0) << s.err;
    // Compares the whole text, so the threaded run must also print its frames in order, whichever
    // is finished first.
    EXPECT_EQ(a.out, s.out);
    const auto rows = L1Rows(a.out);
    // Rows 11 and 12 are indexed below, so a short output has to stop the test here.
    ASSERT_EQ(rows.size(), 14u);
    for (size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 7u);
        // Columns follow the header: 0 is the frame, 1 to 3 are min, mid and max, and 4 to 6 the
        // same in nits.
        EXPECT_EQ(rows[k][0], double(k));
        EXPECT_EQ(rows[k][1], 0.0);  // the ramp starts at black
        // The highlight: 1000 cd/m^2 and 250 more each frame of a scene.
        EXPECT_NEAR(rows[k][6], 1000 + 250.0 * double(k % 12), 1.0) << k;
    }
    // The cut at frame 12 (from 5 to 100 cd/m^2 of background) raises the mid.
    EXPECT_GT(rows[12][2], rows[11][2] + 0.1);
    // The temporal filter smooths the cut.
    const auto f = RunQelhost(filtered);
    ASSERT_EQ(f.exitCode, 0) << f.err;
    const auto smooth = L1Rows(f.out);
    ASSERT_EQ(smooth.size(), 14u);
    // The first frame has none before it to be smoothed with, so its whole row stays equal to the
    // unfiltered one.
    EXPECT_EQ(smooth[0], rows[0]);
    // Right after the cut the filtered mid still lags behind the brighter scene, so it lies below
    // the unfiltered value.
    EXPECT_LT(smooth[12][2], rows[12][2]);
}

}  // namespace
