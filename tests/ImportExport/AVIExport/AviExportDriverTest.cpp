// binExportAVI1's decisions and failures: the mixed-resolution question, the
// file it keeps or deletes, exports that make nothing, source compression.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/APlayContext.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "qelsim/Dialog.h"
#include "qelsim/Kit.h"

#include "AviExportRun.h"
#include "ImportExport/AVIExport/AVIExpConsumer.h"
#include "ImportExport/common/VideoExportStrategy.h"
#include "support/AviReader.h"
#include "support/Decode.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/WholeFile.h"

namespace {

using namespace avitest;

// V1: a clip of the default raster, then one of a larger raster.
qeltest::Sequence MixedRasters(int32_t frames) {
    // The builder's raster applies to the media made after it is set, so the two clips differ in
    // size. An odd count gives the extra frame to the large clip: 5 frames split into 2 and 3.
    qeltest::SequenceBuilder b(ER_25);
    b.SetRaster(kWidth, kHeight, 1);
    AComposition* small = b.VideoMedia(frames);
    b.SetRaster(2 * kWidth, 2 * kHeight, 1);
    AComposition* large = b.VideoMedia(frames);
    b.Video(1).Clip(small, 0, frames / 2).Clip(large, 0, frames - frames / 2);
    return b.Build();
}

TEST(AviExportMixedResolution, StopIfKeyInTheSetStopsBeforeAnyFile) {
    SetProject(25.0);
    const qeltest::Sequence seq = MixedRasters(4);
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    // Source compression is what makes the mixed rasters matter: frames passed through as they are
    // could not share one stream format.
    run.setting.SetInt(AVIExportSettingKeys::kSourceCompression, 1);
    run.stopIfs.insert(kAVIStopIfMixedResolution);
    const XError e = run.Export(seq, 0, 4);
    // Searching with rfind from position 0 tests for a prefix, so the text after the colon and
    // space is left open.
    EXPECT_EQ(e.GetCode().rfind("ZQAPI:Export_StopIf_Cannot_Export_Mixed_Resolution_Sequence: ", 0),
              0u)
        << e.GetCode();
    EXPECT_FALSE(run.FileExists());
}

// Without the key, or with the first button, the export recompresses with
// the setting's codec and raster; any other answer cancels before a file.
TEST(AviExportMixedResolution, RecompressesUnlessCancelled) {
    // The answer is the number of the button, counted from 1, and is used only in the interactive
    // cases; the 0 of the first case is never scripted.
    struct Case {
        const char* name;
        bool interactive;
        int32_t answer;
        bool exported;
    };
    for (const Case& c : {Case{"set without the key", false, 0, true}, Case{"OK", true, 1, true},
                          Case{"Cancel", true, 2, false}}) {
        SCOPED_TRACE(c.name);
        SetProject(25.0);
        const qeltest::Sequence seq = MixedRasters(4);
        ExportRun run;
        SetDefaults(run.setting, 25.0);
        run.setting.SetInt(AVIExportSettingKeys::kSourceCompression, 1);
        // The dialog list keeps earlier entries, so the test compares against the size before the
        // export to prove that exactly one question was asked.
        const size_t dialogsBefore = qelsim::Dialogs().size();
        if (c.interactive) qelsim::ScriptDialogAnswer(c.answer);
        const XError e = run.Export(seq, 0, 4, c.interactive);
        if (c.exported) {
            ASSERT_TRUE(e.IsEmpty()) << e.ExpandText();
            const auto probe = qeltest::ProbeMedia(run.path);
            ASSERT_TRUE(probe.ok) << probe.error;
            ASSERT_NE(probe.Stream("video"), nullptr);
            EXPECT_EQ(probe.Stream("video")->codecName, "rawvideo");
            // The small raster and raw video show that the large clip was scaled to the setting's
            // format and not passed through.
            EXPECT_EQ(probe.Stream("video")->width, kWidth);
        } else {
            // Cancelling comes back as the user abort code, not as an empty error, so a caller can
            // tell it from a finished export.
            EXPECT_TRUE(e.FindCode("BASE_USER_ABORT"));
            EXPECT_FALSE(run.FileExists());
        }
        if (c.interactive) {
            const auto dialogs = qelsim::Dialogs();
            ASSERT_EQ(dialogs.size(), dialogsBefore + 1);
            EXPECT_EQ(dialogs.back().buttons, "OK|Cancel");
            EXPECT_EQ(dialogs.back().answer, c.answer);
            EXPECT_EQ(
                dialogs.back().text.rfind("You cannot export a mixed resolution sequence\n", 0),
                0u);
        }
    }
}

// The size limit keeps what was written as a whole, playable file and still
// raises its error; another failure of a write deletes the file.
TEST(AviExportFailures, SizeLimitKeepsAPlayableFile) {
    SetProject(25.0);
    const qeltest::Sequence seq = MakeSequence(ER_25, 10, 2);
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    // Space for four video chunks, each a 4-byte-per-pixel frame with its 8-byte header, plus
    // 40000 bytes. Audio and headers may draw on the same space, so the checks below accept any
    // count from 1 to 9 of the 10 frames.
    SizeLimit limit(4 * (kWidth * kHeight * 4 + 8) + 40000);
    const XError e = run.Export(seq, 0, 10);
    EXPECT_TRUE(e.FindCode(kAVIErrMaxSize)) << e.ExpandText();
    ASSERT_TRUE(run.FileExists());
    const auto avi = qeltest::ReadAvi(run.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    const size_t frames = avi.Chunks("00db").size();
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 10u);
    // The header's length must match the chunks really present, which shows that the streams were
    // closed properly after the error.
    EXPECT_EQ(avi.streams[0].length, frames);
    // Decoding to the null output reads the whole file. At this log level ffmpeg prints errors
    // alone, so empty error output means that it found nothing to complain about.
    const auto decoded = qeltest::RunProcess(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", run.path, "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.err, "");
    const auto tags = qeltest::ReadPictureTags(run.path);
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> expected;
    // The kept pictures must be the first ones of the sequence, in order and without gaps: 0, 1, 2
    // and so on.
    for (size_t f = 0; f < frames; ++f) expected.push_back(int64_t(f));
    EXPECT_EQ(tags.Frames(), expected);
}

// Every other failure deletes the file: of a write, of the file, of the
// video resource, of a project rate that cannot divide.
TEST(AviExportFailures, OtherErrorsDeleteTheFile) {
    // The script plans its fault after the sequence and the setting are ready, right before
    // Export. The write faults strike at the third video and second audio call, so some data has
    // already gone into the file that must disappear.
    struct Case {
        const char* name;
        std::function<void()> script;
        double projectRate;
        const char* code;
    };
    const Case cases[] = {
        {"a video write", [] { qelsim::PlanFault("avi", "WriteVideoStream", 3); }, 25.0,
         "AVI_WRITE_FAILED"},
        {"an audio write", [] { qelsim::PlanFault("avi", "WriteAudioStream", 2); }, 25.0,
         "AVI_WRITE_FAILED"},
        {"the file", [] { qelsim::PlanFault("avi", "OpenFile", 1); }, 25.0, kAVIErrCreateFile},
        {"the video resource", [] { qelsim::SetVideoClaimAvailable(false); }, 25.0,
         "BIN_EXPORT_VIDEO_RESOURCE_NOT_AVAILABLE"},
        {"a project rate below 0.01", [] {}, 0.005, kAVIErrProjectRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetProject(c.projectRate);
        const qeltest::Sequence seq = MakeSequence(ER_25, 6, 1);
        ExportRun run;
        SetDefaults(run.setting, 25.0);
        c.script();
        const XError e = run.Export(seq, 0, 6);
        EXPECT_TRUE(e.FindCode(c.code)) << e.ExpandText();
        EXPECT_FALSE(run.FileExists());
        // The claim setting lives outside the run, so it is restored for the next case. The checks
        // above are EXPECTs, which do not leave the loop early, so this line is reached even when
        // one fails.
        qelsim::SetVideoClaimAvailable(true);
    }
}

// Neither video nor audio tracks: nothing is played, no file, no error.
TEST(AviExportNothing, NoVideoAndNoAudioMakesNoFile) {
    SetProject(25.0);
    // The data track gives the sequence a length but nothing to export, so the result must be the
    // same for each of the three kinds values.
    for (const int32_t kinds : {1, 2, 3}) {
        SCOPED_TRACE(kinds);
        qeltest::SequenceBuilder b(ER_25);
        b.Data(1).Clip(b.DataMedia(3), 0, 3);
        const qeltest::Sequence seq = b.Build();
        ExportRun run;
        SetDefaults(run.setting, 25.0);
        run.setting.SetInt(AVIExportSettingKeys::kExportKinds, kinds);
        EXPECT_TRUE(run.Export(seq, 0, 3).IsEmpty());
        EXPECT_FALSE(run.FileExists());
    }
}

// Audio asked for, but no audio track: video only.
TEST(AviExportNothing, NoAudioTrackGivesVideoOnly) {
    SetProject(25.0);
    const qeltest::Sequence seq = MakeSequence(ER_25, 3, 0);
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    ASSERT_TRUE(run.Export(seq, 0, 3).IsEmpty());
    const auto avi = qeltest::ReadAvi(run.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    // The missing audio track must not leave an empty audio stream in the file, so exactly one
    // stream is expected, and it is video.
    ASSERT_EQ(avi.streams.size(), 1u);
    EXPECT_EQ(avi.streams[0].type, "vids");
}

// The engine's DV frames of the sequence, as a plain strategy receives them.
class DvCapture : public VideoExportStrategy {
public:
    explicit DvCapture(IExportSetting* setting) : VideoExportStrategy(setting, FourCC("R888")) {}
    bool IsXDCAMHDAncData() override { return false; }
    // Ignores the compression id it is given and asks the play object directly whether it can
    // produce DV. The attribute is passed by address, hence the local variable.
    bool CheckCompressionType(PlayThing* thing, uint32_t, bool*) override {
        uint32_t dv = FourCC("DV/C");
        return thing->CanUProduce(QEL::kAttrCompressionType, &dv);
    }
    using VideoExportStrategy::ProcessSample;
    void ProcessSample(char* data, const videoVitals_t&, const VideoInfo_t&, int32_t, int32_t,
                       NVS::AVideoSample* sample) override {
        const auto* bytes = reinterpret_cast<const uint8_t*>(data);
        // Appends the sample's bytes as they arrive, with no header or padding between frames. The
        // result can be written out directly as a raw DV file.
        frames.insert(frames.end(), bytes, bytes + sample->GetDataSize(1));
    }
    std::vector<uint8_t> frames;
};

// The md5 of every packet of the file's video stream, copied as it is.
std::vector<std::string> PacketDigests(const std::string& path, const std::string& format) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error"};
    // A raw stream can have its input format named here; an empty format leaves ffmpeg to
    // recognise the container itself.
    if (!format.empty()) args.insert(args.end(), {"-f", format});
    args.insert(args.end(), {"-i", path, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"});
    const auto r = qeltest::RunProcess(args);
    std::vector<std::string> digests;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // The framemd5 output starts with comment lines marked '#', followed by one line per
        // packet.
        if (line.empty() || line[0] == '#') continue;
        // The digest is the last comma-separated field. Earlier fields such as timestamps and size
        // are dropped, because they may differ between an AVI and a raw DV file holding the same
        // packets.
        digests.push_back(line.substr(line.rfind(',') + 1));
    }
    return digests;
}

TEST(AviExportSourceCompression, DvFramesPassThroughUnchanged) {
    SetProject(25.0, 720, 576, kVideoFormat_PAL);
    qelsim::PlayCapabilities caps = qelsim::DefaultPlayCapabilities();
    // The engine must offer DV before the export asks for it, so the capabilities are extended
    // before the sequence is built and played.
    caps.compressionTypes.insert(FourCC("DV/C"));
    qelsim::SetPlayCapabilities(caps);
    qeltest::SequenceBuilder b(ER_25);
    // Two fields of 288 lines make the 576-line picture expected below. The vitals for the
    // reference play repeat this raster and the compression id 141, so both plays request the same
    // frames.
    b.SetRaster(720, 288, 2).SetVideoCompression(141);
    b.Video(1).Clip(b.VideoMedia(4), 0, 4);
    b.Audio(1).Clip(b.AudioMedia(4), 0, 4);
    const qeltest::Sequence seq = b.Build();

    ExportRun run;
    SetDefaults(run.setting, 25.0, 320, 240);  // not used: the source's raster
    run.setting.SetInt(AVIExportSettingKeys::kSourceCompression, 1);
    ASSERT_TRUE(run.Export(seq, 0, 4).IsEmpty());
    const auto probe = qeltest::ProbeMedia(run.path);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->codecName, "dvvideo");
    EXPECT_EQ(probe.Stream("video")->width, 720);
    EXPECT_EQ(probe.Stream("video")->height, 576);
    EXPECT_EQ(probe.Stream("video")->frameCount, 4);

    // The same frames straight from the engine, as a DV file.
    IExportSetting plain;
    DvCapture capture(&plain);
    _TrackLabel_t label{kTrackKindVideo, 1};
    videoVitals_t vitals;
    vitals.fieldHeight = 288;
    vitals.width = 720;
    vitals.compressionId = 141;
    vitals.videoFormat = kVideoFormat_PAL;
    vitals.fieldCount = 2;
    // The consumer gets the capture strategy by pointer, so the strategy has to outlive the play
    // that fills its frames.
    AConsumer* consumer = GenVideoExpConsumer::New(label, vitals, &capture, false, false, nullptr);
    PlayAlone(seq, consumer, 4);
    const std::string reference = run.dir / "reference.dv";
    qeltest::WriteWholeFile(reference, capture.frames);

    const auto expected = PacketDigests(reference, "dv");
    // Guards the comparison that follows: two empty lists, as from a failed ffmpeg run, would
    // otherwise count as equal.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(PacketDigests(run.path, ""), expected);
}

}  // namespace
