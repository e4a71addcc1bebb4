// Movies written through the wrapper stand-in, read back by ffprobe, ffmpeg
// and mediainfo and by their own atoms.

#include <filesystem>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "qelsim/Qt.h"
#include "qtwrapper/QTWrapper.h"

#include "support/Probe.h"
#include "support/Process.h"
#include "support/QtMovies.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

using namespace QTWrapper;

// Reads four bytes with the highest first, the byte order of QuickTime atoms. Each char goes
// through uint8_t because a plain char can be negative, and its sign bits would spill over the
// higher bytes. There is no bounds check, so b must hold at least at + 4 bytes.
uint32_t Be32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// ffmpeg's MD5 of every packet of the first video stream, copied as it is.
std::vector<std::string> PacketMd5s(const std::vector<std::string>& inputArgs) {
    // The caller's options come before the mapping and output options, so they can describe the
    // input as well as name it, as the image2 call below does with its numbered pictures.
    std::vector<std::string> args = {"ffmpeg", "-v", "error"};
    args.insert(args.end(), inputArgs.begin(), inputArgs.end());
    for (const char* a : {"-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"}) args.push_back(a);
    const auto run = qeltest::RunProcess(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> md5s;
    size_t at = 0;
    // The search starts at the first line break, so the first line of the output is never looked
    // at. That costs nothing, because framemd5 opens with comment lines. After the last break next
    // is npos, at moves to the end of the text, and the following find ends the loop.
    while ((at = run.out.find('\n', at)) != std::string::npos) {
        const size_t next = run.out.find('\n', at + 1);
        const std::string line =
            run.out.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // A packet line reads like "0, 0, 0, 1, 5120, <md5>". The hash starts two characters after
        // the last comma, past the comma and the space.
        if (!line.empty() && line[0] != '#') md5s.push_back(line.substr(line.rfind(',') + 2));
        at = next == std::string::npos ? run.out.size() : next;
    }
    // A failed run is recorded but still returns its list, perhaps an empty one. Two empty lists
    // compare equal, so a test that compares lists should also check a count.
    return md5s;
}

// GoogleTest makes a new fixture for each test, so each starts with its own folder and manager.
// Members are destroyed in reverse order, so the manager goes before the folder its movies lie in;
// keep m_dir declared first.
class QtMovieWriter : public ::testing::Test {
protected:
    TempDir m_dir;
    NUXPtr<IQTExportManager> m_manager = qeltest::MakeQtManager();
};

TEST_F(QtMovieWriter, SameAsSourceMovieIsReadBackByTheIndependentReaders) {
    const auto samples = qeltest::JpegSamples(m_dir.path(), 320, 240, 5);
    const std::string path = m_dir / "movie.mov";
    // The sound lasts as long as the picture: 9600 samples at 48000 a second are 0.2 seconds, and
    // so are 5 frames at 25 a second. The duration checks below rest on this pair of numbers.
    qeltest::WriteTestMovie(m_manager.Get(), path, samples, 320, 240, 9600, 16, 9);

    EXPECT_EQ(qeltest::TopLevelAtomTypes(path), "ftyp wide mdat moov");
    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mov,mp4,m4a,3gp,3g2,mj2");
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "mjpeg");
    EXPECT_EQ(video->codecTag, "jpeg");
    // One frame at 25 a second is 1000 units of this time base, so five frames are 5000 / 25000 =
    // 0.2 seconds.
    EXPECT_EQ(video->Field("time_base"), "1/25000");
    EXPECT_EQ(video->frameRate, "25/1");
    EXPECT_EQ(video->frameCount, 5);
    EXPECT_DOUBLE_EQ(video->duration, 0.2);
    // The sample aspect is the display aspect divided by the picture's own: 16/9 divided by
    // 320/240 gives 4/3.
    EXPECT_EQ(video->sampleAspect, "4:3");  // 16:9 over 320 x 240
    EXPECT_EQ(video->displayAspect, "16:9");
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codecName, "pcm_s16be");
    EXPECT_EQ(audio->codecTag, "twos");
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_DOUBLE_EQ(audio->duration, 0.2);
    const auto* timecode = probe.Stream("data");
    ASSERT_NE(timecode, nullptr);
    EXPECT_EQ(timecode->codecTag, "tmcd");
    EXPECT_EQ(timecode->Field("tags.timecode"), "01:00:00:00");

    // The samples are the pictures as they came.
    EXPECT_EQ(PacketMd5s({"-i", path}),
              PacketMd5s({"-f", "image2", "-start_number", "0", "-i", m_dir / "jpeg%02d.jpg"}));

    // A second reader that shares no parser with ffmpeg, so a structure that one of them tolerates
    // still has to satisfy the other.
    const auto info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "MPEG-4");
    EXPECT_EQ(info.Get("General", "Format_Profile"), "QuickTime");
    EXPECT_EQ(info.Get("Video", "Format"), "JPEG");
    EXPECT_EQ(info.Get("Audio", "Format"), "PCM");
    EXPECT_EQ(info.Get("Other", "Type"), "Time code");
    EXPECT_EQ(info.Get("Other", "TimeCode_FirstFrame"), "01:00:00:00");
}

TEST_F(QtMovieWriter, ReopenedMovieKeepsItsSamplesAndGainsATrack) {
    const auto samples = qeltest::JpegSamples(m_dir.path(), 160, 120, 3);
    const std::string path = m_dir / "movie.mov";
    qeltest::WriteTestMovie(m_manager.Get(), path, samples, 160, 120, 0, 0, 0);
    const auto before = PacketMd5s({"-i", path});
    // Makes sure there is something to compare. Without the count, two failed reads would give two
    // empty lists and pass as equal.
    ASSERT_EQ(before.size(), 3u);

    auto name = qeltest::MakeQtString(path);
    // From here to the close the steps depend on each other: a track needs an open movie, media
    // needs a track, samples need begun edits, and the insertion needs samples in the media to
    // point at.
    ASSERT_EQ(m_manager->OpenMovieStorage(name.Get(), 1), 0);
    int32_t sound = 0;
    ASSERT_EQ(m_manager->NewMovieTrack(0, 0, 0x100, &sound), 0);
    ASSERT_EQ(m_manager->NewTrackMedia(sound, kQTSoundMediaType, 48000), 0);
    ASSERT_EQ(m_manager->BeginMediaEdits(sound), 0);
    // 5760 samples at 48000 a second last 0.12 seconds, the length of the three pictures already
    // in the movie at 25 a second.
    const auto pcm = qeltest::PcmSamples(5760);
    const char* data = pcm.data();
    // The size is in bytes while the count is in samples, each lasting one unit of the 48000 time
    // scale. The two must agree, since a size that is not whole samples is refused.
    ASSERT_EQ(m_manager->AddMediaSample(sound, &data, 0, int32_t(pcm.size()), 1, 5760, 0, nullptr),
              0);
    ASSERT_EQ(m_manager->EndMediaEdits(sound), 0);
    // Samples added to the media are not yet part of the track's timeline. This places media units
    // 0 to 5760 at the start of the track.
    ASSERT_EQ(m_manager->InsertMediaIntoTrack(sound, 0, 0, 5760, 0x10000), 0);
    ASSERT_EQ(m_manager->UpdateMovieInStorage(), 0);
    ASSERT_EQ(m_manager->CloseMovieStorage(), 0);

    // The layout is that of a movie written in one go: the added sound and the rewritten movie
    // atom leave no second mdat or moov behind.
    EXPECT_EQ(qeltest::TopLevelAtomTypes(path), "ftyp wide mdat moov");
    EXPECT_EQ(PacketMd5s({"-i", path}), before);
    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->frameCount, 3);
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_DOUBLE_EQ(probe.Stream("audio")->duration, 0.12);
    // No timecode is added after reopening, so this one has to come through the rewrite from the
    // first writing.
    EXPECT_EQ(probe.Stream("data")->Field("tags.timecode"), "01:00:00:00");
}

TEST_F(QtMovieWriter, ReopenedWithoutChangesLeavesTheFileAsItWas) {
    const auto samples = qeltest::JpegSamples(m_dir.path(), 160, 120, 2);
    const std::string path = m_dir / "movie.mov";
    qeltest::WriteTestMovie(m_manager.Get(), path, samples, 160, 120, 0, 0, 0);
    const std::string before = qeltest::ReadWholeFile<std::string>(path);
    auto name = qeltest::MakeQtString(path);
    ASSERT_EQ(m_manager->OpenMovieStorage(name.Get(), 1), 0);
    // Takes the place of UpdateMovieInStorage in a reopened movie that nothing was added to.
    ASSERT_EQ(m_manager->FinishReopenedMovie(), 0);
    ASSERT_EQ(m_manager->CloseMovieStorage(), 0);
    // Compares whole files, so even a rewrite with equal content but, say, a new modification time
    // in a header would fail here.
    EXPECT_EQ(qeltest::ReadWholeFile<std::string>(path), before);
}

TEST_F(QtMovieWriter, FreeSpaceBeforeTheMediaDataWhenAsked) {
    // The option is set before the movie is created, because the gap lies ahead of the media data
    // and shifts the position of each sample behind it.
    qelsim::SetQtWriterOptions({.freeBytesBeforeMdat = 4096});
    const auto samples = qeltest::JpegSamples(m_dir.path(), 160, 120, 2);
    const std::string path = m_dir / "movie.mov";
    qeltest::WriteTestMovie(m_manager.Get(), path, samples, 160, 120, 0, 0, 0);
    EXPECT_EQ(qeltest::TopLevelAtomTypes(path), "ftyp free wide mdat moov");
    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->frameCount, 2);
}

TEST_F(QtMovieWriter, SixtyFourBitChunkOffsetsWhenAsked) {
    qelsim::SetQtWriterOptions({.chunkOffsets64 = true});
    const auto samples = qeltest::JpegSamples(m_dir.path(), 160, 120, 3);
    const std::string path = m_dir / "movie.mov";
    qeltest::WriteTestMovie(m_manager.Get(), path, samples, 160, 120, 0, 0, 0);
    const std::string bytes = qeltest::ReadWholeFile<std::string>(path);
    // An stco atom holds 32-bit chunk offsets and co64 64-bit ones. The names are searched for in
    // the raw bytes of the whole file, since the readers accept either form and would not tell
    // them apart.
    EXPECT_NE(bytes.find("co64"), std::string::npos);
    EXPECT_EQ(bytes.find("stco"), std::string::npos);
    // Copying packets makes ffmpeg go through the 64-bit offsets, so the table has to be usable
    // and not merely present.
    EXPECT_EQ(PacketMd5s({"-i", path}).size(), 3u);
}

TEST_F(QtMovieWriter, OperationsOutOfOrderAnswerAnErrorAndWriteNothing) {
    const std::string path = m_dir / "movie.mov";
    int32_t track = 0;
    EXPECT_EQ(m_manager->NewMovieTrack(0, 0, 0, &track), kQTInvalidMovie);  // no storage yet
    // Closing without an open movie is an error too, not a silent success.
    EXPECT_EQ(m_manager->CloseMovieStorage(), kQTInvalidMovie);
    auto name = qeltest::MakeQtString(path);
    ASSERT_EQ(m_manager->CreateMovieStorage(name.Get(), 0, 0, 1), 0);
    // Track sizes are 16.16 fixed point, so 16 << 16 is 16 pixels.
    ASSERT_EQ(m_manager->NewMovieTrack(16 << 16, 16 << 16, 0, &track), 0);
    EXPECT_EQ(m_manager->BeginMediaEdits(track), kQTInvalidMedia);  // no media yet
    EXPECT_EQ(m_manager->NewTrackMedia(track, FourCC("text"), 600), kQTParamErr);
    EXPECT_EQ(m_manager->NewTrackMedia(track, kQTSoundMediaType, 96000), kQTParamErr);
    // An id that no call has handed out. It gets an error of its own, apart from the parameter
    // errors above.
    EXPECT_EQ(m_manager->NewTrackMedia(track + 5, kQTVideoMediaType, 600), kQTInvalidTrack);
    // The refused calls above left the track without media. Had one of them attached something,
    // this first valid call would not be the one that sets it up.
    ASSERT_EQ(m_manager->NewTrackMedia(track, kQTVideoMediaType, 600), 0);
    const char bytes[4] = {1, 2, 3, 4};
    const char* data = bytes;
    // The same call is made again after BeginMediaEdits. The changed answer shows the order of the
    // checks: first whether the media is being edited, then whether there is a description for the
    // sample.
    EXPECT_EQ(m_manager->AddMediaSample(track, &data, 0, 4, 20, 1, 0, nullptr), kQTInvalidMedia);
    ASSERT_EQ(m_manager->BeginMediaEdits(track), 0);
    EXPECT_EQ(m_manager->AddMediaSample(track, &data, 0, 4, 20, 1, 0, nullptr),
              kQTParamErr);  // no description
    EXPECT_EQ(m_manager->AddMediaSample(track, nullptr, 0, 4, 20, 1, 0, nullptr), kQTParamErr);
    // No sample was accepted, so the media is still 0 units long and a stretch of 20 from its
    // start runs past the end.
    EXPECT_EQ(m_manager->InsertMediaIntoTrack(track, 0, 0, 20, 0x10000),
              kQTParamErr);  // beyond the media
    // The arguments are hours, minutes, seconds, frames, time scale, frame duration and drop
    // frame. This call has 61 minutes, and the next has a frame duration of 0.
    EXPECT_EQ(m_manager->AddTimecodeTrack(0, 61, 0, 0, 600, 20, false), kQTParamErr);
    EXPECT_EQ(m_manager->AddTimecodeTrack(0, 0, 0, 0, 600, 0, false), kQTParamErr);
    // None of the refused operations may leave the movie in a state that cannot be closed.
    ASSERT_EQ(m_manager->CloseMovieStorage(), 0);
}

TEST_F(QtMovieWriter, ReopeningWhatIsNoMovieAnswersItsError) {
    auto missing = qeltest::MakeQtString(m_dir / "missing.mov");
    // A file that is not there has its own error, apart from kQTInvalidMovie for one that is there
    // but cannot be read as a movie.
    EXPECT_EQ(m_manager->OpenMovieStorage(missing.Get(), 1), kQTFileNotFound);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The literal is split after \x14 because the f of ftyp is a hex digit and would be taken into
    // the escape. The 20 bytes match the size the atom states for itself, 0x14.
    const std::string ftyp(
        "\0\0\0\x14"
        "ftypqt  \x20\x05\x03\0qt  ",
        20);
    // The third case states 0x1000 = 4096 bytes but ends after 8. In the last two the sizes add
    // up, for example 0x18 = 8 + 0x10 and 0x10 = 8 + 8, so they have to be refused for what the
    // atoms lack and not for a bad size.
    const Case cases[] = {
        {"empty", ""},
        {"no movie atom", ftyp},
        {"atom beyond the file", ftyp + std::string("\0\0\x10\0moov", 8)},
        {"movie atom without header", ftyp + std::string("\0\0\0\x10moov\0\0\0\x08udta", 16)},
        {"track cut short", ftyp + std::string("\0\0\0\x18moov\0\0\0\x10trak\0\0\0\x08tkhd", 24)},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir / "bad.mov";
        qeltest::WriteWholeFile(path, c.bytes);
        auto name = qeltest::MakeQtString(path);
        // A refused open leaves no storage open: the next round opens again with the same manager
        // and no close in between.
        EXPECT_EQ(m_manager->OpenMovieStorage(name.Get(), 1), kQTInvalidMovie) << c.name;
        EXPECT_EQ(qeltest::ReadWholeFile<std::string>(path), c.bytes) << c.name;
    }
}

TEST_F(QtMovieWriter, ReopenedMovieTakesANewTimecodeAndAspect) {
    struct Case {
        int width, height;
        int16_t hours, minutes, seconds, frames;
        int32_t timeScale, frameDuration;
        bool dropFrame;
        const char* timecode;
        int16_t aspectH, aspectV;
        const char* sampleAspect;
    };
    // The expected sample aspect is the wanted aspect times height over width: 4/3 x 486/720 =
    // 9/10, 16/9 x 480/720 = 32/27, 16/9 x 576/720 = 64/45. The drop-frame times sit at the edge
    // of the rule: minute 1 begins at frame 02 because 00 and 01 are skipped, while minute 10
    // keeps them.
    const Case cases[] = {
        {160, 120, 10, 59, 59, 24, 25000, 1000, false, "10:59:59:24", 4, 3, "1:1"},
        {720, 486, 0, 1, 0, 2, 30000, 1001, true, "00:01:00;02", 4, 3, "9:10"},
        {720, 480, 0, 10, 0, 0, 30000, 1001, true, "00:10:00;00", 16, 9, "32:27"},
        {720, 576, 23, 0, 0, 0, 50000, 1000, false, "23:00:00:00", 16, 9, "64:45"},
    };
    for (const Case& c : cases) {
        // A folder for each round, because the numbered pictures have the same names in each and
        // differ in size from case to case.
        TempDir dir;
        const auto samples = qeltest::JpegSamples(dir.path(), c.width, c.height, 2);
        const std::string path = dir / "movie.mov";
        qeltest::WriteTestMovie(m_manager.Get(), path, samples, c.width, c.height, 0, 0, 0);
        auto name = qeltest::MakeQtString(path);
        ASSERT_EQ(m_manager->OpenMovieStorage(name.Get(), 0), 0);
        ASSERT_EQ(m_manager->AddTimecodeTrack(c.hours, c.minutes, c.seconds, c.frames, c.timeScale,
                                              c.frameDuration, c.dropFrame),
                  0);
        ASSERT_EQ(m_manager->SetAspectRatio(c.aspectH, c.aspectV), 0);
        ASSERT_EQ(m_manager->UpdateMovieInStorage(), 0);
        ASSERT_EQ(m_manager->CloseMovieStorage(), 0);

        const auto probe = qeltest::ProbeMedia(path);
        ASSERT_TRUE(probe.ok) << probe.error;
        EXPECT_EQ(probe.Count("data"), 1) << c.timecode;  // the new track replaced the old
        ASSERT_NE(probe.Stream("data"), nullptr);
        // In drop-frame timecode ffprobe puts a semicolon before the frames, so the text checks
        // the flag as well as the numbers.
        EXPECT_EQ(probe.Stream("data")->Field("tags.timecode"), c.timecode);
        EXPECT_EQ(probe.Stream("video")->sampleAspect, c.sampleAspect) << c.timecode;
        EXPECT_EQ(probe.Stream("video")->frameCount, 2) << c.timecode;
    }
}

TEST_F(QtMovieWriter, SoundSamplesKeepTheirValuesInEveryFormat) {
    struct Case {
        int32_t bytes;
        bool littleEndian;
        const char* tag;
        const char* codec;
        const char* rawFormat;  // what ffmpeg decodes them to, byte for byte as they came
    };
    // Both 3-byte cases are read as big-endian in24. The little-endian one still has to decode to
    // its input as s24le, so its bytes must be turned round on the way into the file. The 2-byte
    // little-endian case keeps its order and is marked by the tag sowt.
    const Case cases[] = {
        {1, false, "twos", "pcm_s8", "s8"},       {2, false, "twos", "pcm_s16be", "s16be"},
        {2, true, "sowt", "pcm_s16le", "s16le"},  {3, true, "in24", "pcm_s24be", "s24le"},
        {3, false, "in24", "pcm_s24be", "s24be"}, {4, false, "in32", "pcm_s32be", "s32be"},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir / (std::string(c.rawFormat) + ".mov");
        auto name = qeltest::MakeQtString(path);
        ASSERT_EQ(m_manager->CreateMovieStorage(name.Get(), 0, 0, 1), 0);
        int32_t track = 0;
        ASSERT_EQ(m_manager->NewMovieTrack(0, 0, 0x100, &track), 0);
        ASSERT_EQ(m_manager->NewTrackMedia(track, kQTSoundMediaType, 48000), 0);
        // The format is set after the media is made and before its edits begin, so it is known
        // when the first bytes come in and their size is checked against it.
        ASSERT_EQ(qelsim::SetQtSoundFormat(m_manager.Get(), track, 2, c.bytes, c.littleEndian), 0);
        ASSERT_EQ(m_manager->BeginMediaEdits(track), 0);
        // 480 samples of two channels: with 3 bytes each that is 480 x 2 x 3 = 2880 bytes.
        std::string pcm(size_t(480 * 2 * c.bytes), '\0');
        // Gives 11, 48, 85 and so on, wrapping at 256. Because 37 is odd, 256 bytes pass before
        // the pattern repeats, so swapped bytes, swapped channels or a shift by one show up in the
        // comparison.
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = char(i * 37 + 11);
        const char* data = pcm.data();
        ASSERT_EQ(
            m_manager->AddMediaSample(track, &data, 0, int32_t(pcm.size()), 1, 480, 0, nullptr), 0);
        // One byte short of whole samples. The refusal must add nothing, since the decoded sound
        // below is expected to hold the first call's bytes and no more.
        EXPECT_EQ(
            m_manager->AddMediaSample(track, &data, 0, int32_t(pcm.size()) - 1, 1, 480, 0, nullptr),
            kQTParamErr);  // not whole samples
        ASSERT_EQ(m_manager->EndMediaEdits(track), 0);
        ASSERT_EQ(m_manager->InsertMediaIntoTrack(track, 0, 0, 480, 0x10000), 0);
        // There is no UpdateMovieInStorage before this, so closing alone has to write a complete
        // movie.
        ASSERT_EQ(m_manager->CloseMovieStorage(), 0);

        const auto probe = qeltest::ProbeMedia(path);
        ASSERT_TRUE(probe.ok) << probe.error;
        const auto* audio = probe.Stream("audio");
        ASSERT_NE(audio, nullptr) << c.rawFormat;
        EXPECT_EQ(audio->codecTag, c.tag) << c.rawFormat;
        EXPECT_EQ(audio->codecName, c.codec) << c.rawFormat;
        const auto run =
            qeltest::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", c.rawFormat, "-"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, pcm) << c.rawFormat;
    }
    // No channels, 5 bytes a sample and no manager at all. The last movie is closed by now, yet
    // bad arguments are answered as such.
    EXPECT_EQ(qelsim::SetQtSoundFormat(m_manager.Get(), 1, 0, 2, false), kQTParamErr);
    EXPECT_EQ(qelsim::SetQtSoundFormat(m_manager.Get(), 1, 2, 5, false), kQTParamErr);
    EXPECT_EQ(qelsim::SetQtSoundFormat(nullptr, 1, 2, 2, false), kQTParamErr);
}

TEST_F(QtMovieWriter, SyncFlagsAndDisplayOffsetsReachTheSampleTables) {
    const auto samples = qeltest::JpegSamples(m_dir.path(), 160, 120, 3);
    const std::string path = m_dir / "tables.mov";
    auto name = qeltest::MakeQtString(path);
    ASSERT_EQ(m_manager->CreateMovieStorage(name.Get(), 0, 0, 1), 0);
    ASSERT_EQ(m_manager->SetMovieTimeScale(25000), 0);
    int32_t added = 0, referenced = 0;
    // Both tracks are made and have their edits open before any sample is added, so their order in
    // the file is fixed here: first the added one, then the referenced one.
    for (int32_t* track : {&added, &referenced}) {
        ASSERT_EQ(m_manager->NewMovieTrack(160 << 16, 120 << 16, 0, track), 0);
        ASSERT_EQ(m_manager->NewTrackMedia(*track, kQTVideoMediaType, 25000), 0);
        ASSERT_EQ(m_manager->BeginMediaEdits(*track), 0);
    }
    // Has to come before the samples: they pass no description of their own, and AddMediaSample
    // refuses them when none has been made.
    ASSERT_EQ(m_manager->CreateVideoFormatImageDescription(FourCC("jpeg"), 160, 120, 1, 0, 1, false,
                                                           true, 0, true),
              0);
    // The first track's samples: the second and third not sync ('stss').
    for (size_t i = 0; i < samples.size(); ++i) {
        const char* data = samples[i].data();
        ASSERT_EQ(m_manager->AddMediaSample(added, &data, 0, int32_t(samples[i].size()), 1000, 1,
                                            i == 0 ? 0 : kQTSampleNotSync, nullptr),
                  0);
    }
    // Puts the first track's pictures in the file while the movie stays open, so that their
    // positions can be looked up for the second track.
    ASSERT_EQ(m_manager->UpdateMovieInStorage(), 0);
    // The second track references the same bytes of the movie file, with
    // display offsets ('ctts') and its own sync flags.
    const std::string bytes = qeltest::ReadWholeFile<std::string>(path);
    // The source is set up before the sample table and disposed of after it. Data reference 1 is
    // the movie file itself, so the offsets below count from its start.
    ASSERT_EQ(m_manager->SetupVideoDataSource(0, 0, 2, FourCC("jpeg"), 1, false, false, true, 160,
                                              120, 0, 160, 120, 1, 1, 24, 768, 768, 0, true),
              0);
    ASSERT_EQ(m_manager->CreateSampleTable(25000), 0);
    // With decoding times 0, 1000 and 2000 these give display times 1000, 3000 and 2000: the third
    // picture is shown before the second, an order that needs the offsets.
    const int64_t displayOffsets[] = {1000, 2000, 0};
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t at = bytes.find(samples[i]);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(
            m_manager->AddSampleReferencesToTable(int64_t(at), int32_t(samples[i].size()), 1000,
                                                  displayOffsets[i], i == 1 ? kQTSampleNotSync : 0),
            0);
    }
    // A negative file position is refused, and the table goes on with the three entries it has, as
    // the packet count below confirms.
    EXPECT_EQ(m_manager->AddSampleReferencesToTable(-1, 10, 1000, 0, 0), kQTParamErr);
    ASSERT_EQ(m_manager->EndSampleTable(referenced), 0);
    ASSERT_EQ(m_manager->DisposeVideoSource(), 0);
    for (int32_t track : {added, referenced}) {
        ASSERT_EQ(m_manager->EndMediaEdits(track), 0);
        // Three samples of 1000 units each, the whole media of either track.
        ASSERT_EQ(m_manager->InsertMediaIntoTrack(track, 0, 0, 3000, 0x10000), 0);
    }
    ASSERT_EQ(m_manager->CloseMovieStorage(), 0);

    const auto probe = qeltest::ProbeMedia(path, {.packets = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_EQ(probe.Count("video"), 2);
    const auto* first = probe.Stream("video", 0);
    const auto* second = probe.Stream("video", 1);
    ASSERT_EQ(first->packets.size(), 3u);
    ASSERT_EQ(second->packets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(second->packets[i].size, int64_t(samples[i].size()));
        // With a last offset of 0, the expected differences are 1000, 2000 and 0.
        EXPECT_EQ(second->packets[i].pts - second->packets[i].dts,
                  displayOffsets[i] - displayOffsets[2])
            << i;
        EXPECT_EQ(first->packets[i].pts, first->packets[i].dts) << i;
    }
    // ffmpeg takes every JPEG picture as a key frame whatever the table
    // says, so the sync tables are read from the bytes: the sync samples of
    // each track, in track order.
    const std::string written = qeltest::ReadWholeFile<std::string>(path);
    std::vector<std::vector<uint32_t>> syncSamples;
    for (size_t at = written.find("stss"); at != std::string::npos;
         at = written.find("stss", at + 4)) {
        std::vector<uint32_t> numbers;
        // After the four letters come 4 bytes of version and flags, then the count at + 8 and the
        // sample numbers from + 12, 4 bytes each.
        const uint32_t count = Be32(written, at + 8);
        for (uint32_t i = 0; i < count; ++i) numbers.push_back(Be32(written, at + 12 + 4 * i));
        syncSamples.push_back(numbers);
    }
    // Sample numbers count from 1. The first track has only its first picture as sync; the second
    // has all but the one at index 1, which leaves numbers 1 and 3.
    EXPECT_EQ(syncSamples, (std::vector<std::vector<uint32_t>>{{1}, {1, 3}}));
}

}  // namespace
