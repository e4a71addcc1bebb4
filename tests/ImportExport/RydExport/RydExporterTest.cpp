/*
 * Runs whole RYD exports against a simulated engine and file manager and compares the written file
 * with what the engine plays for the same sequence. A test sets the project format, builds a
 * sequence, creates an exporter with a setting, calls Export and destroys the exporter; Run does
 * the last three in one go. Errors normally end up as a status and a console line, but with the
 * propagate flag they are raised to the caller. That flag and the console flag are shared by the
 * whole process, so the fixture resets them. After failures the tests check that no file, file
 * manager or buffer is left.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/AncExpConsumer.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Clock.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/FileMgr.h"
#include "qelsim/Progress.h"

#include "ImportExport/RydExport/RydExporter.h"
#include "ImportExport/RydExport/RydFileMgrWrapper.h"
#include "base/ByteOrder.h"
#include "support/CaptionPackets.h"
#include "support/Decode.h"
#include "support/LongGopPlay.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qelsim::FileMgrCall;

constexpr uint32_t kXdcamHd25At25 = 4003;  // MPEG-2 1440 x 1080i, 25 Mbit/s
constexpr uint32_t kXdcamHd25At2997 = 4004;
constexpr uint32_t kAvcLongG25At25 = 4303;  // AVC 1440 x 1080i, 24999936 bit/s
constexpr uint32_t kAvcLongG25At2997 = 4304;
constexpr uint32_t kImx50 = 160;  // intra only
constexpr const char* kSixteenChannels =
    "Ryd Export supports a maximum of 16 audio channels. Please deselect some audio channels "
    "before export.";

// Must run before the exporter is created, because the compression ID is looked up in the
// project's format. The NTSC rate is 30000 / 1001, about 29.97.
void UseProjectRate(bool ntsc) {
    QelTargetFormat project;
    project.trueRate = ntsc ? 30000.0 / 1001.0 : 25.0;
    project.videoFormat = kVideoFormat_1080i;
    qelsim::SetTargetFormat(project);
}

// Tests fill this by position: rate, frames, audio tracks, captions. Moving a field would silently
// change their sequences where the types convert.
struct SequenceShape {
    bool ntsc = false;
    int32_t frames = 6;
    int16_t audioTracks = 2;
    bool anc = true;
};

// V1, A1..An of mono tones and D1 of caption packets, all over the same frames.
qeltest::Sequence MakeSequence(const SequenceShape& shape) {
    const ExactEditRate_t rate = shape.ntsc ? ER_29_97 : ER_25;
    qeltest::SequenceBuilder b(rate);
    b.Video(1).Clip(b.VideoMedia(shape.frames), 0, shape.frames);
    for (int16_t n = 1; n <= shape.audioTracks; ++n) {
        b.Audio(n).Clip(b.AudioMedia(shape.frames), 0, shape.frames);
    }
    if (shape.anc) {
        AComposition* data = b.DataMedia(shape.frames);
        // The last argument goes with the rate, 4 at 29.97 and 3 at 25. The export test passes the
        // same number to CaptionElement when it builds the expected packet.
        qeltest::SetCaptions(data, shape.frames, shape.ntsc ? 4 : 3);
        b.Data(1).Clip(data, 0, shape.frames);
    }
    return b.Build();
}

// The PCM the engine plays of each audio track (direct out), as bytes.
std::vector<Bytes> EngineAudio(const qeltest::Sequence& sequence, int32_t start, int32_t end,
                               int32_t bytesPerSample) {
    // The reference comes from a second play of the same range through a recording exporter.
    // Direct out keeps the tracks apart, so channel n of the result is audio track n + 1.
    qeltest::RecordingAudioExporter exporter(8192);
    qelsim::Owned<AConsumer> writer(CreateGenAudioMixdownExportWriter(
        sequence, kAudioExportFileGeneric, start, end, false, nullptr, 48000, bytesPerSample,
        &exporter, AudioMixdownFormat_t(kMixdownDirectOut), false, false, false));
    qeltest::PlayRange(sequence, {writer.get()}, start, end - start);
    std::vector<Bytes> channels;
    for (const std::vector<int32_t>& samples : exporter.channels) {
        Bytes bytes;
        for (int32_t s : samples) {
            // Packs each sample with its low byte first: 0x1234 in 2 bytes becomes 34 12, and 3
            // bytes add the next higher byte.
            for (int32_t b = 0; b < bytesPerSample; ++b) bytes.push_back(uint8_t(s >> (8 * b)));
        }
        channels.push_back(std::move(bytes));
    }
    return channels;
}

// The ANC element of each frame of the range, as the engine plays it.
std::vector<Bytes> EngineAnc(const qeltest::Sequence& sequence, int32_t start, int32_t end) {
    // Plays the range into a recording strategy and returns its elements in play order, the same
    // form that AncOfFile reads back from the file.
    qeltest::RecordingANCStrategy strategy;
    qelsim::Owned<AConsumer> consumer(new AncExpConsumer(&strategy, true));
    qeltest::PlayRange(sequence, {consumer.get()}, start, end - start);
    return strategy.elements;
}

// Takes one sample from each side in turn: left 1 2 3 4 and right 5 6 7 8 with 2 bytes a sample
// give 1 2 5 6 3 4 7 8. An empty right side becomes zeros, 1 2 0 0 3 4 0 0. A right side that
// isn't empty must be at least as long as the left, whose length sets the loop.
Bytes Interleave(const Bytes& left, const Bytes& right, int32_t bytesPerSample) {
    Bytes out;
    for (size_t i = 0; i < left.size(); i += size_t(bytesPerSample)) {
        out.insert(out.end(), left.begin() + ptrdiff_t(i),
                   left.begin() + ptrdiff_t(i) + bytesPerSample);
        if (right.empty()) {
            out.insert(out.end(), size_t(bytesPerSample), 0);
        } else {
            out.insert(out.end(), right.begin() + ptrdiff_t(i),
                       right.begin() + ptrdiff_t(i) + bytesPerSample);
        }
    }
    return out;
}

// The ANC elements that the RYD packets of track 4 carry.
std::vector<Bytes> AncOfFile(const qelsim::RydFile& file) {
    const Bytes data = file.TrackData(kFMAncTrack);
    std::vector<Bytes> elements;
    // Packets have a fixed size and the loop stops when less than a full one remains. The
    // payload's length is a little-endian number at byte 36 and the payload starts at byte 40, so
    // the padding after it is left out.
    for (size_t at = 0; at + kRydAncPacketBytes <= data.size(); at += kRydAncPacketBytes) {
        const uint8_t* packet = data.data() + at;
        const uint32_t size = GetLE32(packet + 36);
        elements.emplace_back(packet + 40, packet + 40 + size);
    }
    return elements;
}

class RydExporterTest : public testing::Test {
protected:
    void TearDown() override {
        // Both flags outlive the fixture, so a test that sets one would otherwise change the tests
        // after it.
        SetPropogateRydErrors(false);
        // The toggle returns the new state. If the messages were on, the first call turns them off
        // and answers false; if they were off, it answers true and the second call turns them off
        // again.
        if (RydExporter::ToggleConsoleMessages()) RydExporter::ToggleConsoleMessages();
    }

    // The caller owns the exporter and gives it back through DestroyRydExporter. With the
    // propagate flag a set-up error is raised from here, and there is no exporter to destroy.
    RydExporter* Create(const qeltest::Sequence& sequence, const RydExportSetting& setting,
                        IExportProgress* progress = nullptr, bool interactive = false) {
        return RydExporter::CreateRydExporter(sequence, nullptr, m_hostPath.c_str(), setting,
                                              progress, interactive);
    }
    // Creates, exports and destroys.
    RydExporter::RydExportStatus Run(const qeltest::Sequence& sequence,
                                     const RydExportSetting& setting,
                                     IExportProgress* progress = nullptr,
                                     bool interactive = false) {
        RydExporter* exporter = Create(sequence, setting, progress, interactive);
        // With the propagate flag Export can raise, and the destroy below would be skipped. A test
        // that expects this creates and destroys the exporter itself.
        const RydExporter::RydExportStatus status = exporter->Export();
        RydExporter::DestroyRydExporter(exporter);
        return status;
    }
    // Besides the file on disk, this finds a file manager that was never deleted and buffers that
    // were never returned to it.
    void ExpectNoFileAndNothingLeft() {
        EXPECT_FALSE(std::filesystem::exists(m_path));
        EXPECT_EQ(qelsim::LiveFileMgrs(), 0);
        EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 0);
    }
    bool ConsoleSays(const std::string& line) const {
        // Looks for the text anywhere inside a printed line, so tests may pass just the bracketed
        // error.
        for (const std::string& p : qelsim::ConsolePrints()) {
            if (p.find(line) != std::string::npos) return true;
        }
        return false;
    }

    TempDir m_dir;
    std::string m_path = m_dir / "clip.ryd";
    // Widens the path byte by byte, which gives correct UTF-16 for ASCII paths only. It also
    // relies on m_path, and that on m_dir, being declared earlier.
    std::u16string m_hostPath{m_path.begin(), m_path.end()};
};

// --- Exports of long-GOP material ----------------------------------------------

struct ExportCase {
    const char* name;
    uint32_t vcid;
    bool ntsc;
    int16_t channels;
    bool anc;
    uint32_t bitDepth;
    const char* codec;  // ffprobe's name and input format
    const char* inputFormat;
};

class RydExportCases : public RydExporterTest, public testing::WithParamInterface<ExportCase> {};

TEST_P(RydExportCases, TheFileHoldsWhatTheEnginePlayed) {
    const ExportCase& c = GetParam();
    UseProjectRate(c.ntsc);
    // The eight frames are matched by the literal list 0 to 7 that the picture tags are compared
    // with; the two have to change together.
    const SequenceShape shape{c.ntsc, 8, c.channels, c.anc};
    const qeltest::Sequence sequence = MakeSequence(shape);
    // 16 bits give 2 bytes a sample and 24 bits give 3.
    const int32_t bytesPerSample = int32_t(c.bitDepth / 8);
    qeltest::RecordingProgress progress;

    ASSERT_EQ(Run(sequence, {c.vcid, c.bitDepth, 48000, false, false, false}, &progress),
              RydExporter::kRydExportOK);
    EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 0);
    const qelsim::RydFile file = qelsim::ReadRydFile(m_path);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_TRUE(file.complete);
    EXPECT_EQ(file.videoStandard, c.ntsc ? 4u : 5u);
    // Rounds up, so three channels need two pairs. The second then carries one channel and
    // silence.
    const int32_t pairs = (c.channels + 1) / 2;
    uint32_t openFlags = kFMOpenVideo | (c.anc ? kFMOpenAnc : 0);
    // One bit for each pair, starting at kFMOpenFirstAudio: two pairs set that bit and the next
    // higher one.
    for (int32_t p = 0; p < pairs; ++p) openFlags |= kFMOpenFirstAudio << p;
    EXPECT_EQ(file.openFlags, openFlags);
    ASSERT_FALSE(progress.calls.empty());
    // Progress names the frame by its index, so the last report is 7 of 8 and the current value
    // doesn't reach the total.
    EXPECT_EQ(progress.calls.back(),
              std::make_pair(int64_t(shape.frames - 1), int64_t(shape.frames)));

    // The video track, read back by the peers.
    EXPECT_EQ(file.Blocks(kFMVideoTrack).size(), size_t(shape.frames));
    // The track data is a bare elementary stream without a container, which is why the probe is
    // told the input format.
    const std::string stream = m_dir / "video.es";
    {
        const Bytes video = file.TrackData(kFMVideoTrack);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the probe opens it.
        std::ofstream(stream, std::ios::binary)
            .write(reinterpret_cast<const char*>(video.data()), std::streamsize(video.size()));
    }
    const qeltest::ProbeResult probe = qeltest::ProbeMedia(stream, {.inputFormat = c.inputFormat});
    ASSERT_TRUE(probe.ok) << probe.error;
    const qeltest::ProbedStream* v = probe.Stream("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codecName, c.codec);
    EXPECT_EQ(v->width, 1440);
    EXPECT_EQ(v->height, 1080);
    EXPECT_EQ(v->frameCount, shape.frames);
    // The frame numbers decoded from the pictures show more than the count does: a repeated,
    // missing or misplaced picture would change the list.
    const qeltest::PictureTags tags =
        qeltest::ReadPictureTags(stream, 0, -1, {.inputFormat = c.inputFormat});
    ASSERT_TRUE(tags.ok) << tags.error;
    EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // The audio pairs.
    const std::vector<Bytes> played = EngineAudio(sequence, 0, shape.frames, bytesPerSample);
    ASSERT_EQ(played.size(), size_t(c.channels));
    for (int32_t p = 0; p < pairs; ++p) {
        const Bytes& left = played[size_t(2 * p)];
        // For three channels and p = 1, index 3 is past the end, so the right side is empty and
        // Interleave fills it with silence.
        const Bytes right = 2 * p + 1 < c.channels ? played[size_t(2 * p + 1)] : Bytes{};
        EXPECT_EQ(file.TrackData(uint8_t(kFMFirstAudioTrack + p)),
                  Interleave(left, right, bytesPerSample))
            << "pair " << p + 1;
        const qelsim::RydTrack* track = file.Track(uint8_t(kFMFirstAudioTrack + p));
        ASSERT_NE(track, nullptr);
        // The track counts a sample as both sides together: 4 bytes at 16 bits, 6 at 24 bits.
        EXPECT_EQ(track->sampleSize, uint32_t(2 * bytesPerSample));
    }

    // The ANC packets, the last frame's included.
    if (c.anc) {
        const std::vector<Bytes> anc = EngineAnc(sequence, 0, shape.frames);
        ASSERT_EQ(anc.size(), size_t(shape.frames));
        // Checks the reference itself first. If the engine's play lacked the last caption, the
        // comparison with the file could agree on a wrong result.
        EXPECT_EQ(anc.back(), qeltest::CaptionElement(shape.frames - 1, c.ntsc ? 4 : 3));
        EXPECT_EQ(AncOfFile(file), anc);
        ASSERT_FALSE(file.Blocks(kFMAncTrack).empty());
        // The last ANC block has to carry the end flag, which means the exporter sent the rest of
        // the packets at the end and didn't leave them waiting.
        EXPECT_NE(file.Blocks(kFMAncTrack).back()->flags & kFMBufferLast, 0u);
    }
}

// Both codecs run at both rates. The channel counts reach the limit of 16 and include an odd one,
// whose last pair is mono, and both sample sizes occur.
INSTANTIATE_TEST_SUITE_P(
    LongGop, RydExportCases,
    testing::Values(ExportCase{"Mpeg2At25With2ChannelsAndAnc", kXdcamHd25At25, false, 2, true, 16,
                               "mpeg2video", "mpegvideo"},
                    ExportCase{"Mpeg2At2997With8ChannelsAndAnc", kXdcamHd25At2997, true, 8, true,
                               24, "mpeg2video", "mpegvideo"},
                    ExportCase{"Mpeg2At25With16Channels", kXdcamHd25At25, false, 16, false, 16,
                               "mpeg2video", "mpegvideo"},
                    ExportCase{"AvcAt2997With2ChannelsAndAnc", kAvcLongG25At2997, true, 2, true, 16,
                               "h264", "h264"},
                    ExportCase{"AvcAt25With8ChannelsAndAnc", kAvcLongG25At25, false, 8, true, 16,
                               "h264", "h264"},
                    ExportCase{"AvcAt2997With16ChannelsAndAnc", kAvcLongG25At2997, true, 16, true,
                               24, "h264", "h264"},
                    ExportCase{"AvcAt25WithThreeChannels", kAvcLongG25At25, false, 3, false, 16,
                               "h264", "h264"}),
    [](const testing::TestParamInfo<ExportCase>& info) { return info.param.name; });

TEST_F(RydExporterTest, TheMarkedRangeIsExported) {
    UseProjectRate(false);
    qeltest::SequenceBuilder b(ER_25);
    b.Video(1).Clip(b.VideoMedia(10), 0, 10);
    b.Audio(1).Clip(b.AudioMedia(10), 0, 10);
    AComposition* data = b.DataMedia(10);
    qeltest::SetCaptions(data, 10, 3);
    b.Data(1).Clip(data, 0, 10);
    // The mark out is exclusive: 2 to 7 covers the frames 2, 3, 4, 5 and 6.
    b.Marks(2, 7);
    const qeltest::Sequence sequence = b.Build();

    // The fourth value of the setting, true here and false in the other tests, limits the export
    // to the marks.
    ASSERT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, true, false, false}),
              RydExporter::kRydExportOK);
    const qelsim::RydFile file = qelsim::ReadRydFile(m_path);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(qeltest::DecodedFrames({file.TrackData(kFMVideoTrack)}, "mpegvideo"),
              (std::vector<int64_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(AncOfFile(file), EngineAnc(sequence, 2, 7));
    const std::vector<Bytes> played = EngineAudio(sequence, 2, 7, 2);
    // The single audio track fills the left side of pair 1, and the empty vector stands for the
    // silent right side.
    EXPECT_EQ(file.TrackData(kFMFirstAudioTrack), Interleave(played[0], {}, 2));
}

// --- Set-up ----------------------------------------------------------------------

struct SetupFailureCase {
    const char* name;
    // A function rather than a sequence: it is called inside the test body, after the project rate
    // has been set, and not when the cases are registered.
    std::function<qeltest::Sequence()> sequence;
    uint32_t vcid;
    std::string error;
};

class RydSetupFailures : public RydExporterTest,
                         public testing::WithParamInterface<SetupFailureCase> {};

// Set-up errors stay in the exporter: Export answers 1 without playing, and
// no file is left; with the propagate flag they reach the caller at once.
TEST_P(RydSetupFailures, AreAnsweredAsFailedByExport) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = GetParam().sequence();
    const RydExportSetting setting{GetParam().vcid, 16, 48000, false, false, false};

    // Creation succeeds although the set-up failed; the exporter keeps the error, and Export
    // reports it as a status.
    RydExporter* exporter = Create(sequence, setting);
    EXPECT_EQ(exporter->Export(), RydExporter::kRydExportFailed);
    RydExporter::DestroyRydExporter(exporter);
    EXPECT_TRUE(ConsoleSays("RYD Export Failed because of [" + GetParam().error + "] exception"));
    ExpectNoFileAndNothingLeft();

    // The same sequence and setting a second time. Now Create raises and returns no exporter, so
    // its own clean-up has to leave nothing behind.
    SetPropogateRydErrors(true);
    EXPECT_EQ(qeltest::RaisedCode([&] { Create(sequence, setting); }), GetParam().error);
    ExpectNoFileAndNothingLeft();
}

// Three frames at 25 fps without captions, so the number of audio tracks is the only thing that
// varies.
qeltest::Sequence WithAudioTracks(int16_t tracks) {
    return MakeSequence({false, 3, tracks, false});
}

// 17 tracks are one more than the 16 allowed. Two of these cases use a valid compression and fail
// over the sequence; the other has a valid sequence and fails over the compression.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RydSetupFailures,
    testing::Values(SetupFailureCase{"NotLongGop", [] { return WithAudioTracks(2); }, kImx50,
                                     "Ryd export only supports Long GOP."},
                    SetupFailureCase{"SeventeenAudioStreams", [] { return WithAudioTracks(17); },
                                     kXdcamHd25At25, kSixteenChannels},
                    SetupFailureCase{"NoVideoTrack",
                                     [] {
                                         qeltest::SequenceBuilder b(ER_25);
                                         b.Audio(1).Clip(b.AudioMedia(3), 0, 3);
                                         return b.Build();
                                     },
                                     kXdcamHd25At25,
                                     "There must be at least one video track for a RYD export."}),
    [](const testing::TestParamInfo<SetupFailureCase>& info) { return info.param.name; });

TEST_F(RydExporterTest, ACompressionTheProjectFormatLacksIsRefused) {
    QelTargetFormat pal;
    pal.trueRate = 25.0;
    // The rate of 25 would suit the compression; it is the PAL format that doesn't offer it.
    pal.videoFormat = kVideoFormat_PAL;
    qelsim::SetTargetFormat(pal);
    const qeltest::Sequence sequence = WithAudioTracks(0);
    EXPECT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, false, false, false}),
              RydExporter::kRydExportFailed);
    EXPECT_TRUE(ConsoleSays("[Unable to convert resolution id]"));
    ExpectNoFileAndNothingLeft();
}

TEST_F(RydExporterTest, AFileManagerThatCannotOpenLeavesNothingBehindWhenRaised) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 3, 2, true});
    // The first Open fails, inside creation. The file manager already exists then and must be
    // deleted as the error passes through.
    qelsim::FailFileMgrCallAt(FileMgrCall::Open, 1);
    SetPropogateRydErrors(true);
    EXPECT_EQ(qeltest::RaisedCode([&] {
                  Create(sequence, {kXdcamHd25At25, 16, 48000, false, false, false});
              }),
              "Ryd FileManger Open failed.");
    ExpectNoFileAndNothingLeft();
}

// A failure after the file was opened: the file goes as aborted, with the
// constructor's owners when it raises.
TEST_F(RydExporterTest, AFailureAfterTheFileIsOpenLeavesNoFile) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 3, 2, true});
    const RydExportSetting setting{kXdcamHd25At25, 16, 48000, false, false, false};
    // Removes an interface that the set-up needs after it has opened the file, so the failure
    // meets a file that is already on disk.
    qelsim::SetMonitorSettingInterfaceInstalled(false);
    EXPECT_EQ(Run(sequence, setting), RydExporter::kRydExportFailed);
    EXPECT_TRUE(ConsoleSays("RYD Export Failed because of [AOBJSMARTPTR_POINTEE_NULL] exception"));
    ExpectNoFileAndNothingLeft();

    SetPropogateRydErrors(true);
    EXPECT_EQ(qeltest::RaisedCode([&] { Create(sequence, setting); }), "AOBJSMARTPTR_POINTEE_NULL");
    ExpectNoFileAndNothingLeft();
    const std::vector<std::string> calls = qelsim::FileMgrCallLog();
    // Close(1) ends a file as aborted, in contrast to the Close(0) of a successful export. Two
    // attempts, one stored and one raised, give exactly two.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Close(1)"), 2);
}

struct ConsumerListCase {
    int16_t audioTracks;
    bool anc;
    std::vector<std::string> kinds;
};

class RydConsumerLists : public RydExporterTest,
                         public testing::WithParamInterface<ConsumerListCase> {};

// Names a consumer by its dynamic type. The null check comes first, so an index past the end of
// the list shows up as "null".
std::string KindOf(AConsumer* consumer) {
    if (consumer == nullptr) return "null";
    if (dynamic_cast<GenVideoExpConsumer*>(consumer)) return "video";
    if (dynamic_cast<AncExpConsumer*>(consumer)) return "anc";
    if (dynamic_cast<AudioExportMixWriter*>(consumer)) return "audio";
    return "other";
}

// Four slots are read, more than any of these sequences fills, so GetConsumer is also asked for
// indexes past the end and has to answer null. The exporter is still run to its end afterwards.
TEST_P(RydConsumerLists, HoldVideoThenAncThenAudio) {
    UseProjectRate(false);
    const qeltest::Sequence sequence =
        MakeSequence({false, 3, GetParam().audioTracks, GetParam().anc});
    RydExporter* exporter = Create(sequence, {kXdcamHd25At25, 16, 48000, false, false, false});
    std::vector<std::string> kinds;
    for (int32_t i = 0; i < 4; ++i) kinds.push_back(KindOf(exporter->GetConsumer(i)));
    EXPECT_EQ(kinds, GetParam().kinds);
    EXPECT_EQ(exporter->Export(), RydExporter::kRydExportOK);
    RydExporter::DestroyRydExporter(exporter);
}

// Two audio tracks give a single audio consumer, since one writer serves the tracks together.
// Without captions or audio the later consumers move up and no gap is left.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RydConsumerLists,
    testing::Values(ConsumerListCase{2, false, {"video", "audio", "null", "null"}},
                    ConsumerListCase{2, true, {"video", "anc", "audio", "null"}},
                    ConsumerListCase{0, true, {"video", "anc", "null", "null"}},
                    ConsumerListCase{0, false, {"video", "null", "null", "null"}}));

TEST_F(RydExporterTest, ThePlayIsSetUpForTheExportAndTheMonitorIsTold) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 3, 2, true});
    // Drops the calls that building the sequence may have logged, so the lists below come from the
    // export alone.
    qelsim::ClearEngineCalls();
    ASSERT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, false, false, false}),
              RydExporter::kRydExportOK);
    // The monitor is told twice, in this order: 1 when the export begins and 0 when it is over.
    // Leaving out the second call would keep it in export mode.
    EXPECT_EQ(qelsim::EngineCallsStartingWith("monitor."),
              (std::vector<std::string>{"monitor.SetExportInProgress(1)",
                                        "monitor.SetExportInProgress(0)"}));
    EXPECT_EQ(qelsim::EngineCallsStartingWith("SetPlayerParamsForExport"),
              (std::vector<std::string>{"SetPlayerParamsForExport(play,8,0,1,null)"}));
    EXPECT_EQ(qelsim::EngineCallsStartingWith("CreateGenAudioMixdownExportWriter"),
              (std::vector<std::string>{
                  "CreateGenAudioMixdownExportWriter(type=6,0,3,mix=0,null,rate=48000,bytes=2,"
                  "kind=5,0,0,0)"}));
    // The file manager's last call must be the normal close, with no buffer added after it.
    const std::vector<std::string> calls = qelsim::FileMgrCallLog();
    EXPECT_EQ(calls.back(), "Close(0)");
}

TEST_F(RydExporterTest, TheNarrowPathIsUtf8AndAsciiGivesTheSamePath) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 2, 0, false});
    // The second name contains C3 A9, the two UTF-8 bytes of one accented letter. Taking each byte
    // for a character would create a differently named file, and the read below would not find it.
    for (const std::string name : {"clip.ryd", "cl\xC3\xA9p.ryd"}) {
        const std::string path = m_dir / name;
        char narrow[256] = {};
        // Strictly less leaves at least one zero of the cleared array behind the path as its
        // terminator.
        ASSERT_LT(path.size(), sizeof narrow);
        std::memcpy(narrow, path.data(), path.size());
        RydExporter* exporter = RydExporter::CreateRydExporter(
            sequence, nullptr, narrow, {kXdcamHd25At25, 16, 48000, false, false, false}, nullptr,
            false);
        EXPECT_EQ(exporter->Export(), RydExporter::kRydExportOK);
        RydExporter::DestroyRydExporter(exporter);
        EXPECT_TRUE(qelsim::ReadRydFile(path).complete) << name;
    }
    // A path that fills all 256 bytes is read no further.
    char full[256];
    // There is no terminating zero in the array, so the length has to be bounded by its size. The
    // export then fails in the ordinary way and leaves no file manager alive.
    std::memset(full, 'a', sizeof full);
    RydExporter* exporter = RydExporter::CreateRydExporter(
        sequence, nullptr, full, {kXdcamHd25At25, 16, 48000, false, false, false}, nullptr, false);
    EXPECT_EQ(exporter->Export(), RydExporter::kRydExportFailed);
    RydExporter::DestroyRydExporter(exporter);
    EXPECT_EQ(qelsim::LiveFileMgrs(), 0);
}

// --- Statuses ----------------------------------------------------------------------

TEST_F(RydExporterTest, OfflineMediaIsShownTwiceAndNothingIsPlayed) {
    UseProjectRate(false);
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = b.VideoMedia(3);
    b.Video(1).Clip(media, 0, 3);
    const qeltest::Sequence sequence = b.Build();
    // Thirty looks during creation use up thirty walks. The thirty-first keeps the media offline
    // for one look more, which brings the second dialog; the test that raises needs only 30.
    qelsim::SetMediaOfflineForWalks(qeltest::SequenceBuilder::MediaOf(media), 31);
    // One scripted answer for each of the two dialogs.
    qelsim::ScriptDialogAnswer("OK");
    qelsim::ScriptDialogAnswer("OK");

    EXPECT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, false, false, false}, nullptr, true),
              RydExporter::kRydExportMediaOffline);
    const std::vector<qelsim::DialogRecord> dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    for (const qelsim::DialogRecord& d : dialogs) {
        EXPECT_EQ(d.text, "There is media offline in the composition.");
        EXPECT_EQ(d.buttons, "OK");
    }
    // Thirty looks, two seconds (in microseconds) apart.
    EXPECT_EQ(qelsim::RecordedSemaPauses(), std::vector<int64_t>(29, 2000000));
    const std::vector<std::string> calls = qelsim::FileMgrCallLog();
    // No buffer ever reached the file manager, so the play wasn't started.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.starts_with("AddBuffer"); }),
              0);
    ExpectNoFileAndNothingLeft();
}

TEST_F(RydExporterTest, MediaOnlineAgainWithinTheTriesIsExported) {
    UseProjectRate(false);
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = b.VideoMedia(3);
    b.Video(1).Clip(media, 0, 3);
    const qeltest::Sequence sequence = b.Build();
    qelsim::SetMediaOfflineForWalks(qeltest::SequenceBuilder::MediaOf(media), 4);
    EXPECT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, false, false, false}),
              RydExporter::kRydExportOK);
    // Four looks find the media offline and each is followed by a pause; the fifth finds it online
    // and the export goes on.
    EXPECT_EQ(qelsim::RecordedSemaPauses().size(), 4u);
    EXPECT_TRUE(qelsim::ReadRydFile(m_path).complete);
}

TEST_F(RydExporterTest, OfflineMediaIsRaisedByTheConstructorWithThePropagateFlag) {
    UseProjectRate(false);
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = b.VideoMedia(3);
    b.Video(1).Clip(media, 0, 3);
    const qeltest::Sequence sequence = b.Build();
    // Thirty offline walks exhaust the tries of the constructor, which then raises the message as
    // an error instead of leaving a status for Export.
    qelsim::SetMediaOfflineForWalks(qeltest::SequenceBuilder::MediaOf(media), 30);
    SetPropogateRydErrors(true);
    EXPECT_EQ(qeltest::RaisedCode([&] {
                  Create(sequence, {kXdcamHd25At25, 16, 48000, false, false, false});
              }),
              "There is media offline in the composition.");
    ExpectNoFileAndNothingLeft();
}

// Cancels from the given frame on; may also change the display resolution.
class CancellingProgress : public IExportProgress {
public:
    CancellingProgress(int64_t at, bool resolution) : m_at(at), m_resolution(resolution) {}
    bool IsAborted() override { return !m_resolution && m_current >= m_at; }
    void SetProgress(int64_t current, int64_t) override {
        m_current = current;
        if (m_resolution && current >= m_at) Qel_gDisplayResolutionChanged.store(true);
    }

private:
    int64_t m_at;
    bool m_resolution;
    int64_t m_current = 0;
};

struct AbortCase {
    const char* name;
    bool resolution;
    std::string error;
};

class RydAborts : public RydExporterTest, public testing::WithParamInterface<AbortCase> {};

// Both causes end in the aborted status, which differs from a failure, and the partial file is
// removed. Only the text on the console tells them apart.
TEST_P(RydAborts, AnswerTwoAndLeaveNoFile) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 8, 2, true});
    const RydExportSetting setting{kXdcamHd25At25, 16, 48000, false, false, false};
    // The limit of 3 lies inside the 8 frames, so the abort comes while the file is being written.
    CancellingProgress progress(3, GetParam().resolution);
    EXPECT_EQ(Run(sequence, setting, &progress), RydExporter::kRydExportAborted);
    EXPECT_TRUE(ConsoleSays("RYD Export Failed because of [" + GetParam().error + "] exception"));
    ExpectNoFileAndNothingLeft();

    SetPropogateRydErrors(true);
    // A new progress object is needed: the first one still holds a frame at or past 3 and would
    // answer aborted before any frame was exported.
    CancellingProgress again(3, GetParam().resolution);
    // Creation stays outside RaisedCode, so that the pointer is still at hand when Export raises;
    // the exporter has to be destroyed after an error too.
    RydExporter* exporter = Create(sequence, setting, &again);
    EXPECT_EQ(qeltest::RaisedCode([&] { exporter->Export(); }), GetParam().error);
    RydExporter::DestroyRydExporter(exporter);
    ExpectNoFileAndNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RydAborts,
    testing::Values(AbortCase{"UserCancel", false, "BASE_USER_ABORT"},
                    AbortCase{"DisplayResolutionChange", true,
                              "Ryd export aborted due to display resolution changed."}),
    [](const testing::TestParamInfo<AbortCase>& info) { return info.param.name; });

// Each case installs its fault through a function, called in the test body before the exporter is
// created.
struct FileFailureCase {
    const char* name;
    std::function<void()> script;
};

class RydFileFailures : public RydExporterTest,
                        public testing::WithParamInterface<FileFailureCase> {};

// What the file manager reports only at the close fails the export.
TEST_P(RydFileFailures, FailTheExportAndLeaveNoFile) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 6, 2, true});
    GetParam().script();
    EXPECT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, false, false, false}),
              RydExporter::kRydExportFailed);
    EXPECT_TRUE(
        ConsoleSays("RYD Export Failed because of [Ryd FileManger Close failed.] exception"));
    ExpectNoFileAndNothingLeft();
}

// The background case fails the writing of block 4, but the caller learns of it only from Close.
// That is why both cases expect the same message.
INSTANTIATE_TEST_SUITE_P(
    Failures, RydFileFailures,
    testing::Values(FileFailureCase{"BackgroundWrite", [] { qelsim::FailFileMgrBlockWriteAt(4); }},
                    FileFailureCase{"Close",
                                    [] { qelsim::FailFileMgrCallAt(FileMgrCall::Close, 1); }}),
    [](const testing::TestParamInfo<FileFailureCase>& info) { return info.param.name; });

TEST_F(RydExporterTest, AFailureDuringThePlayAnswersOne) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 6, 2, true});
    // The third AddBuffer comes during the play. The error recorded is the one from AddBuffer, the
    // first cause, and the status is failed rather than aborted.
    qelsim::FailFileMgrCallAt(FileMgrCall::AddBuffer, 3);
    EXPECT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, false, false, false}),
              RydExporter::kRydExportFailed);
    EXPECT_TRUE(ConsoleSays("[Ryd FileManger AddBuffer failed.]"));
    ExpectNoFileAndNothingLeft();
}

// No progress object is passed; the interactive flag alone brings up the bar. It is shown once for
// each of the 4 frames, and the last one reads 3 of 4 because frames count from 0.
TEST_F(RydExporterTest, TheProgressIsShownWhenInteractive) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 4, 0, false});
    EXPECT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, false, false, false}, nullptr, true),
              RydExporter::kRydExportOK);
    const std::vector<qelsim::ThermRecord> therms = qelsim::Therms();
    ASSERT_EQ(therms.size(), 4u);
    EXPECT_EQ(therms.back().text, "Exporting RYD...");
    EXPECT_EQ(therms.back().current, 3);
    EXPECT_EQ(therms.back().total, 4);
}

// --- Flags -------------------------------------------------------------------------

TEST_F(RydExporterTest, TheConsoleMessagesFlagTogglesTheStartAndDoneLines) {
    UseProjectRate(false);
    const qeltest::Sequence sequence = MakeSequence({false, 2, 0, false});
    // The messages start switched off, so the first toggle answers true. The second one, after the
    // export, restores the state and answers false.
    EXPECT_TRUE(RydExporter::ToggleConsoleMessages());
    EXPECT_EQ(Run(sequence, {kXdcamHd25At25, 16, 48000, false, false, false}),
              RydExporter::kRydExportOK);
    EXPECT_TRUE(ConsoleSays("RYD Export starting\n"));
    EXPECT_TRUE(ConsoleSays("RYD export done\n"));
    EXPECT_FALSE(RydExporter::ToggleConsoleMessages());
    // Destroying a null exporter is allowed and does nothing that the test could notice.
    RydExporter::DestroyRydExporter(nullptr);
}

}  // namespace
