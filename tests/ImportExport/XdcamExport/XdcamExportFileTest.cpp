// Whole XDCAM exports, one per format family, through the exported entry
// point: the engine plays a generated sequence into the Mux, and the file is
// read back by ffprobe, ffmpeg, mediainfo and GStreamer.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MPEGExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Media.h"

#include "HdFileLayout.h"
#include "HdMuxDriver.h"
#include "MxfReader.h"
#include "XdcamExportRun.h"
#include "support/Decode.h"
#include "support/Discover.h"
#include "support/LongGopPlay.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

using namespace xdcamtest;

// Decides which layout checks apply. D10 carries its audio as one stream with all channels, while
// DV and HD carry one mono stream per track. D10 and DV have packages of constant size; HD has
// pictures of varying size.
enum class Family { D10, DV, HD };

// The fields down to captions are the input of an export; the rest is what independent readers
// must report for it.
struct FileCase {
    const char* name;
    Project project;
    uint32_t vcid;
    int32_t frames;
    int16_t tracks;
    uint32_t bits;
    bool captions;
    // What the readers report.
    Family family;
    int width, height;
    // mediainfo's Format_Commercial_IfAny of the video: it tells XDCAM HD by
    // its GOP, which it reads only from files of 50 frames or more.
    const char* commercialName;
};

// Found by GoogleTest through the argument's type, so a failing case is shown by name and not as a
// dump of its bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// D10 heights include the lines carried above the picture: 576 + 32 = 608 and 486 + 26 = 512. The
// commercial name is filled in for the D10 cases and for the two HD cases with 50 frames; an empty
// one skips that check. The other cases stay at a few frames to keep the exports short.
const FileCase kFileCases[] = {
    {"Imx50At25", kPal, 160, 5, 4, 16, false, Family::D10, 720, 608, "IMX 50"},
    {"Imx40At25EightChannels24Bit", kPal, 161, 5, 8, 24, false, Family::D10, 720, 608, "IMX 40"},
    {"Imx30At2997", kNtsc, 162, 5, 2, 16, false, Family::D10, 720, 512, "IMX 30"},
    {"Imx50At2997", kNtsc, 160, 5, 4, 24, false, Family::D10, 720, 512, "IMX 50"},
    {"DvAt25", kPal, 141, 3, 2, 16, false, Family::DV, 720, 576, ""},
    {"DvAt2997FourChannels24Bit", kNtsc, 140, 5, 4, 24, false, Family::DV, 720, 480, ""},
    {"Hd422At1080i25", k1080i25, 4074, 50, 2, 24, false, Family::HD, 1920, 1080, "XDCAM HD422"},
    {"Hd422At1080i2997SixteenChannels", k1080i2997, 4073, 5, 16, 16, false, Family::HD, 1920, 1080,
     ""},
    {"Hd35At1080i25", k1080i25, 4043, 50, 4, 16, false, Family::HD, 1440, 1080, "XDCAM HD 35"},
    {"Hd422At1080p25", k1080p25, 4076, 4, 2, 16, false, Family::HD, 1920, 1080, ""},
    {"Hd422At720p50", k720p50, 4078, 6, 2, 16, false, Family::HD, 1280, 720, ""},
    {"Ex35At720p50", k720p50, 4085, 4, 2, 24, false, Family::HD, 1280, 720, ""},
    {"Hd422At1080i25WithCaptions", k1080i25, 4074, 5, 2, 16, true, Family::HD, 1920, 1080, ""},
    {"Hd422At1080i2997WithCaptions", k1080i2997, 4073, 5, 4, 24, true, Family::HD, 1920, 1080, ""},
};

class XdcamExportFile : public testing::TestWithParam<FileCase> {};

INSTANTIATE_TEST_SUITE_P(Families, XdcamExportFile, testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every packet of the file's data stream (each one frame's 436M element
// value) with the frame it is presented at.
std::vector<std::pair<int64_t, mxftest::Bytes>> DataPackets(const std::string& path,
                                                            const qeltest::ProbedStream& stream) {
    // Copies the data stream out raw. The packets arrive back to back with no marks between them,
    // so the sizes probed earlier are needed to cut them apart; the caller must have probed with
    // packets turned on.
    const auto p = qeltest::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map",
                                        "0:d", "-c", "copy", "-f", "data", "-"});
    EXPECT_EQ(p.exitCode, 0) << p.err;
    std::vector<std::pair<int64_t, mxftest::Bytes>> out;
    size_t at = 0;
    for (const auto& packet : stream.packets) {
        const size_t size = size_t(packet.size);
        // A packet that would run past the output ends the loop. Either bytes are left over, which
        // the check below reports, or the list comes out too short for the caller's comparison.
        if (at + size > p.out.size()) break;
        out.emplace_back(packet.pts,
                         mxftest::Bytes(p.out.begin() + long(at), p.out.begin() + long(at + size)));
        at += size;
    }
    EXPECT_EQ(at, p.out.size());
    return out;
}

// Rates that are not whole are held as hundredths, 2997 and 5994, and whole ones as they are, such
// as 25 or 50. The answer selects drop-frame timecode and the 1001 denominators below.
bool Ntsc(const Project& p) { return p.rate.count == 2997 || p.rate.count == 5994; }

TEST_P(XdcamExportFile, ReadsBackWithEveryFrameSampleAndCaptionOfTheSequence) {
    const FileCase& c = GetParam();
    UseProject(c.project);
    SequenceSpec spec;
    spec.frames = c.frames;
    spec.audioTracks = c.tracks;
    spec.captions = c.captions;
    spec.start =
        Ntsc(c.project) ? TCConstruct(1, 0, 0, 0, 30, true) : TCConstruct(10, 0, 0, 0, 25, false);
    // The choice above assumes 25 frames a second for anything not NTSC, so 50 needs its own base.
    if (c.project.rate.count == 50) spec.start = TCConstruct(10, 0, 0, 0, 50, false);
    const auto sequence = MakeSequence(c.project, spec);
    const XdcamExportSetting setting = MakeSetting(c.vcid, c.bits);
    TempDir dir;
    const std::string path = dir / "export.mxf";
    // Everything after this reads the finished file, so a failed export stops the test here.
    ASSERT_EQ(ExportFile(sequence, setting, path), XdcamExportSuccess);
    ASSERT_TRUE(Exists(path));

    const bool d10 = c.family == Family::D10;
    const int bytes = int(c.bits / 8);
    // Packets are listed only when there are captions, because DataPackets is their one user.
    const auto probe = qeltest::ProbeMedia(path, {.packets = c.captions});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mxf");
    ASSERT_EQ(probe.Count("video"), 1);
    const auto* video = probe.Stream("video");
    EXPECT_EQ(video->codecName, c.family == Family::DV ? "dvvideo" : "mpeg2video");
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(video->frameCount, c.frames);
    // The semicolon marks drop-frame timecode, which the NTSC cases start with.
    EXPECT_EQ(probe.format.at("tags.timecode"), Ntsc(c.project) ? "01:00:00;00" : "10:00:00:00");
    // An eight-track D10 export therefore shows one stream of eight channels, but a four-track DV
    // export shows four streams of one.
    ASSERT_EQ(probe.Count("audio"), d10 ? 1 : int(c.tracks));
    for (int s = 0; s < probe.Count("audio"); ++s) {
        const auto* audio = probe.Stream("audio", s);
        EXPECT_EQ(audio->codecName, bytes == 3 ? "pcm_s24le" : "pcm_s16le");
        EXPECT_EQ(audio->channels, d10 ? int(c.tracks) : 1);
    }
    ASSERT_EQ(probe.Count("data"), c.captions ? 1 : 0);
    if (c.captions) {
        // Each frame's captions, at that frame.
        const auto* data = probe.Stream("data");
        EXPECT_EQ(data->Field("tags.data_type"), "vbi_vanc_smpte_436M");
        std::vector<std::pair<int64_t, mxftest::Bytes>> expected;
        for (int32_t f = 0; f < c.frames; ++f) {
            // The first 20 bytes are the element's key (16) and length (4). The reader hands out
            // the value alone, so they are dropped before comparing.
            const auto element = qeltest::CaptionElement(f, CdpFrameRate(c.project));
            expected.emplace_back(f, mxftest::Bytes(element.begin() + 20, element.end()));
        }
        EXPECT_EQ(DataPackets(path, *data), expected);
    }

    // The pictures are the sequence's frames, in order.
    const int32_t vbi = d10 ? (Ntsc(c.project) ? 26 : 32) : 0;
    const auto tags = qeltest::ReadPictureTags(path, vbi);
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> frames;
    for (int32_t f = 0; f < c.frames; ++f) frames.push_back(f);
    // The numbers must run from 0 without a gap, so a lost, repeated or misplaced picture shows.
    // For HD this matters most, since long-GOP pictures are not stored in the order they are
    // displayed.
    EXPECT_EQ(tags.Frames(), frames);

    // Every channel is the engine's mix of its track, sample for sample.
    const auto engine = EngineAudio(sequence, c.frames, bytes);
    ASSERT_EQ(engine.size(), size_t(c.tracks));
    for (int ch = 0; ch < int(c.tracks); ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        // The same track is found in two ways: as channel ch of stream 0 in D10, or as the single
        // channel of stream ch elsewhere.
        const auto decoded = qeltest::DecodeAudio(path, {.stream = d10 ? 0 : ch}, bytes);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.Channel(d10 ? ch : 0), engine[size_t(ch)]);
    }

    if (c.family != Family::HD) {
        // Laid out in advance: the header partition (the pack, the metadata
        // and the index segment), packages of P bytes, the footer where the
        // header pack says, each package's items at their fixed places.
        const mxftest::Bytes file = mxftest::ReadFile(path);
        const auto pack = mxftest::ParseKLVs(file.data(), 512);
        ASSERT_FALSE(pack.empty());
        // The partition pack holds the footer's offset 24 bytes into its value and the size of the
        // header metadata at 32, both 8 bytes long and big-endian. The 1024 added to that size is
        // 512 for the pack and 512 for the index segment.
        const uint64_t footer = mxftest::BE(pack[0].value + 24, 8);
        const uint64_t header = mxftest::BE(pack[0].value + 32, 8) + 1024;
        // ParseKLVs takes the end before the start. The index segment fills the last 512 bytes
        // ahead of the first package.
        const auto index = mxftest::ParseKLVs(file.data(), header, header - 512);
        ASSERT_FALSE(index.empty());
        // The index gives one byte count for every frame instead of a table of offsets, which
        // works only because the packages are equally long.
        const uint64_t packageSize = mxftest::BE(mxftest::Items(index[0]).at(0x3f05), 0, 4);
        EXPECT_EQ(footer, header + uint64_t(c.frames) * packageSize);
        // The footer partition is 512 bytes and nothing follows it.
        EXPECT_EQ(file.size(), footer + 512);
        // The size is tested again because the checks above do not stop the test. With a wrong
        // size, the package offsets could lead outside the buffer.
        for (int32_t f = 0; f < c.frames && footer + 512 == file.size(); ++f) {
            const uint64_t at = header + uint64_t(f) * packageSize;
            const auto items = mxftest::ParseKLVs(file.data(), at + packageSize, at);
            ASSERT_GE(items.size(), 3u) << f;
            EXPECT_EQ(items[0].key[12], 0x04) << f;  // the system item
            std::vector<size_t> essence;
            for (const auto& k : items) {
                // Fill items and the system item are left out, so picture and sound remain, with
                // offsets counted from the start of the package.
                if (!mxftest::IsFill(k) && k.key[4] == 0x01) essence.push_back(k.offset - at);
            }
            ASSERT_FALSE(essence.empty()) << f;
            // The system item and its fill take up exactly the first 512 bytes.
            EXPECT_EQ(essence.front(), 512u) << f;  // the picture
            // D10 has one picture and one sound element for all channels, so 2. DV has a sound
            // element per track, so four tracks make 5.
            EXPECT_EQ(essence.size(), d10 ? 2u : 1u + size_t(c.tracks)) << f;
        }
    }
    // HD cases at 50 frames a second do not get this comparison; for them the readers before and
    // after it have to do.
    if (c.family == Family::HD && (c.project.rate.count == 25 || c.project.rate.count == 2997)) {
        // Byte for byte: every partition, index segment and package against
        // the pictures the engine's encoder makes of the sequence.
        MPEGExportSetting mpeg(c.vcid, Qel_gVideoFormat(), c.project.rate, false);
        // The reference encoder must start from the same timecode as the export, or its pictures
        // could not match byte for byte.
        mpeg.SetStartingTimeCode(spec.start);
        qeltest::ClipSequence clip;
        // Takes the source from the sequence itself, so that the reference pictures show the same
        // material.
        clip.sourceId = qelsim::GetSourceId(FindBestMediaDesc(sequence, 0, c.frames, 0, false));
        clip.frames = c.frames;
        const auto pictures = qeltest::ReferencePictures(mpeg, clip);
        const hdtest::HdFileLayout file(path);
        hdtest::HdExpectations x;
        x.rateNum = Ntsc(c.project) ? 30000 : 25;
        x.rateDen = Ntsc(c.project) ? 1001 : 1;
        x.channels = uint32_t(c.tracks);
        // Also sizes the sound slot below. At 25 frames and 16 bits that is 1920 * 2 + 40 = 3880,
        // rounded up to 4096; at 29.97 and 24 bits it is 1602 * 3 + 40 = 4846, rounded up to 5120.
        x.bytesPerSample = uint32_t(bytes);
        // A frame's largest sound element with room for its fill, on the grid.
        x.soundSlot = ((Ntsc(c.project) ? 1602 : 1920) * x.bytesPerSample + 40 + 511) / 512 * 512;
        // A function and not a constant, because 48000 * 1001 / 30000 is 1601.6 samples: NTSC
        // frames cannot all hold the same number. The slot above is sized for the larger one.
        x.samples = hdtest::SamplesOfFrame;
        x.withANC = c.captions;
        hdtest::ExpectHdStructure(file, pictures, x);
    }

    const auto info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "MXF");
    EXPECT_EQ(info.Get("General", "Format_Profile"), "OP-1a");
    // Closed and complete means that the header was finished with its final values, not left open
    // as during writing.
    EXPECT_EQ(info.Get("General", "Format_Settings"), "Closed / Complete");
    EXPECT_EQ(info.Get("Video", "FrameCount"), std::to_string(c.frames));
    if (*c.commercialName) {
        EXPECT_EQ(info.Get("Video", "Format_Commercial_IfAny"), c.commercialName);
    }
    if (c.captions) {
        EXPECT_EQ(info.Get("Text", "Format"), "CEA-608");
        EXPECT_EQ(info.Get("Text", "MuxingMode"), "Ancillary data / SMPTE 334");
    }
    if (c.family == Family::DV) {
        EXPECT_EQ(info.Get("Video", "Format"), "DV");
    }

    const auto gst = qeltest::RunProcess({"gst-discoverer-1.0", "-v", path});
    EXPECT_EQ(gst.exitCode, 0) << gst.out << gst.err;
    // GStreamer's demuxer reads every frame to the end of the file.
    const double seconds = c.frames / c.project.trueRate;
    // The length follows from the true rate, not the rounded one: 5 frames at 30000/1001 last
    // about 0.1668 seconds.
    const auto run = qeltest::DemuxToEnd(path, "mxfdemux");
    EXPECT_TRUE(run.ok) << run.error;
    // Gaps count as well as buffers, so a frame the demuxer reports as a gap still fills its place
    // in the total.
    EXPECT_EQ(run.buffers + run.gaps, int64_t(c.frames));
    EXPECT_NEAR(run.end, seconds, 1e-3);
}

}  // namespace
