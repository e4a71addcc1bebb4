/*
 * Checks the writers of transport packets, PCR fields, private data, null packets and PES headers
 * at two levels. The first tests compare single packets and headers with expected bytes, reading
 * PCR fields back through ReadPCR and PES stamps through ParsePESHeader. The fixture then collects
 * a whole stream in m_ts: EmitUnit cuts a PES packet into transport packets, and EmitHousekeeping
 * mixes in tables, PCR and null packets by the running count in m_packets. The last test hands
 * that stream to ffprobe, so it needs ffmpeg and ffprobe at run time.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TSStreams.h"
#include "base/ByteOrder.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"
#include "tslib/Crc.h"
#include "tslib/PESHeader.h"
#include "tslib/PacketWriter.h"

using namespace NS_ParseTS3;
using tstest::Bytes;

namespace {

using Packet = std::vector<uint8_t>;

// The 27 MHz value of a PCR field, read as ISO/IEC 13818-1 defines it.
uint64_t ReadPCR(const uint8_t* p) {
    // The 33-bit base fills four bytes and the top bit of the fifth; the 9-bit extension takes the
    // low bit of the fifth and the whole sixth. A time of 27,000,000 is base 90,000 and extension
    // 0.
    const uint64_t base = uint64_t(p[0]) << 25 | uint64_t(p[1]) << 17 | uint64_t(p[2]) << 9 |
                          uint64_t(p[3]) << 1 | p[4] >> 7;
    const uint64_t extension = uint64_t(p[4] & 1) << 8 | p[5];
    EXPECT_EQ(p[4] & 0x7E, 0x7E);  // reserved bits
    return base * 300 + extension;
}

// The bytes run from 0x30 to 0x36 in turn, so they cannot pass for 0xFF stuffing, and a payload
// displaced by a byte or two no longer compares equal.
Bytes PayloadOf(uint32_t n) {
    Bytes b(n);
    for (uint32_t i = 0; i < n; ++i) b[i] = uint8_t(0x30 + i % 7);
    return b;
}

// Where there is an adaptation field the sizes add up to a packet: 4 header bytes, the length
// byte, adaptationLength and payload. For TwoShort that is 4 + 1 + 1 + 182 = 188.
struct PacketCase {
    const char* name;
    uint32_t payload;
    bool pcr;
    uint8_t control;       // adaptation_field_control
    int adaptationLength;  // -1: no adaptation field
    uint8_t flags;
};

class TSPackets : public testing::TestWithParam<PacketCase> {};

TEST_P(TSPackets, AreStuffedWithAnAdaptationFieldToExactly188Bytes) {
    const PacketCase& c = GetParam();
    TSHeaderInfo h;
    h.PID = 0x810;
    h.PayloadUnitStart = 1;
    h.Continuity = 0x1B;  // only the low 4 bits are written
    if (c.pcr) h.PCR = 27000000;
    const Bytes payload = PayloadOf(c.payload);
    Packet p(188, 0xEE);
    ASSERT_EQ(WriteTSPacket(h, p.data(), 188, payload.data(), c.payload), S_OK);
    EXPECT_EQ(p[0], 0x47);
    EXPECT_EQ(p[1], 0x48);  // payload_unit_start and the top PID bits
    EXPECT_EQ(p[2], 0x10);
    EXPECT_EQ(p[3], c.control << 4 | 0xB);
    if (c.adaptationLength >= 0) {
        EXPECT_EQ(p[4], c.adaptationLength);
        if (c.adaptationLength > 0) {
            EXPECT_EQ(p[5], c.flags);
        }
        // Stuffing follows the flags at byte 5, or the six PCR bytes at 6 to 11. With a length of
        // 0 or 1 and no PCR the loop below has nothing to visit, as its end is 5 or 6.
        const uint32_t stuffingFrom = c.pcr ? 12 : 6;
        for (uint32_t i = stuffingFrom; i < 5 + uint32_t(c.adaptationLength); ++i) {
            ASSERT_EQ(p[i], 0xFF) << i;
        }
        if (c.pcr) {
            EXPECT_EQ(ReadPCR(&p[6]), 27000000u);
        }
    }
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), p.end() - c.payload));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TSPackets,
                         testing::Values(PacketCase{"Full", 184, false, 1, -1, 0},
                                         PacketCase{"OneShort", 183, false, 3, 0, 0},
                                         PacketCase{"TwoShort", 182, false, 3, 1, 0x00},
                                         PacketCase{"OneByte", 1, false, 3, 182, 0x00},
                                         PacketCase{"StuffingOnly", 0, false, 2, 183, 0x00},
                                         PacketCase{"PCRAndFullestPayload", 176, true, 3, 7, 0x10},
                                         PacketCase{"PCRAndSomePayload", 100, true, 3, 83, 0x10},
                                         PacketCase{"PCROnly", 0, true, 2, 183, 0x10}),
                         [](const testing::TestParamInfo<PacketCase>& i) { return i.param.name; });

// The limits are 184 payload bytes without a PCR and 176 with one, as the PCR needs 8 more:
// length, flags and the six-byte field. The PCR set midway stays set, so each later call breaks
// just one other rule with a payload size that would fit.
TEST(TSPackets, RefuseWhatDoesNotFitAPacket) {
    TSHeaderInfo h;
    Packet p(188);
    const Bytes payload = PayloadOf(185);
    EXPECT_EQ(WriteTSPacket(h, p.data(), 188, payload.data(), 185), E_INVALIDARG);
    h.PCR = 1;
    EXPECT_EQ(WriteTSPacket(h, p.data(), 188, payload.data(), 177), E_INVALIDARG);
    EXPECT_EQ(WriteTSPacket(h, p.data(), 187, payload.data(), 1), E_INVALIDARG);
    EXPECT_EQ(WriteTSPacket(h, nullptr, 188, payload.data(), 1), E_INVALIDARG);
    EXPECT_EQ(WriteTSPacket(h, p.data(), 188, nullptr, 10), E_INVALIDARG);
}

TEST(PCR, FieldsCarryBaseAndExtension) {
    uint8_t f[6];
    WritePCRField(f, 27000000);
    EXPECT_EQ(GetBE32(f), 90000u >> 1);  // base 90,000, extension 0
    EXPECT_EQ(f[4], 0x7E);
    EXPECT_EQ(f[5], 0x00);
    // 299 is the highest extension with base 0, and the last value is the highest of all: base
    // 2^33 - 1 with extension 299. 123456789012 splits into base 411,522,630 and extension 12.
    for (uint64_t t :
         {uint64_t(0), uint64_t(299), uint64_t(123456789012), (uint64_t(1) << 33) * 300 - 1}) {
        WritePCRField(f, t);
        EXPECT_EQ(ReadPCR(f), t);
    }
}

TEST(PCR, PacketsAreAdaptationOnlyAndMarkTheDiscontinuityWhenAsked) {
    Packet p(188);
    ASSERT_EQ(WritePCRPacket(0xFFF, 5400000, 3, p.data(), 188, 1), S_OK);
    EXPECT_EQ(p[1], 0x0F);  // no payload_unit_start
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 0x23);
    EXPECT_EQ(p[4], 183);
    EXPECT_EQ(p[5], 0x90);
    EXPECT_EQ(ReadPCR(&p[6]), 5400000u);
    ASSERT_EQ(WritePCRPacket(0xFFF, 5400000, 0, p.data(), 188, 0), S_OK);
    EXPECT_EQ(p[5], 0x10);
}

TEST(PCR, OnlyThePcrOnlyPacketCarriesTheDiscontinuityIndicator) {
    struct Case {
        bool pcr;
        uint32_t n;
        uint8_t flags;  // byte 5
    };
    const Bytes payload = PayloadOf(176);
    for (const Case c : {Case{true, 0, 0x90}, Case{true, 10, 0x10}, Case{true, 176, 0x10},
                         Case{false, 0, 0x00}, Case{false, 10, 0x00}}) {
        SCOPED_TRACE(std::to_string(c.n) + (c.pcr ? " with PCR" : " without PCR"));
        TSHeaderInfo h;
        h.PID = 0x100;
        // The indicator is requested in every case, but its bit 0x80 is expected just where a PCR
        // stands without payload. The payloads all leave room for a flags byte, so byte 5 is not
        // payload here.
        h.Discontinuity = 1;
        if (c.pcr) h.PCR = 27000000;
        Packet p(188);
        ASSERT_EQ(WriteTSPacket(h, p.data(), 188, payload.data(), c.n), S_OK);
        EXPECT_EQ(p[5], c.flags);
    }
}

TEST(PrivateDataAndNullPackets, AreLaidOutByteForByte) {
    TSHeaderInfo h;
    h.PID = 0xF02;
    h.PayloadUnitStart = 1;
    h.Continuity = 4;
    // 181 is the most a private-data packet can carry: 188 less 4 header bytes, the field length,
    // the flags and the data length. The last byte then lands at 7 + 180 = 187.
    const Bytes data = PayloadOf(181);
    Packet p(188);
    ASSERT_EQ(WritePrivateDataPacket(h, p.data(), 188, data.data(), 10), S_OK);
    EXPECT_EQ((Bytes{p[0], p[1], p[2], p[3], p[4], p[5], p[6]}),
              (Bytes{0x47, 0x4F, 0x02, 0x24, 183, 0x02, 10}));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 10, p.begin() + 7));
    EXPECT_TRUE(std::all_of(p.begin() + 17, p.end(), [](uint8_t b) { return b == 0xFF; }));
    ASSERT_EQ(WritePrivateDataPacket(h, p.data(), 188, data.data(), 181), S_OK);
    EXPECT_EQ(p[187], data[180]);
    EXPECT_EQ(WritePrivateDataPacket(h, p.data(), 188, data.data(), 182), E_INVALIDARG);

    ASSERT_EQ(WriteNullPacket(0x17, p.data(), 188), S_OK);
    EXPECT_EQ((Bytes{p[0], p[1], p[2], p[3]}), (Bytes{0x47, 0x1F, 0xFF, 0x17}));
    EXPECT_TRUE(std::all_of(p.begin() + 4, p.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(WriteNullPacket(0, p.data(), 187), E_FAIL);
}

TEST(PESHeaders, LengthsByTheirTimeStamps) {
    // Nine fixed bytes plus five for each stamp. A DTS without a PTS has no valid form and gives
    // 0, so a caller must look for 0 before sizing a buffer with the result.
    EXPECT_EQ(GetPESHeaderLength(true, true), 19u);
    EXPECT_EQ(GetPESHeaderLength(true, false), 14u);
    EXPECT_EQ(GetPESHeaderLength(false, false), 9u);
    EXPECT_EQ(GetPESHeaderLength(false, true), 0u);
    Writer::PESHeaderInfo info;
    info.Clear();
    EXPECT_EQ(GetPESHeaderLength(info), 9u);
    info.SetDTS(1);
    EXPECT_EQ(GetPESHeaderLength(info), 0u);
    info.SetPTS(2);
    EXPECT_EQ(GetPESHeaderLength(info), 19u);
    info.ClearTimestamps();
    info.SetPTS(2);
    EXPECT_EQ(GetPESHeaderLength(info), 14u);
}

TEST(PESHeaders, ThirtyThreeBitStampsAndTheirFlags) {
    Writer::PESHeaderInfo info;
    info.Clear();
    info.SetStreamId(0xE0);
    info.SetPTS(0x1FFFFFFFFull);
    uint8_t out[19] = {};
    ASSERT_EQ(WritePESHeader(info, out, 14), S_OK);
    // Byte 7 is 0x80 for a PTS alone and byte 8 counts its five bytes. The stamp starts with 0x2F:
    // prefix 0010, the top three bits 111 and a marker bit. The other markers are 1 as well, so
    // the largest stamp gives 0xFF in the rest.
    EXPECT_EQ((Bytes(out, out + 14)),
              (Bytes{0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, 0x2F, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Bit 32 is set in this value too, so a stamp cut to 32 bits would not survive the parse
    // below. Byte 6 becomes 0x80 + 0x04 for alignment + 0x01 for the copy flag.
    info.SetDTS(0x123456789ull);
    info.SetCopyFlag(true);
    info.SetAlignmentBits(1);  // data_alignment_indicator
    ASSERT_EQ(WritePESHeader(info, out, 19), S_OK);
    EXPECT_EQ(out[6], 0x85);
    EXPECT_EQ(out[7], 0xC0);
    EXPECT_EQ(out[8], 10);
    EXPECT_EQ(out[9] >> 4, 0x3);
    EXPECT_EQ(out[14] >> 4, 0x1);
    // The read side finds the same stamps.
    Bytes withPayload(out, out + 19);
    PESHeaderInfo parsed;
    ASSERT_EQ(ParsePESHeader(&parsed, withPayload.data(), 19), S_OK);
    EXPECT_EQ(parsed.PTS, 0x1FFFFFFFFull);
    EXPECT_EQ(parsed.DTS, 0x123456789ull);
    EXPECT_EQ(parsed.HeaderLength, 19);
}

TEST(PESHeaders, PacketLengthCountsTheHeaderBytesBehindTheLengthField) {
    Writer::PESHeaderInfo info;
    info.Clear();
    info.SetStreamId(0xC0);
    info.SetPTS(90000);
    uint8_t out[19];
    ASSERT_EQ(WritePESHeader(info, out, sizeof out), S_OK);
    EXPECT_EQ(GetBE16(out + 4), 0u);  // unbounded (video)
    ASSERT_EQ(info.SetPacketLength(1152), S_OK);
    ASSERT_EQ(WritePESHeader(info, out, sizeof out), S_OK);
    EXPECT_EQ(GetBE16(out + 4), 1152u + 3 + 5);
    info.SetDTS(80000);
    ASSERT_EQ(WritePESHeader(info, out, sizeof out), S_OK);
    EXPECT_EQ(GetBE16(out + 4), 1152u + 3 + 10);
    // SetPacketLength judges the payload length alone. The sum with the header is judged when the
    // header is written, and stamps may still change in between: 65530 + 3 + 10 = 65543 exceeds
    // 65535.
    EXPECT_EQ(info.SetPacketLength(65536), E_INVALIDARG);
    // A length that the 16-bit field cannot announce with the header bytes.
    ASSERT_EQ(info.SetPacketLength(65530), S_OK);
    EXPECT_EQ(WritePESHeader(info, out, sizeof out), E_INVALIDARG);
}

TEST(PESHeaders, RefuseADTSWithoutPTSAndAShortBuffer) {
    Writer::PESHeaderInfo info;
    info.Clear();
    info.SetDTS(5);
    uint8_t out[19];
    EXPECT_EQ(WritePESHeader(info, out, sizeof out), E_FAIL);
    info.SetPTS(6);
    EXPECT_EQ(WritePESHeader(info, out, 18), E_FAIL);
    EXPECT_EQ(WritePESHeader(info, nullptr, 19), E_FAIL);
}

// A small program stream of the packet writers: PAT, PMT, a PCR PID, MPEG-2
// video from the engine's encoder and Layer II audio from ffmpeg.
class SmallTransportStream : public testing::Test {
protected:
    static constexpr uint16_t kPmtPid = 0x6E;
    static constexpr uint16_t kPcrPid = 0xFFF;
    static constexpr uint16_t kVideoPid = 0x810;
    static constexpr uint16_t kAudioPid = 0x814;
    static constexpr uint64_t kStart = 90000;  // 1 s, 90 kHz

    // The order field places a unit in the stream, while pts and dts are what ffprobe should
    // report; for a unit without a written DTS, dts holds the PTS.
    struct Unit {
        uint16_t pid;
        Bytes pes;
        uint64_t order;  // decode time
        uint64_t pts, dts;
        bool hasDts;
    };

    static Bytes Section(std::initializer_list<uint8_t> body) {
        Bytes s(body);
        // The CRC covers the section alone, so it is taken before the pointer_field goes in front;
        // the other order would spoil the checksum.
        const uint32_t crc = Crc32Mpeg2(s.data(), uint32_t(s.size()));
        s.insert(s.end(),
                 {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
        s.insert(s.begin(), 0);  // pointer_field
        return s;
    }

    void Emit(TSHeaderInfo h, const uint8_t* payload, uint32_t n) {
        Packet p(188);
        ASSERT_EQ(WriteTSPacket(h, p.data(), 188, payload, n), S_OK);
        m_ts.insert(m_ts.end(), p.begin(), p.end());
        ++m_packets;
    }

    void EmitTables() {
        // The third byte is the section length, which counts what follows it with the CRC. Here
        // that is 9 + 4 = 13, and in the PMT 19 + 4 = 23, so a change to either table must adjust
        // it.
        const Bytes pat = Section({0x00, 0xB0, 13, 0x00, 0x01, 0xC1, 0, 0, 0x00, 0x01,
                                   uint8_t(0xE0 | kPmtPid >> 8), uint8_t(kPmtPid)});
        const Bytes pmt = Section({0x02,
                                   0xB0,
                                   23,
                                   0x00,
                                   0x01,
                                   0xC1,
                                   0,
                                   0,
                                   uint8_t(0xE0 | kPcrPid >> 8),
                                   uint8_t(kPcrPid),
                                   0xF0,
                                   0,
                                   0x02,
                                   uint8_t(0xE0 | kVideoPid >> 8),
                                   uint8_t(kVideoPid),
                                   0xF0,
                                   0,
                                   0x03,
                                   uint8_t(0xE0 | kAudioPid >> 8),
                                   uint8_t(kAudioPid),
                                   0xF0,
                                   0});
        TSHeaderInfo h;
        h.PayloadUnitStart = 1;
        h.PID = 0;
        h.Continuity = m_patCc++;
        Emit(h, pat.data(), uint32_t(pat.size()));
        h.PID = kPmtPid;
        h.Continuity = m_pmtCc++;
        Emit(h, pmt.data(), uint32_t(pmt.size()));
    }

    void EmitHousekeeping() {
        // Each check sees the count left by the one before. At 40 the two table packets move it to
        // 42, so the next PCR packet comes at 50.
        if (m_packets % 40 == 0) EmitTables();
        if (m_packets % 10 == 0) {
            Packet p(188);
            // 20 Mbit/s: 188 bytes take 2,030.4 ticks of 27 MHz.
            ASSERT_EQ(WritePCRPacket(kPcrPid, m_packets * 20304 / 10, 0, p.data(), 188,
                                     m_packets == 0 ? 1 : 0),
                      S_OK);
            m_ts.insert(m_ts.end(), p.begin(), p.end());
            ++m_packets;
        }
        if (m_packets % 25 == 0) {
            Packet p(188);
            ASSERT_EQ(WriteNullPacket(m_nullCc++, p.data(), 188), S_OK);
            m_ts.insert(m_ts.end(), p.begin(), p.end());
            ++m_packets;
        }
    }

    // A unit starts in a packet of its own, and its short tail is stuffed by WriteTSPacket: an
    // audio unit of 14 + 1152 = 1166 bytes takes six packets of 184 bytes and one of 62.
    void EmitUnit(const Unit& u, uint8_t& cc) {
        for (size_t at = 0; at < u.pes.size();) {
            EmitHousekeeping();
            TSHeaderInfo h;
            h.PID = u.pid;
            h.PayloadUnitStart = at == 0;
            // The counter belongs to the caller and runs on from unit to unit. It may wrap past
            // 255, since 256 is a multiple of 16 and the packet takes the low four bits.
            h.Continuity = cc++;
            const uint32_t n = uint32_t(std::min<size_t>(184, u.pes.size() - at));
            Emit(h, u.pes.data() + at, n);
            at += n;
        }
    }

    Bytes m_ts;
    uint64_t m_packets = 0;
    uint8_t m_patCc = 0, m_pmtCc = 0, m_nullCc = 0;
};

TEST_F(SmallTransportStream, IsReadByFfprobeWithItsPidsAndTimeStamps) {
    TempDir dir;
    const std::string audioPath = dir / "a.mpa";
    ASSERT_EQ(
        qeltest::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-t",
                            "0.3", "-ac", "2", "-c:a", "mp2", "-b:a", "384k", audioPath}),
        "");
    const Bytes audio = qeltest::ReadWholeFile(audioPath);
    const auto pictures = tstest::EncodePictures(qelsim::HdvSettings(720, 25, 1), 6);

    std::vector<Unit> units;
    for (const auto& picture : pictures) {
        Writer::PESHeaderInfo info;
        info.Clear();
        info.SetStreamId(0xE0);
        const uint64_t pts = kStart + uint64_t(picture.frame) * 3600;
        // The DTS lies one picture period of 3600 ticks, 40 ms, ahead of the decode index, which
        // gives reordered pictures time to be decoded before they are shown: decodeIndex 2 is
        // decoded at 93,600.
        const uint64_t dts = kStart + uint64_t(picture.decodeIndex - 1) * 3600;
        // A B picture is shown as soon as it is decoded, so its header carries the PTS alone and a
        // reader takes the DTS from it.
        const bool hasDts = picture.type != qelsim::PictureType::B;
        info.SetPTS(pts);
        if (hasDts) info.SetDTS(dts);
        Bytes pes(GetPESHeaderLength(info));
        ASSERT_EQ(WritePESHeader(info, pes.data(), uint32_t(pes.size())), S_OK);
        pes.insert(pes.end(), picture.bytes.begin(), picture.bytes.end());
        units.push_back({kVideoPid, std::move(pes), dts, pts, hasDts ? dts : pts, hasDts});
    }
    // The loop below cuts the file into frames of 1152 bytes, and a partial one at the end would
    // make it copy past the buffer. At 48 kHz a frame of 1152 samples lasts 24 ms, or 2160 ticks,
    // which at 384 kbit/s also happens to be 1152 bytes.
    ASSERT_EQ(audio.size() % 1152, 0u);
    for (size_t k = 0; k * 1152 < audio.size(); ++k) {
        Writer::PESHeaderInfo info;
        info.Clear();
        info.SetStreamId(0xC0);
        info.SetPTS(kStart + k * 2160);
        ASSERT_EQ(info.SetPacketLength(1152), S_OK);
        Bytes pes(GetPESHeaderLength(info));
        ASSERT_EQ(WritePESHeader(info, pes.data(), uint32_t(pes.size())), S_OK);
        pes.insert(pes.end(), audio.begin() + std::ptrdiff_t(k * 1152),
                   audio.begin() + std::ptrdiff_t((k + 1) * 1152));
        units.push_back({kAudioPid, std::move(pes), kStart + k * 2160, kStart + k * 2160,
                         kStart + k * 2160, false});
    }
    // Units with equal decode times keep their order of insertion, video before audio, so the
    // interleaving does not depend on the sort.
    std::stable_sort(units.begin(), units.end(),
                     [](const Unit& a, const Unit& b) { return a.order < b.order; });
    uint8_t videoCc = 0, audioCc = 0;
    for (const Unit& u : units) EmitUnit(u, u.pid == kVideoPid ? videoCc : audioCc);
    const std::string path = dir / "small.m2t";
    qeltest::WriteWholeFile(path, m_ts);

    const auto probe = qeltest::ProbeMedia(path, {.packets = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mpegts");
    const auto* video = probe.Stream("video");
    const auto* sound = probe.Stream("audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(video->codecName, "mpeg2video");
    EXPECT_EQ(video->Field("id"), "0x810");
    EXPECT_EQ(video->frameCount, int64_t(pictures.size()));
    EXPECT_EQ(sound->codecName, "mp2");
    EXPECT_EQ(sound->Field("id"), "0x814");
    EXPECT_EQ(sound->sampleRate, 48000);
    EXPECT_EQ(sound->frameCount, int64_t(audio.size() / 1152));
    std::vector<std::pair<int64_t, int64_t>> wantVideo, gotVideo, wantAudio, gotAudio;
    for (const Unit& u : units) {
        (u.pid == kVideoPid ? wantVideo : wantAudio).push_back({int64_t(u.pts), int64_t(u.dts)});
    }
    for (const auto& p : video->packets) gotVideo.push_back({p.pts, p.dts});
    for (const auto& p : sound->packets) gotAudio.push_back({p.pts, p.dts});
    EXPECT_EQ(gotVideo, wantVideo);
    EXPECT_EQ(gotAudio, wantAudio);

    // These fields describe the program rather than a stream, hence the second run: 4095 is
    // kPcrPid, 0xFFF, and 110 is kPmtPid, 0x6E.
    const auto programs =
        qeltest::RunProcess({"ffprobe", "-v", "error", "-show_entries",
                             "program=program_num,pmt_pid,pcr_pid", "-of", "flat", path});
    ASSERT_EQ(programs.exitCode, 0) << programs.err;
    EXPECT_NE(programs.out.find("pcr_pid=4095"), std::string::npos) << programs.out;
    EXPECT_NE(programs.out.find("pmt_pid=110"), std::string::npos) << programs.out;
}

}  // namespace
