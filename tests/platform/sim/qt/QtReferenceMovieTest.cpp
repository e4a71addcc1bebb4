// Reference movies through the wrapper stand-in: data references to
// ffmpeg-made source files, followed by ffmpeg and ffprobe with
// -enable_drefs, DV filler files and the sound track of a mix-down file.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "qelsim/Engine.h"
#include "qelsim/Qt.h"
#include "qtwrapper/QTWrapper.h"

#include "support/PacketPlaces.h"
#include "support/Process.h"
#include "support/QtMovies.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

using namespace QTWrapper;

// ffmpeg's framemd5 lines (without the comments) of the first stream of a
// type, its packets copied as they are; extra: options before the input.
std::vector<std::string> CopiedMd5s(const std::string& path, const std::string& stream,
                                    const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error"};
    // Options such as -enable_drefs belong to the input that follows them, so they must stand
    // before -i.
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& a :
         {std::string("-i"), path, std::string("-map"), "0:" + stream + ":0", std::string("-c"),
          std::string("copy"), std::string("-f"), std::string("framemd5"), std::string("-")}) {
        args.push_back(a);
    }
    const auto run = qeltest::RunProcess(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        // Whole lines are kept, with stream index and times. Where just the content matters, Md5Of
        // cuts the hash out.
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// For a line such as "0, 0, 0, 1, 5120, <md5>" this skips the last comma and the space after it.
std::string Md5Of(const std::string& line) { return line.substr(line.rfind(',') + 2); }

// The decoded sound of the first audio stream as 32-bit samples, one MD5.
std::string DecodedSoundMd5(const std::string& path, const std::vector<std::string>& extra = {}) {
    // Decoding to one common sample format lets files of different byte order and width be
    // compared by their sound instead of their bytes.
    std::vector<std::string> args = {"ffmpeg", "-v", "error"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const char* a : {"-i"}) args.push_back(a);
    args.push_back(path);
    for (const char* a : {"-map", "0:a:0", "-c:a", "pcm_s32le", "-f", "md5", "-"})
        args.push_back(a);
    const auto run = qeltest::RunProcess(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// By default the data references are followed, as a reference movie needs. Pass an empty list for
// an ordinary file such as the DV filler. The csv form without section names gives bare values,
// one line for each stream or format.
std::string ProbeField(const std::string& path, const std::string& entries,
                       const std::vector<std::string>& extra = {"-enable_drefs", "1"}) {
    std::vector<std::string> args = {"ffprobe", "-v", "error"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& a :
         {std::string("-show_entries"), entries, std::string("-of"), std::string("csv=p=0"), path})
        args.push_back(a);
    const auto run = qeltest::RunProcess(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

class QtReferenceMovie : public ::testing::Test {
protected:
    // Each MJPEG packet is a complete picture, so the tests can reference frames singly,
    // repeatedly and out of order. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(qeltest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                                      "-frames:v", "8", "-c:v", "mjpeg", m_source}),
                  "");
        // Position and size of each packet in the source file. These are all that the reference
        // movies store about a picture.
        m_packets = qeltest::VideoPacketPlaces(m_source);
        ASSERT_EQ(m_packets.size(), 8u);
    }

    // Leaves the movie open with the track's media edits begun; the caller ends the edits, inserts
    // the media and calls Finish. Movie and media share one time scale, so the same number is a
    // duration in both. EXPECT is used because GoogleTest's ASSERT needs a function that returns
    // void.
    int32_t StartMovie(int32_t timeScale) {
        EXPECT_EQ(m_manager->CreateMovieStorage(qeltest::MakeQtString(m_movie).Get(),
                                                FourCC("TVOD"), 0, 0x10000001),
                  kQTNoErr);
        EXPECT_EQ(m_manager->SetMovieTimeScale(timeScale), kQTNoErr);
        int32_t track = 0;
        EXPECT_EQ(m_manager->NewMovieTrack(320 << 16, 240 << 16, 0, &track), kQTNoErr);
        EXPECT_EQ(m_manager->NewTrackMedia(track, kQTVideoMediaType, timeScale), kQTNoErr);
        EXPECT_EQ(m_manager->BeginMediaEdits(track), kQTNoErr);
        return track;
    }

    // Indexes count from 1, and 1 is the movie itself, so the first outside file gets 2. Adding
    // the same file again gives the same index. The temporary strings live until the call has
    // returned.
    int16_t DataRef(int32_t track, const std::string& path) {
        int16_t index = 0;
        EXPECT_EQ(m_manager->AddMediaDataRef(qeltest::MakeQtString(path).Get(),
                                             qeltest::MakeQtString(path).Get(), track, &index),
                  kQTNoErr);
        return index;
    }

    // Frames [first, end) of the source as references of one sample table,
    // each frameDuration long.
    void ReferenceFrames(int32_t track, int first, int end, int32_t timeScale,
                         int32_t frameDuration) {
        // The reference comes first because its index is an argument of the data source. Source,
        // description, table, entries, end of table and disposal then follow in that order. A
        // failed ASSERT leaves this helper but not the test that called it.
        const int16_t dataRef = DataRef(track, m_source);
        ASSERT_EQ(
            m_manager->SetupVideoDataSource(0, 0, 2, FourCC("jpeg"), 1, false, false, true, 320,
                                            240, 0, 320, 240, dataRef, 1, 24, 768, 768, 0, true),
            kQTNoErr);
        ASSERT_EQ(m_manager->CreateVideoFormatImageDescription(FourCC("jpeg"), 320, 240, 1, 0, 1,
                                                               false, true, 0, true),
                  kQTNoErr);
        ASSERT_EQ(m_manager->CreateSampleTable(timeScale), kQTNoErr);
        // No picture data is handed over: each entry names a place in the source file and how long
        // it is shown.
        for (int i = first; i < end; ++i) {
            ASSERT_EQ(m_manager->AddSampleReferencesToTable(
                          m_packets[i].pos, int32_t(m_packets[i].size), frameDuration, 0, 0),
                      kQTNoErr);
        }
        ASSERT_EQ(m_manager->EndSampleTable(track), kQTNoErr);
        ASSERT_EQ(m_manager->DisposeVideoSource(), kQTNoErr);
    }

    // The update writes the movie while it is still open, and the close releases it. The file is
    // read by the tests after both.
    void Finish() {
        EXPECT_EQ(m_manager->UpdateMovieInStorage(), kQTNoErr);
        EXPECT_EQ(m_manager->CloseMovieStorage(), kQTNoErr);
    }

    TempDir m_dir;
    std::string m_source = m_dir / "media/source.mov";
    std::string m_movie = m_dir / "movies/ref.mov";
    std::vector<qeltest::PacketPlace> m_packets;
    NUXPtr<IQTExportManager> m_manager = qeltest::MakeQtManager();

private:
    // The initialiser makes both folders while the fixture is being constructed, so they exist
    // when SetUp has ffmpeg write into media. It uses m_dir and so has to stay declared after it.
    bool m_made = std::filesystem::create_directories(m_dir / "media") &&
                  std::filesystem::create_directories(m_dir / "movies");
};

TEST_F(QtReferenceMovie, FramesReferencedInASourceFileAreWhatFfmpegReadsThroughTheAlias) {
    // At 2500 units a second a frame of the 25 a second source lasts 100.
    const int32_t track = StartMovie(2500);
    // Two cuts of the same file with an empty second between them.
    ReferenceFrames(track, 2, 6, 2500, 100);
    // Goes behind the first cut in the media: the four frames before it take units 0 to 400, these
    // three take 400 to 700.
    ReferenceFrames(track, 0, 3, 2500, 100);
    ASSERT_EQ(m_manager->EndMediaEdits(track), kQTNoErr);
    ASSERT_EQ(m_manager->InsertMediaIntoTrack(track, 0, 0, 400, 0x10000), kQTNoErr);
    // The arguments are track start, media start and duration. The second cut starts 2500 units,
    // one second, after the first ends at 400, and the gap becomes the empty edit.
    ASSERT_EQ(m_manager->InsertMediaIntoTrack(track, 400 + 2500, 400, 300, 0x10000), kQTNoErr);
    Finish();

    const qelsim::QtReadMovie movie = qelsim::ReadQtMovie(m_movie);
    const qelsim::QtReadTrack* video = movie.Find(kQTVideoMediaType);
    ASSERT_NE(video, nullptr);
    // One reference for the file, however often it is added.
    ASSERT_EQ(video->dataRefs.size(), 2u);
    EXPECT_EQ(video->dataRefs[0], "");
    EXPECT_EQ(video->dataRefs[1], m_source);
    ASSERT_EQ(video->samples.size(), 7u);
    // Sample references count from 1 while the vector counts from 0, so 2 means dataRefs[1], the
    // source file.
    for (const auto& sample : video->samples) EXPECT_EQ(sample.dataRef, 2);
    // The movie holds no media data of its own.
    EXPECT_LT(std::filesystem::file_size(m_movie), 4096u);

    EXPECT_EQ(ProbeField(m_movie, "stream=codec_name,width,height,time_base"),
              "mjpeg,320,240,1/2500\n");
    // The gap counts as well: (400 + 2500 + 300) / 2500 = 1.28 seconds.
    EXPECT_EQ(ProbeField(m_movie, "format=duration"), "1.280000\n");
    // The second cut starts after an empty edit of one second.
    ASSERT_EQ(video->edits.size(), 3u);
    EXPECT_EQ(video->edits[0].duration, 400);
    EXPECT_EQ(video->edits[0].mediaTime, 0);
    EXPECT_EQ(video->edits[1].duration, 2500);
    // A media time of -1 marks an edit that shows nothing.
    EXPECT_EQ(video->edits[1].mediaTime, -1);
    EXPECT_EQ(video->edits[2].duration, 300);
    EXPECT_EQ(video->edits[2].mediaTime, 400);
    // The referenced samples in media order: ffmpeg plays an empty edit
    // after the first as the media from its start, so the samples are read
    // without the edits.
    const auto source = CopiedMd5s(m_source, "v");
    const auto referenced =
        CopiedMd5s(m_movie, "v", {"-enable_drefs", "1", "-ignore_editlist", "1"});
    std::vector<std::string> expected;
    // Frames 2 to 5 from the first cut, then 0 to 2 from the second. Frame 2 is in both, so its
    // hash has to appear twice.
    for (int i : {2, 3, 4, 5, 0, 1, 2}) expected.push_back(Md5Of(source[i]));
    std::vector<std::string> got;
    for (const auto& line : referenced) got.push_back(Md5Of(line));
    EXPECT_EQ(got, expected);

    // Without following aliases there is nothing in the movie to read.
    const auto unfollowed = qeltest::RunProcess(
        {"ffmpeg", "-v", "error", "-i", m_movie, "-map", "0:v:0", "-f", "framemd5", "-"});
    // Packet lines begin with the stream index and a comma, "0,". The process is run directly,
    // without looking at the exit code, because CopiedMd5s would count a failing ffmpeg as an
    // error.
    EXPECT_EQ(unfollowed.out.find("0,"), std::string::npos) << unfollowed.out;
}

TEST_F(QtReferenceMovie, AnAliasIsFollowedFromAnyFolderOfTheMovie) {
    // The same file from a movie in a folder beside and one deep below.
    for (const std::string& movie : {m_dir / "ref.mov", m_dir / "movies/a/b/ref.mov"}) {
        // The folders of the fixture do not include movies/a/b, and the movie needs its folder
        // before it is created.
        std::filesystem::create_directories(std::filesystem::path(movie).parent_path());
        // StartMovie and Finish work on m_movie, so changing it moves the whole movie while the
        // source stays where it is.
        m_movie = movie;
        // At 25 units a second each frame lasts one unit, so eight frames make a media of 8.
        const int32_t track = StartMovie(25);
        ReferenceFrames(track, 0, 8, 25, 1);
        ASSERT_EQ(m_manager->EndMediaEdits(track), kQTNoErr);
        ASSERT_EQ(m_manager->InsertMediaIntoTrack(track, 0, 0, 8, 0x10000), kQTNoErr);
        Finish();
        // The eight packets can come only from the source, so the count shows that the alias was
        // resolved from this folder.
        EXPECT_EQ(CopiedMd5s(m_movie, "v", {"-enable_drefs", "1"}).size(), 8u) << movie;
    }
}

TEST_F(QtReferenceMovie, DataReferencesThatCannotBeMadeAreRefused) {
    const int32_t track = StartMovie(2500);
    // Given no media, for the case below that asks for a data reference where there is nothing to
    // hold it.
    int32_t bare = 0;
    ASSERT_EQ(m_manager->NewMovieTrack(0, 0, 0, &bare), kQTNoErr);
    const auto file = qeltest::MakeQtString(m_source);
    const auto missing = qeltest::MakeQtString(m_dir / "media/none.mov");
    const auto empty = qeltest::MakeQtString("");
    const struct {
        INUXString* path;
        int32_t track;
        int32_t result;
    } cases[] = {
        {missing.Get(), track, kQTFileNotFound},
        {empty.Get(), track, kQTParamErr},
        {file.Get(), bare, kQTInvalidMedia},  // a track without media
        {file.Get(), 99, kQTInvalidTrack},
    };
    for (const auto& c : cases) {
        // Starts at 7 so that the 0 expected afterwards has to be written by the refused call and
        // cannot be left over.
        int16_t index = 7;
        EXPECT_EQ(m_manager->AddMediaDataRef(c.path, c.path, c.track, &index), c.result);
        EXPECT_EQ(index, 0);
    }
    EXPECT_EQ(m_manager->AddMediaDataRef(file.Get(), file.Get(), track, nullptr), kQTParamErr);
    // A path this machine cannot reach is followed as its local path.
    int16_t index = 0;
    EXPECT_EQ(m_manager->AddMediaDataRef(qeltest::MakeQtString("\\\\server\\share\\s.mov").Get(),
                                         file.Get(), track, &index),
              kQTNoErr);
    // Index 2 is the first one after the movie itself, so the refused attempts before it left no
    // entries behind.
    EXPECT_EQ(index, 2);
    Finish();
    EXPECT_EQ(qelsim::ReadQtMovie(m_movie).Find(kQTVideoMediaType)->dataRefs.at(1), m_source);
}

TEST_F(QtReferenceMovie, DvFillerFramesLastOneTargetFrameAndTheFileOnlyGrows) {
    struct Case {
        double rate;
        int32_t timeScale;
        int32_t frameDuration;
        bool pal;
    };
    for (const Case c : {Case{24.0, 600, 25, false}, Case{25.0, 2500, 100, true},
                         Case{30000.0 / 1001.0, 2997, 100, false}, Case{50.0, 50, 1, true}}) {
        // The time scale differs in each case, so it names the failing one.
        SCOPED_TRACE(c.timeScale);
        QelTargetFormat target;
        // The frame duration comes from this rate and the track's time scale: 600 / 24 = 25 and 50
        // / 50 = 1. For 2997 the quotient is 99.9999, which has to be rounded to 100; cutting it
        // off would give 99.
        target.trueRate = c.rate;
        qelsim::SetTargetFormat(target);
        const std::string filler = m_dir / "movies/Filler.dv";
        // The filler of the round before may have frames of the other size, and a file with
        // foreign content is refused, so each round starts from an empty one.
        std::filesystem::remove(filler);
        std::ofstream(filler).close();  // the caller makes the empty file
        const int32_t track = StartMovie(c.timeScale);
        const auto path = qeltest::MakeQtString(filler);
        ASSERT_EQ(m_manager->CreateDVFillerFile(track, c.pal, 5, 720, 486, 16, path.Get()),
                  kQTNoErr);
        // Asks for fewer frames than the file already has. The media gains three more samples, but
        // the file stays as it is.
        ASSERT_EQ(m_manager->CreateDVFillerFile(track, c.pal, 3, 720, 486, 16, path.Get()),
                  kQTNoErr);
        ASSERT_EQ(m_manager->EndMediaEdits(track), kQTNoErr);
        int32_t mediaDuration = 0;
        ASSERT_EQ(m_manager->GetMediaDuration(track, &mediaDuration), kQTNoErr);
        // Both calls add to the same media: 5 + 3 = 8 frames.
        EXPECT_EQ(mediaDuration, 8 * c.frameDuration);
        Finish();

        const uint32_t frameBytes = c.pal ? 144000 : 120000;
        // Five frames and not eight: 5 x 144000 = 720000 bytes for PAL, 5 x 120000 = 600000
        // otherwise.
        EXPECT_EQ(std::filesystem::file_size(filler), 5u * frameBytes);
        // The picture has the size of the DV standard, not the 720 x 486 that was passed in.
        EXPECT_EQ(ProbeField(filler, "stream=codec_name,width,height", {}),
                  c.pal ? "dvvideo,720,576\n" : "dvvideo,720,480\n");
        const auto movie = qelsim::ReadQtMovie(m_movie);
        const auto* video = movie.Find(kQTVideoMediaType);
        ASSERT_NE(video, nullptr);
        ASSERT_EQ(video->samples.size(), 8u);
        EXPECT_EQ(video->dataRefs.size(), 2u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(video->samples[i].duration, uint32_t(c.frameDuration));
            // The second call's samples point at the start of the file again: sample 5 is at 0,
            // sample 6 at one frame's bytes.
            EXPECT_EQ(video->samples[i].offset, (i < 5 ? i : i - 5) * frameBytes);
            // The blank in "dvc " is part of the code, which needs four characters.
            EXPECT_EQ(video->samples[i].format, FourCC(c.pal ? "dvcp" : "dvc "));
        }
    }
}

TEST_F(QtReferenceMovie, ADvFillerFileOverAnotherFileIsRefusedAndLeftAsItWas) {
    const std::string other = m_dir / "movies/Filler.dv";
    // Content that is not DV, in the place where the filler is wanted. An empty file here would be
    // accepted and filled.
    std::ofstream(other) << "not a filler";
    const int32_t track = StartMovie(2500);
    EXPECT_EQ(m_manager->CreateDVFillerFile(track, true, 2, 720, 576, 16,
                                            qeltest::MakeQtString(other).Get()),
              kQTIOErr);
    EXPECT_EQ(qeltest::ReadWholeFile<std::string>(other), "not a filler");
    // The movie must still close without error, although its track has no samples and its edits
    // were never ended.
    Finish();
}

TEST_F(QtReferenceMovie, AMixDownFileIsReferencedAsASoundTrackOfItsOwnSamples) {
    struct Case {
        std::string name;
        std::vector<std::string> coding;
        int32_t rate;
        uint32_t format;
    };
    // The tag follows the byte order for 16-bit sound, but both 24-bit files give in24. For those
    // the tag does not tell which way the bytes lie, which is why the decoded sound is compared at
    // the end.
    const Case cases[] = {
        {"mix16.wav", {"-c:a", "pcm_s16le"}, 48000, FourCC("sowt")},
        {"mix24.wav", {"-c:a", "pcm_s24le"}, 48000, FourCC("in24")},
        {"mix16.aif", {"-c:a", "pcm_s16be"}, 44100, FourCC("twos")},
        {"mix24.aif", {"-c:a", "pcm_s24be"}, 32000, FourCC("in24")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mix = m_dir / ("movies/" + c.name);
        // One second of a sine, which ffmpeg generates with one channel; -ac 2 makes it stereo.
        // The number of samples is then equal to the rate.
        std::vector<std::string> args = {
            "-f",  "lavfi",
            "-i",  "sine=frequency=440:duration=1:sample_rate=" + std::to_string(c.rate),
            "-ac", "2"};
        args.insert(args.end(), c.coding.begin(), c.coding.end());
        args.push_back(mix);
        ASSERT_EQ(qeltest::RunFfmpeg(args), "");
        // The movie is created here and not by StartMovie, which would add a video track. The
        // sound track has to be the only one.
        ASSERT_EQ(m_manager->CreateMovieStorage(qeltest::MakeQtString(m_movie).Get(),
                                                FourCC("TVOD"), 0, 0x10000001),
                  kQTNoErr);
        ASSERT_EQ(m_manager->SetMovieTimeScale(2500), kQTNoErr);
        const auto path = qeltest::MakeQtString(mix);
        // Another rate than the file's would play it at the wrong speed.
        EXPECT_EQ(m_manager->CreateRefTrackFromAudioMix(path.Get(), c.rate / 2), kQTParamErr);
        // Makes track, media and samples in one call, so nothing has to be begun, ended or
        // inserted before Finish.
        ASSERT_EQ(m_manager->CreateRefTrackFromAudioMix(path.Get(), c.rate), kQTNoErr);
        Finish();

        const auto movie = qelsim::ReadQtMovie(m_movie);
        // One track, so the call refused for its rate left none behind.
        ASSERT_EQ(movie.tracks.size(), 1u);
        const auto& sound = movie.tracks[0];
        EXPECT_EQ(sound.handler, kQTSoundMediaType);
        EXPECT_EQ(sound.dataRefs.at(1), mix);
        // One entry for each moment of sound, both channels together: 48000 for one second at
        // 48000, not 96000.
        EXPECT_EQ(sound.samples.size(), size_t(c.rate));
        EXPECT_EQ(sound.samples.at(0).format, c.format);
        EXPECT_EQ(ProbeField(m_movie, "stream=sample_rate,channels,duration_ts"),
                  std::to_string(c.rate) + ",2," + std::to_string(c.rate) + "\n");
        // The mix is read directly and the movie through its reference. Equal hashes mean that
        // position, width, byte order and length were all described correctly.
        EXPECT_EQ(DecodedSoundMd5(m_movie, {"-enable_drefs", "1"}), DecodedSoundMd5(mix));
    }
}

TEST_F(QtReferenceMovie, AFileThatIsNoMixDownGivesNoTrack) {
    ASSERT_EQ(m_manager->CreateMovieStorage(qeltest::MakeQtString(m_movie).Get(), FourCC("TVOD"), 0,
                                            0x10000001),
              kQTNoErr);
    // The source is an existing movie with pictures and no sound. It is a parameter error, while
    // the missing file below has its own.
    EXPECT_EQ(m_manager->CreateRefTrackFromAudioMix(qeltest::MakeQtString(m_source).Get(), 48000),
              kQTParamErr);
    EXPECT_EQ(m_manager->CreateRefTrackFromAudioMix(
                  qeltest::MakeQtString(m_dir / "movies/none.wav").Get(), 48000),
              kQTFileNotFound);
    Finish();
    // Neither refusal may leave a half-made track, and the movie without tracks can still be
    // written and read back.
    EXPECT_TRUE(qelsim::ReadQtMovie(m_movie).tracks.empty());
}

}  // namespace
