/*
 * Checks the PES header parser, its text helpers and the reassembler that turns transport payloads
 * back into PES data. Headers are built by Pes, damaged one byte at a time by Changed, and given
 * to ParsePESHeader through Exact. The Reassembly fixture records each callback as a Chunk, so its
 * tests compare what was delivered, in order, after a series of pushes. The last test does the
 * same with a real stream from ffmpeg and takes ffprobe's packet list as the reference.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TSStreams.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"
#include "tslib/PESHeader.h"
#include "tslib/PESReassembler.h"

using namespace NS_ParseTS3;
using tstest::Bytes;
using tstest::Exact;

namespace {

// A PES header with PTS (and DTS), padded with payload to at least 19 bytes.
Bytes Pes(uint8_t id, uint8_t flags, std::initializer_list<uint8_t> optional, size_t payload = 16) {
    // The fixed part is 9 bytes: start code, id, a packet length of 0, 0x80 for the mandatory '10'
    // bits, the flags, and the count of optional bytes. Pes(0xE0, 0x80, kPts) is thus 9 + 5 + 16 =
    // 30 bytes. The payload counts up from 0xA0, so a wrong offset shows in the data.
    Bytes b = {0, 0, 1, id, 0, 0, 0x80, flags, uint8_t(optional.size())};
    b.insert(b.end(), optional);
    for (size_t i = 0; i < payload; ++i) b.push_back(uint8_t(0xA0 + i));
    return b;
}

// PTS 900,000 (0x0DBBA0) behind the prefix nibble.
const std::initializer_list<uint8_t> kPts = {0x21, 0x00, 0x37, 0x77, 0x41};
// A stamp is split into 3, 8, 7, 8 and 7 bits, with a marker bit 1 after the 3-bit part and both
// 7-bit parts. 896,968 = 27 x 32,768 + 95 x 128 + 72, which gives 0x37 (27 x 2 + 1), 0x5F and 0x91
// (72 x 2 + 1). The prefix nibble is 2 for a PTS alone, 3 for a PTS with a DTS behind it, and 1
// for that DTS.
const std::initializer_list<uint8_t> kPtsDts = {0x31, 0x00, 0x37, 0x77, 0x41,
                                                0x11, 0x00, 0x37, 0x5F, 0x91};  // DTS 896,968

TEST(ParsePESHeader, ReadsTheStampsAndTheHeaderLength) {
    PESHeaderInfo info;
    Bytes b = Pes(0xE0, 0x80, kPts);
    // The temporary Exact lives until the full expression ends, so its pointer holds for the whole
    // call.
    ASSERT_EQ(ParsePESHeader(&info, Exact(b).get(), uint32_t(b.size())), S_OK);
    EXPECT_TRUE(info.IsValid());
    // The id is reported with the 1 of the start code in front: 0x100 + 0xE0.
    EXPECT_EQ(info.StreamId, 0x1E0);
    // 9 fixed bytes and 5 of PTS.
    EXPECT_EQ(info.HeaderLength, 14);
    uint64_t v = 0;
    EXPECT_TRUE(info.GetPTS(&v));
    EXPECT_EQ(v, 900000u);
    EXPECT_TRUE(info.GetPTS27MHz(&v));
    // The 27 MHz value is the 90 kHz stamp times 300.
    EXPECT_EQ(v, 270000000u);
    EXPECT_FALSE(info.HasDTS());
    EXPECT_TRUE(info.HasPTSOrDTS());
    EXPECT_FALSE(info.GetHasTrickMode());

    b = Pes(0xE0, 0xC0, kPtsDts);
    ASSERT_EQ(ParsePESHeader(&info, Exact(b).get(), uint32_t(b.size())), S_OK);
    EXPECT_TRUE(info.GetDTS(&v));
    EXPECT_EQ(v, 896968u);
    EXPECT_TRUE(info.GetDTS27MHz(&v));
    EXPECT_EQ(v, 896968u * 300);
    EXPECT_EQ(info.HeaderLength, 19);

    // info still holds the stamps of the parse before, so this also checks that a new parse clears
    // them.
    b = Pes(0xC0, 0x00, {});
    ASSERT_EQ(ParsePESHeader(&info, Exact(b).get(), uint32_t(b.size())), S_OK);
    EXPECT_FALSE(info.HasPTSOrDTS());
    EXPECT_EQ(info.HeaderLength, 9);
}

TEST(ParsePESHeader, ReadsTheTrickModeByteBehindTheOtherFields) {
    PESHeaderInfo info;
    // PTS only: at 14; with ESCR (6) and ES rate (3) behind the stamps: at 23.
    Bytes b = Pes(0xE0, 0x88, {0x21, 0x00, 0x37, 0x77, 0x41, 0x65});
    ASSERT_EQ(ParsePESHeader(&info, Exact(b).get(), uint32_t(b.size())), S_OK);
    EXPECT_TRUE(info.GetHasTrickMode());
    EXPECT_EQ(info.GetTrickModeByte(), 0x65);
    // The control is the top three bits: 0x65 is 011 00101, so 3.
    EXPECT_EQ(info.GetTrickModeControl(), 3);
    // Flags 0xB8 add ESCR (0x20) and ES rate (0x10). The bytes 1 to 9 fill those two fields, and
    // one of them would come back if a field were not skipped: 9 + 5 + 6 + 3 = 23.
    b = Pes(0xE0, 0xB8, {0x21, 0x00, 0x37, 0x77, 0x41, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x21});
    ASSERT_EQ(ParsePESHeader(&info, Exact(b).get(), uint32_t(b.size())), S_OK);
    EXPECT_EQ(info.GetTrickModeByte(), 0x21);
    // With both stamps the byte is at 9 + 10 = 19.
    b = Pes(0xE0, 0xC8, {0x31, 0x00, 0x37, 0x77, 0x41, 0x11, 0x00, 0x37, 0x5F, 0x91, 0x44});
    ASSERT_EQ(ParsePESHeader(&info, Exact(b).get(), uint32_t(b.size())), S_OK);
    EXPECT_EQ(info.GetTrickModeByte(), 0x44);
}

TEST(ParsePESHeader, ReadsNoTrickModeByteBeyondTheData) {
    // The header is cut by its transport packet before the trick-mode byte.
    Bytes b = Pes(0xE0, 0xB8, {0x21, 0x00, 0x37, 0x77, 0x41, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x21}, 0);
    // The header declares 15 optional bytes and so ends at 24; cutting at 23 removes just the
    // trick-mode byte. The PTS is complete, yet the header is refused as a whole.
    b.resize(23);
    Exact e(b);
    PESHeaderInfo info;
    EXPECT_EQ(ParsePESHeader(&info, e.get(), e.n()), E_INVALIDARG);
}

TEST(ParsePESHeader, ReadsALegalHeaderInAShortPayload) {
    struct Case {
        Bytes bytes;
        uint16_t headerLength;
        bool pts;
    };
    // The 9-byte header of a packet without stamps and the 14-byte one of a
    // PTS, each with a byte or two of payload (the end of a stream).
    for (const Case& c : {Case{Pes(0xC0, 0x00, {}, 0), 9, false},
                          Case{Pes(0xC0, 0x00, {}, 2), 9, false},
                          Case{Pes(0xC0, 0x80, kPts, 0), 14, true},
                          Case{Pes(0xE0, 0x80, kPts, 1), 14, true}}) {
        // The sizes 9, 11, 14 and 15 differ, so the trace names the failing case.
        SCOPED_TRACE(c.bytes.size());
        Exact e(c.bytes);
        PESHeaderInfo info;
        ASSERT_EQ(ParsePESHeader(&info, e.get(), e.n()), S_OK);
        EXPECT_TRUE(info.IsValid());
        EXPECT_EQ(info.HeaderLength, c.headerLength);
        EXPECT_EQ(info.HasPTS(), c.pts);
    }
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct RefusedCase {
    const char* name;
    Bytes bytes;
};

class RefusedHeaders : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedHeaders, AreInvalid) {
    Exact e(GetParam().bytes);
    PESHeaderInfo info;
    EXPECT_EQ(ParsePESHeader(&info, e.get(), e.n()), E_INVALIDARG);
}

// Takes the bytes by value, so the caller's are unchanged; at must lie inside them.
Bytes Changed(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

// Offsets used here: 2 ends the start code, 6 holds the '10' bits, 8 the header length, 9 to 13
// the PTS and 14 to 18 the DTS. Each case breaks a single rule. In the three
// "BeyondTheHeaderLength" cases the data itself is long enough, so the declared length alone must
// cause the refusal: for the trick-mode byte, offset 14 exists but is already payload (0xA0).
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedHeaders,
    testing::Values(RefusedCase{"DTSAlone", Pes(0xE0, 0x40, kPts)},
                    RefusedCase{"PTSMarker", Changed(Pes(0xE0, 0x80, kPts), 11, 0x36)},
                    RefusedCase{"PTSPrefix", Changed(Pes(0xE0, 0x80, kPts), 9, 0x31)},
                    RefusedCase{"DTSPrefix", Changed(Pes(0xE0, 0xC0, kPtsDts), 14, 0x21)},
                    RefusedCase{"DTSMarker", Changed(Pes(0xE0, 0xC0, kPtsDts), 18, 0x90)},
                    RefusedCase{"NotTen", Changed(Pes(0xE0, 0x80, kPts), 6, 0x40)},
                    RefusedCase{"Prefix", Changed(Pes(0xE0, 0x80, kPts), 2, 0x02)},
                    RefusedCase{"ShorterThanTheFixedPart", Bytes{0, 0, 1, 0xE0, 0, 0, 0x80, 0}},
                    RefusedCase{"PTSCutByTheData", Bytes{0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, 0x21,
                                                         0x00, 0x37}},
                    RefusedCase{"PTSBeyondTheHeaderLength",
                                Changed(Pes(0xE0, 0x80, kPts), 8, 4)},
                    RefusedCase{"DTSBeyondTheHeaderLength",
                                Changed(Pes(0xE0, 0xC0, kPtsDts), 8, 9)},
                    RefusedCase{"TrickModeByteBeyondTheHeaderLength",
                                Pes(0xE0, 0x88, {0x21, 0x00, 0x37, 0x77, 0x41})}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return i.param.name; });

TEST(ParsePESHeader, StreamsWithoutAnOptionalHeaderAreNotValid) {
    // Stream id 0xBF has no flags or header length; its payload follows the packet length
    // directly. Byte 6 is 0x44, whose top bits are 01, so reading it as an optional header would
    // end in a refusal. The parse succeeds instead, and IsValid tells that there is no header to
    // use.
    Bytes b = {0, 0, 1, 0xBF, 0, 59, 0x44, 0x39};
    b.resize(30, 0x11);
    PESHeaderInfo info;
    ASSERT_EQ(ParsePESHeader(&info, Exact(b).get(), uint32_t(b.size())), S_OK);
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.StreamId, 0x1BF);
    // With no PTS to hand out, the answer is false even for a null target.
    EXPECT_FALSE(info.GetPTS(nullptr));
}

TEST(StreamClasses, FollowTheStreamIds) {
    // Keys are the expected classes. Class 3 lists ids whose packets have no optional header;
    // class 2 includes private stream 1 (0xBD), which does have one.
    std::map<uint32_t, std::vector<uint8_t>> byClass = {
        {0, {0xE0, 0xEF}},
        {1, {0xC0, 0xDF}},
        {2, {0xBD, 0xA0, 0xFA}},
        {3, {0xBC, 0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF}},
    };
    for (const auto& [c, ids] : byClass) {
        // The cast makes a failure print the id as a number and not as a character.
        for (uint8_t id : ids) EXPECT_EQ(GetStreamClass(id), c) << int(id);
    }
}

TEST(PESHeaderInfo, MadeFromStampsAndTheTopBitsTest) {
    PESHeaderInfo info;
    const uint64_t pts = 77;
    // A null pointer stands for a stamp that is not there.
    MakePESHeaderInfo(&info, &pts, nullptr);
    EXPECT_TRUE(info.IsValid());
    EXPECT_TRUE(info.HasPTS());
    EXPECT_FALSE(info.HasDTS());
    EXPECT_EQ(info.DTS, kNoTimestamp);
    info.Clear();
    EXPECT_FALSE(info.HasPTS());
    // The limit is binary 100 in the top three bits: 0x9F is 100 11111 and passes, 0xA0 is 101
    // 00000 and does not.
    EXPECT_TRUE(IsTopBitsAtMost100(0x9F));
    EXPECT_FALSE(IsTopBitsAtMost100(0xA0));
}

TEST(Texts, PositionsHeadersAndStamps) {
    char text[80];
    StreamPosition pos;
    EXPECT_FALSE(IsPositionSet(pos));
    StreamPositionText(pos, text, sizeof text);
    EXPECT_STREQ(text, "<INVALID>");
    // Packet 5 begins at byte 5 x 188 = 940.
    SetTransportPosition(&pos, 5, 940);
    EXPECT_TRUE(IsPositionValid(pos));
    StreamPositionText(pos, text, sizeof text);
    EXPECT_STREQ(text, "TSP->Pkt#=5 FilePos=940");
    SetStreamPosition(&pos, 6, 2048);
    StreamPositionText(pos, text, sizeof text);
    EXPECT_STREQ(text, "SP->Pkt#=6 FilePos=2048");
    // A kind that is neither of the two above: the position counts as set but not as valid.
    pos.Kind = 7;
    EXPECT_TRUE(IsPositionSet(pos));
    EXPECT_FALSE(IsPositionValid(pos));

    PESHeaderInfo info;
    PESHeaderInfoText(info, text, sizeof text);
    EXPECT_STREQ(text, "<INVALID>");
    const uint64_t pts = 900000, dts = 810000;
    MakePESHeaderInfo(&info, &pts, nullptr);
    PESHeaderInfoText(info, text, sizeof text);
    EXPECT_STREQ(text, "DTS: <not set> PTS: 900000");
    PESTimestampText(info, text, sizeof text);
    // Milliseconds are the stamp divided by 90: 900,000 / 90 = 10,000.
    EXPECT_STREQ(text, "PTS=900000(10000.000000ms)");
    MakePESHeaderInfo(&info, &pts, &dts);
    char16_t wide[80];
    // The wide form takes its size in characters, not in bytes.
    PESTimestampText(info, wide, 80);
    EXPECT_EQ(std::u16string(wide), u"DTS=810000 PTS=900000 (9000.000000ms 10000.000000ms)");
    MakePESHeaderInfo(&info, nullptr, nullptr);
    PESTimestampText(info, text, sizeof text);
    EXPECT_STREQ(text, "<neither PTS not DTS>");
    // A small buffer cuts the text: 7 characters and the terminator fill the 8.
    PESTimestampText(info, text, 8);
    EXPECT_STREQ(text, "<neithe");
}

// Holds copies, because the data may point into the buffer that is local to Push and gone when it
// returns. pts is 0 without a header, and packet is all ones without a position.
struct Chunk {
    Bytes data;
    bool header;
    uint64_t pts;
    uint64_t count;
    uint64_t packet;
};

// Each test gets a fresh reassembler whose callback appends to chunks.
class Reassembly : public testing::Test {
protected:
    void SetUp() override {
        // The lambda captures nothing, so the fixture travels as the context pointer. The callback
        // must outlast the Reset below, or no test would see a chunk.
        r.SetCallback(
            [](const PESChunk* c, void* context) {
                auto* self = static_cast<Reassembly*>(context);
                self->chunks.push_back({Bytes(c->Data, c->Data + c->Length), c->Header != nullptr,
                                        c->Header ? c->Header->PTS : 0, c->Count,
                                        c->Position ? c->Position->PacketNumber : ~0ull});
            },
            this);
        r.Reset();
    }
    void Push(const Bytes& b, bool start, uint64_t packet = 0) {
        StreamPosition pos;
        SetTransportPosition(&pos, packet, packet * 188);
        Exact e(b);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(r.Push(e.get(), e.n(), start, &pos), S_OK);
    }
    PESReassembler r;
    std::vector<Chunk> chunks;
};

TEST_F(Reassembly, AHeaderCutByItsPacketIsCompletedFromTheNext) {
    // A 40-byte header (PTS and 26 bytes of stuffing) arrives as 30 + 20 bytes.
    Bytes pes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 31};
    pes.insert(pes.end(), kPts);
    pes.resize(40, 0xFF);
    for (int i = 0; i < 10; ++i) pes.push_back(uint8_t(i));
    Push(Bytes(pes.begin(), pes.begin() + 30), true, 1);
    EXPECT_TRUE(chunks.empty());
    Push(Bytes(pes.begin() + 30, pes.end()), false, 2);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_TRUE(chunks[0].header);
    EXPECT_EQ(chunks[0].data, Bytes(pes.begin() + 40, pes.end()));
    EXPECT_EQ(chunks[0].pts, 900000u);
    EXPECT_EQ(chunks[0].packet, 1u);  // where the packet began
}

TEST_F(Reassembly, AHeaderThatEndsItsPacketIsFollowedByThePayload) {
    const Bytes header = Pes(0xC0, 0x80, kPts, 5);  // 19 bytes
    const Bytes headerOnly(header.begin(), header.begin() + 14);
    Bytes pes = headerOnly;
    pes.resize(19, 0);
    Push(pes, true);  // 14-byte header + 5 bytes: delivered at once
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].data.size(), 5u);
    // A packet that holds exactly the header: the payload comes with the next.
    Bytes exact = Pes(0xC0, 0x80, kPts, 5);
    exact.resize(19);
    // 9 + 10 = 19: the five bytes that were payload now count as stuffing, and nothing is left to
    // deliver.
    exact[8] = 10;  // a 19-byte header
    Push(exact, true);
    // No empty chunk is sent for the bare header; it waits and arrives with the first payload
    // bytes.
    EXPECT_EQ(chunks.size(), 1u);
    Push(Bytes{1, 2, 3}, false);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_TRUE(chunks[1].header);
    EXPECT_EQ(chunks[1].data, (Bytes{1, 2, 3}));
}

TEST_F(Reassembly, AShortLastPacketIsDeliveredWithItsHeader) {
    Push(Pes(0xC0, 0x80, kPts, 3), true);  // 17 bytes: a stream's last audio packet
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_TRUE(chunks[0].header);
    EXPECT_EQ(chunks[0].pts, 900000u);
    EXPECT_EQ(chunks[0].data, (Bytes{0xA0, 0xA1, 0xA2}));
}

TEST_F(Reassembly, ContinuationsFollowAndTheNextHeaderReportsThePacketsPayload) {
    Push(Pes(0xE0, 0x80, kPts, 100), true);
    Push(Bytes(184, 0x11), false);
    Push(Bytes(50, 0x22), false);
    Push(Pes(0xE0, 0x80, kPts, 7), true);
    ASSERT_EQ(chunks.size(), 4u);
    // Count belongs to the packet before the one whose header is delivered, so the first header
    // has none to report.
    EXPECT_EQ(chunks[0].count, kNoCount);  // none before it
    EXPECT_FALSE(chunks[1].header);
    EXPECT_FALSE(chunks[2].header);
    EXPECT_TRUE(chunks[3].header);
    // The payload of the first packet over its three pushes, 334 bytes; the 7 new ones are not in
    // it.
    EXPECT_EQ(chunks[3].count, 100u + 184 + 50);
}

TEST_F(Reassembly, TheRestOfARefusedPacketIsDroppedWithIt) {
    Push(Pes(0xE0, 0x80, kPts, 10), true);
    // The helper expects S_OK here too: a refused header is dropped without an error from Push.
    Push(Changed(Pes(0xE0, 0x80, kPts, 10), 11, 0x36), true);  // a marker bit 0
    Push(Bytes(184, 0x33), false);
    // Still the first chunk alone. The continuation belongs to the refused packet, and delivering
    // it would add bytes to the wrong one.
    ASSERT_EQ(chunks.size(), 1u);
    Push(Pes(0xE0, 0x80, kPts, 10), true);
    Push(Bytes(4, 0x44), false);
    // A new unit start ends the dropping: one chunk with the header, one for the 4 bytes behind
    // it.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[2].data, Bytes(4, 0x44));
}

TEST_F(Reassembly, WithoutACallbackNothingIsDeliveredAndANullRecordIsRefused) {
    r.ClearCallback();
    Push(Pes(0xE0, 0x80, kPts, 10), true);
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(r.PushRecord(nullptr), E_POINTER);
    int calls = 0;
    // A callback set later works without another Reset.
    r.SetCallback([](const PESChunk*, void* c) { ++*static_cast<int*>(c); }, &calls);
    const Bytes b = Pes(0xE0, 0x80, kPts, 10);
    PESPushRecord record;
    record.Data = b.data();
    record.Length = uint32_t(b.size());
    record.PayloadUnitStart = 1;
    EXPECT_EQ(r.PushRecord(&record), S_OK);
    EXPECT_EQ(calls, 1);
}

// A transport stream by ffmpeg, taken apart packet by packet: the reassembled
// PES packets carry the time stamps, sizes and bytes that ffprobe reads.
TEST(ReassembledPES, OfAnFfmpegTransportStreamAreFfprobesPackets) {
    TempDir dir;
    const std::string path = dir / "ff.ts";
    // Two B pictures make PTS and DTS differ in the video, and -streamid fixes the PIDs that the
    // loop below looks for.
    ASSERT_EQ(
        qeltest::RunFfmpeg({"-f",        "lavfi",   "-i",        "testsrc=size=320x240:rate=25",
                            "-f",        "lavfi",   "-i",        "sine=sample_rate=48000",
                            "-t",        "0.6",     "-c:v",      "mpeg2video",
                            "-g",        "6",       "-bf",       "2",
                            "-c:a",      "mp2",     "-ac",       "2",
                            "-streamid", "0:0x810", "-streamid", "1:0x814",
                            path}),
        "");
    const Bytes ts = qeltest::ReadWholeFile(path);
    ASSERT_EQ(ts.size() % 188, 0u);

    // What one PID delivered. sizes stays one entry behind stamps, since a packet's size arrives
    // with the next header.
    struct Seen {
        std::vector<std::pair<int64_t, int64_t>> stamps;
        std::vector<int64_t> sizes;
        int64_t bytes = 0;
    };
    std::map<uint16_t, PESReassembler> assemblers;
    std::map<uint16_t, Seen> seen;
    for (uint16_t pid : {uint16_t(0x810), uint16_t(0x814)}) {
        assemblers[pid].Reset();
        // Elements of a std::map keep their address, so &seen[pid] stays good when the second PID
        // is added.
        assemblers[pid].SetCallback(
            [](const PESChunk* c, void* context) {
                auto* s = static_cast<Seen*>(context);
                if (c->Header) {
                    if (!s->stamps.empty()) s->sizes.push_back(int64_t(c->Count));
                    uint64_t pts = 0, dts = 0;
                    const bool hasPts = c->Header->GetPTS(&pts);
                    // A packet without a DTS is decoded at its PTS, and ffprobe lists it that way.
                    if (!c->Header->GetDTS(&dts)) dts = pts;
                    s->stamps.push_back({hasPts ? int64_t(pts) : -1, int64_t(dts)});
                }
                s->bytes += c->Length;
            },
            &seen[pid]);
    }
    for (size_t at = 0; at < ts.size(); at += 188) {
        const uint8_t* p = ts.data() + at;
        ASSERT_EQ(p[0], 0x47);
        // The PID is 13 bits: the low five of byte 1, then byte 2.
        const uint16_t pid = uint16_t((p[1] & 0x1F) << 8 | p[2]);
        auto it = assemblers.find(pid);
        // Skips other PIDs, such as the tables, and packets whose 0x10 bit says they carry no
        // payload.
        if (it == assemblers.end() || !(p[3] & 0x10)) continue;
        // An adaptation field takes its length byte and p[4] more: with p[4] = 7 the payload
        // starts at 12 and has 176 bytes.
        const uint32_t start = (p[3] & 0x20) ? 5u + p[4] : 4u;
        StreamPosition pos;
        SetTransportPosition(&pos, at / 188, at);
        Exact payload(p + start, 188 - start);
        // Bit 0x40 of byte 1 marks a packet in which a PES packet begins.
        ASSERT_EQ(it->second.Push(payload.get(), payload.n(), (p[1] & 0x40) != 0, &pos), S_OK);
    }
    const auto probe = qeltest::ProbeMedia(path, {.countFrames = false, .packets = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    for (const auto* stream : {probe.Stream("video"), probe.Stream("audio")}) {
        ASSERT_NE(stream, nullptr);
        const Seen& s = seen[stream->Field("id") == "0x810" ? 0x810 : 0x814];
        SCOPED_TRACE(stream->codecType);
        std::vector<std::pair<int64_t, int64_t>> stamps;
        std::vector<int64_t> sizes;
        int64_t bytes = 0;
        for (const auto& p : stream->packets) {
            stamps.push_back({p.pts, p.dts});
            sizes.push_back(p.size);
            bytes += p.size;
        }
        sizes.pop_back();  // the last packet's size is reported by no next header
        if (stream->codecType == "video") {
            // Each video PES packet holds one picture, so the lists must agree entry by entry.
            EXPECT_EQ(s.stamps, stamps);
            EXPECT_EQ(s.sizes, sizes);
        } else {
            // ffmpeg puts several audio frames in one PES packet; ffprobe lists
            // the frames.
            for (const auto& stamp : s.stamps) {
                EXPECT_NE(std::find(stamps.begin(), stamps.end(), stamp), stamps.end());
            }
            // Keeps the loop above from passing on too few stamps. The division is whole: 25
            // frames ask for at least 8 PES packets.
            EXPECT_GE(s.stamps.size(), stamps.size() / 3);
        }
        // The sum includes the last packet, which the comparison of sizes leaves out.
        EXPECT_EQ(s.bytes, bytes);
    }
}

}  // namespace
