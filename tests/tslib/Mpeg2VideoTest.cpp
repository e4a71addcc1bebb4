/*
 * Tests the MPEG-2 video header parser, the start code scanners, the derived rate and size queries
 * and the text dumps. The RealStreams tests check the library against outside readings: encoded
 * streams are made once for the suite, split into access units, and compared with the headers
 * ffmpeg traces and the facts ffprobe reports. The remaining tests use tiny hand-built headers,
 * joined from small builder functions, so that offsets, refusals and truncated buffers can be
 * checked to the byte. The streams are shared state that has to exist before a RealStreams test
 * runs, and two tests pick theirs by position, so the order of creation matters.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Win.h"
#include "win/Bstr.h"

#include "TSStreams.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"
#include "tslib/Mpeg2Video.h"
#include "tslib/StartCode.h"

using namespace NS_ParseTS3;
using tstest::Bytes;
using tstest::Exact;

namespace {

// Takes ownership of the BSTR: the text is copied out first and then freed, so the caller must not
// touch it again. Copying by SysStringLen keeps embedded zeros visible to a comparison. A null
// BSTR turns into "<null>", which makes a failed dump show up as a text mismatch instead of a
// crash; SysFreeString accepts null.
std::u16string Take(BSTR text) {
    std::u16string s = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
    SysFreeString(text);
    return s;
}

// Offsets of every 00 00 01 xx with the given code byte.
std::vector<uint32_t> CodeOffsets(const Bytes& b, uint8_t code) {
    // Offsets come back in ascending order, which the callers rely on when they take at(0) as the
    // first header. Writing the bound as i + 3 < size keeps buffers of fewer than four bytes from
    // wrapping the unsigned subtraction, and gives an empty result for them.
    std::vector<uint32_t> at;
    for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code)
            at.push_back(uint32_t(i));
    }
    return at;
}

// A real stream, its access units, and what ffmpeg's trace says of them.
struct Stream {
    // units and trace.units are two independent readings of the same bytes and are matched by
    // index, so their counts have to agree before any unit is compared.
    std::string name;
    Bytes bytes;
    std::vector<Bytes> units;
    tstest::Trace trace;
    std::string path;
};

// The streams are built once per suite because encoding and tracing them again for each test would
// only repeat the same work. The tests get them through a const reference, so one that wants to
// alter bytes has to copy them first.
class RealStreams : public testing::Test {
protected:
    // The order of the Add calls is part of the contract: Streams()[0] has to stay the 1080i
    // stream and Streams()[1] the 720p one, since tests address them that way. Add writes into the
    // temporary directory, so s_dir must be created before the first call.
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        // HDV 1080i at 25 Hz and 720p at 59.94 Hz from the engine's encoder.
        Add("Hdv1080i25",
            tstest::Concat(tstest::EncodePictures(qelsim::HdvSettings(1080, 25, 1), 7)));
        Add("Hdv720p5994",
            tstest::Concat(tstest::EncodePictures(qelsim::HdvSettings(720, 60000, 1001), 4)));
        // ffmpeg's coder with both quantiser matrices: a 140-byte sequence header.
        const std::string matrices = s_dir->path() + "/matrices.m2v";
        // Builds the 64 comma-separated weights ffmpeg expects, cycling through 16 to 24: index 0
        // gives 16, index 8 gives 24, index 9 gives 16 again. Loading both matrices adds 2 * 64
        // bytes to the plain 12-byte header, hence 140.
        std::string m;
        for (int i = 0; i < 64; ++i) m += (i ? "," : "") + std::to_string(16 + i % 9);
        const std::string err = qeltest::RunFfmpeg({"-f",
                                                    "lavfi",
                                                    "-i",
                                                    "testsrc=size=352x288:rate=30000/1001",
                                                    "-frames:v",
                                                    "5",
                                                    "-c:v",
                                                    "mpeg2video",
                                                    "-g",
                                                    "4",
                                                    "-bf",
                                                    "1",
                                                    "-flags",
                                                    "+ilme+ildct",
                                                    "-top",
                                                    "1",
                                                    "-intra_matrix",
                                                    m,
                                                    "-inter_matrix",
                                                    m,
                                                    matrices});
        // A fatal assertion here leaves SetUpTestSuite before the third Add, so the matrices file
        // is not read when ffmpeg reported an error.
        ASSERT_EQ(err, "");
        Add("FfmpegMatrices", qeltest::ReadWholeFile(matrices));
    }
    // The pointers are reset after deletion so that Add, which tests s_streams for null, would
    // start with a new vector if the suite were set up again.
    static void TearDownTestSuite() {
        delete s_streams;
        s_streams = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    // The order inside matters: the file is written while bytes still holds the data, the units
    // are split from s.bytes only after the move has filled it, and the headers are traced from
    // the file once it exists.
    static void Add(const std::string& name, Bytes bytes) {
        if (!s_streams) s_streams = new std::vector<Stream>;
        Stream s;
        s.name = name;
        s.path = (*s_dir) / (name + ".m2v");
        qeltest::WriteWholeFile(s.path, bytes);
        s.bytes = std::move(bytes);
        s.units = tstest::SplitAccessUnits(s.bytes);
        s.trace = tstest::TraceHeaders(s.path);
        s_streams->push_back(std::move(s));
    }
    static const std::vector<Stream>& Streams() { return *s_streams; }

    // Static because the suite hooks are static and the fixture object is created anew for each
    // test; members of the object itself would not survive from one test to the next.
    static TempDir* s_dir;
    static std::vector<Stream>* s_streams;
};

TempDir* RealStreams::s_dir = nullptr;
std::vector<Stream>* RealStreams::s_streams = nullptr;

TEST_F(RealStreams, AccessUnitsParseAsTheTraceOfTheirHeadersReadsThem) {
    for (const Stream& s : Streams()) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.trace.error, "");
        // Without equal counts, indexing the trace by u below could run past its end or compare
        // headers of different pictures.
        ASSERT_EQ(s.units.size(), s.trace.units.size());
        for (size_t u = 0; u < s.units.size(); ++u) {
            SCOPED_TRACE("unit " + std::to_string(u));
            const tstest::TraceUnit& t = s.trace.units[u];
            Exact e(s.units[u]);
            VideoAUInfo info;
            // The two stamps differ from each other and from unit to unit, so swapped arguments or
            // values left over from another unit would be noticed.
            const uint64_t pts = 1000 + u, dts = 900 + u;
            ASSERT_EQ(info.Parse(e.get(), e.n(), &pts, &dts, nullptr), S_OK);

            const tstest::TraceHeader* seq = t.Find("Sequence Header");
            const tstest::TraceHeader* ext = t.Find("Sequence Extension");
            // Passing null asks only whether the header is present, without copying it out.
            EXPECT_EQ(info.GetSequence(nullptr), seq != nullptr);
            if (seq) {
                EXPECT_EQ(info.FirstHeader, kFirstHeaderSequence);
                const MPEG2SequenceInfo& q = info.Sequence;
                ASSERT_NE(ext, nullptr);
                // The header carries the low 12 bits of each size and the extension the bits above
                // them, so an extension value of 1 would add 4096. The bit rate and the VBV size
                // below are put together the same way, with 18 and 10 low bits.
                EXPECT_EQ(q.HorizontalSize, seq->Get("horizontal_size_value") +
                                                (ext->Get("horizontal_size_extension") << 12));
                EXPECT_EQ(q.VerticalSize, seq->Get("vertical_size_value") +
                                              (ext->Get("vertical_size_extension") << 12));
                EXPECT_EQ(q.AspectRatioInformation, seq->Get("aspect_ratio_information"));
                EXPECT_EQ(q.FrameRateCode, seq->Get("frame_rate_code"));
                EXPECT_EQ(int64_t(q.BitRateValue),
                          seq->Get("bit_rate_value") + (ext->Get("bit_rate_extension") << 18));
                EXPECT_EQ(int64_t(q.VBVBufferSize),
                          seq->Get("vbv_buffer_size_value") +
                              (ext->Get("vbv_buffer_size_extension") << 10));
                EXPECT_EQ(q.HasSequenceExtension, 1);
                EXPECT_EQ(q.ProfileAndLevel, ext->Get("profile_and_level_indication"));
                EXPECT_EQ(q.ProgressiveSequence, ext->Get("progressive_sequence"));
                EXPECT_EQ(q.ChromaFormat, ext->Get("chroma_format"));
                EXPECT_EQ(q.FrameRateExtensionN, ext->Get("frame_rate_extension_n"));
                EXPECT_EQ(q.FrameRateExtensionD, ext->Get("frame_rate_extension_d"));
                // ffmpeg codes square samples (1), which the library does not take.
                EXPECT_EQ(IsSequenceInfoValid(q), GetAspectRatio(q) != 0);
            }
            const tstest::TraceHeader* gop = t.Find("Group of Pictures Header");
            EXPECT_EQ(info.GetGOP(nullptr), gop != nullptr);
            if (gop) {
                // The trace gives the time code as one 25-bit number: drop flag at bit 24, hours
                // from bit 19, minutes from 13, a marker bit at 12, seconds from 6 and pictures
                // from 0. The marker is skipped here because it carries no time.
                const int64_t tc = gop->Get("time_code");
                EXPECT_EQ(info.GOP.DropFrame, (tc >> 24) & 1);
                EXPECT_EQ(info.GOP.Hours, (tc >> 19) & 0x1F);
                EXPECT_EQ(info.GOP.Minutes, (tc >> 13) & 0x3F);
                EXPECT_EQ(info.GOP.Seconds, (tc >> 6) & 0x3F);
                EXPECT_EQ(info.GOP.Pictures, tc & 0x3F);
                EXPECT_EQ(info.GOP.ClosedGOP, gop->Get("closed_gop"));
                EXPECT_EQ(info.GOP.BrokenLink, gop->Get("broken_link"));
                // The offset counts from the start of the unit and points at the 00 00 01 prefix,
                // not at the code byte or the payload.
                uint32_t offset = 0;
                ASSERT_TRUE(info.GetGOPOffset(&offset));
                EXPECT_EQ(offset, CodeOffsets(s.units[u], 0xB8).at(0));
            } else {
                EXPECT_EQ(info.GOPOffset, kNoOffset);
            }
            const tstest::TraceHeader* pic = t.Find("Picture Header");
            const tstest::TraceHeader* pce = t.Find("Picture Coding Extension");
            ASSERT_NE(pic, nullptr);
            ASSERT_NE(pce, nullptr);
            const MPEG2PictureInfo& p = info.Picture;
            EXPECT_EQ(p.TemporalReference, pic->Get("temporal_reference"));
            // Coding types 1, 2 and 3 index to I, P and B; the question mark fills index 0, which
            // is no picture type, so a zero would fail the comparison.
            EXPECT_EQ(p.PictureType, "?IPB"[pic->Get("picture_coding_type")]);
            EXPECT_EQ(p.VBVDelay, pic->Get("vbv_delay"));
            EXPECT_TRUE(p.Flags & kPictureHasCodingExtension);
            // Both sides are reduced to a truth value because the flags sit at different bits of
            // Flags, while the trace reads each field as 0 or 1.
            EXPECT_EQ((p.Flags & kPictureTopFieldFirst) != 0, pce->Get("top_field_first") == 1);
            EXPECT_EQ((p.Flags & kPictureRepeatFirstField) != 0,
                      pce->Get("repeat_first_field") == 1);
            EXPECT_EQ((p.Flags & kPictureProgressiveFrame) != 0,
                      pce->Get("progressive_frame") == 1);
            // picture_structure is 1 for a top field, 2 for a bottom field and 3 for a frame.
            // Shifting the top field flag by one less than that selects one of three neighbouring
            // bits, so the value 3 has to give the frame flag. Reordering those constants would
            // break this line.
            EXPECT_EQ(p.Flags & kPictureStructureMask,
                      uint32_t(kPictureTopField << (pce->Get("picture_structure") - 1)));
            uint32_t offset = 0;
            ASSERT_TRUE(info.GetPictureOffset(&offset));
            EXPECT_EQ(offset, CodeOffsets(s.units[u], 0x00).at(0));
            uint64_t v = 0;
            EXPECT_TRUE(info.GetPTS(&v));
            EXPECT_EQ(v, pts);
            EXPECT_TRUE(info.GetDTS(&v));
            EXPECT_EQ(v, dts);
            EXPECT_FALSE(info.GetTrickMode(nullptr));
        }
    }
}

TEST_F(RealStreams, PictureTypesInDisplayOrderAreThoseFfprobeDecodes) {
    for (const Stream& s : Streams()) {
        SCOPED_TRACE(s.name);
        // Decode order to display order: by temporal reference within each GOP.
        std::string display;
        // The map sorts by temporal reference, which is what turns decode order into display order
        // within one group.
        std::map<uint32_t, char> gop;
        for (const Bytes& unit : s.units) {
            Exact e(unit);
            VideoAUInfo info;
            ASSERT_EQ(info.Parse(e.get(), e.n(), nullptr, nullptr, nullptr), S_OK);
            // Temporal references start again with each GOP header, so the collected group is
            // written out and emptied before the new picture is stored. Otherwise pictures of the
            // new group would overwrite older ones with the same reference.
            if (info.GetGOP(nullptr)) {
                for (auto& [t, type] : gop) display += type;
                gop.clear();
            }
            gop[info.Picture.TemporalReference] = info.GetPictureType();
        }
        // No further GOP header follows the last group, so it has to be written out separately.
        for (auto& [t, type] : gop) display += type;
        const auto probe =
            qeltest::ProbeMedia(s.path, {.inputFormat = "mpegvideo", .frames = true});
        ASSERT_TRUE(probe.ok) << probe.error;
        EXPECT_EQ(display, probe.Stream("video")->PictureTypes());
    }
}

// The reported length covers the sequence header and the extension behind it. The extension takes
// 10 bytes with its start code, so the results are 12 + 10 = 22 and 140 + 10 = 150, and the first
// B5 code must lie exactly where the header alone ends.
TEST_F(RealStreams, TheSequenceHeaderLengthAndItsExtensionAreFoundInPlace) {
    const std::map<std::string, uint32_t> lengths = {
        {"Hdv1080i25", 12}, {"Hdv720p5994", 12}, {"FfmpegMatrices", 140}};
    for (const Stream& s : Streams()) {
        SCOPED_TRACE(s.name);
        Exact e(s.units[0]);
        uint32_t length = 0;
        uint8_t extension = 0;
        ASSERT_EQ(SequenceHeaderLengthWithExtension(e.get(), e.n(), &length, &extension), S_OK);
        EXPECT_EQ(length, lengths.at(s.name) + 10);
        EXPECT_EQ(extension, 1);
        EXPECT_EQ(CodeOffsets(s.units[0], 0xB5).at(0), lengths.at(s.name));
    }
}

// Checks three ways of walking a picture against each other and the trace: the header length in
// bits, the two slice checks, and a count made by stepping through the slice start codes.
TEST_F(RealStreams, PictureHeadersEndAtTheirCodingExtensionAndEverySliceRowIsThere) {
    for (const Stream& s : Streams()) {
        SCOPED_TRACE(s.name);
        for (size_t u = 0; u < s.units.size(); ++u) {
            Exact e(s.units[u]);
            VideoAUInfo info;
            ASSERT_EQ(info.Parse(e.get(), e.n(), nullptr, nullptr, nullptr), S_OK);
            const uint32_t picture = info.PictureOffset;
            uint32_t bits = 0;
            ASSERT_EQ(PictureHeaderBitLength(e.get() + picture, e.n() - picture, &bits), S_OK);
            const auto ext = CodeOffsets(s.units[u], 0xB5);
            // The sequence extension uses the same B5 code and lies before the picture in units
            // that open with a sequence header. Taking the first B5 in the unit would therefore
            // find the wrong one, so the search wants an offset beyond the picture.
            const auto next =
                std::find_if(ext.begin(), ext.end(), [&](uint32_t o) { return o > picture; });
            ASSERT_NE(next, ext.end());
            EXPECT_EQ(bits, (*next - picture) * 8);

            EXPECT_EQ(CheckPictureHasSlices(e.get(), e.n()), S_OK);
            // The picture size is taken from the first unit each time, because later units need
            // not repeat the sequence header. Without a size the number of slice rows to look for
            // would be unknown.
            MPEG2SequenceInfo sequence{};
            ASSERT_EQ(
                ParseSequenceHeader(s.units[0].data(), uint32_t(s.units[0].size()), &sequence),
                S_OK);
            EXPECT_EQ(CheckAllSliceRows(&sequence, e.get(), e.n()), S_OK);
            // The trace's slices are the ones the slice search walks over.
            int slices = 0;
            // The search returns null when nothing is left, which ends the loop. Stepping over the
            // four bytes of the found start code keeps the same slice from being counted twice,
            // and the remaining length is worked out again from the new position.
            for (const uint8_t* p = e.get();
                 (p = FindSliceStartCode(p, uint32_t(e.get() + e.n() - p))); p += 4) {
                ++slices;
            }
            EXPECT_EQ(slices, s.trace.units[u].Count("Slice Header"));
        }
    }
}

// Runs the portable and the SSE2 scanner over a whole stream and compares both with a plain
// byte-by-byte search, so an error common to the two scanners would show as well.
TEST_F(RealStreams, BothScannersWalkTheSameStartCodes) {
    for (const Stream& s : Streams()) {
        SCOPED_TRACE(s.name);
        Exact e(s.bytes);
        std::vector<uint32_t> portable, sse2, reference;
        // A step of 3 passes the 00 00 01 prefix just found, so the next search begins at the code
        // byte and cannot report that prefix again.
        for (const uint8_t* p = e.get();
             (p = ScanStartCodePortable(p, uint32_t(e.get() + e.n() - p))); p += 3) {
            portable.push_back(uint32_t(p - e.get()));
        }
        for (const uint8_t* p = e.get(); (p = ScanStartCodeSSE2(p, uint32_t(e.get() + e.n() - p)));
             p += 3) {
            sse2.push_back(uint32_t(p - e.get()));
        }
        // The reference counts a prefix only if a code byte follows it, so three such bytes at the
        // very end of the stream are not expected from the scanners.
        for (size_t i = 0; i + 3 < s.bytes.size(); ++i) {
            if (s.bytes[i] == 0 && s.bytes[i + 1] == 0 && s.bytes[i + 2] == 1)
                reference.push_back(uint32_t(i));
        }
        // Guards against an empty or nearly empty stream, for which three matching lists would
        // prove little.
        EXPECT_GT(reference.size(), 50u);
        EXPECT_EQ(portable, reference);
        EXPECT_EQ(sse2, reference);
    }
}

TEST_F(RealStreams, TheHdvSequenceDumpsAsFfprobeDescribesIt) {
    const Stream& s = Streams()[0];
    Exact e(s.units[0]);
    MPEG2SequenceInfo q{};
    ASSERT_EQ(ParseSequenceHeader(e.get(), e.n(), &q), S_OK);
    const auto probe = qeltest::ProbeMedia(s.path, {.inputFormat = "mpegvideo"});
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    EXPECT_EQ(video->width, q.HorizontalSize);
    EXPECT_EQ(video->height, q.VerticalSize);
    EXPECT_EQ(video->profile, "Main");
    EXPECT_EQ(video->level, GetLevel(q));
    EXPECT_EQ(video->displayAspect, "16:9");
    EXPECT_EQ(video->frameRate, "25/1");
    // Profile 4 and level 6 are the two halves of the value 0x46 and print as MainProfile and
    // High1440Level below.
    EXPECT_EQ(GetProfile(q), 4);
    EXPECT_EQ(GetLevel(q), 6);
    // The bit rate value counts units of 400 bit/s: 62500 * 400 = 25000000.
    EXPECT_EQ(GetBitRate(q), 25000000u);
    // The buffer size depends on what the encoder chose, so its digits are taken from the parsed
    // header. Widening them one char at a time is enough because decimal digits are plain ASCII.
    const std::string vbvBytes = std::to_string(GetVBVBufferBytes(q));
    const std::u16string vbv =
        u"VBV-Buffersize: " + std::u16string(vbvBytes.begin(), vbvBytes.end());
    EXPECT_EQ(Take(DumpSequenceInfo(q, u"; ")),
              u"W=1440; H=1080; MainProfile @ High1440Level; AspectRatio: 16:9; 25.00 Hz; "
              u"4:2:0 Interlaced; " +
                  vbv + u" bytes; bitrate=25000000 bit/s; ");
}

// Writes a new time code into the GOP headers and lets ffmpeg's trace read it back, which tests
// the writer without leaning on the library's own parser.
TEST_F(RealStreams, TheRewrittenGOPTimeCodeIsWhatTheTraceReads) {
    const Stream& s = Streams()[1];
    // A private copy, because the suite's streams are shared and other tests compare them with
    // their original trace.
    Bytes bytes = s.bytes;
    const auto gops = CodeOffsets(bytes, 0xB8);
    ASSERT_FALSE(gops.empty());
    // The header is rewritten in place and keeps its size, so the offsets gathered beforehand stay
    // valid throughout the loop.
    for (uint32_t at : gops) {
        ASSERT_EQ(WriteGOPTimeCode(bytes.data() + at, uint32_t(bytes.size() - at), 1, 2, 3, 4, 1),
                  S_OK);
    }
    TempDir dir;
    qeltest::WriteWholeFile(dir / "tc.m2v", bytes);
    const tstest::Trace trace = tstest::TraceHeaders(dir / "tc.m2v");
    ASSERT_EQ(trace.error, "");
    const tstest::TraceHeader* gop = trace.units.at(0).Find("Group of Pictures Header");
    ASSERT_NE(gop, nullptr);
    // Drop flag 1 and time 1:02:03 with picture 4, plus the marker at bit 12 that the writer must
    // leave set: 16777216 + 524288 + 16384 + 4096 + 192 + 4 = 17322180.
    EXPECT_EQ(gop->Get("time_code"), (1 << 24) | (1 << 19) | (2 << 13) | (1 << 12) | (3 << 6) | 4);
    // closed_gop shares the header's last byte with the end of the time code, so this shows that
    // the writer leaves the neighbouring bits alone.
    EXPECT_EQ(gop->Get("closed_gop"),
              s.trace.units.at(0).Find("Group of Pictures Header")->Get("closed_gop"));
}

// One frame rate code with its rate and its frame period in ticks of 27 MHz, 90 kHz and 100 ns.
// The fields ending in x hold the unrounded period, the ones beside them the value rounded to an
// integer.
struct RateCase {
    uint8_t code;
    double rate;
    uint64_t p27;
    int32_t p90;
    double p90x;
    int32_t p100;
    double p100x;
};

TEST(FrameRates, EveryCodeHasItsRateAndPeriods) {
    // Code 7 shows the rounding: 27000000 * 1001 / 60000 = 450450 ticks at 27 MHz, a 300th of that
    // is 1501.5 at 90 kHz, and the integer form rounds the half up to 1502. The 27 MHz periods
    // come out whole for all eight codes, so no exact variant is listed for them.
    const RateCase cases[] = {
        {1, 24000.0 / 1001, 1126125, 3754, 3753.75, 417083, 417083.3333333},
        {2, 24, 1125000, 3750, 3750, 416667, 416666.6666667},
        {3, 25, 1080000, 3600, 3600, 400000, 400000},
        {4, 30000.0 / 1001, 900900, 3003, 3003, 333667, 333666.6666667},
        {5, 30, 900000, 3000, 3000, 333333, 333333.3333333},
        {6, 50, 540000, 1800, 1800, 200000, 200000},
        {7, 60000.0 / 1001, 450450, 1502, 1501.5, 166833, 166833.3333333},
        {8, 60, 450000, 1500, 1500, 166667, 166666.6666667},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(int(c.code));
        MPEG2SequenceInfo q{};
        q.FrameRateCode = c.code;
        EXPECT_DOUBLE_EQ(GetFrameRate(q), c.rate);
        EXPECT_DOUBLE_EQ(GetFramePeriodMs(q), 1000.0 / c.rate);
        EXPECT_EQ(GetFramePeriod27MHz(q), c.p27);
        // Checks the table itself, so that a mistyped period could not pass merely by matching the
        // library.
        EXPECT_EQ(std::llround(27e6 / c.rate), int64_t(c.p27));
        EXPECT_EQ(GetFramePeriod90kHz(q), c.p90);
        EXPECT_DOUBLE_EQ(GetFramePeriod90kHzExact(q), c.p90x);
        EXPECT_EQ(GetFramePeriod100ns(q), c.p100);
        // The table writes these periods with seven decimals, so a small tolerance replaces the
        // exact comparison.
        EXPECT_NEAR(GetFramePeriod100nsExact(q), c.p100x, 1e-6);
    }
    // Codes without a rate. The answers differ by function: the rate and the exact 90 kHz period
    // give -1, while the millisecond and integer periods give 0, so a caller has to test for the
    // right one before dividing.
    for (uint8_t code : {0, 9, 15}) {
        MPEG2SequenceInfo q{};
        q.FrameRateCode = code;
        EXPECT_EQ(GetFrameRate(q), -1.0);
        EXPECT_EQ(GetFramePeriodMs(q), 0.0);
        EXPECT_EQ(GetFramePeriod27MHz(q), 0u);
        EXPECT_EQ(GetFramePeriod90kHz(q), 0);
        EXPECT_EQ(GetFramePeriod90kHzExact(q), -1.0);
        EXPECT_EQ(GetFramePeriod100ns(q), 0);
    }
}

// The extension scales the rate by (N + 1) / (D + 1), here 30000/1001 * 2 / 1 = 60000/1001, but
// only once HasSequenceExtension is set. The period goes on following the code alone: 900900
// ticks, not the 450450 that the doubled rate would suggest.
TEST(FrameRates, TheExtensionChangesTheRateButNotThePeriods) {
    MPEG2SequenceInfo q{};
    q.FrameRateCode = 4;
    q.FrameRateExtensionN = 1;
    q.FrameRateExtensionD = 0;
    EXPECT_DOUBLE_EQ(GetFrameRate(q), 30000.0 / 1001);  // no extension read
    q.HasSequenceExtension = 1;
    EXPECT_DOUBLE_EQ(GetFrameRate(q), 60000.0 / 1001);
    EXPECT_EQ(GetFramePeriod27MHz(q), 900900u);
}

TEST(SequenceQueries, BufferSizesRatesProfilesAndLevels) {
    MPEG2SequenceInfo q{};
    q.VBVBufferSize = 597;
    // The size counts blocks of 2048 bytes: 597 * 2048 = 1222656. With the extension bit above the
    // ten low bits it becomes 1621 blocks.
    EXPECT_EQ(GetVBVBufferBytes(q), 1222656u);
    q.VBVBufferSize = (1 << 10) | 597;
    EXPECT_EQ(GetVBVBufferBytes(q), (1024u + 597) * 2048);
    q.BitRateValue = 62500;
    EXPECT_EQ(GetBitRate(q), 25000000u);
    EXPECT_EQ(GetByteRate(q), 3125000u);

    struct Pl {
        uint8_t value;
        int8_t profile, level;
    };
    // The high half of the byte gives the profile and the low half the level, so 0x5A reads as 5
    // and 10. Unknown halves give -1: 0x47 keeps profile 4 but has no level 7, 0x62 fails in both,
    // and 0x85 has the top bit set, which lies outside the profile field.
    for (const Pl& c : {Pl{0x46, 4, 6}, Pl{0x44, 4, 4}, Pl{0x48, 4, 8}, Pl{0x5A, 5, 10},
                        Pl{0x14, 1, 4}, Pl{0x85, -1, -1}, Pl{0x62, -1, -1}, Pl{0x47, 4, -1}}) {
        q.ProfileAndLevel = c.value;
        EXPECT_EQ(GetProfile(q), c.profile) << int(c.value);
        EXPECT_EQ(GetLevel(q), c.level) << int(c.value);
    }
    for (uint8_t a = 0; a < 6; ++a) {
        q.AspectRatioInformation = a;
        // Only the codes 2 to 4 come back as they are. Code 1 and the values outside the range
        // read as 0, which also makes a sequence invalid.
        EXPECT_EQ(GetAspectRatio(q), (a >= 2 && a <= 4) ? a : 0);
    }
    for (uint8_t c = 0; c < 4; ++c) {
        q.ChromaFormat = c;
        EXPECT_EQ(GetChromaFormat(q), c);
    }
}

TEST(SequenceQueries, EmptyValidAndCompared) {
    MPEG2SequenceInfo a{};
    EXPECT_TRUE(IsSequenceInfoEmpty(a));
    EXPECT_FALSE(IsSequenceInfoValid(a));
    // Filled by position, so this line depends on the order in which the structure declares its
    // members.
    a = {1440, 1080, 62500, 3, 3, 448, 1, 0x46, 1, 1, 0, 0};
    EXPECT_FALSE(IsSequenceInfoEmpty(a));
    EXPECT_TRUE(IsSequenceInfoValid(a));
    MPEG2SequenceInfo b = a;
    EXPECT_TRUE(CompareSequenceInfo(a, b, 0x7F));
    b.HasSequenceExtension = 0;
    EXPECT_FALSE(CompareSequenceInfo(a, b, kCompareProgressive));  // both must be extended
    EXPECT_FALSE(CompareSequenceInfo(a, b, kCompareProfileAndLevel));
    // 0x2F leaves the bits 0x10 and 0x40 out of 0x7F. With those two comparisons gone, the
    // extension missing on one side no longer makes the sequences differ.
    EXPECT_TRUE(CompareSequenceInfo(a, b, 0x2F));
    b = a;
    b.FrameRateCode = 4;
    EXPECT_FALSE(CompareSequenceInfo(a, b, kCompareFramePeriod));
    // 0x77 is 0x7F without 0x08, so the differing frame rate code is not looked at.
    EXPECT_TRUE(CompareSequenceInfo(a, b, 0x77));
    b.AspectRatioInformation = 1;
    a.AspectRatioInformation = 0;  // both read as 0
    EXPECT_TRUE(CompareSequenceInfo(a, b, kCompareAspectRatio));
    ClearSequenceInfo(a);
    EXPECT_TRUE(IsSequenceInfoEmpty(a));
    EXPECT_EQ(a.ProfileAndLevel, 0);
}

// The header takes 12 bytes and the extension 10, so whatever is joined behind this begins at
// offset 22.
Bytes HdvSequence() {
    // 1440 x 1080, 16:9, 25 Hz, 25 Mbit/s, VBV 448, no matrices; then the
    // extension: MP@H-14, interlaced, 4:2:0.
    return {0, 0, 1, 0xB3, 0x5A, 0x04, 0x38, 0x33, 0x3D, 0x09, 0x2E, 0x00,  // header
            0, 0, 1, 0xB5, 0x14, 0x62, 0x00, 0x01, 0x00, 0x00};             // extension
}

// Eight bytes with a zero time code. Clearing the marker bit in the sixth byte gives a header of
// the right length that ParseGOPHeader must still refuse.
Bytes Gop(bool marker = true) {
    return {0, 0, 1, 0xB8, 0x00, uint8_t(marker ? 0x08 : 0x00), 0x00, 0x40};
}

Bytes Picture(uint32_t type, bool extension = true, uint8_t structure = 3) {
    Bytes b = {0, 0, 1, 0x00, 0x01, uint8_t(0x40 | type << 3 | 0x7), 0xFF, 0xF8};
    if (type >= 2) b.push_back(0x80);
    if (extension) {
        b.insert(b.end(),
                 {0, 0, 1, 0xB5, 0x8F, 0xFF, uint8_t(0xF0 | structure), 0x80 | 0x02, 0x80});
    }
    b.insert(b.end(), {0, 0, 1, 0x01, 0x22});
    return b;
}

// Parts are appended in the order given and nothing goes between them, so a header's offset is the
// sum of the sizes before it.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ParseSequenceHeader, ReadsTheHeaderAndTheExtensionBehindIt) {
    Exact e(HdvSequence());
    MPEG2SequenceInfo q{};
    ASSERT_EQ(ParseSequenceHeader(e.get(), e.n(), &q), S_OK);
    EXPECT_EQ(q.HorizontalSize, 1440);
    EXPECT_EQ(q.VerticalSize, 1080);
    EXPECT_EQ(q.AspectRatioInformation, 3);
    EXPECT_EQ(q.FrameRateCode, 3);
    EXPECT_EQ(q.BitRateValue, 62500u);
    EXPECT_EQ(q.VBVBufferSize, 448u);
    EXPECT_EQ(q.HasSequenceExtension, 1);
    EXPECT_EQ(q.ProfileAndLevel, 0x46);
    EXPECT_EQ(q.ProgressiveSequence, 0);
    EXPECT_EQ(q.ChromaFormat, 1);
}

TEST(ParseSequenceHeader, AnExtensionThatDoesNotFollowDirectlyIsNotRead) {
    Bytes b = HdvSequence();
    // Byte 12 is where the extension began. The header itself still parses with S_OK, but profile
    // and level become unknown and the sequence no longer counts as valid.
    b.insert(b.begin() + 12, {0, 0, 1, 0xB2, 'u', 's', 'e', 'r'});  // user data between
    Exact e(b);
    MPEG2SequenceInfo q{};
    ASSERT_EQ(ParseSequenceHeader(e.get(), e.n(), &q), S_OK);
    EXPECT_EQ(q.HasSequenceExtension, 0);
    EXPECT_EQ(GetProfile(q), -1);
    EXPECT_EQ(GetLevel(q), -1);
    EXPECT_FALSE(IsSequenceInfoValid(q));
}

TEST(ParseSequenceHeader, RefusesWrongHeadersAndABadMarkerBit) {
    MPEG2SequenceInfo q{};
    Bytes b = HdvSequence();
    // Eleven bytes are one short of the smallest header. The temporary buffer lives until the end
    // of the full expression, so its pointer stays good for the whole call.
    EXPECT_EQ(ParseSequenceHeader(Exact(b).get(), 11, &q), E_INVALIDARG);
    EXPECT_EQ(ParseSequenceHeader(Exact(b).get(), 12, nullptr), E_POINTER);
    b[19] = 0x00;  // the extension's marker bit
    // An extension that is present but malformed fails the whole call, unlike one that is merely
    // absent, as in the test above.
    EXPECT_EQ(ParseSequenceHeader(Exact(b).get(), uint32_t(b.size()), &q), E_INVALIDARG);
    b = HdvSequence();
    b[3] = 0xB8;
    EXPECT_EQ(ParseSequenceHeader(Exact(b).get(), uint32_t(b.size()), &q), E_INVALIDARG);
}

TEST(ParseGOPAndPicture, RefuseAZeroMarkerAndAnotherPictureType) {
    MPEG2GOPInfo gop{};
    // Shows the two refusals of a GOP header: full length with a zero marker, then a good header
    // given one byte short of its eight.
    EXPECT_EQ(ParseGOPHeader(Exact(Gop(false)).get(), 8, &gop), E_INVALIDARG);
    EXPECT_EQ(ParseGOPHeader(Exact(Gop()).get(), 7, &gop), E_INVALIDARG);
    MPEG2PictureInfo picture{};
    // Types 4 and 0 lie on either side of the accepted I, P and B, which are 1 to 3.
    EXPECT_EQ(ParsePictureHeader(Exact(Picture(4)).get(), uint32_t(Picture(4).size()), &picture),
              E_INVALIDARG);
    EXPECT_EQ(ParsePictureHeader(Exact(Picture(0)).get(), uint32_t(Picture(0).size()), &picture),
              E_INVALIDARG);
    EXPECT_EQ(ParsePictureHeader(Exact(Picture(1)).get(), 7, &picture), E_INVALIDARG);
}

TEST(ParsePictureHeader, ReadsTheCodingExtensionWhenThereIsOne) {
    MPEG2PictureInfo p{};
    const Bytes b = Picture(3, true, 2);
    ASSERT_EQ(ParsePictureHeader(Exact(b).get(), uint32_t(b.size()), &p), S_OK);
    EXPECT_EQ(p.PictureType, 'B');
    EXPECT_EQ(p.TemporalReference, 5);
    EXPECT_EQ(p.VBVDelay, 0xFFFF);
    EXPECT_EQ(p.Flags, kPictureHasCodingExtension | kPictureBottomField | kPictureTopFieldFirst |
                           kPictureRepeatFirstField | kPictureProgressiveFrame);
    // p still holds the flags of the B picture here, so the zero expected below also shows that
    // parsing replaces old flags rather than adding to them.
    const Bytes c = Picture(1, false);
    ASSERT_EQ(ParsePictureHeader(Exact(c).get(), uint32_t(c.size()), &p), S_OK);
    EXPECT_EQ(p.PictureType, 'I');
    EXPECT_EQ(p.Flags, 0u);
    // An extension cut by the end of the buffer is not read.
    const Bytes d = Picture(1, true);
    // The extension starts at byte 8 and needs 9 bytes, so 16 cuts it one byte short. The picture
    // header is complete and still gives S_OK.
    ASSERT_EQ(ParsePictureHeader(Exact(d).get(), 16, &p), S_OK);
    EXPECT_EQ(p.Flags, 0u);
}

// The three frame flags fill the low bits: with all of them set Flags is 0x7, and clearing the
// repeat flag leaves 0x5. Setting a structure replaces the one before, and 0 removes it, without
// touching those three bits.
TEST(PictureFlags, SettersSetExactlyTheirBits) {
    MPEG2PictureInfo p{};
    SetProgressiveFrame(p, 1);
    SetRepeatFirstField(p, 1);
    SetTopFieldFirst(p, 1);
    EXPECT_EQ(p.Flags, 0x7u);
    SetRepeatFirstField(p, 2);  // anything but 1 clears
    EXPECT_EQ(p.Flags, 0x5u);
    SetPictureStructure(p, 1);
    EXPECT_EQ(p.Flags & kPictureStructureMask, kPictureTopField);
    SetPictureStructure(p, 3);
    EXPECT_EQ(p.Flags & kPictureStructureMask, kPictureFrame);
    SetPictureStructure(p, 0);
    EXPECT_EQ(p.Flags & kPictureStructureMask, 0u);
    MarkPictureCodingExtension(p);
    EXPECT_EQ(p.Flags, kPictureHasCodingExtension | 0x5u);
}

// One access unit with what Parse should make of it. When result is not S_OK the test stops after
// checking it, so the other expectations are given as plain zeros in those rows.
struct UnitCase {
    const char* name;
    Bytes bytes;
    HRESULT result;
    uint32_t mask;
    uint32_t first;
    uint32_t gopOffset;
    uint32_t pictureOffset;
};

class AccessUnits : public testing::TestWithParam<UnitCase> {};

TEST_P(AccessUnits, TellTheirHeadersAndOffsets) {
    const UnitCase& c = GetParam();
    Exact e(c.bytes);
    VideoAUInfo info;
    ASSERT_EQ(info.Parse(e.get(), e.n(), nullptr, nullptr, nullptr), c.result);
    if (c.result != S_OK) return;
    EXPECT_EQ(info.HeaderMask, c.mask);
    EXPECT_EQ(info.FirstHeader, c.first);
    EXPECT_EQ(info.GOPOffset, c.gopOffset);
    EXPECT_EQ(info.PictureOffset, c.pictureOffset);
    // Parse got null for both time stamps and the trick mode, so no optional value may be marked
    // as present.
    EXPECT_EQ(info.OptionalMask, 0u);
}

// Sums of header bits shared by several rows below.
const uint32_t kSeqPic = VideoAUHeader::Sequence | VideoAUHeader::Picture;
const uint32_t kAll = kSeqPic | VideoAUHeader::GOP;

// Offsets add up from the builders: a GOP header after the sequence is at 12 + 10 = 22 and the
// picture behind it at 22 + 8 = 30. In BadGopIsLeftOut the picture stays at 30, since the refused
// header still takes up its bytes. FirstHeader is 1, 2 or 3 for a unit that opens with a sequence,
// GOP or picture header. The names become parts of test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessUnits,
    testing::Values(UnitCase{"SequenceGopPicture", Join({HdvSequence(), Gop(), Picture(1)}), S_OK,
                             kAll, 1, 22, 30},
                    UnitCase{"SequencePictureNoGop", Join({HdvSequence(), Picture(1)}), S_OK,
                             kSeqPic, 1, kNoOffset, 22},
                    // A GOP header behind the picture belongs to no picture here.
                    UnitCase{"GopAfterPicture", Join({HdvSequence(), Picture(1), Gop()}), S_OK,
                             kSeqPic, 1, kNoOffset, 22},
                    UnitCase{"BadGopIsLeftOut", Join({HdvSequence(), Gop(false), Picture(1)}), S_OK,
                             kSeqPic, 1, kNoOffset, 30},
                    UnitCase{"GopPicture", Join({Gop(), Picture(2)}), S_OK,
                             VideoAUHeader::GOP | VideoAUHeader::Picture, 2, 0, 8},
                    UnitCase{"Picture", Picture(3), S_OK, VideoAUHeader::Picture, 3, kNoOffset, 0},
                    UnitCase{"SequenceWithoutPicture", Join({HdvSequence(), Gop()}), E_FAIL, 0, 0,
                             0, 0},
                    UnitCase{"GopWithoutPicture", Gop(), E_FAIL, 0, 0, 0, 0},
                    UnitCase{"DPicture", Join({Gop(), Picture(4)}), E_INVALIDARG, 0, 0, 0, 0},
                    UnitCase{"Extension", Bytes{0, 0, 1, 0xB5, 0x14, 0x62, 0, 1, 0, 0},
                             E_INVALIDARG, 0, 0, 0, 0},
                    UnitCase{"TooShort", Bytes{0, 0, 1}, E_INVALIDARG, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<UnitCase>& i) { return i.param.name; });

// Follows one object from empty through parsing and setters back to empty. The getters answer from
// the masks and accept a null output pointer, so presence can be asked without taking the value.
TEST(VideoAUInfo, OptionalValuesAndAccessorsFollowTheirMasks) {
    VideoAUInfo info;
    EXPECT_EQ(info.GetPictureType(), ' ');
    EXPECT_FALSE(info.GetSequence(nullptr));
    EXPECT_FALSE(info.GetPictureOffset(nullptr));
    EXPECT_EQ(info.GOPOffset, kNoOffset);

    const Bytes b = Join({Gop(), Picture(2)});
    const uint8_t trick = 0x65;
    const uint64_t pts = 1234;
    ASSERT_EQ(info.Parse(Exact(b).get(), uint32_t(b.size()), &pts, nullptr, &trick), S_OK);
    EXPECT_EQ(info.OptionalMask, VideoAUOptional::PTS | VideoAUOptional::TrickMode);
    EXPECT_TRUE(info.GetPTS(nullptr));
    EXPECT_FALSE(info.GetDTS(nullptr));
    uint8_t t = 0;
    EXPECT_TRUE(info.GetTrickMode(&t));
    EXPECT_EQ(t, trick);
    // A null pointer withdraws the value, so the time stamp counts as absent again; a pointer to a
    // value marks it as present.
    info.SetPTS(nullptr);
    EXPECT_FALSE(info.GetPTS(nullptr));
    const uint64_t dts = 99;
    info.SetDTS(&dts);
    uint64_t v = 0;
    EXPECT_TRUE(info.GetDTS(&v));
    EXPECT_EQ(v, 99u);
    MPEG2SequenceInfo seq{};
    seq.HorizontalSize = 720;
    info.SetSequence(seq);
    EXPECT_FALSE(info.GetSequence(nullptr));  // the mask stays
    EXPECT_EQ(info.Sequence.HorizontalSize, 720);
    EXPECT_EQ(info.GetPictureType(), 'P');
    info.Clear();
    EXPECT_EQ(info.HeaderMask, 0u);
    EXPECT_EQ(info.PictureOffset, kNoOffset);
}

TEST(Dumps, GopAndAccessUnitTexts) {
    // Filled by position; the text below shows which value lands where, with the leading 0 being
    // the broken link flag.
    MPEG2GOPInfo gop{0, 1, 1, 10, 2, 3, 4};
    EXPECT_EQ(Take(DumpGOPInfo(gop, u"|")), u"10:02:03:04 (DF=yes ClosedGOP=yes BrokenLink=no)|");

    VideoAUInfo info;
    const Bytes b = Picture(1);
    ASSERT_EQ(info.Parse(Exact(b).get(), uint32_t(b.size()), nullptr, nullptr, nullptr), S_OK);
    char16_t text[80];
    ASSERT_EQ(DumpVideoAUInfo(info, text, 80), S_OK);
    EXPECT_EQ(std::u16string(text), u"Frame:I");
    const uint64_t pts = 9000, dts = 4500;
    info.SetPTS(&pts);
    ASSERT_EQ(DumpVideoAUInfo(info, text, 80), S_OK);
    // Time stamps count 90 kHz ticks, 90 to the millisecond: 9000 / 90 = 100 ms, and the 4500 used
    // for the DTS below gives 50 ms.
    EXPECT_EQ(std::u16string(text), u"Frame:I PTS=9000(100.000000ms)");
    info.SetDTS(&dts);
    ASSERT_EQ(DumpVideoAUInfo(info, text, 80), S_OK);
    EXPECT_EQ(std::u16string(text), u"Frame:I DTS=4500 PTS=9000 (50.000000ms 100.000000ms)");
    info.SetPTS(nullptr);
    ASSERT_EQ(DumpVideoAUInfo(info, text, 80), S_OK);
    EXPECT_EQ(std::u16string(text), u"Frame:I DTS=4500(50.000000ms)");
    // The size includes the terminating zero, so 10 leaves room for nine characters, "Frame:I D".
    // A text that does not fit is cut and still reported as S_OK.
    ASSERT_EQ(DumpVideoAUInfo(info, text, 10), S_OK);
    EXPECT_EQ(std::u16string(text), u"Frame:I D");
    EXPECT_EQ(DumpVideoAUInfo(info, nullptr, 10), E_INVALIDARG);
}

TEST(Dumps, AreNullWithoutMemoryForTheText) {
    // The failure is requested again before the second dump. The results are compared with null
    // directly, because Take would turn a null into a text.
    qelsim::FailBstrAllocation(1);
    EXPECT_EQ(DumpSequenceInfo(MPEG2SequenceInfo{}, u";"), nullptr);
    qelsim::FailBstrAllocation(1);
    EXPECT_EQ(DumpGOPInfo(MPEG2GOPInfo{}, u";"), nullptr);
}

TEST(Dumps, NamesOfUnknownValues) {
    // A zeroed structure has no valid frame rate code, so GetFrameRate's -1 shows up in the text
    // as "-1.00 Hz", and a progressive flag of 0 prints as Interlaced.
    MPEG2SequenceInfo q{};
    EXPECT_EQ(Take(DumpSequenceInfo(q, u",")),
              u"W=0,H=0,UnknownProfile @ UnknownLevel,AspectRatio: unknown,-1.00 Hz,unknown "
              u"Interlaced,VBV-Buffersize: 0 bytes,bitrate=0 bit/s,");
    EXPECT_STREQ(AspectRatioName(4), "2.21:1");
    EXPECT_STREQ(ProfileName(2), "SpatiallyScalableProfile");
    EXPECT_STREQ(ProfileName(3), "SNR-ScalableProfile");
    EXPECT_STREQ(LevelName(10), "LowLevel");
    EXPECT_STREQ(ChromaFormatName(3), "4:4:4");
}

}  // namespace
