// A partial replacement end to end: a file writeback writes a composition as
// Hexor HQ pictures, PCM sound and ANC data into the writer plug-in's files; a changed
// composition's marked range is then encoded by the engine and played into the
// same writer in in-place edit, which replaces that range inside the files.
// The peers read the files back; a cancel, a failing write and a replacement
// the files cannot take leave them as they were, byte for byte.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Anc.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Kov.h"
#include "qelsim/Media.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/IXAExporter.h"
#include "ImportExport/IXAExport/PartialReplacement.h"
#include "ImportExport/IXAExport/TargetFormat.h"
#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

using qelsim::IxaCall;
namespace P = IXAWriterParam;
namespace fs = std::filesystem;

constexpr _nuxUID kWriter = NUXUIDFromString("3C0FFEE1-7B2A-4D5E-8F90-A1B2C3D4E5F6");
constexpr _nuxUID kPcmCoding = NUXUIDFromString("04020201-0000-0000-060E-2B3404010101");
constexpr int32_t kFrames = 12;
constexpr int32_t kMarkIn = 4;
constexpr int32_t kMarkOut = 9;  // not included
constexpr int32_t kSamplesPerFrame = 48000 / 25;
// Where the changed composition's clips start in their media, so that the
// replaced frames and samples also differ in their numbers.
constexpr int32_t kNewVideoStart = 100;
constexpr int32_t kNewAudioStart = 50;

// Hexon HQ 1920 x 1080 progressive at 25, as the writer describes it.
const std::string kHexorDescriptor =
    R"({"descriptor": {"compression": "urn:smpte:ul:060e2b34.0401010d.04010202.03010000",
                       "sampledwidth": 1920, "sampledheight": 1080, "framelayout": 0,
                       "samplerate": "25/1"}})";
// What it replaces in place: any picture of that coding.
const std::string kHexorFormats =
    R"([{"descriptor":{"compression":"urn:smpte:ul:060e2b34.0401010d.04010202.03010000"}}])";

uint32_t HexorHQ() { return qelsim::ToolkitCompressionId("hexr/hq", 1920, 1080, false, 25, 1); }

using Files = std::map<std::string, std::vector<uint8_t>>;

// The tag of each edit unit's ANC element in the writer's ANC file (a 32-bit
// big-endian length, then the element), in order.
std::vector<std::optional<qelsim::ANCTag>> AncTags(const std::string& path) {
    const auto bytes = qeltest::ReadWholeFile<std::vector<uint8_t>>(path);
    std::vector<std::optional<qelsim::ANCTag>> tags;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        const size_t size = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 |
                            size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        at += 4;
        if (size > bytes.size() - at) break;
        tags.push_back(qelsim::ReadANCTag(bytes.data() + at, size));
        at += size;
    }
    return tags;
}

class PartialReplacementRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ixatest::IxaUtilLibraryUp());
        ixatest::SetCustomProject(1920, 1080, kVideoFormat_1080p);

        qelsim::IxaWriterScript script;
        script.parameters = {
            {P::kFormatDescriptor, ixatest::Text(kHexorDescriptor)},
            {P::kVolumeAudioSampleRate, ixatest::SInt32(48000)},
            {P::kVolumeAudioBitDepth, ixatest::SInt32(24)},
            {P::kVolumeAudioMixFormat, ixatest::UInt32(1)},
            {P::kVolumeAudioCoding, ixatest::UID(kPcmCoding)},
            {kWriterParamSupportedFormats, ixatest::Text(kHexorFormats)},
        };
        script.supportsInplaceEdit = true;
        script.mediaFolder = m_dir.path();
        qelsim::InstallIxaWriter(kWriter, script);

        // The engine encodes the toolkit's Hexor HQ.
        qelsim::PlayCapabilities caps = qelsim::DefaultPlayCapabilities();
        caps.compressionIds.insert(HexorHQ());
        qelsim::SetPlayCapabilities(caps);

        qeltest::SequenceBuilder b(ER_25);
        b.SetRaster(1920, 1080, 1);
        m_video = b.VideoMedia(kFrames);
        m_audio = {b.AudioMedia(kFrames), b.AudioMedia(kFrames)};
        b.Video(1).Clip(m_video, 0, kFrames);
        b.Audio(1).Clip(m_audio[0], 0, kFrames);
        b.Audio(2).Clip(m_audio[1], 0, kFrames);
        m_data = b.DataMedia(kFrames);
        b.Data(1).Clip(m_data, 0, kFrames);
        m_original = b.Build();

        // The clip the writeback made, as the bin holds it.
        qeltest::SequenceBuilder d(ER_25);
        d.SetRaster(1920, 1080, 1);
        d.Video(1).Clip(d.VideoMedia(kFrames), 0, kFrames);
        d.Audio(1).Clip(d.AudioMedia(kFrames), 0, kFrames);
        d.Audio(2).Clip(d.AudioMedia(kFrames), 0, kFrames);
        d.Data(1).Clip(d.DataMedia(kFrames), 0, kFrames);
        m_destination = d.Build();

        qeltest::SequenceBuilder c(ER_25);
        c.SetRaster(1920, 1080, 1);
        m_newVideo = c.VideoMedia(kNewVideoStart + kFrames);
        m_newAudio = {c.AudioMedia(kNewAudioStart + kFrames),
                      c.AudioMedia(kNewAudioStart + kFrames)};
        c.Video(1).Clip(m_newVideo, kNewVideoStart, kFrames);
        c.Audio(1).Clip(m_newAudio[0], kNewAudioStart, kFrames);
        c.Audio(2).Clip(m_newAudio[1], kNewAudioStart, kFrames);
        m_newData = c.DataMedia(kNewVideoStart + kFrames);
        c.Data(1).Clip(m_newData, kNewVideoStart, kFrames);
        c.Marks(kMarkIn, kMarkOut);
        m_changed = c.Build();
    }
    void TearDown() override { ixatest::IxaUtilLibraryDown(); }

    static uint32_t SourceOf(AComposition* media) {
        return qelsim::GetSourceId(qeltest::SequenceBuilder::MediaOf(media));
    }

    // The file writeback of the original composition; its track files.
    void WriteBack() {
        IXA_Exporter exporter(nullptr);
        const auto [result, text] = exporter.DoFileWriteback(
            m_original, kWriter, icu::UnicodeString::fromUTF8(m_dir.path()), u"clip", u"", false,
            false, true, false, false, false, AttrBoundsBox{}, nullptr);
        ASSERT_EQ(result, kIXAResultOK) << text;
        for (const auto& [index, track] : qelsim::IxaConsumerTracks(1, 0)) {
            ASSERT_FALSE(track.file.empty()) << index;
            if (track.format.kind == IXA::kSampleKindVideo) m_videoFile = track.file;
            if (track.format.kind == IXA::kSampleKindAudio) m_audioFiles.push_back(track.file);
            if (track.format.kind == IXA::kSampleKindData) m_dataFile = track.file;
        }
        ASSERT_FALSE(m_dataFile.empty());
        ASSERT_EQ(fs::path(m_videoFile).extension(), ".dnxhd");
        ASSERT_EQ(m_audioFiles.size(), 2u);
    }

    // errorDialog: the run's failure is shown, and answered "OK".
    int32_t Replace(IXA_Exporter& exporter, bool errorDialog = false) {
        qelsim::ScriptDialogAnswer("DirectOut");  // two channels into two
        if (errorDialog) qelsim::ScriptDialogAnswer("OK");
        PartialReplacementSettings settings;
        settings.compressionID = HexorHQ();
        settings.videoEditRate = ER_25;
        settings.audioEditRate = {48000, 0};
        settings.audioBitDepth = 24;
        settings.destination = m_destination.get();
        return exporter.DoPartialReplacementWriteback(m_changed, kWriter,
                                                      icu::UnicodeString::fromUTF8(m_dir.path()),
                                                      u"clip", false, AttrBoundsBox{}, settings);
    }

    Files Snapshot() const {
        Files files;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            files[entry.path().string()] =
                qeltest::ReadWholeFile<std::vector<uint8_t>>(entry.path());
        }
        return files;
    }

    std::vector<int32_t> ExpectedSound(size_t track, bool replaced) const {
        std::vector<int32_t> samples;
        for (int64_t s = 0; s < int64_t(kFrames) * kSamplesPerFrame; ++s) {
            const bool inRange = replaced && s >= int64_t(kMarkIn) * kSamplesPerFrame &&
                                 s < int64_t(kMarkOut) * kSamplesPerFrame;
            samples.push_back(
                inRange
                    ? qelsim::ToneSample(SourceOf(m_newAudio[track]), 0,
                                         int64_t(kNewAudioStart) * kSamplesPerFrame + s, 48000, 3)
                    : qelsim::ToneSample(SourceOf(m_audio[track]), 0, s, 48000, 3));
        }
        return samples;
    }

    TempDir m_dir;
    qeltest::Sequence m_original, m_destination, m_changed;
    AComposition* m_video = nullptr;
    AComposition* m_newVideo = nullptr;
    AComposition* m_data = nullptr;
    AComposition* m_newData = nullptr;
    std::vector<AComposition*> m_audio, m_newAudio;
    std::string m_videoFile;
    std::string m_dataFile;
    std::vector<std::string> m_audioFiles;
};

TEST_F(PartialReplacementRun, ReplacesTheMarkedRangeInsideTheFilesTheWritebackWrote) {
    ASSERT_NO_FATAL_FAILURE(WriteBack());
    const Files before = Snapshot();
    IXA_Exporter exporter(nullptr);
    ASSERT_EQ(Replace(exporter), kIXAResultOK);

    // The replacement wrote only its range, into the writeback's files.
    const int32_t replacing = qelsim::IxaWritersMade();
    for (const auto& [index, track] : qelsim::IxaConsumerTracks(replacing, 0)) {
        const int64_t perFrame = track.format.kind == IXA::kSampleKindAudio ? kSamplesPerFrame : 1;
        EXPECT_EQ(track.SampleCount(), (kMarkOut - kMarkIn) * perFrame) << index;
        ASSERT_FALSE(track.writes.empty());
        EXPECT_EQ(track.writes.front().position, kMarkIn * perFrame) << index;
        EXPECT_TRUE(track.file.empty()) << index;
    }
    const Files after = Snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : before) EXPECT_EQ(after.at(path).size(), bytes.size()) << path;
    EXPECT_NE(after.at(m_videoFile), before.at(m_videoFile));

    // Pictures: the original frames outside the range, the changed composition's inside it.
    const auto tags = qeltest::ReadPictureTags(m_videoFile);
    ASSERT_TRUE(tags.ok) << tags.error;
    ASSERT_EQ(tags.tags.size(), size_t(kFrames));
    for (int32_t f = 0; f < kFrames; ++f) {
        const bool replaced = f >= kMarkIn && f < kMarkOut;
        const qelsim::PictureTag expected =
            replaced ? qelsim::PictureTag{SourceOf(m_newVideo), kNewVideoStart + f}
                     : qelsim::PictureTag{SourceOf(m_video), f};
        ASSERT_TRUE(tags.tags[size_t(f)].has_value()) << f;
        EXPECT_EQ(*tags.tags[size_t(f)], expected) << f;
    }
    const auto probe = qeltest::ProbeMedia(m_videoFile);
    ASSERT_TRUE(probe.Stream("video"));
    EXPECT_EQ(probe.Stream("video")->codecName, "dnxhd");
    EXPECT_EQ(probe.Stream("video")->width, 1920);
    EXPECT_EQ(probe.Stream("video")->height, 1080);

    // Sound: every sample exact, the range's from the changed composition.
    for (size_t i = 0; i < m_audioFiles.size(); ++i) {
        const auto audio = qeltest::DecodeAudio(m_audioFiles[i], {}, 3);
        ASSERT_TRUE(audio.ok) << audio.error;
        EXPECT_EQ(audio.channels, 1);
        EXPECT_TRUE(audio.samples == ExpectedSound(i, true)) << m_audioFiles[i];
    }

    // ANC: each edit unit's element, the range's from the changed composition.
    const auto anc = AncTags(m_dataFile);
    ASSERT_EQ(anc.size(), size_t(kFrames));
    for (int32_t f = 0; f < kFrames; ++f) {
        const bool replaced = f >= kMarkIn && f < kMarkOut;
        ASSERT_TRUE(anc[size_t(f)].has_value()) << f;
        EXPECT_EQ(anc[size_t(f)]->sourceId, SourceOf(replaced ? m_newData : m_data)) << f;
        EXPECT_EQ(anc[size_t(f)]->frame, replaced ? kNewVideoStart + f : f) << f;
    }
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);
}

// Each of these stops the replacement: the files stay as the writeback (and
// the cases before) left them.
TEST_F(PartialReplacementRun, ACancelAFailingWriteOrFilesThatCannotTakeTheRangeChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(WriteBack());
    struct Case {
        const char* name;
        std::function<void(IXA_Exporter&, qeltest::RecordingProgress&)> arrange;
        int32_t result;
        std::vector<std::string> ends;  // EndWrite or AbortWrite of the replacing writer
        bool errorDialog;               // the failure is shown with "OK"
        std::string why = "";           // in EndWrite's detail
    };
    const Case cases[] = {
        {"cancel after two pictures",
         [](IXA_Exporter& e, qeltest::RecordingProgress& p) { e.SetExportProgressTracker(&p); },
         kIXAResultUserAbort,
         {"AbortWrite"},
         false},
        {"the writer refuses the third write",
         [](IXA_Exporter&, qeltest::RecordingProgress&) {
             qelsim::FailIxaCallAt(IxaCall::WriteSamples, 3, NUX_E_FAIL);
         },
         kIXAResultNoSessionCompleted,
         {"AbortWrite"},
         true},
        // The pictures and the sound would fit: they are not replaced either.
        {"the ANC file ends inside the range",
         [this](IXA_Exporter&, qeltest::RecordingProgress&) {
             auto bytes = qeltest::ReadWholeFile<std::vector<uint8_t>>(m_dataFile);
             bytes.resize(bytes.size() / kFrames * 6);  // six units of one size
             std::ofstream(m_dataFile, std::ios::binary | std::ios::trunc)
                 .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
         },
         kIXAResultNoSessionCompleted,
         {"EndWrite", "AbortWrite"},
         true,
         "g0_t3.anc: samples from 6 lie outside the file"},
        {"the picture file is shorter than the range",
         [this](IXA_Exporter&, qeltest::RecordingProgress&) {
             fs::resize_file(m_videoFile, fs::file_size(m_videoFile) / kFrames * (kMarkOut - 1));
         },
         kIXAResultNoSessionCompleted,
         {"EndWrite", "AbortWrite"},
         true,
         "samples from 8 lie outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IXA_Exporter exporter(nullptr);
        qeltest::RecordingProgress cancel(2);
        c.arrange(exporter, cancel);
        const Files before = Snapshot();
        EXPECT_EQ(Replace(exporter, c.errorDialog), c.result);
        EXPECT_TRUE(Snapshot() == before);
        std::vector<std::string> ends;
        int32_t writes = 0;
        // The last writer made wrote; an earlier one may have told its formats.
        for (const auto& call : qelsim::IxaCallsOfWriter(qelsim::IxaWritersMade())) {
            if (call.call == IxaCall::EndWrite || call.call == IxaCall::AbortWrite) {
                ends.push_back(qelsim::IxaCallName(call.call));
            }
            if (call.call == IxaCall::EndWrite) {
                EXPECT_NE(call.detail.find(c.why), std::string::npos) << call.detail;
            }
            if (call.call == IxaCall::WriteSamples) ++writes;
        }
        EXPECT_EQ(ends, c.ends);
        EXPECT_GT(writes, 0);  // stopped in the middle of the play, or after it
    }
    // The sound files still hold the writeback's samples.
    for (size_t i = 0; i < m_audioFiles.size(); ++i) {
        const auto audio = qeltest::DecodeAudio(m_audioFiles[i], {}, 3);
        ASSERT_TRUE(audio.ok) << audio.error;
        EXPECT_TRUE(audio.samples == ExpectedSound(i, false)) << m_audioFiles[i];
    }
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);
}

}  // namespace
