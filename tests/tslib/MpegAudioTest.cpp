/*
 * Exercises the MPEG audio header functions and the frame assembler built on such headers. The
 * first tests feed four-byte headers to the parser and check the values read back, the refusals,
 * the writer and the text dump. The assembler tests share a fixture whose callback copies each
 * delivered frame into a vector, so a test pushes data, flushes, and then looks at the vector. A
 * frame is held back until the header after it confirms it, so the last one needs the flush.
 * E_FAIL from a push is the expected answer while a frame is waiting, not a failed test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/Bstr.h"

#include "TSStreams.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"
#include "tslib/MpegAudio.h"
#include "tslib/MpegAudioFrameAssembler.h"

using namespace NS_ParseTS3;
using tstest::Bytes;
using tstest::Exact;

namespace {

// A failed parse is reported through EXPECT, so the calling test goes on with whatever record the
// parser left; pass it headers that are meant to parse.
MPEGAudioHeader Parsed(const Bytes& b) {
    MPEGAudioHeader h;
    EXPECT_TRUE(ParseMPEGAudioHeader(&h, Exact(b).get(), uint32_t(b.size())));
    return h;
}

TEST(MPEGAudioHeader, TheHdvHeaderReadsAsLayerIIAt384kbits48kHzStereoWithCRC) {
    // 0xFC is the end of the sync, the MPEG-1 bit, layer code 10 (Layer II) and a protection bit
    // of 0, which means a CRC is present. 0xE4 is bit rate index 14, sampling code 01 and no
    // padding. 0x04 is mode 0 (stereo) with the original bit set.
    const MPEGAudioHeader h = Parsed({0xFF, 0xFC, 0xE4, 0x04});
    EXPECT_EQ(h.Parsed, 1);
    uint32_t v = 0;
    EXPECT_TRUE(GetAudioLayer(h, &v));
    EXPECT_EQ(v, 2u);
    EXPECT_TRUE(GetAudioBitRate(h, &v));
    EXPECT_EQ(v, 384000u);
    EXPECT_TRUE(GetAudioSampleRate(h, &v));
    EXPECT_EQ(v, 48000u);
    EXPECT_TRUE(GetChannelMode(h, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(GetModeExtension(h, &v));
    EXPECT_EQ(v, 0u);
    bool flag = false;
    EXPECT_TRUE(GetCRCProtected(h, &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(GetPadding(h, &flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(GetAudioFrameBytes(h, &v));
    // 144 * 384,000 / 48,000 = 1,152 bytes. The sample count below is also 1,152, but by
    // coincidence of these rates: 1,152 samples at 48 kHz last 24 ms, which is 648,000 ticks of 27
    // MHz and 2,160 of 90 kHz.
    EXPECT_EQ(v, 1152u);
    EXPECT_TRUE(GetAudioFrameBytesChecked(h, &v));
    EXPECT_EQ(GetSamplesPerFrame(h), 1152u);
    EXPECT_DOUBLE_EQ(GetAudioFrameDurationMs(h), 24.0);
    EXPECT_EQ(GetAudioFrameDuration27MHz(h), 648000u);
    EXPECT_EQ(GetAudioFrameDuration90kHz(h), 2160u);
    EXPECT_EQ(h.Extension & 0x0C, 0x08);  // the second copy-status bit (original)
}

TEST(MPEGAudioHeader, NothingAnswersForAnUnparsedRecord) {
    // A default-constructed record counts as unparsed. The getters must answer false, the computed
    // values 0, and the comparison must fail even for a record against itself, so two unparsed
    // records never pass for one format.
    const MPEGAudioHeader h;
    uint32_t v = 0;
    bool b = false;
    EXPECT_FALSE(GetAudioSampleRate(h, &v));
    EXPECT_FALSE(GetAudioLayer(h, &v));
    EXPECT_FALSE(GetChannelMode(h, &v));
    EXPECT_FALSE(GetCRCProtected(h, &b));
    EXPECT_FALSE(GetAudioBitRate(h, &v));
    EXPECT_FALSE(GetAudioFrameBytes(h, &v));
    EXPECT_EQ(GetSamplesPerFrame(h), 0u);
    EXPECT_EQ(GetAudioFrameDurationMs(h), 0.0);
    EXPECT_FALSE(IsSameAudioFormat(h, h));
}

// One row of the parameterised test; name also becomes the suffix of the test's name, so it has to
// be unique and made of letters and digits.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    bool parses;
};

class Headers : public testing::TestWithParam<HeaderCase> {};

TEST_P(Headers, ParseOnlyAsMpeg1WithKnownRates) {
    MPEGAudioHeader h;
    // The length passed is the row's own byte count, which lets the three-byte row test the length
    // check with the same code.
    Exact e(GetParam().bytes);
    EXPECT_EQ(ParseMPEGAudioHeader(&h, e.get(), e.n()), GetParam().parses);
}

// From FreeFormat down to NoSync each row changes one field of the valid header FF FD E4 04, so a
// refusal points at that field: 0x04 has bit rate index 0, 0xF4 index 15, 0xEC sampling code 3,
// 0x06 emphasis 2, and 0xF9 layer code 00. Mpeg2LowRate is refused for the cleared MPEG-1 bit in
// 0xF4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Headers,
    testing::Values(HeaderCase{"LayerIII", {0xFF, 0xFB, 0x90, 0x64}, true},
                    HeaderCase{"LayerI", {0xFF, 0xFF, 0xE8, 0xC0}, true},
                    HeaderCase{"Mpeg2LowRate", {0xFF, 0xF4, 0x90, 0x64}, false},
                    HeaderCase{"FreeFormat", {0xFF, 0xFD, 0x04, 0x04}, false},
                    HeaderCase{"BitRateIndex15", {0xFF, 0xFD, 0xF4, 0x04}, false},
                    HeaderCase{"SamplingCode3", {0xFF, 0xFD, 0xEC, 0x04}, false},
                    HeaderCase{"Emphasis2", {0xFF, 0xFD, 0xE4, 0x06}, false},
                    HeaderCase{"Layer0", {0xFF, 0xF9, 0xE4, 0x04}, false},
                    HeaderCase{"NoSync", {0xFE, 0xFD, 0xE4, 0x04}, false},
                    HeaderCase{"ThreeBytes", {0xFF, 0xFD, 0xE4}, false}),
    [](const testing::TestParamInfo<HeaderCase>& i) { return i.param.name; });

TEST(FrameBytes, IncludeThePaddingSlot) {
    // 44.1 kHz Layer II at 128 kbit/s: 417 bytes, 418 when padded.
    uint32_t bytes = 0;
    // 144 * 128,000 / 44,100 = 417.96, rounded down to 417. The padding bit is the 0x02 of the
    // third byte, so 0x82 asks for the same frame with one more one-byte slot.
    EXPECT_TRUE(GetAudioFrameBytes(Parsed({0xFF, 0xFD, 0x80, 0x04}), &bytes));
    EXPECT_EQ(bytes, 417u);
    EXPECT_TRUE(GetAudioFrameBytes(Parsed({0xFF, 0xFD, 0x82, 0x04}), &bytes));
    EXPECT_EQ(bytes, 418u);
    // Layer I at 44.1 kHz and 32 kbit/s: 8 slots of 4 bytes, 9 when padded.
    EXPECT_TRUE(GetAudioFrameBytes(Parsed({0xFF, 0xFF, 0x10, 0x04}), &bytes));
    // 12 * 32,000 / 44,100 = 8.7, so 8 slots. The rounding has to come before the multiplication
    // by 4, or the frame would be 34 bytes long and not 32.
    EXPECT_EQ(bytes, 32u);
    EXPECT_TRUE(GetAudioFrameBytes(Parsed({0xFF, 0xFF, 0x12, 0x04}), &bytes));
    EXPECT_EQ(bytes, 36u);
    const MPEGAudioHeader layerI = Parsed({0xFF, 0xFF, 0x10, 0x04});
    EXPECT_EQ(GetSamplesPerFrame(layerI), 384u);
    // 384 / 44,100 s is 783.67 ticks of 90 kHz, so this duration is rounded to the nearest tick
    // and not cut off.
    EXPECT_EQ(GetAudioFrameDuration90kHz(layerI), 784u);  // 8.707 ms
    // Starts as true so that the check below fails if the getter answers without writing its
    // result.
    bool crc = true;
    EXPECT_TRUE(GetCRCProtected(layerI, &crc));
    EXPECT_FALSE(crc);
}

TEST(BuildMPEGAudioHeader, WritesLayerIIHeadersForItsRates) {
    uint8_t out[4];
    // The boolean asks for a CRC, which the header shows inverted: true gives 0xFC (protection bit
    // 0), false gives 0xFD.
    ASSERT_TRUE(BuildMPEGAudioHeader(out, 4, 384000, true, 48000));
    EXPECT_EQ((Bytes(out, out + 4)), (Bytes{0xFF, 0xFC, 0xE4, 0x04}));
    ASSERT_TRUE(BuildMPEGAudioHeader(out, 4, 384000, true, 44100));
    EXPECT_EQ((Bytes(out, out + 4)), (Bytes{0xFF, 0xFC, 0xE0, 0x04}));
    ASSERT_TRUE(BuildMPEGAudioHeader(out, 4, 32000, false, 32000));
    EXPECT_EQ((Bytes(out, out + 4)), (Bytes{0xFF, 0xFD, 0x18, 0x04}));
    // One refusal each: a bit rate missing from the Layer II table, a sampling rate that MPEG-1
    // does not have, and a buffer one byte too short.
    EXPECT_FALSE(BuildMPEGAudioHeader(out, 4, 100000, true, 48000));
    EXPECT_FALSE(BuildMPEGAudioHeader(out, 4, 384000, true, 22050));
    EXPECT_FALSE(BuildMPEGAudioHeader(out, 3, 384000, true, 48000));
    const MPEGAudioHeader h = Parsed({0xFF, 0xFD, 0x18, 0x04});
    uint32_t rate = 0;
    EXPECT_TRUE(GetAudioBitRate(h, &rate));
    EXPECT_EQ(rate, 32000u);
}

TEST(AudioFormats, CompareLayerRateAndMode) {
    // The mode is in the top two bits of the fourth byte: 0x04 stereo, 0x44 joint, 0x84 dual, 0xC4
    // single. The two-channel modes are compatible with one another, single channel is not
    // compatible with them, and "same" also requires an equal mode.
    const MPEGAudioHeader stereo = Parsed({0xFF, 0xFD, 0xE4, 0x04});
    const MPEGAudioHeader joint = Parsed({0xFF, 0xFD, 0xE4, 0x44});
    const MPEGAudioHeader dual = Parsed({0xFF, 0xFD, 0xE4, 0x84});
    const MPEGAudioHeader single = Parsed({0xFF, 0xFD, 0xE4, 0xC4});
    const MPEGAudioHeader padded = Parsed({0xFF, 0xFC, 0xE6, 0x00});  // CRC and padding differ
    // 0xD4 is bit rate index 13, 320 kbit/s, against 384 kbit/s for 0xE4.
    const MPEGAudioHeader slower = Parsed({0xFF, 0xFD, 0xD4, 0x04});
    EXPECT_TRUE(IsCompatibleAudioFormat(stereo, joint));
    EXPECT_TRUE(IsCompatibleAudioFormat(stereo, dual));
    EXPECT_FALSE(IsCompatibleAudioFormat(stereo, single));
    EXPECT_TRUE(IsCompatibleAudioFormat(single, single));
    EXPECT_FALSE(IsCompatibleAudioFormat(stereo, slower));
    EXPECT_FALSE(IsSameAudioFormat(stereo, joint));
    EXPECT_TRUE(IsSameAudioFormat(stereo, padded));
}

TEST(DumpMPEGAudioHeader, NamesLayerRateModeAndBitRate) {
    // The separator follows every part, the last one included. The returned string belongs to the
    // caller, who frees it with SysFreeString.
    BSTR text = DumpMPEGAudioHeader(Parsed({0xFF, 0xFC, 0xE4, 0x04}), u";");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text),
              u"MPEG-I Layer 2;48kHz Stereo;Bitrate: 384000 bits/s (CRC=yes);");
    SysFreeString(text);
    text = DumpMPEGAudioHeader(Parsed({0xFF, 0xFD, 0x80, 0xC4}), u" | ");
    EXPECT_EQ(std::u16string(text),
              u"MPEG-I Layer 2 | 44.1kHz SingleChannel | Bitrate: 128000 bits/s (CRC=no) | ");
    SysFreeString(text);
    EXPECT_STREQ(ChannelModeName(1), "JointStereo");
    EXPECT_STREQ(ChannelModeName(2), "DualChannel");
    // The mode field has two bits, so 4 is the first value outside it and must give a name rather
    // than read past a table.
    EXPECT_STREQ(ChannelModeName(4), "invalid");
}

// A copy of what one callback reported, so the checks can run after the push has returned. The two
// flags tell a missing stamp or position from one whose value is 0.
struct Delivered {
    Bytes bytes;
    uint32_t headerWord;
    bool pts;
    uint64_t ptsValue;
    bool position;
    uint64_t packet;
};

class Assembler : public testing::Test {
protected:
    void SetUp() override {
        // The lambda captures nothing, so the fixture reaches it through the context pointer. pts
        // stays 0 when the frame has no stamp, and a null position is recorded as packet 0 with
        // the flag false.
        a.SetCallback(
            [](const MPEGAudioFrameRecord* f, void* context, const StreamPosition* pos) {
                auto* self = static_cast<Assembler*>(context);
                uint64_t pts = 0;
                const bool hasPts = f->PESHeader.GetPTS(&pts);
                self->frames.push_back({Bytes(f->Data, f->Data + f->Length), f->HeaderWord, hasPts,
                                        pts, pos != nullptr, pos ? pos->PacketNumber : 0});
            },
            this);
    }
    // Returns the answer of the last chunk alone; the earlier ones are dropped. An empty stream
    // pushes nothing and gives S_OK. The chunk must not be 0, or the loop would never advance.
    HRESULT PushChunks(const Bytes& stream, size_t chunk) {
        HRESULT last = S_OK;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            const size_t n = std::min(chunk, stream.size() - at);
            Exact e(stream.data() + at, n);
            last = a.Push(e.get(), e.n(), nullptr, nullptr);
        }
        return last;
    }
    MPEGAudioFrameAssembler a;
    std::vector<Delivered> frames;
};

// ffmpeg's Layer II streams at the three rates: 48 kHz (HDV), 44.1 kHz with
// padded frames, and 32 kHz at 384 kbit/s (1,728-byte frames).
TEST_F(Assembler, CutsFfmpegStreamsIntoTheFramesFfprobeReads) {
    TempDir dir;
    struct Source {
        int rate;
        const char* bitRate;
    };
    for (const Source s : {Source{48000, "384k"}, Source{44100, "128k"}, Source{32000, "384k"}}) {
        const std::string path = dir / ("a" + std::to_string(s.rate) + ".mp2");
        ASSERT_EQ(
            qeltest::RunFfmpeg({"-f", "lavfi", "-i",
                                "sine=frequency=500:sample_rate=" + std::to_string(s.rate), "-t",
                                "0.5", "-ac", "2", "-c:a", "mp2", "-b:a", s.bitRate, path}),
            "");
        const Bytes stream = qeltest::ReadWholeFile(path);
        const auto probe = qeltest::ProbeMedia(path, {.countFrames = false, .packets = true});
        ASSERT_TRUE(probe.ok) << probe.error;
        std::vector<int64_t> sizes;
        for (const auto& p : probe.Stream("audio")->packets) sizes.push_back(p.size);
        // 13 bytes cut frames into many pieces and can split a header; 1,000 bytes end inside the
        // larger frames but hold two whole frames of the 128 kbit/s stream; the last size gives
        // everything at once. The frames must be the same each time.
        for (size_t chunk : {size_t(13), size_t(1000), stream.size()}) {
            SCOPED_TRACE(std::to_string(s.rate) + " Hz in chunks of " + std::to_string(chunk));
            frames.clear();
            a.Reset();
            EXPECT_EQ(PushChunks(stream, chunk), E_FAIL);  // the last frame waits for more
            EXPECT_EQ(frames.size(), sizes.size() - 1);
            ASSERT_EQ(a.Flush(), S_OK);
            std::vector<int64_t> got;
            Bytes joined;
            for (const auto& f : frames) {
                got.push_back(int64_t(f.bytes.size()));
                joined.insert(joined.end(), f.bytes.begin(), f.bytes.end());
            }
            EXPECT_EQ(got, sizes);
            // Equal sizes alone could hide shifted cuts; joining the frames again proves that no
            // byte was lost, repeated or moved.
            EXPECT_EQ(joined, stream);
            EXPECT_EQ(a.FramesDelivered(), sizes.size());
        }
    }
}

// Layer II frames at 48 kHz with CRC: 384 kbit/s (0xE4) are 1,152 bytes,
// 320 kbit/s (0xD4) 960; frame i is filled with i + 1.
Bytes Frames(int count, uint8_t thirdByte = 0xE4, size_t bytes = 1152) {
    Bytes b;
    for (int i = 0; i < count; ++i) {
        // The fill value tells the frames apart in the payload. Counts below 255 keep it clear of
        // 0xFF, so no false sync can arise inside a frame.
        Bytes f(bytes, uint8_t(i + 1));
        f[0] = 0xFF;
        f[1] = 0xFC;
        f[2] = thirdByte;
        f[3] = 0x04;
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

TEST_F(Assembler, TimeStampsTravelWithTheFirstFrameThatBeginsInTheirData) {
    const Bytes s = Frames(4);
    const uint64_t ptsA = 1000, ptsB = 5000;
    // Ends 100 bytes into the second frame: enough to confirm the first frame by the next header,
    // while the second has begun but is not complete.
    Exact first(s.data(), 1152 + 100);
    EXPECT_EQ(a.PushWithTimestamps(first.get(), first.n(), &ptsA, nullptr), E_FAIL);
    // Holds the last 1,052 bytes of the second frame, then the third and fourth. ptsB therefore
    // belongs to the third, the first to begin in this data.
    Exact second(s.data() + 1252, s.size() - 1252);
    EXPECT_EQ(a.PushWithTimestamps(second.get(), second.n(), &ptsB, nullptr), E_FAIL);
    ASSERT_EQ(a.Flush(), S_OK);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[0].pts);
    EXPECT_EQ(frames[0].ptsValue, ptsA);
    EXPECT_FALSE(frames[1].pts);  // began in the first data, which had given its stamp away
    EXPECT_TRUE(frames[2].pts);
    EXPECT_EQ(frames[2].ptsValue, ptsB);
    EXPECT_FALSE(frames[3].pts);
    EXPECT_EQ(frames[0].headerWord, 0xFFFCE404u);
}

TEST_F(Assembler, PositionRecordsComeWithTheirFrame) {
    const Bytes s = Frames(3);
    StreamPosition pos;
    SetTransportPosition(&pos, 42, 42 * 188);
    PESHeaderInfo header;
    const uint64_t pts = 7;
    MakePESHeaderInfo(&header, &pts, nullptr);
    MPEGAudioPushRecord record;
    record.Data = s.data();
    record.Length = uint32_t(s.size());
    record.PESHeader = &header;
    record.Position = &pos;
    // Three frames without a flush: two are delivered and the third waits. The position goes to
    // the first frame alone, like a time stamp.
    EXPECT_EQ(a.PushRecord(&record), E_FAIL);
    EXPECT_EQ(a.PushRecord(nullptr), E_POINTER);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].position);
    EXPECT_EQ(frames[0].packet, 42u);
    EXPECT_FALSE(frames[1].position);
}

TEST_F(Assembler, FirstHeaderSplitAcrossPushesStillBeginsTheStream) {
    const Bytes stream = Frames(3);
    // Junk, then the first header cut after 1, 2 or 3 bytes; the junk ends on
    // a 0xFF that is no sync.
    for (size_t split : {size_t(1), size_t(2), size_t(3)}) {
        SCOPED_TRACE("header cut after " + std::to_string(split) + " bytes");
        a.Reset();
        frames.clear();
        const Bytes first = Join({{0x12, 0xFF, 0x00}, Bytes(stream.begin(), stream.begin() + split)});
        Exact e1(first);
        // S_OK and not E_FAIL, because no complete header has been found yet and so no frame is
        // waiting.
        EXPECT_EQ(a.Push(e1.get(), e1.n(), nullptr, nullptr), S_OK);
        const uint64_t pts = 90;
        Exact e2(stream.data() + split, stream.size() - split);
        EXPECT_EQ(a.PushWithTimestamps(e2.get(), e2.n(), &pts, nullptr), E_FAIL);
        ASSERT_EQ(a.Flush(), S_OK);
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].bytes, Bytes(stream.begin(), stream.begin() + 1152));
        EXPECT_TRUE(frames[0].pts) << "the stamp of the data that completed the header";
        EXPECT_EQ(frames[2].bytes, Bytes(stream.end() - 1152, stream.end()));
    }
}

TEST_F(Assembler, HeaderSplitOneByteAtATimeIsKept) {
    const Bytes stream = Join({{0x00, 0xFF}, Frames(3)});
    for (uint8_t byte : stream) {
        Exact e(Bytes{byte});
        a.Push(e.get(), e.n(), nullptr, nullptr);
    }
    ASSERT_EQ(a.Flush(), S_OK);
    EXPECT_EQ(frames.size(), 3u);
}

// What follows a false sync or a change of format in the same data is still
// cut into frames.
TEST_F(Assembler, ResynchronisesInsideOnePush) {
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<size_t> sizes;  // delivered, the last by the flush
    };
    const Bytes lowRate = {0xFF, 0xF4, 0x90, 0x64};  // an MPEG-2 low-rate header
    const Bytes freeFormat = {0xFF, 0xFD, 0x04, 0x00};
    // The second frame is dropped in the last two cases because no header of its format follows it
    // directly. For the format change that leaves one frame of 1,152 bytes and three of 960; for
    // the junk, one frame before it and two after.
    const Case cases[] = {
        {"FalseSyncBeforeTheFirstFrame", Join({lowRate, freeFormat, {0xFF}, Frames(2)}),
         {1152, 1152}},
        {"FormatChange", Join({Frames(2), Frames(3, 0xD4, 960)}), {1152, 960, 960, 960}},
        {"JunkBetweenFrames", Join({Frames(2), {0x00, 0xFF, 0xF0, 0x11}, Frames(2)}),
         {1152, 1152, 1152}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        a.Reset();
        frames.clear();
        Exact e(c.stream);
        EXPECT_EQ(a.Push(e.get(), e.n(), nullptr, nullptr), E_FAIL);
        ASSERT_EQ(a.Flush(), S_OK);
        std::vector<size_t> sizes;
        for (const auto& f : frames) sizes.push_back(f.bytes.size());
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST_F(Assembler, AfterAFormatChangeTheStampGoesToTheFirstFrameOfTheNewFormat) {
    const Bytes good = Frames(2);
    const Bytes other = Frames(2, 0xD4, 960);
    const Bytes s = Join({good, other});
    // Cuts 100 bytes into the second frame of the old format, so that frame begins before the
    // stamped data and cannot claim the stamp.
    Exact first(s.data(), 1152 + 100);
    EXPECT_EQ(a.Push(first.get(), first.n(), nullptr, nullptr), E_FAIL);
    const uint64_t pts = 1000;
    Exact second(s.data() + 1252, s.size() - 1252);
    EXPECT_EQ(a.PushWithTimestamps(second.get(), second.n(), &pts, nullptr), E_FAIL);
    ASSERT_EQ(a.Flush(), S_OK);
    // The second frame is not followed by its format: dropped.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].bytes, Bytes(good.begin(), good.begin() + 1152));
    EXPECT_EQ(frames[1].bytes, Bytes(other.begin(), other.begin() + 960));
    EXPECT_EQ(frames[1].headerWord, 0xFFFCD404u);
    EXPECT_TRUE(frames[1].pts);
    EXPECT_FALSE(frames[2].pts);
}

// With no sync in the data nothing is left waiting, so push and flush both answer S_OK, as does a
// push of zero bytes.
TEST_F(Assembler, DataWithoutAFrameHeaderIsDropped) {
    Exact e(Bytes(3000, 0x55));
    EXPECT_EQ(a.Push(e.get(), e.n(), nullptr, nullptr), S_OK);
    EXPECT_EQ(a.Flush(), S_OK);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(a.Push(e.get(), 0, nullptr, nullptr), S_OK);
}

}  // namespace
