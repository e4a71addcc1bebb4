/*
 * Runs the HDV export from a built sequence to a transport stream, reads the result back with
 * several tools, and checks the failure paths and the helpers for sibling paths, mux progress and
 * console commands. The fixture's Export sets the simulated project, builds a sequence, exports
 * into a temporary directory and turns a raised XError into text for the tests to compare. The
 * project is global state and must be set before an export or a choice of HDV type, since neither
 * takes it as an argument. Export settings, scripted faults and the first mux error are shared
 * too, so tests reset them around their own use.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "engine/MPEGExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Files.h"
#include "qelsim/Progress.h"
#include "qelsim/ProjectType.h"
#include "qelsim/Sim.h"

#include "ImportExport/MpegExport/HDVExport.h"
#include "support/Decode.h"
#include "support/Probe.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"
#include "support/TsChecker.h"

namespace {

using NS_ParseTS3::GetHDVMuxParameterTable;
using NS_ParseTS3::HDVMuxTableId;

// The rate is held twice and the two must agree: rate builds the sequence and trueRate goes into
// the project, so a test that changes one changes the other too.
struct HdvKind {
    const char* name;
    projType_t projType;
    ExactEditRate_t rate;
    double trueRate;
    bool p720;
    HDVMuxTableId table;
    // Length used when Export is given no frame count. 13 frames at 25 per second are 0.52 s, or
    // 24,960 samples at 48 kHz, which make 21 whole Layer II frames of 1152.
    int32_t frames;
};

// 720p at 23.98 (the pulldown kind) is not one: the target formats of HDV
// give these six.
const HdvKind kKinds[] = {
    {"I1080_50", kProjType_1080i_50, ER_25, 25.0, false, HDVMuxTableId::I1080_25, 13},
    {"I1080_5994", kProjType_1080i_59_94, ER_29_97, 30000.0 / 1001, false,
     HDVMuxTableId::I1080_2997, 16},
    {"P720_25", kProjType_720p_25, ER_25, 25.0, true, HDVMuxTableId::P720_25, 12},
    {"P720_2997", kProjType_720p_29_97, ER_29_97, 30000.0 / 1001, true,
     HDVMuxTableId::P720_2997, 12},
    {"P720_50", kProjType_720p_50, ER_50, 50.0, true, HDVMuxTableId::P720_50, 24},
    {"P720_5994", kProjType_720p_59_94, ER_59_940, 60000.0 / 1001, true,
     HDVMuxTableId::P720_5994, 24},
};

void UseProject(const HdvKind& k) {
    QelTargetFormat project;
    project.trueRate = k.trueRate;
    if (k.p720) {
        project.videoFormat = kVideoFormat_720p;
        project.rasterWidth = 1280;
        project.rasterHeight = 720;
        project.formatKind = 1;
        project.scanKind = 1;
    } else {
        project.videoFormat = kVideoFormat_1080i;
    }
    qelsim::SetTargetFormat(project);
    qelsim::SetProjectType(k.projType);
}

std::string Hex(uint32_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", pid);
    return text;
}

class HDVExportTest : public testing::Test {
public:
    // The settings are a static object, so a test that turns on keepElementary would change the
    // exports of later tests in the same process.
    void SetUp() override { MPEGExportSetting::s_exportSetting = {}; }
    void TearDown() override { MPEGExportSetting::s_exportSetting = {}; }

    // Exports into dir/clip.m2t; the error's text ("" when none).
    std::string Export(const HdvKind& k, bool multiplex = true, int32_t frames = 0,
                       int16_t audioTracks = 2) {
        UseProject(k);
        // A frame count of 0 stands for the kind's own length, so an empty sequence cannot be
        // asked for here. The member keeps the sequence alive after the call, until the next
        // export replaces it.
        m_sequence = std::make_unique<qeltest::Sequence>(
            qeltest::SequenceBuilder::Simple(frames ? frames : k.frames, audioTracks, false, k.rate));
        std::unique_ptr<AFileLocator> destination(AFileLocator::New());
        destination->SetPath(Path("clip.m2t").c_str());
        std::set<std::string> messages;
        try {
            ExportToMpegFile(*m_sequence, destination.get(), multiplex, false, false, false,
                             Stereoscopic::kSSProjectFormatNone, false, nullptr, &messages);
        } catch (const XError& e) {
            return e.ExpandText(true);
        }
        return "";
    }
    std::string Path(const std::string& name) const { return m_dir / name; }
    bool Has(const std::string& name) const { return std::filesystem::exists(Path(name)); }

    TempDir m_dir;
    std::unique_ptr<qeltest::Sequence> m_sequence;
};

class HDVExportOfEveryKind : public HDVExportTest,
                             public testing::WithParamInterface<HdvKind> {};

TEST_P(HDVExportOfEveryKind, GivesATransportStreamThePeersReadAsTheRange) {
    const HdvKind& k = GetParam();
    // Without this the export deletes clip.mpa after the multiplex, and the sound comparison below
    // would have no file to read.
    MPEGExportSetting::s_exportSetting.keepElementary = true;
    ASSERT_EQ(Export(k), "");
    const std::string ts = Path("clip.m2t");
    ASSERT_TRUE(Has("clip.mpa") && Has("clip.mpg"));

    const auto* table = GetHDVMuxParameterTable(k.table);
    const auto probe = qeltest::ProbeMedia(ts);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mpegts");
    const auto* v = probe.Stream("video");
    const auto* a = probe.Stream("audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codecName, "mpeg2video");
    EXPECT_EQ(v->Field("id"), Hex(table->VideoPID));
    EXPECT_EQ(v->height, k.p720 ? 720 : 1080);
    EXPECT_EQ(v->frameCount, k.frames);
    EXPECT_NEAR(probe.duration, k.frames / k.trueRate, 3.0 / k.trueRate);
    EXPECT_EQ(a->codecName, "mp2");
    EXPECT_EQ(a->Field("id"), Hex(table->AudioPID));
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->channels, 2);

    // Each source picture carries its frame number, so comparing with 0, 1, 2 and so on finds a
    // lost, repeated or swapped picture that a plain frame count could miss.
    const auto tags = qeltest::ReadPictureTags(ts, 0, -1, {.inputFormat = "mpegts"});
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> range(size_t(k.frames));
    for (size_t i = 0; i < range.size(); ++i) range[i] = int64_t(i);
    EXPECT_EQ(tags.Frames(), range);

    // The multiplexed sound is the Layer II file's, which carries the tones.
    const auto sent = qeltest::DecodeAudio(Path("clip.mpa"), {.inputFormat = "mp3"}, 2);
    const auto got = qeltest::DecodeAudio(ts, {.inputFormat = "mpegts"}, 2);
    ASSERT_TRUE(sent.ok && got.ok) << sent.error << got.error;
    // Keeps the comparison from passing on a nearly empty decode. The shortest kinds last about
    // 0.4 s, some 19,200 samples, so 4000 leaves ample room.
    ASSERT_GT(sent.FrameCount(), 4000u);
    // std::equal takes its length from the first range alone, so the stream's sound must be at
    // least as long or the comparison would read past its end. Extra samples at the end of the
    // stream are allowed.
    ASSERT_GE(got.samples.size(), sent.samples.size());
    EXPECT_TRUE(std::equal(sent.samples.begin(), sent.samples.end(), got.samples.begin()));
    // Two silent tracks would also compare equal. A peak in each channel shows that the tones
    // really reached the file.
    int32_t peak[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        for (int32_t s : sent.Channel(c)) peak[c] = std::max(peak[c], std::abs(s));
    EXPECT_GT(peak[0], 4000);
    EXPECT_GT(peak[1], 4000);

    qeltest::TsCheckOptions options;
    options.expectedPids = {0, uint16_t(table->PMTPID), uint16_t(table->VideoPID),
                            uint16_t(table->AudioPID)};
    options.maxPcrIntervalMs = k.p720 ? 100 : 40;
    const qeltest::TsReport check = qeltest::CheckTransportStreamFile(ts, options);
    EXPECT_TRUE(check.Ok()) << check.Summary();

    const auto info = qeltest::RunMediaInfo(ts);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "MPEG-TS");
    EXPECT_NE(info.Get("Video", "Format_Commercial_IfAny").find("HDV"), std::string::npos)
        << info.Get("Video", "Format_Commercial_IfAny");
}

INSTANTIATE_TEST_SUITE_P(Kinds, HDVExportOfEveryKind, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HDVExportTest, ElementaryFilesAreDeletedAfterTheMultiplexAndKeptWithoutIt) {
    ASSERT_EQ(Export(kKinds[0]), "");
    EXPECT_TRUE(Has("clip.m2t"));
    EXPECT_FALSE(Has("clip.mpa") || Has("clip.mpg"));

    // Removed so that the check after the second export cannot be answered by the first export's
    // file.
    std::filesystem::remove(Path("clip.m2t"));
    ASSERT_EQ(Export(kKinds[0], false), "");
    EXPECT_FALSE(Has("clip.m2t"));
    const auto mpg = qeltest::ProbeMedia(Path("clip.mpg"), {.inputFormat = "mpegvideo"});
    ASSERT_TRUE(mpg.ok) << mpg.error;
    EXPECT_EQ(mpg.Stream("video")->frameCount, kKinds[0].frames);
    const auto mpa = qeltest::ProbeMedia(Path("clip.mpa"));
    ASSERT_TRUE(mpa.ok) << mpa.error;
    EXPECT_EQ(mpa.Stream("audio")->codecName, "mp2");
}

TEST_F(HDVExportTest, ExistingSiblingFilesAreEmptiedAndThenDeleted) {
    std::ofstream(Path("clip.mpa")) << std::string(100000, 'a');
    std::ofstream(Path("clip.mpg")) << std::string(100000, 'v');
    // Keeping them shows that they were emptied first.
    MPEGExportSetting::s_exportSetting.keepElementary = true;
    ASSERT_EQ(Export(kKinds[0]), "");
    const auto mpg = qeltest::ProbeMedia(Path("clip.mpg"), {.inputFormat = "mpegvideo"});
    ASSERT_TRUE(mpg.ok) << mpg.error;
    EXPECT_EQ(mpg.Stream("video")->frameCount, kKinds[0].frames);
    // An append would leave the old bytes in front. get returns the first byte as an int, or -1
    // when the file is missing or empty, which fails the check too.
    std::ifstream audio(Path("clip.mpa"), std::ios::binary);
    EXPECT_EQ(audio.get(), 0xFF);  // a Layer II sync word, no 'a' left before it

    // clip.mpg is still there from the export above, so both siblings exist when this export
    // starts and both must be gone after it.
    std::ofstream(Path("clip.mpa")) << "old";
    MPEGExportSetting::s_exportSetting.keepElementary = false;
    ASSERT_EQ(Export(kKinds[0]), "");
    EXPECT_FALSE(Has("clip.mpa") || Has("clip.mpg"));
}

TEST_F(HDVExportTest, AFailureEndsWithItsErrorAndLeavesNoTransportStream) {
    struct Case {
        const char* name;
        // Takes the fixture because the file names lie in its temporary directory.
        std::function<void(HDVExportTest&)> arrange;
        std::string error;  // "" : any text
    };
    // The cancel figures count progress calls from one. This kind gives 21 whole audio frames, so
    // call 2 falls in the audio play and call 30 comes after the audio's calls.
    const std::vector<Case> cases = {
        {"cancel in the audio play", [](auto&) { qelsim::CancelThermAtCall(2); },
         "BASE_USER_ABORT"},
        {"cancel in the video play",
         [](auto&) {
             // The audio's progress calls come first: one per coded frame.
             qelsim::CancelThermAtCall(30);
         },
         "BASE_USER_ABORT"},
        {"disk full in the audio file",
         [](auto& t) { qelsim::FailWritesOnPath(t.Path("clip.mpa")); }, ""},
        {"disk full in the video file",
         [](auto& t) { qelsim::FailWritesOnPath(t.Path("clip.mpg")); }, ""},
        {"disk full in the transport stream",
         [](auto& t) { qelsim::FailWritesOnPath(t.Path("clip.m2t")); }, "MPEG2Muxer: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("clip.m2t"));
        // Clears the previous case's fault. It has to come before arrange, or it would wipe out
        // the fault just scripted.
        qelsim::ResetAll();
        c.arrange(*this);
        const std::string error = Export(kKinds[0]);
        EXPECT_NE(error, "");
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        EXPECT_FALSE(Has("clip.m2t"));
        EXPECT_FALSE(Has("clip.mpa") || Has("clip.mpg"));
    }
}

TEST_F(HDVExportTest, AMultiplexThatFailsRecordsTheMuxersText) {
    // Neither file holds what a reader looks for: there are no zero bytes for an MPEG start code
    // and no 0xFF for an audio sync word.
    std::ofstream(Path("bad.mpg")) << std::string(4096, 'v');
    std::ofstream(Path("bad.mpa")) << std::string(4096, 'a');
    std::unique_ptr<AFileLocator> video(AFileLocator::New()), audio(AFileLocator::New()),
        ts(AFileLocator::New());
    video->SetPath(Path("bad.mpg").c_str());
    audio->SetPath(Path("bad.mpa").c_str());
    ts->SetPath(Path("bad.m2t").c_str());
    UseProject(kKinds[0]);
    // The first recorded error stays until a reset, so one left by an earlier multiplex would hide
    // the text expected here.
    ResetMuxProgress();
    MultiplexToTransportStream(*ChooseHdvType(), audio.get(), video.get(), ts.get());
    // rfind with position 0 looks at the start alone, which makes this a prefix test. The next
    // check requires some text after the prefix.
    EXPECT_EQ(FirstMuxError().rfind("MPEG2Muxer: ", 0), 0u) << FirstMuxError();
    EXPECT_GT(FirstMuxError().size(), std::string("MPEG2Muxer: ").size());
    ResetMuxProgress();
}

TEST_F(HDVExportTest, ACancelOfTheMultiplexIsTheMuxersUserAbort) {
    // Big enough for a progress step of the multiplex: over 1 MiB of video.
    const HdvKind& k = kKinds[0];
    // Counts from one, as CancelThermAtCall does. The first export finds the number of its first
    // Multiplexing step, and the second is cancelled at that same number. Both must use the same
    // kind and length, or the numbers would not line up.
    int calls = 0;
    {
        ASSERT_EQ(Export(k, true, 50), "");
        for (const auto& t : qelsim::Therms()) {
            ++calls;
            if (t.text == "Multiplexing") break;
        }
        ASSERT_LT(calls, int(qelsim::Therms().size()) + 1);
        ASSERT_EQ(qelsim::Therms()[size_t(calls - 1)].text, "Multiplexing");
    }
    qelsim::ResetAll();
    std::filesystem::remove(Path("clip.m2t"));
    qelsim::CancelThermAtCall(calls);
    // A cancel in this stage ends with the muxer's text, whereas a cancel in the audio or video
    // play gives BASE_USER_ABORT.
    EXPECT_EQ(Export(k, true, 50), "MPEG2Muxer: User Aborted");
    EXPECT_FALSE(Has("clip.m2t"));
    EXPECT_FALSE(Has("clip.mpa") || Has("clip.mpg"));
}

TEST_F(HDVExportTest, ProblemsBeforeThePlaysAreRaisedOrShownAndMakeNoFile) {
    EXPECT_EQ(Export(kKinds[0], true, 0, 0),
              "Export To HDV requires at least one video track and one audio track.");
    EXPECT_FALSE(Has("clip.mpa") || Has("clip.mpg") || Has("clip.m2t"));

    HdvKind wrongProject = kKinds[0];
    wrongProject.projType = kProjType_1080PsF_25;
    EXPECT_EQ(Export(wrongProject), "HDV Export is not supported in this project or format.");

    HdvKind wrongRate = kKinds[2];
    wrongRate.trueRate = 24.0;
    wrongRate.rate = ER_24;
    EXPECT_EQ(Export(wrongRate), "unsupported HDV export format");
    // The same 24 fps under a 1080i project gets a different text from the one under 720p. The
    // copy is made afresh, so both rates have to be set again.
    wrongRate = kKinds[0];
    wrongRate.trueRate = 24.0;
    wrongRate.rate = ER_24;
    EXPECT_EQ(Export(wrongRate), "unrecognized HDV type");
    EXPECT_FALSE(Has("clip.mpa") || Has("clip.mpg") || Has("clip.m2t"));

    // Without a message set: a dialog, then the user abort.
    UseProject(kKinds[0]);
    qeltest::Sequence silent = qeltest::SequenceBuilder::Simple(5, 0, false, ER_25);
    std::unique_ptr<AFileLocator> destination(AFileLocator::New());
    destination->SetPath(Path("clip.m2t").c_str());
    qelsim::ScriptDialogAnswer(1);
    try {
        ExportToMpegFile(silent, destination.get(), true, false, false, false,
                         Stereoscopic::kSSProjectFormatNone, false, nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_TRUE(e.FindCode("BASE_USER_ABORT"));
    }
    // Nothing in this test clears the record of dialogs, so a count of one also shows that the
    // exports above, which had a message set, brought up none.
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text,
              "Export To HDV requires at least one video track and one audio track.");
    EXPECT_EQ(qelsim::Dialogs()[0].buttons, "OK");
}

TEST(HDVExportDiskSpace, HundredFramesAt25MbitNeedTwentyFiveMb) {
    TempDir dir;
    qelsim::MountVolume({.drive = 'E', .posixRoot = dir.path(), .name = u"E"});
    // 26,365 KiB are 26,997,760 bytes, about 25.7 MiB. The export is refused although this is more
    // than the 25 mb in the text, so that figure is rounded down from the real need.
    qelsim::SetVolumeFreeSpace('E', 26365ull * 1024);
    const HdvKind& k = kKinds[0];
    UseProject(k);
    qeltest::Sequence sequence = qeltest::SequenceBuilder::Simple(100, 2, false, k.rate);
    std::unique_ptr<AFileLocator> destination(AFileLocator::New());
    destination->SetPath("E:\\clip.m2t");
    std::set<std::string> messages;
    try {
        ExportToMpegFile(sequence, destination.get(), true, false, false, false,
                         Stereoscopic::kSSProjectFormatNone, false, nullptr, &messages);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.ExpandText(true),
                  "Approximately 25 mb are needed for this export. Please free up space or "
                  "choose another disk");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(HDVSiblingLocator, ReplacesTheLastExtensionOrAppendsOneAndNeverCuts) {
    for (const auto& [path, expected] :
         {std::pair{"/tmp/a/clip.m2t", u"/tmp/a/clip.mpa"}, std::pair{"/tmp/a/clip", u"/tmp/a/clip.mpa"},
          std::pair{"/tmp/a/my.clip.m2t", u"/tmp/a/my.clip.mpa"}}) {
        std::unique_ptr<AFileLocator> destination(AFileLocator::New());
        destination->SetPath(path);
        EXPECT_EQ(MakeSiblingLocator(destination.get(), u".mpa")->GetFullPath(),
                  std::u16string(expected));
    }
    EXPECT_EQ(MakeSiblingLocator(nullptr, u".mpa"), nullptr);
    // A path whose sibling is longer than a path may be.
    std::unique_ptr<AFileLocator> destination(AFileLocator::New());
    // The path has 5 + 250 + 1 = 256 characters. With no dot to replace, .mpa is appended and
    // gives 260. SetPath stands outside the try block, so 256 must be accepted and the error has
    // to come from the sibling.
    destination->SetPath(("/tmp/" + std::string(250, 'x') + "a").c_str());
    try {
        MakeSiblingLocator(destination.get(), u".mpa");
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_TRUE(e.FindCode("CORE_PATH_TOO_LONG"));
    }
}

TEST(HDVMuxProgress, ScaleKeepsTheLengthIn32BitsAndTheFirstErrorStays) {
    ResetMuxProgress();
    // The length is raised by 8 percent: 1000 becomes 1080, which fits 32 bits, so the scale stays
    // exactly 1.
    SetMuxProgressScale(1000);
    EXPECT_EQ(MuxProgressScaledLength(), 1080);
    EXPECT_EQ(MuxProgressScale(), 1.0);
    // 4 GiB plus 8 percent is about 4,639 million, beyond the largest 32-bit int. The length stops
    // at 2,147,483,647 and the scale falls to about 0.463. The cast keeps the shift itself from
    // overflowing int.
    SetMuxProgressScale(int64_t(4) << 30);
    EXPECT_EQ(MuxProgressScaledLength(), 0x7FFFFFFF);
    EXPECT_NEAR(MuxProgressScale(), 2147483647.0 / (double(int64_t(4) << 30) * 1.08), 1e-9);

    RecordFirstMuxError("%s", "MPEG2Muxer: User Aborted");
    RecordFirstMuxError("%s", "later");
    EXPECT_EQ(FirstMuxError(), "MPEG2Muxer: User Aborted");
    ResetMuxProgress();
    EXPECT_EQ(FirstMuxError(), "");
}

TEST(MpegExportConsoleCommands, AreRegisteredOnceAndSetAndPrintTheOptions) {
    InitializeMpegExportConsoleCommands();
    InitializeMpegExportConsoleCommands();
    const auto defs = qelsim::ConsoleRegistrations();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].name, "MpegExportOptions");
    EXPECT_EQ(defs[0].argDescription, "str option");
    EXPECT_EQ(defs[0].help,
              "Flip MPEG Export Option.\n    verbose - turn on/off debug messages.\n    "
              "elementary - turn on/off elementary stream keeping.\n    splicing - turn on/off "
              "splicing.\n    VBV - observe/ignore VBV constraint.\n");
    EXPECT_EQ(defs[1].name, "StavroOptions");
    EXPECT_EQ(defs[1].argDescription,
              "Boolean overrideStavroQual, uint32 stavroQual, Boolean sceneDetection");
    EXPECT_EQ(defs[1].help, "Change MPEG Export Stavro Encoder Options.");

    // The elementary option flips, so the expected true needs a known false to start from. This
    // test has no fixture to reset the settings and does it here and at the end.
    MPEGExportSetting::s_exportSetting = {};
    EXPECT_TRUE(qelsim::RunConsoleCommand("MpegExportOptions elementary"));
    EXPECT_TRUE(MPEGExportSetting::s_exportSetting.keepElementary);
    EXPECT_TRUE(qelsim::RunConsoleCommand("StavroOptions 1 7 1"));
    EXPECT_TRUE(MPEGExportSetting::s_exportSetting.overrideQuality);
    EXPECT_EQ(MPEGExportSetting::s_exportSetting.quality, 7u);
    EXPECT_TRUE(MPEGExportSetting::s_exportSetting.sceneDetection);
    EXPECT_FALSE(qelsim::ConsoleText().empty());
    MPEGExportSetting::s_exportSetting = {};
}

}  // namespace
