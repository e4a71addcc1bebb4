// Whole XDCAM HD files, with and without ANC data, written by the HD encoders
// in the multiplexer's order from real long-GOP pictures, PCM sound and ANC
// elements, read back by the independent readers and taken apart byte for
// byte.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Anc.h"
#include "qelsim/Media.h"

#include "HdFileLayout.h"
#include "HdMuxDriver.h"
#include "ImportExport/XdcamExport/EncodeFactory.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDWithANCEncode.h"
#include "support/Decode.h"
#include "support/Discover.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::Bytes;

// The data stream's packets as ffmpeg hands them out (each an element's
// value), with the frame each is presented at.
struct DataPacket {
    // Counted in frames: ExpectAncData compares it with 0, 1, 2 and so on, and uses it as the
    // index into the elements.
    int64_t pts = 0;
    Bytes bytes;
};

// ffmpeg writes the packets back to back with nothing between them, so the sizes that the probe
// reported are needed to cut the output up again. Packets of 100 and 60 bytes, for example, become
// the ranges [0, 100) and [100, 160). The stream must therefore come from a probe that was asked
// for its packets.
std::vector<DataPacket> DataPackets(const std::string& path, const qeltest::ProbedStream& stream) {
    const auto p = qeltest::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map",
                                        "0:d", "-c", "copy", "-f", "data", "-"});
    EXPECT_EQ(p.exitCode, 0) << p.err;
    std::vector<DataPacket> out;
    size_t at = 0;
    for (const auto& packet : stream.packets) {
        const size_t size = size_t(packet.size);
        // Checked before the copy, because the iterators below must not run past the end of the
        // output. The packets cut so far are still returned.
        if (at + size > p.out.size()) {
            ADD_FAILURE() << "the data stream is shorter than its packets";
            break;
        }
        out.push_back(
            {packet.pts, Bytes(p.out.begin() + long(at), p.out.begin() + long(at + size))});
        at += size;
    }
    // Bytes left over mean that the probe and the copied stream disagree about the packets.
    EXPECT_EQ(at, p.out.size());
    return out;
}

// The ANC elements of a file's frames: the tag of each frame, no ANC data for
// frames 3 and 7, and for frame 5 one larger than the multiplexer's staging
// buffer.
std::vector<std::vector<uint8_t>> AncElements(uint32_t frames) {
    qelsim::ANCPacket big;
    big.payload.assign(9000, 0x5A);
    std::vector<std::vector<uint8_t>> elements(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        if (f == 3 || f == 7) continue;
        // Frame 5 carries the large packet in place of a tag, so its content can be compared but
        // no frame number can be read from it.
        elements[f] = f == 5 ? qelsim::MakeANCElement({big})
                             : qelsim::MakeANCTagElement(hdtest::kSource, int32_t(f));
    }
    return elements;
}

// The ANC data as the data track hands it out: every element's value, at its
// frame, and an ANC track in the report of mediainfo.
void ExpectAncData(const std::string& path, const qeltest::ProbeResult& probe,
                   const qeltest::MediaInfoReport& info,
                   const std::vector<std::vector<uint8_t>>& elements, uint32_t trackID) {
    // A failed ASSERT leaves this function and not the calling test, which goes on with its own
    // checks.
    ASSERT_EQ(probe.Count("data"), 1);
    const auto* data = probe.Stream("data");
    EXPECT_EQ(data->Field("tags.data_type"), "vbi_vanc_smpte_436M");
    std::vector<int64_t> presented, expected;
    for (const DataPacket& packet : DataPackets(path, *data)) {
        presented.push_back(packet.pts);
        // A time outside the file has no element to compare with. It has already been added to the
        // presented list, so the comparison after the loop still reports it.
        if (packet.pts < 0 || size_t(packet.pts) >= elements.size()) continue;
        // An element with data starts with 20 bytes of key and length (16 + 4). ffmpeg hands out
        // the value alone, so these are cut off before comparing.
        const auto& element = elements[size_t(packet.pts)];
        // A frame without ANC data has an element without packets.
        const Bytes value = element.empty() ? Bytes{0, 0} : Bytes(element.begin() + 20, element.end());
        EXPECT_EQ(packet.bytes, value) << packet.pts;
        const auto tag = qelsim::ReadANCTag(packet.bytes.data(), packet.bytes.size());
        // Frame 5 and the frames without ANC data hold no tag, so for them the byte comparison
        // above is the whole check.
        if (packet.pts == 5 || element.empty()) continue;
        ASSERT_TRUE(tag.has_value()) << packet.pts;
        EXPECT_EQ(tag->sourceId, hdtest::kSource);
        EXPECT_EQ(tag->frame, packet.pts);
    }
    // The expected times are 0 up to the frame count less one, in order. Comparing whole lists
    // shows a missing, repeated or misplaced packet at once.
    for (size_t f = 0; f < elements.size(); ++f) expected.push_back(int64_t(f));
    EXPECT_EQ(presented, expected);
    int tracks = 0;
    for (const auto& section : info.sections) {
        // rfind with position 0 tests for a prefix, so both "Other" and "Other #2" match. The
        // condition adds 0 or 1 to the count.
        tracks +=
            section.name.rfind("Other", 0) == 0 && section.Get("ID") == std::to_string(trackID);
    }
    EXPECT_EQ(tracks, 1);
}

struct FileCase {
    const char* name;
    qelsim::EncoderSettings video;
    uint32_t frames;
    uint32_t channels;
    bool bits24;
    // Room that one channel's sound takes in a frame, in whole steps of 512 bytes. At 25 frames a
    // second, 48000 / 25 = 1920 samples of 2 bytes make 3840 bytes, which go into 4096. The value
    // does not depend on the number of channels.
    uint32_t soundSlot;
    // The semicolon before the frames marks drop-frame timecode, used here by the 30000/1001
    // cases. ffprobe and mediainfo must both report this exact text.
    const char* timecode;
    // Counts neither the header nor the footer partition; the test adds 2 for them.
    size_t bodyPartitions;
    bool withANC = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class HdFile : public testing::TestWithParam<FileCase> {};

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation. In SeveralPartitions a partition has at most 240 index entries, so two cover at
// most 480 of the 500 pictures and a third is needed.
INSTANTIATE_TEST_SUITE_P(
    Formats, HdFile,
    testing::Values(FileCase{"Hd422At25", qelsim::XdcamHdSettings(50, 25, 1, true), 27, 2, false,
                             4096, "10:00:00:00", 1},
                    FileCase{"Hd420At2997", qelsim::XdcamHdSettings(35, 30000, 1001, true), 20, 4,
                             true, 5120, "01:00:00;00", 1},
                    // Small pictures, so that the file runs through several body
                    // partitions: at 25 frames a second a partition ends once fewer than
                    // a GOP of its 240 index entries remain.
                    FileCase{"SeveralPartitions",
                             qelsim::Mpeg2LongGopSettings(192, 112, 25, 1, true, 2'000'000, false,
                                                          qelsim::ChromaFormat::k420, 12),
                             500, 1, false, 4096, "10:00:00:00", 3},
                    FileCase{"Hd422At2997WithANC", qelsim::XdcamHdSettings(50, 30000, 1001, true),
                             18, 2, false, 3584, "01:00:00;00", 1, true},
                    FileCase{"Hd420At25WithANC", qelsim::XdcamHdSettings(18, 25, 1, true), 16, 4,
                             false, 4096, "10:00:00:00", 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(HdFile, ReadsBackWithEveryPictureSampleAndAncElementAndItsIndexInEveryPartition) {
    const FileCase& c = GetParam();
    const bool ntsc = c.video.rateDen == 1001;
    const int bytes = c.bits24 ? 3 : 2;
    const auto pictures = hdtest::EncodePictures(c.video, c.frames);
    ASSERT_EQ(pictures.size(), c.frames);
    // The encoder is given the address of this object. Declared first, it is destroyed after the
    // encoder.
    const NvMxfComposition comp = hdtest::HdComposition(c.video, c.channels, c.frames, c.bits24);
    const auto encoder = mxf::CreateXdcamEncoder(&comp, c.withANC);
    // The factory's result is used through the HD class, so the cast also proves that these
    // settings select an HD encoder. The pointer is borrowed; `encoder` keeps the ownership.
    auto* hd = dynamic_cast<mxf::XdcamHDEncode*>(encoder.get());
    ASSERT_NE(hd, nullptr);
    mxf::XdcamHDEncode& enc = *hd;
    TempDir dir;
    const std::string path = dir / "hd.mxf";
    hdtest::MuxOptions options;
    options.channels = c.channels;
    options.bytesPerSample = bytes;
    options.ntsc = ntsc;
    const auto elements = AncElements(c.withANC ? c.frames : 0);
    // The callback refers to the elements and does not copy them, so they must live until
    // WriteHdFile returns. It stays unset for files without ANC.
    if (c.withANC) options.anc = [&](uint32_t f) { return elements[f]; };
    const int64_t written = hdtest::WriteHdFile(path, enc, pictures, options);
    ASSERT_GT(written, 0);
    // The encoder's own running count must agree with the bytes that reached the file.
    EXPECT_EQ(uint64_t(written), enc.GetFileOffset());

    const hdtest::HdFileLayout file(path);
    ASSERT_EQ(file.bytes.size(), size_t(written));
    hdtest::HdExpectations x;
    x.rateNum = ntsc ? 30000 : 25;
    x.rateDen = ntsc ? 1001 : 1;
    x.channels = c.channels;
    x.soundSlot = c.soundSlot;
    x.bytesPerSample = uint32_t(bytes);
    // Passed as a function because the count is no constant at 30000/1001: 48000 * 1001 / 30000 is
    // 1601.6 samples a frame, so frames differ in length.
    x.samples = hdtest::SamplesOfFrame;
    x.withANC = c.withANC;
    hdtest::ExpectHdStructure(file, pictures, x);
    EXPECT_EQ(file.partitions.size(), c.bodyPartitions + 2);
    for (size_t f = 0; f < elements.size(); ++f) {
        const auto& p = file.packages[f];
        ASSERT_TRUE(p.anc.has_value()) << f;
        if (elements[f].empty()) {
            EXPECT_EQ(p.anc->Value(), (Bytes{0, 0})) << f;
        } else {
            // Here key and length are compared too, while ExpectAncData later sees just the
            // values.
            EXPECT_EQ(hdtest::Span(file.bytes, p.anc->offset, p.anc->End()), elements[f]) << f;
        }
    }

    // The packet list is requested for ANC files because DataPackets cuts the data stream with it.
    const auto probe = qeltest::ProbeMedia(path, {.packets = c.withANC});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mxf");
    ASSERT_EQ(probe.Count("video"), 1);
    const auto* video = probe.Stream("video");
    EXPECT_EQ(video->codecName, "mpeg2video");
    EXPECT_EQ(video->width, c.video.width);
    EXPECT_EQ(video->height, c.video.height);
    EXPECT_EQ(video->frameRate, ntsc ? "30000/1001" : "25/1");
    EXPECT_EQ(video->frameCount, int64_t(c.frames));
    EXPECT_EQ(probe.format.at("tags.timecode"), c.timecode);
    ASSERT_EQ(probe.Count("audio"), int(c.channels));

    // Summed frame by frame, since frames can differ in length. At 25 frames a second, 27 frames
    // give 27 * 1920 = 51840 samples.
    int64_t samples = 0;
    for (uint32_t f = 0; f < c.frames; ++f) samples += hdtest::SamplesOfFrame(ntsc, f);
    for (int ch = 0; ch < int(c.channels); ++ch) {
        const auto* audio = probe.Stream("audio", ch);
        EXPECT_EQ(audio->codecName, c.bits24 ? "pcm_s24le" : "pcm_s16le");
        EXPECT_EQ(audio->channels, 1);
        EXPECT_EQ(audio->sampleRate, 48000);
        const auto decoded = qeltest::DecodeAudio(path, {.stream = ch}, bytes);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        ASSERT_EQ(decoded.FrameCount(), size_t(samples)) << "channel " << ch;
        const auto got = decoded.Channel(0);
        // Wrong samples are counted and reported once per channel; an expectation per sample could
        // print tens of thousands of failures.
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            // The tone is computed from the position in the whole file, so a sample lost or
            // doubled at a frame boundary puts the rest of the channel out of step.
            differ += got[i] != qelsim::ToneSample(hdtest::kSource, ch, int64_t(i), 48000, bytes);
        }
        EXPECT_EQ(differ, 0u) << "channel " << ch;
    }

    const auto tags = qeltest::ReadPictureTags(path);
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> frames(c.frames);
    for (uint32_t f = 0; f < c.frames; ++f) frames[f] = f;
    EXPECT_EQ(tags.Frames(), frames);

    const auto info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "MXF");
    EXPECT_EQ(info.Get("General", "Format_Profile"), "OP-1a");
    EXPECT_EQ(info.Get("General", "AudioCount"), std::to_string(c.channels));
    EXPECT_EQ(info.Get("Video", "Format"), "MPEG Video");
    EXPECT_EQ(info.Get("Video", "Format_Settings_Wrapping"), "Frame");
    EXPECT_EQ(info.Get("Video", "FrameCount"), std::to_string(c.frames));
    EXPECT_EQ(info.Get("Video", "Height"), std::to_string(c.video.height));
    EXPECT_EQ(info.Get("Video", "ScanType"), c.video.interlaced ? "Interlaced" : "Progressive");
    // mediainfo numbers the sections of a kind when there are several of them, so a single sound
    // track is plain "Audio".
    const std::string audio = c.channels == 1 ? "Audio" : "Audio #1";
    EXPECT_EQ(info.Get(audio, "Format"), "PCM");
    EXPECT_EQ(info.Get(audio, "Format_Settings_Wrapping"), "Frame (AES)");
    EXPECT_EQ(info.Get(audio, "BitDepth"), c.bits24 ? "24" : "16");
    EXPECT_EQ(info.Get("Other #1", "TimeCode_FirstFrame"), c.timecode);
    // The data track's ID is the channel count plus 3: with 2 channels it is 5, with 4 it is 7.
    if (c.withANC) ExpectAncData(path, probe, info, elements, c.channels + 3);

    // GStreamer: the discoverer's streams and duration, and its demuxer
    // reads every partition to the end of the file.
    const double seconds = c.frames * (ntsc ? 1001.0 / 30000 : 1.0 / 25);
    const auto found = qeltest::DiscoverMedia(path);
    ASSERT_TRUE(found.ok) << found.error;
    EXPECT_EQ(found.container, "Material eXchange Format (MXF)");
    // A tolerance of one millisecond is far below the 33 or 40 milliseconds of a frame, so a
    // duration that is one frame off fails.
    EXPECT_NEAR(found.duration, seconds, 1e-3);
    ASSERT_EQ(found.Count("video"), 1);
    EXPECT_EQ(found.Stream("video")->Field("Width"), std::to_string(c.video.width));
    EXPECT_EQ(found.Count("audio"), int(c.channels));
    const auto run = qeltest::DemuxToEnd(path, "mxfdemux");
    EXPECT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.buffers + run.gaps, int64_t(c.frames));
    EXPECT_NEAR(run.end, seconds, 1e-3);
}

}  // namespace
