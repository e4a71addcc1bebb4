// The statuses of the XDCAM export: every refusal with its dialog and its
// XError, offline media, free space, a cancel, a full disk at any write and at
// the finish, the engine failing during the play, and the device's next clip
// file. Whatever does not end in success leaves no file.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/SequenceQueries.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Files.h"

#include "ImportExport/XdcamExport/XdcamDevice.h"
#include "ImportExport/XdcamExport/XdcamExporter.h"
#include "XdcamExportRun.h"
#include "XdcamVolumes.h"
#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/RaisedCode.h"
#include "support/TempDir.h"

namespace {

using namespace xdcamtest;

// Serves as both the dialog text and the XError code of the two rows that lack a track, so one
// change to the wording moves both expectations.
constexpr const char* kNeedTracks =
    "Export To XDCAM requires at least one video track and one audio track.";
constexpr const char* kOddFrames =
    "Error writing to XDCAM media: Writing to XDCAM media in this video format requires the "
    "sequence contain an even number of frames. Adding or removing a single frame from this "
    "sequence will allow successful write back.";
constexpr const char* kTooManyChannels = "There are too many audio channels for this XDCAM format.";

// One refused export, run three ways by the test: interactive, silent and propagating. The dialog
// and the error are kept apart because they can differ: for nine D-10 tracks the dialog names the
// limit of 8, while the XError carries the general text.
struct RefusalCase {
    const char* name;
    Project project;
    uint32_t vcid;
    uint32_t bits;
    bool toDevice;
    SequenceSpec sequence;
    XdcamExportStatus status;
    const char* dialog;  // shown when interactive; null: none
    const char* error;   // the XError's code when propagating
};

// Builds the part of a SequenceSpec that the rows vary. The default of three frames is an odd
// count, so a test that depends on parity has to pass its own number, as the 720p50 row does with
// 5.
SequenceSpec Tracks(int16_t audio, bool video = true, int32_t frames = 3) {
    SequenceSpec s;
    s.audioTracks = audio;
    s.video = video;
    s.frames = frames;
    return s;
}

// The track counts sit just past a limit: 5 tracks against 4 on the device, 9 against the 8 of
// D-10, and 17 for the general maximum. The seventeen-track row has the same status as the other
// two but a null dialog, so it must stay silent even when interactive.
const RefusalCase kRefusals[] = {
    {"NoVideoTrack", kPal, 160, 16, false, Tracks(2, false), XdcamExportNotExportable, kNeedTracks,
     kNeedTracks},
    {"NoAudioTrack", kPal, 160, 16, false, Tracks(0), XdcamExportNotExportable, kNeedTracks,
     kNeedTracks},
    {"OddFrameCountToA50FrameDevice", k720p50, 4078, 16, true, Tracks(2, true, 5),
     XdcamExportNotExportable, kOddFrames, kOddFrames},
    {"MoreStreamsThanTheDeviceTakes", kPal, 160, 24, true, Tracks(5), XdcamExportTooManyAudio,
     "There are too many audio channels. This XDCAM format only supports 4 audio channels.",
     kTooManyChannels},
    {"SeventeenAudioTracks", k1080i25, 4074, 16, false, Tracks(17), XdcamExportTooManyAudio,
     nullptr, "The number of audio tracks exceeds the maximum allowed."},
    {"NineTracksOfD10", kPal, 161, 16, false, Tracks(9), XdcamExportTooManyAudio,
     "There are too many audio channels. This XDCAM format only supports 8 audio channels.",
     kTooManyChannels},
};

// Cases named by their `name`; the propagate flag is off again after each.
template <class Case>
class NamedCases : public testing::TestWithParam<Case> {
public:
    // GoogleTest appends this to the test's name, so a row's name must be unique in its table and
    // hold only letters, digits and underscores.
    static std::string Name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

protected:
    // Runs even when an ASSERT has left the test body early. The flag outlives a single export, so
    // leaving it on would make later tests see a raised error where they expect a status.
    void TearDown() override { SetPropogateXDCamErrors(false); }
};

using XdcamExportRefusal = NamedCases<RefusalCase>;
INSTANTIATE_TEST_SUITE_P(Checks, XdcamExportRefusal, testing::ValuesIn(kRefusals),
                         XdcamExportRefusal::Name);

// The order of the runs matters: the interactive run collects the dialogs, and the two runs after
// it must add none. The path is the same throughout, so a file left by one of them would show in
// the checks that follow.
TEST_P(XdcamExportRefusal, AnswersItsStatusAndDialogAndLeavesNoFile) {
    const RefusalCase& c = GetParam();
    UseProject(c.project);
    const auto sequence = MakeSequence(c.project, c.sequence);
    const XdcamExportSetting setting = MakeSetting(c.vcid, c.bits, c.toDevice);
    TempDir dir;
    const std::string path = dir / "refused.mxf";
    // An answer is scripted only for rows that expect a dialog. The other row is held to an empty
    // dialog list below.
    if (c.dialog) qelsim::ScriptDialogAnswer(1);
    EXPECT_EQ(ExportFile(sequence, setting, path, nullptr, true), c.status);
    EXPECT_FALSE(Exists(path));
    // A copy taken after the interactive run. Its size is the baseline for the last dialog check,
    // after the silent and the propagating run.
    const auto dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
        EXPECT_EQ(dialogs[0].text, c.dialog);
        EXPECT_EQ(dialogs[0].buttons, "OK");
    }

    // Not interactive: no dialog; propagating: the XError in place of the status.
    EXPECT_EQ(ExportFile(sequence, setting, path), c.status);
    // From here the refusal leaves ExportFile as a raised error whose code is compared with the
    // row's text, and no status is returned.
    SetPropogateXDCamErrors(true);
    EXPECT_TRUE(GetPropogateXDCamErrors());
    EXPECT_EQ(qeltest::RaisedCode([&] { ExportFile(sequence, setting, path); }), c.error);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(qelsim::Dialogs().size(), dialogs.size());

    // The form with a bool result folds every refusal of the table into false. The flag goes off
    // before that call, so what is checked is the returned value and not a raised error.
    auto writer = ExportWriter::CreateDefaultWriter(Host(path).c_str(), 0, false);
    SetPropogateXDCamErrors(false);
    EXPECT_FALSE(ExportToXdcamFile(sequence, nullptr, &setting, writer.get(), false));
}

// Both tracks hold four frames, so the refusal cannot come from a missing track or missing
// material. The marks at 2 and 2 enclose zero frames, and that alone makes the export not
// exportable.
TEST(XdcamExport, ExportsAnEmptyMarkedRangeAsNothing) {
    UseProject(kPal);
    qeltest::SequenceBuilder b(ER_25);
    b.Video(1).Clip(b.VideoMedia(4), 0, 4);
    b.Audio(1).Clip(b.AudioMedia(4), 0, 4);
    b.Marks(2, 2);
    const auto sequence = b.Build();
    const XdcamExportSetting setting(160, 16, true, false, false, false, 0, false, false, false, 0,
                                     0);
    TempDir dir;
    EXPECT_EQ(ExportFile(sequence, setting, dir / "empty.mxf"), XdcamExportNotExportable);
    EXPECT_FALSE(Exists(dir / "empty.mxf"));
}

// Drives XdcamExporter directly, without the ExportFile helper, because the composition has to be
// read from the exporter once the export is over.
TEST(XdcamExport, KeepsAtMostSixtyThreeCharactersOfTheTapeID) {
    UseProject(kPal);
    const auto sequence = MakeSequence(kPal, Tracks(1, true, 2));
    sequence->SetAttribute("TapeID", std::string(100, 'T'));
    const XdcamExportSetting setting = MakeSetting(160, 16);
    TempDir dir;
    auto writer = ExportWriter::CreateDefaultWriter(Host(dir / "tape.mxf").c_str(), 0, false);
    XdcamExporter exporter(&setting);
    EXPECT_EQ(exporter.Export(sequence, writer.get(), nullptr, nullptr, false), XdcamExportSuccess);
    // Compares the whole string, so the name must hold exactly 63 characters and end there: 37 of
    // the 100 are dropped and the export still succeeds.
    EXPECT_EQ(std::string(exporter.GetComposition()->GetTapeName()), std::string(63, 'T'));
}

// Pins the limit from both sides. Media that is offline for 30 walks is back in time and the
// export succeeds; with 31 walks the patience runs out and the status is media offline.
TEST(XdcamExport, WaitsThirtyPausesForOfflineMediaAndThenRefuses) {
    UseProject(kPal);
    for (const auto& [walks, status] :
         {std::pair{30, XdcamExportSuccess}, std::pair{31, XdcamExportMediaOffline}}) {
        SCOPED_TRACE(walks);
        qeltest::SequenceBuilder b(ER_25);
        // Kept in a variable because the media behind it is needed again after the build, to be
        // set offline.
        AComposition* video = b.VideoMedia(2);
        b.Video(1).Clip(video, 0, 2);
        b.Audio(1).Clip(b.AudioMedia(2), 0, 2);
        const auto sequence = b.Build();
        // Only the video media goes offline. The audio media stays available, so a single offline
        // source is enough for the refusal.
        qelsim::SetMediaOfflineForWalks(qeltest::SequenceBuilder::MediaOf(video), walks);
        TempDir dir;
        const std::string path = dir / "offline.mxf";
        EXPECT_EQ(ExportFile(sequence, MakeSetting(160, 16), path), status);
        // Ties the file to the status in both directions: present after the success, absent after
        // the refusal.
        EXPECT_EQ(Exists(path), status == XdcamExportSuccess);
    }
}

class XdcamExportWrites : public XdcamVolumes {};

// The space check has to come before any output. Besides the missing file, the test compares the
// write counter, which would also show a file that was begun and then deleted.
TEST_F(XdcamExportWrites, RefusesAVolumeWithoutRoomBeforeWritingAByte) {
    UseProject(kPal);
    const std::string root = Mount('E', 1, nullptr);
    // 4000 * 1024 is 4,096,000 bytes, while the margin is 5000 * 1024 = 5,120,000. The refusal
    // therefore holds however little the three frames need.
    qelsim::SetVolumeFreeSpace('E', 4000 * 1024);  // below the 5000 KB margin
    const auto sequence = MakeSequence(kPal, Tracks(2));
    const std::string path = root + "/full.mxf";
    // The counter keeps running across exports, so the value before the call is the reference and
    // not zero.
    const int writes = qelsim::WriteCount();
    qelsim::ScriptDialogAnswer(1);
    EXPECT_EQ(ExportFile(sequence, MakeSetting(160, 16), path, nullptr, true), XdcamExportNoSpace);
    EXPECT_EQ(qelsim::WriteCount(), writes);
    EXPECT_FALSE(Exists(path));
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text, "XDCAM: Insufficient free space avaliable");
    SetPropogateXDCamErrors(true);
    EXPECT_EQ(qeltest::RaisedCode([&] { ExportFile(sequence, MakeSetting(160, 16), path); }),
              "There is not enough space on your storage device to hold this export.");
    // This fixture does not derive from NamedCases, so the test turns the flag off itself.
    SetPropogateXDCamErrors(false);
}

// A cancel differs from a refusal: even the interactive run shows no dialog. It still follows the
// propagate flag, which turns the status into a raised BASE_USER_ABORT. In both forms the partly
// written file has to be gone.
TEST(XdcamExport, ACancelDuringThePlayIsAUserAbortWithoutAFile) {
    UseProject(k1080i25);
    const auto sequence = MakeSequence(k1080i25, Tracks(2, true, 6));
    TempDir dir;
    const std::string path = dir / "cancelled.mxf";
    qeltest::RecordingProgress progress(3);
    EXPECT_EQ(ExportFile(sequence, MakeSetting(4074, 16), path, &progress, true),
              XdcamExportUserAbort);
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(qelsim::Dialogs().empty());
    SetPropogateXDCamErrors(true);
    // The second run gets a progress object of its own, since the first one has already gone
    // through a cancel.
    qeltest::RecordingProgress again(3);
    EXPECT_EQ(qeltest::RaisedCode([&] { ExportFile(sequence, MakeSetting(4074, 16), path, &again); }),
              "BASE_USER_ABORT");
    SetPropogateXDCamErrors(false);
    EXPECT_FALSE(Exists(path));
}

// A full disk at the n-th write of the file, for every n, and a close that
// fails at the finish: status 4 and no file.
TEST(XdcamExport, AFullDiskAtAnyWriteOrAtTheFinishLeavesNoFile) {
    // A first run without a fault counts the writes of this export. The loop then repeats the same
    // export once for each write and fails that one, so the sequence, the setting and the writer's
    // arguments must stay equal between runs.
    UseProject(kPal);
    const auto sequence = MakeSequence(kPal, Tracks(2));
    const XdcamExportSetting setting = MakeSetting(160, 16);
    TempDir dir;
    const std::string path = dir / "disk.mxf";
    // Each call makes its own writer, which is destroyed when the lambda returns. The checks for a
    // left-over file therefore run after the writer is gone.
    const auto run = [&] {
        auto writer = ExportWriter::CreateDefaultWriter(Host(path).c_str(), 65536, false);
        return ExportToXdcamFileWithStatus(sequence, nullptr, &setting, writer.get(), nullptr,
                                           false);
    };
    // Zero disarms the fault, so the counting run below goes through.
    qelsim::FailWriteAt(0);
    const int before = qelsim::WriteCount();
    ASSERT_EQ(run(), XdcamExportSuccess);
    const int writes = qelsim::WriteCount() - before;
    // Keeps the loop from passing without testing anything if the write counter stood still.
    ASSERT_GT(writes, 3);
    // The counting run succeeded and left its file. Without the removal, the first check for a
    // missing file could be looking at this one.
    std::filesystem::remove(path);
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        // The position is absolute, on the running counter. If 40 writes have been made and n is
        // 2, the write numbered 42 fails, which is the second of the coming run.
        qelsim::FailWriteAt(qelsim::WriteCount() + n);
        EXPECT_EQ(run(), XdcamExportNotExportable);
        EXPECT_FALSE(Exists(path));
        qelsim::FailWriteAt(0);
    }
    // With the write fault disarmed, all the data gets written and the failure comes at the close.
    // A file that looks complete must be removed as well.
    qelsim::FailClosesOnPath(path);
    EXPECT_EQ(run(), XdcamExportNotExportable);
    EXPECT_FALSE(Exists(path));
}

// The engine failing the export during its play: no mix-down writer, an ANC
// consumer that hands nothing over for one frame, a play that ends before the
// range's last frame. Each is status 4 (its XError when propagating), never a
// hang, and no file whose header promises frames it does not hold.
struct PlayFaultCase {
    // A fault of the engine during the play, with the XError expected for it. The status is not a
    // column, because it is the same for every row.
    const char* name;
    Project project;
    uint32_t vcid;
    bool captions;
    // A plain function pointer, so a row's lambda cannot capture anything. kPlayFaultFrames can
    // still be used inside one because it is a constexpr constant.
    void (*script)();
    const char* error;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the type. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const PlayFaultCase& c, std::ostream* os) { *os << c.name; }

// The length of every sequence in the fault table. The rows rely on it: frame indexes run from 0
// to 5, and a play limit below 6 is a short play.
constexpr int32_t kPlayFaultFrames = 6;

// Two ways of counting meet here. A skipped ANC frame is an index, so 0, 3 and 5 are the first, a
// middle and the last frame. A play limit is a number of frames, so kPlayFaultFrames - 2 ends the
// play after four of six. The rows that skip ANC need captions set.
const PlayFaultCase kPlayFaults[] = {
    {"NoMixWriterForD10", kPal, 160, false, [] { qelsim::SetMixdownWriterUnavailable(true); },
     "XDCAM: Unable to create the audio mix-down."},
    {"NoMixWriterForHd", k1080i25, 4074, false, [] { qelsim::SetMixdownWriterUnavailable(true); },
     "XDCAM: Unable to create the audio mix-down."},
    {"AncSkippedForTheFirstFrame", k1080i25, 4074, true, [] { qelsim::SetSkippedANCFrame(0); },
     "XDCAM: ANC data missing for a frame."},
    {"AncSkippedForAMiddleFrame", k1080i25, 4074, true, [] { qelsim::SetSkippedANCFrame(3); },
     "XDCAM: ANC data missing for a frame."},
    // No later element tells that the last frame's will not come: the
    // frame waits until the player gives up on the play.
    {"AncSkippedForTheLastFrame", k1080i25, 4074, true,
     [] { qelsim::SetSkippedANCFrame(kPlayFaultFrames - 1); }, "CORE_UNABLE_TO_DO"},
    {"ShortPlayOfD10", kPal, 160, false, [] { qelsim::SetPlayFrameLimit(kPlayFaultFrames - 2); },
     "XDCAM: The export ended before its last frame."},
    {"ShortPlayOfDv", kNtsc, 140, false, [] { qelsim::SetPlayFrameLimit(kPlayFaultFrames - 1); },
     "XDCAM: The export ended before its last frame."},
    {"ShortPlayOfHd", k1080i25, 4074, false, [] { qelsim::SetPlayFrameLimit(3); },
     "XDCAM: The export ended before its last frame."},
    {"ShortPlayOfHdWithCaptions", k1080i25, 4074, true, [] { qelsim::SetPlayFrameLimit(2); },
     "XDCAM: The export ended before its last frame."},
    {"EmptyPlay", kPal, 160, false, [] { qelsim::SetPlayFrameLimit(0); },
     "XDCAM: The export ended before its last frame."},
};

using XdcamExportPlayFault = NamedCases<PlayFaultCase>;
INSTANTIATE_TEST_SUITE_P(Faults, XdcamExportPlayFault, testing::ValuesIn(kPlayFaults),
                         XdcamExportPlayFault::Name);

// The fault-free run comes first as a control: without it, a setting that can never be exported
// would pass for a handled fault. The flag is still on when the test ends, and TearDown turns it
// off.
TEST_P(XdcamExportPlayFault, IsANotExportableStatusWithoutAFile) {
    const PlayFaultCase& c = GetParam();
    UseProject(c.project);
    SequenceSpec spec = Tracks(2, true, kPlayFaultFrames);
    spec.captions = c.captions;
    const auto sequence = MakeSequence(c.project, spec);
    const XdcamExportSetting setting = MakeSetting(c.vcid, 16);
    TempDir dir;
    const std::string path = dir / "fault.mxf";
    // The same export without the fault makes its file.
    ASSERT_EQ(ExportFile(sequence, setting, path), XdcamExportSuccess);
    std::filesystem::remove(path);

    // Set once, after the control run, and it has to stay in force for both exports below.
    c.script();
    EXPECT_EQ(ExportFile(sequence, setting, path, nullptr, true), XdcamExportNotExportable);
    EXPECT_FALSE(Exists(path));
    SetPropogateXDCamErrors(true);
    EXPECT_EQ(qeltest::RaisedCode([&] { ExportFile(sequence, setting, path); }), c.error);
    EXPECT_FALSE(Exists(path));
}

class XdcamExportToDevice : public XdcamVolumes {};

// Exports through a writer that the device makes, so the test passes no path and instead checks
// which file name comes out.
TEST_F(XdcamExportToDevice, WritesTheNextClipFileWithTheDevicesChannels) {
    UseProject(kPal);
    const std::string root = MountDisc('E', 1, {{"DV25_420", "LPCM16", "50i"}});
    // Takes the first clip number on the disc, so the export is expected in C0002.MXF and must not
    // touch this file.
    WriteFile(root + "/Clip/C0001.MXF", "recorded");
    auto devices = XdcamDeviceList::QueryDevices(false, false, nullptr);
    ASSERT_EQ(devices->GetNumDevices(), 1);
    auto writer = devices->GetDevice(0)->CreateExportWriter();
    ASSERT_TRUE(writer);
    // DV on a device carries four 16-bit channels: the two tracks, then silence.
    const XdcamExportSetting setting = MakeSetting(141, 24, true);
    ASSERT_EQ(setting.GetNumAudioChannelsSupportedByDevice(), 4);
    const auto sequence = MakeSequence(kPal, Tracks(2, true, 4));
    ASSERT_EQ(ExportToXdcamFileWithStatus(sequence, nullptr, &setting, writer.get(), nullptr, false),
              XdcamExportSuccess);
    // Releases the writer before the clip is opened for reading, so the probe does not look at a
    // file that is still held for writing.
    writer.reset();
    const std::string clip = root + "/Clip/C0002.MXF";
    ASSERT_TRUE(Exists(clip));
    const auto probe = qeltest::ProbeMedia(clip);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->codecName, "dvvideo");
    EXPECT_EQ(probe.Stream("video")->frameCount, 4);
    ASSERT_EQ(probe.Count("audio"), 4);
    const auto engine = EngineAudio(sequence, 4, 2);
    // The four channels are four separate streams, so each is decoded alone and read as its
    // channel 0. Streams 0 and 1 must match the engine's audio for the two tracks, and streams 2
    // and 3 must be all zeros. The expected silence takes its length from the decoded stream
    // itself.
    for (int ch = 0; ch < 4; ++ch) {
        const auto decoded = qeltest::DecodeAudio(clip, {.stream = ch}, 2);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.Channel(0), ch < 2 ? engine[size_t(ch)]
                                             : std::vector<int32_t>(decoded.FrameCount(), 0))
            << ch;
    }
}

}  // namespace
