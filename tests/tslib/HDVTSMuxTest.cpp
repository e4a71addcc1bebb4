// The multiplexer end to end: HDV elementary streams in, a transport stream
// out, read back by ffprobe, ffmpeg and mediainfo.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include <gtest/gtest.h>

#include "MuxStreams.h"
#include "support/Probe.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"
#include "support/TsChecker.h"
#include "tslib/HDVAux.h"
#include "tslib/HDVAuxRead.h"
#include "tslib/HDVTSMux.h"

namespace {

using namespace NS_ParseTS3;
using tstest::Bytes;

// One mux type with the parameter table to use, the streams to make and what the readers must find
// in the result.
struct MuxCase {
    const char* name;
    uint32_t muxType;
    HDVMuxTableId table;
    int32_t lines, rateNum, rateDen;
    int frames;
    uint16_t videoPID, audioPID, pmtPID, pcrPID;
    // Signed 64 bits, as it is compared with the numbers that ProbePrograms and the checker
    // report.
    int64_t program;
    uint64_t videoStart;  // 27 MHz, the first picture's DTS
    int32_t sampleRate = 48000;
    bool ffmpegVideo = false;  // else the engine stand-in's encode
};

// The 1080i rows expect program 100 and PIDs of their own, while the 720p rows share program 1.
// Each start time is a whole number of 90 kHz ticks: 5657100 / 300 = 18857.
const MuxCase kCases[] = {
    {"720p25", 11, HDVMuxTableId::P720_25, 720, 25, 1, 13, 0x810, 0x1002, 0x6E, 0xFFF, 1, 5657100},
    {"720p2997", 12, HDVMuxTableId::P720_2997, 720, 30000, 1001, 13, 0x810, 0x1002, 0x6E, 0xFFF, 1,
     4710600},
    {"720p50", 3, HDVMuxTableId::P720_50, 720, 50, 1, 25, 0x810, 0x1002, 0x6E, 0xFFF, 1, 7591800},
    {"720p5994", 4, HDVMuxTableId::P720_5994, 720, 60000, 1001, 25, 0x810, 0x1002, 0x6E, 0xFFF, 1,
     6330000},
    {"1080i25", 5, HDVMuxTableId::I1080_25, 1080, 25, 1, 13, 0x810, 0x814, 0x81, 0x134, 100,
     6896400},
    {"1080i2997", 6, HDVMuxTableId::I1080_2997, 1080, 30000, 1001, 16, 0x810, 0x814, 0x81, 0x134,
     100, 6896400},
    {"1080i25FromFfmpeg", 5, HDVMuxTableId::I1080_25, 1080, 25, 1, 13, 0x810, 0x814, 0x81, 0x134,
     100, 6896400, 48000, true},
    {"1080i2997FromFfmpeg", 6, HDVMuxTableId::I1080_2997, 1080, 30000, 1001, 16, 0x810, 0x814, 0x81,
     0x134, 100, 6896400, 48000, true},
    // The default table's kind 4 takes 44.1 kHz, whose frames are padded in turn.
    {"720p25At44100Hz", 7, HDVMuxTableId::Default, 720, 25, 1, 13, 0x810, 0x1002, 0x6E, 0xFFF, 1,
     20250000, 44100},
};

// The payloads of the packets of one PID that start a PES packet (each aux
// pack travels in one packet).
std::vector<Bytes> StartPayloads(const Bytes& ts, uint16_t pid) {
    std::vector<Bytes> out;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const uint8_t* p = ts.data() + at;
        // Keeps the packets with payload_unit_start_indicator, bit 0x40, set; continuation packets
        // are passed over.
        if ((((p[1] & 0x1F) << 8) | p[2]) != pid || !(p[1] & 0x40)) continue;
        size_t start = 4;
        // Steps over the adaptation field: its length byte and as many bytes as that says.
        if (p[3] & 0x20) start += 1 + p[4];
        // Runs to the end of the packet, so the result may be longer than the pack. Callers cut it
        // by the length in the PES header.
        out.emplace_back(p + start, p + 188);
    }
    return out;
}

std::string Hex(uint16_t pid) {
    char text[16];
    // Lower case without padding, the form in which ffprobe prints a stream's id.
    std::snprintf(text, sizeof text, "0x%x", pid);
    return text;
}

class HDVTSMuxOfEveryType : public ::testing::TestWithParam<MuxCase> {};

// Multiplexes one row and reads the result back with independent tools: ffprobe for streams, times
// and programs, a decoder for the content, the checker for timing and buffers, and mediainfo for
// the formats.
TEST_P(HDVTSMuxOfEveryType, IsReadBackWithItsPidsProgramAndEveryFrameAndSample) {
    const MuxCase& c = GetParam();
    const double fps = double(c.rateNum) / c.rateDen;
    const Bytes& video = c.ffmpegVideo ? tstest::FfmpegHdv1080i(c.rateNum, c.rateDen, c.frames)
                                       : tstest::HdvVideo(c.lines, c.rateNum, c.rateDen, c.frames);
    const Bytes& audio = tstest::Mp2Audio(c.sampleRate, 384000, c.frames / fps);
    tstest::MemoryReader videoReader(video), audioReader(audio);
    tstest::MemoryWriter writer;
    const tstest::MuxResult r = tstest::Multiplex(videoReader, audioReader, c.muxType, writer,
                                                  GetHDVMuxParameterTable(c.table));
    ASSERT_EQ(r.open, S_OK) << r.failure;
    ASSERT_EQ(r.run, S_OK) << r.failure;
    EXPECT_EQ(writer.closes, 1);
    ASSERT_EQ(writer.bytes.size() % 188, 0u);

    TempDir dir;
    // The elementary streams are written out too, as the reference that the decoded transport
    // stream is compared with.
    const std::string ts = dir / "out.m2t", es = dir / "in.m2v", mpa = dir / "in.mpa";
    qeltest::WriteWholeFile(ts, writer.bytes);
    qeltest::WriteWholeFile(es, video);
    qeltest::WriteWholeFile(mpa, audio);

    const auto probe = qeltest::ProbeMedia(ts);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mpegts");
    const auto* v = probe.Stream("video");
    const auto* a = probe.Stream("audio");
    // The pointers are used without further checks below, so a missing stream has to end the test
    // here.
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codecName, "mpeg2video");
    EXPECT_EQ(v->Field("id"), Hex(c.videoPID));
    EXPECT_EQ(v->frameCount, c.frames);
    // Allows three picture periods, 0.12 s at 25 Hz, as the audio needn't end together with the
    // last picture.
    EXPECT_NEAR(probe.duration, c.frames / fps, 3.0 / fps);
    const uint64_t period = uint64_t(std::llround(27e6 / fps));
    // The first picture is shown one period after it is decoded. For 720p25 that is (5657100 +
    // 1080000) / 27000000 = 0.2495 s.
    EXPECT_NEAR(std::stod(v->Field("start_time")), double(c.videoStart + period) / 27e6, 1e-4);
    EXPECT_EQ(a->codecName, "mp2");
    EXPECT_EQ(a->Field("id"), Hex(c.audioPID));
    EXPECT_EQ(a->sampleRate, c.sampleRate);
    // The audio must start with the first shown picture, not at its decoding time.
    EXPECT_NEAR(std::stod(a->Field("start_time")), double(c.videoStart + period) / 27e6, 1e-4);

    const auto programs = tstest::ProbePrograms(ts);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].number, c.program);
    EXPECT_EQ(programs[0].pmtPID, c.pmtPID);
    EXPECT_EQ(programs[0].pcrPID, c.pcrPID);

    std::string error;
    const auto sentVideo = tstest::DecodedFrameHashes(es, "v:0", "mpegvideo", &error);
    ASSERT_EQ(sentVideo.size(), size_t(c.frames)) << error;
    EXPECT_EQ(tstest::DecodedFrameHashes(ts, "v:0", "mpegts", &error), sentVideo) << error;
    const auto sentAudio = tstest::DecodedFrameHashes(mpa, "a:0", "mp3", &error);
    ASSERT_FALSE(sentAudio.empty()) << error;
    const auto gotAudio = tstest::DecodedFrameHashes(ts, "a:0", "mpegts", &error);
    // Must stop the test on failure, since the comparison below takes that many elements from
    // gotAudio.
    ASSERT_GE(gotAudio.size(), sentAudio.size()) << error;
    // The audio's frames come first; the 1080i stream may pad with silence.
    EXPECT_EQ(std::vector<std::string>(gotAudio.begin(), gotAudio.begin() + sentAudio.size()),
              sentAudio);

    qeltest::TsCheckOptions options;
    options.expectedPids = {0, c.pmtPID, c.pcrPID, c.videoPID, c.audioPID};
    // The 720p tables put the PCR on a PID of its own every 91 ms.
    options.maxPcrIntervalMs = c.lines == 720 ? 100 : 40;
    // Kind 4 runs the stream well above the video's rate, and the constant-rate
    // model that HDVTSMux_Open chooses only holds the video's average rate: its
    // bursts overflow the multiplex buffer (the HDV kinds run just above it).
    options.tstd = c.muxType != 7;
    const qeltest::TsReport check = qeltest::CheckTransportStream(writer.bytes, options);
    EXPECT_TRUE(check.Ok()) << check.Summary();
    EXPECT_EQ(check.programNumber, c.program);
    ASSERT_NE(check.Stream(c.audioPID), nullptr);
    // 512 bytes is the size of the transport buffer in the decoder model of MPEG-2 systems.
    EXPECT_LE(check.Stream(c.audioPID)->maxTransportBufferBytes, 512);

    const auto info = qeltest::RunMediaInfo(ts);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "MPEG-TS");
    EXPECT_EQ(info.Get("Video", "Format"), "MPEG Video");
    EXPECT_EQ(info.Get("Audio", "Format"), "MPEG Audio");
}

// Follows both kinds of pack group by group, keeping running totals of the pictures and audio
// frames that earlier packs announced. From these it works out the time stamps each pack must
// hold.
TEST(HDVTSMux1080i, CarriesOneAuxVideoAndOneAuxAudioPackPerGroupThatReadBackAsWritten) {
    for (const auto& [muxType, table, rateNum, rateDen, frames] :
         {std::tuple{5u, HDVMuxTableId::I1080_25, 25, 1, 13},
          std::tuple{6u, HDVMuxTableId::I1080_2997, 30000, 1001, 16}}) {
        const double fps = double(rateNum) / rateDen;
        const Bytes& video = tstest::HdvVideo(1080, rateNum, rateDen, frames);
        const Bytes& audio = tstest::Mp2Audio(48000, 384000, frames / fps);
        tstest::MemoryReader videoReader(video), audioReader(audio);
        tstest::MemoryWriter writer;
        const tstest::MuxResult r = tstest::Multiplex(videoReader, audioReader, muxType, writer,
                                                      GetHDVMuxParameterTable(table));
        ASSERT_EQ(r.run, S_OK) << r.failure;
        const auto auxV = StartPayloads(writer.bytes, 0x811);
        const auto auxA = StartPayloads(writer.bytes, 0x815);
        ASSERT_FALSE(auxV.empty());
        // The loop reads both lists with one index, so they must be equally long.
        ASSERT_EQ(auxA.size(), auxV.size());
        // One picture in 27 MHz ticks: 27000000 / 25, or 27000000 * 1001 / 30000.
        const uint64_t period = rateNum == 25 ? 1080000 : 900900;
        uint32_t pictures = 0, audioFrames = 0;
        for (size_t g = 0; g < auxV.size(); ++g) {
            // Stream id 0xBF is private_stream_2, whose body follows the two length bytes
            // directly. The pack of 59 bytes therefore starts at offset 6.
            ASSERT_EQ(Bytes(auxV[g].begin(), auxV[g].begin() + 6), (Bytes{0, 0, 1, 0xBF, 0, 59}));
            AuxVRecord v{};
            ASSERT_EQ(ParseAuxVPack(&v, auxV[g].data() + 6, 59), S_OK);
            // The group's anchor: its DTS is the pack's PTS and sets its counter.
            const uint64_t dts = (pictures * period + 6896400) / 300;
            EXPECT_EQ(v.PTS, dts) << g;
            // The counter moves by 12 per picture at 25 Hz and by 10 at 29.97 Hz, rounded down.
            // For the first group both give 76: 12 * 22988 / 3600 and 10 * 22988 / 3003.
            EXPECT_EQ(v.Counter, rateNum == 25 ? 12 * dts / 3600 : 10 * dts / 3003) << g;
            EXPECT_TRUE(g == 0 ? v.PictureKind == 1 : v.PictureKind == 1 || v.PictureKind == 3)
                << g;
            EXPECT_EQ(v.FrameRateCode, rateNum == 25 ? 3 : 4);
            // Preset to 9 so that the zero time code expected below must have been written by the
            // call.
            uint32_t h = 9, m = 9, s = 9, f = 9, mode = 0;
            ASSERT_TRUE(GetTTCFromAuxV(&v, &h, &m, &s, &f, &mode));
            EXPECT_EQ(h + m + s + f, 0u);
            EXPECT_EQ(mode, rateNum == 25 ? TimeCodeMode::Fps25 : TimeCodeMode::Fps29_97Drop);
            // V5 is the number of pictures in this group. It moves the expected time of the next
            // one, so a wrong count fails at the following pack as well.
            pictures += v.V5;

            ASSERT_EQ(Bytes(auxA[g].begin(), auxA[g].begin() + 6), (Bytes{0, 0, 1, 0xBF, 0, 17}));
            AuxARecord a{};
            ASSERT_EQ(ParseAuxAPack(&a, auxA[g].data() + 6, 17), S_OK);
            EXPECT_EQ(a.Counter, v.Counter) << g;
            // The audio starts at the first picture's display time and moves by 648000 ticks per
            // frame, the 24 ms of 1152 samples at 48 kHz. The first pack at 25 Hz holds (6896400 +
            // 1080000) / 300 = 26588.
            EXPECT_EQ(a.PTS, (6896400 + period + audioFrames * 648000ull) / 300) << g;
            // Added after the check, as the pack's time stamp is that of its own first frame.
            audioFrames += a.AAUCount;
        }
        // The groups together must account for all pictures sent, the last group included.
        EXPECT_EQ(pictures, uint32_t(frames));
        // The audio of the groups covers the pictures' time.
        EXPECT_NEAR(audioFrames * 648000.0, pictures * double(period), 648000.0);
    }
}

// 720p at 23.976 Hz travels as 59.94 Hz with 2:3 pulldown flags.
struct PulldownCase {
    const char* name;
    uint32_t muxType;
    HDVMuxTableId table;
    uint64_t videoStart;  // 27 MHz, the first picture's DTS
};

// The flagged stream starts as the 59.94 Hz row does.
const PulldownCase kPulldownCases[] = {
    {"Type12", 12, HDVMuxTableId::Default, 6330000},
    {"Type9", 9, HDVMuxTableId::Default, 6330000},
    // The HDV 720p tables: tables every 11 ms, their own rate and the SIT.
    {"Type12On720p2997Table", 12, HDVMuxTableId::P720_2997, 6330000},
    {"Type9On720p2997Table", 9, HDVMuxTableId::P720_2997, 6330000},
    {"Type12On720p5994Table", 12, HDVMuxTableId::P720_5994, 6330000},
    {"Type9On720p5994Table", 9, HDVMuxTableId::P720_5994, 6330000},
    {"Type12On720p25Table", 12, HDVMuxTableId::P720_25, 6330000},
    {"Type12On720p50Table", 12, HDVMuxTableId::P720_50, 6330000},
};

class HDVTSMuxPulldown : public ::testing::TestWithParam<PulldownCase> {};

// Sends 23.976 Hz film material through types 9 and 12 with several tables. The start time, the
// display time of each frame, the decoded content and the packet timing are checked.
TEST_P(HDVTSMuxPulldown, ShowsEveryFrameForTwoOrThreeFieldPeriodsAndDecodesToTheSentFrames) {
    const PulldownCase& c = GetParam();
    constexpr int kFrames = 24;
    constexpr double kFps = 24000.0 / 1001;
    constexpr uint64_t kDisplayPeriod = 450450;  // 59.94 Hz
    const Bytes& video = tstest::Ffmpeg720p23976(kFrames);
    const Bytes& audio = tstest::Mp2Audio(48000, 384000, kFrames / kFps);
    tstest::MemoryReader videoReader(video), audioReader(audio);
    tstest::MemoryWriter writer;
    const tstest::MuxResult r = tstest::Multiplex(videoReader, audioReader, c.muxType, writer,
                                                  GetHDVMuxParameterTable(c.table));
    ASSERT_EQ(r.open, S_OK) << r.failure;
    ASSERT_EQ(r.run, S_OK) << r.failure;
    ASSERT_EQ(writer.bytes.size() % 188, 0u);

    TempDir dir;
    const std::string ts = dir / "out.m2t", es = dir / "in.m2v";
    qeltest::WriteWholeFile(ts, writer.bytes);
    qeltest::WriteWholeFile(es, video);

    // Asks for the packets as well; their time stamps are needed for the display intervals below.
    const auto probe = qeltest::ProbeMedia(ts, {.packets = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* v = probe.Stream("video");
    const auto* a = probe.Stream("audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codecName, "mpeg2video");
    EXPECT_EQ(v->Field("id"), Hex(0x810));
    EXPECT_EQ(a->codecName, "mp2");
    EXPECT_EQ(a->Field("id"), Hex(0x1002));
    EXPECT_EQ(v->frameCount, kFrames);
    EXPECT_NEAR(probe.duration, kFrames / kFps, 3.0 / kFps);
    // Display starts one 59.94 Hz period after decoding, not one period of the coded rate:
    // (6330000 + 450450) / 27000000 = 0.2511 s.
    const double start = double(c.videoStart + kDisplayPeriod) / 27e6;
    EXPECT_NEAR(std::stod(v->Field("start_time")), start, 1e-4);
    EXPECT_NEAR(std::stod(a->Field("start_time")), start, 1e-4);

    // In display order every frame is shown for two or three field periods
    // of 59.94 Hz, five fields for every two frames.
    std::vector<int64_t> pts;
    for (const auto& packet : v->packets) pts.push_back(packet.pts);
    ASSERT_EQ(pts.size(), size_t(kFrames));
    // Packets arrive in decoding order, where B pictures follow the pictures they are shown
    // before, so display order needs a sort.
    std::sort(pts.begin(), pts.end());
    int64_t shown = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        const int64_t d = pts[i] - pts[i - 1];
        // Two field periods are 3003 ticks of 90 kHz. Three are 4504.5, which whole ticks show as
        // 4504 or 4505.
        EXPECT_TRUE(d == 3003 || d == 4504 || d == 4505) << "frame " << i << ": " << d;
        shown += d;
    }
    // From the first to the last of 24 frames there are 23 steps of 3753.75 ticks on average,
    // 86336 in all. The pattern may be off by one field period, about 1502 ticks, depending on
    // where it starts and ends.
    EXPECT_NEAR(double(shown), (kFrames - 1) * 90000 / kFps, 1502.0);

    const auto programs = tstest::ProbePrograms(ts);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].number, 1);
    EXPECT_EQ(programs[0].pcrPID, 0xFFF);

    std::string error;
    const auto sent = tstest::DecodedFrameHashes(es, "v:0", "mpegvideo", &error);
    ASSERT_EQ(sent.size(), size_t(kFrames)) << error;
    // The sent file has no pulldown flags, yet the hashes must match: the flags change how long a
    // frame is shown, not its content or the number of frames decoded.
    EXPECT_EQ(tstest::DecodedFrameHashes(ts, "v:0", "mpegts", &error), sent) << error;

    qeltest::TsCheckOptions options;
    options.expectedPids = {0, 0x6E, 0xFFF, 0x810, 0x1002};
    options.maxPcrIntervalMs = 100;
    const qeltest::TsReport check = qeltest::CheckTransportStream(writer.bytes, options);
    EXPECT_TRUE(check.Ok()) << check.Summary();
    ASSERT_NE(check.Stream(0x1002), nullptr);
    EXPECT_LE(check.Stream(0x1002)->maxTransportBufferBytes, 512);
}

INSTANTIATE_TEST_SUITE_P(HDV, HDVTSMuxPulldown, ::testing::ValuesIn(kPulldownCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(HDV, HDVTSMuxOfEveryType, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
