#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TSStreams.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"
#include "tslib/BitReader.h"
#include "tslib/Crc.h"
#include "tslib/MpegAudio.h"
#include "tslib/SilentAudioFrame.h"

using namespace NS_ParseTS3;
using tstest::Bytes;
using tstest::Exact;

namespace {

const Bytes kDigits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Crc32Mpeg2, HasTheCheckValueOfTheStandard) {
    Exact e(kDigits);
    EXPECT_EQ(Crc32Mpeg2(e.get(), e.n()), 0x0376E6E7u);
    EXPECT_EQ(Crc32Mpeg2(e.get(), 0), 0xFFFFFFFFu);
}

// The CRC-16 of MPEG audio, one bit at a time from its polynomial.
uint16_t BitwiseCrc16(const Bytes& data, uint32_t bits, uint16_t crc) {
    for (uint32_t i = 0; i < bits; ++i) {
        const bool bit = (data[i / 8] >> (7 - i % 8)) & 1;
        const bool top = ((crc >> 15) & 1) != bit;
        crc = uint16_t(crc << 1);
        if (top) crc ^= 0x8005;
    }
    return crc;
}

TEST(Crc16Bits, HasTheCheckValuesAndAgreesWithTheBitwiseFormAtEveryLength) {
    Exact e(kDigits);
    BitReader r;
    r.Init(e.get(), e.n());
    EXPECT_EQ(Crc16Bits(r, 72, 0xFFFF), 0xAEE7);
    r.Init(e.get(), e.n());
    EXPECT_EQ(Crc16Bits(r, 72, 0x0000), 0xFEE8);

    std::mt19937 random(3);
    Bytes data(40);
    for (auto& b : data) b = uint8_t(random());
    Exact d(data);
    for (uint32_t skip : {0u, 3u, 16u}) {
        for (uint32_t bits = 0; bits + skip <= 320; bits += 7) {
            BitReader reader;
            reader.Init(d.get(), d.n());
            reader.SkipBits(skip);
            Bytes shifted;  // the same bits from the start of a buffer
            for (uint32_t i = 0; i < bits; i += 8) {
                uint8_t v = 0;
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint32_t at = skip + i + k;
                    v = uint8_t(v << 1 | (at < 320 ? (data[at / 8] >> (7 - at % 8)) & 1 : 0));
                }
                shifted.push_back(v);
            }
            ASSERT_EQ(Crc16Bits(reader, bits, 0xFFFF), BitwiseCrc16(shifted, bits, 0xFFFF))
                << "skip " << skip << " bits " << bits;
            EXPECT_EQ(reader.BitPosition(), skip + bits);
        }
    }
}

TEST(Crc16Bytes, IsTheRemainderOfTheMessageWithoutAugmentation) {
    std::mt19937 random(9);
    for (uint32_t n = 0; n < 50; ++n) {
        Bytes data(n);
        for (auto& b : data) b = uint8_t(random());
        uint16_t reg = 0;  // the register fed with the message bits
        for (uint32_t i = 0; i < n * 8; ++i) {
            const bool top = reg >> 15;
            reg = uint16_t(reg << 1 | ((data[i / 8] >> (7 - i % 8)) & 1));
            if (top) reg ^= 0x8005;
        }
        Exact e(data);
        EXPECT_EQ(Crc16Bytes(e.get(), e.n()), reg) << n;
    }
}

TEST(BitReader, ReadsMostSignificantBitFirstAcrossBytes) {
    Exact e(Bytes{0xA5, 0x3C, 0xFF, 0x01, 0x80});
    BitReader r;
    r.Init(e.get(), e.n());
    EXPECT_EQ(r.ReadBits(1), 1u);
    EXPECT_EQ(r.ReadBits(3), 0x2u);
    EXPECT_EQ(r.ReadBits(8), 0x53u);
    BitReader mark = r;
    EXPECT_EQ(r.ReadBits(0), 0u);
    EXPECT_EQ(r.ReadBits(20), 0xCFF01u);
    EXPECT_EQ(BitReader::BitDistance(mark, r), 20);
    EXPECT_EQ(BitReader::BitDistance(r, mark), -20);
    r.SkipBits(7);
    EXPECT_EQ(r.ReadBits(1), 0u);
    EXPECT_FALSE(r.Overrun());
    r.Init(e.get(), e.n());
    r.SkipBits(4);
    EXPECT_EQ(r.ReadBits(32), 0x53CFF018u);
}

TEST(BitReader, BitsPastTheBufferReadAsZeroWithoutTouchingMemory) {
    tstest::GuardedPage page;
    const uint8_t* data = page.AtEnd(Bytes{0xFF, 0xFF});
    BitReader r;
    r.Init(data, 2);
    r.SkipBits(12);
    EXPECT_EQ(r.ReadBits(8), 0xF0u);
    EXPECT_TRUE(r.Overrun());
    EXPECT_EQ(r.ReadBits(32), 0u);
    BitReader crc;
    crc.Init(data, 2);
    EXPECT_EQ(Crc16Bits(crc, 64, 0xFFFF),
              BitwiseCrc16(Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 64, 0xFFFF));
}

TEST(BitTests, StreamOrderAndMapOrder) {
    const uint8_t stream[2] = {0x80, 0x01};
    EXPECT_TRUE(TestStreamBit(stream, 0));
    EXPECT_FALSE(TestStreamBit(stream, 1));
    EXPECT_TRUE(TestStreamBit(stream, 15));
    uint8_t map[3] = {};
    SetMapBit(map, 0);
    SetMapBit(map, 9);
    EXPECT_EQ(map[0], 0x01);
    EXPECT_EQ(map[1], 0x02);
    EXPECT_TRUE(TestMapBit(map, 9));
    EXPECT_FALSE(TestMapBit(map, 8));
    EXPECT_FALSE(AllMapBitsSet(map, 2));
    for (uint32_t i = 0; i < 20; ++i) SetMapBit(map, i);
    EXPECT_TRUE(AllMapBitsSet(map, 20));
    EXPECT_FALSE(AllMapBitsSet(map, 21));
    EXPECT_TRUE(AllMapBitsSet(map, 0));
}

// The bits a Layer II CRC protects at 48 kHz, 384 kbit/s, stereo (ISO/IEC
// 11172-3 table 3-B.2a): the header's last 16 bits, the bit allocations and the
// scale-factor selection of every allocated subband.
bool CheckLayerIICrc(const uint8_t* frame, uint32_t n) {
    static const int kAllocationBits[27] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3,
                                            3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2};
    BitReader r;
    r.Init(frame + 6, n - 6);
    uint32_t bits = 0;
    int allocated = 0;
    for (int sb = 0; sb < 27; ++sb) {
        for (int ch = 0; ch < 2; ++ch) {
            allocated += r.ReadBits(uint32_t(kAllocationBits[sb])) != 0;
            bits += uint32_t(kAllocationBits[sb]);
        }
    }
    bits += 2 * uint32_t(allocated);
    BitReader header;
    header.Init(frame + 2, 2);
    const uint16_t crc = Crc16Bits(header, 16, 0xFFFF);
    BitReader body;
    body.Init(frame + 6, n - 6);
    return Crc16Bits(body, bits, crc) == (frame[4] << 8 | frame[5]);
}

TEST(Crc16Bits, ChecksTheFramesOfACrcProtectingLayerIICoder) {
    TempDir dir;
    const std::string path = dir / "crc.mp2";
    ASSERT_EQ(qeltest::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                                  "0.2", "-ac", "2", "-c:a", "libtwolame", "-b:a", "384k", "-mode",
                                  "stereo", "-error_protection", "1", path}),
              "");
    const Bytes stream = qeltest::ReadWholeFile(path);
    ASSERT_GE(stream.size(), 1152u * 4);
    for (size_t at = 0; at + 1152 <= stream.size(); at += 1152) {
        MPEGAudioHeader h;
        ASSERT_TRUE(ParseMPEGAudioHeader(&h, stream.data() + at, 4));
        bool crc = false;
        ASSERT_TRUE(GetCRCProtected(h, &crc));
        ASSERT_TRUE(crc);
        Exact frame(stream.data() + at, 1152);
        EXPECT_TRUE(CheckLayerIICrc(frame.get(), frame.n())) << "frame at " << at;
        Bytes broken(stream.begin() + std::ptrdiff_t(at),
                     stream.begin() + std::ptrdiff_t(at + 1152));
        broken[6] ^= 0x40;
        EXPECT_FALSE(CheckLayerIICrc(broken.data(), 1152));
    }
}

TEST(SilentFrame, IsACrcProtectedLayerIIFrameThatDecodesToSilence) {
    const uint8_t* frame = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(GetSilentMPEG1L2Frame(&frame, &size), S_OK);
    ASSERT_EQ(size, 1152u);
    EXPECT_EQ((Bytes(frame, frame + 4)), (Bytes{0xFF, 0xFC, 0xE4, 0x04}));
    EXPECT_TRUE(CheckLayerIICrc(frame, size));
    EXPECT_EQ(GetSilentMPEG1L2Frame(nullptr, &size), E_POINTER);

    TempDir dir;
    Bytes stream;
    for (int i = 0; i < 5; ++i) stream.insert(stream.end(), frame, frame + size);
    qeltest::WriteWholeFile(dir / "silence.mp2", stream);
    ASSERT_EQ(qeltest::RunFfmpeg({"-err_detect", "crccheck+explode", "-f", "mp3", "-i",
                                  dir / "silence.mp2", "-f", "s16le", "-c:a", "pcm_s16le",
                                  dir / "silence.pcm"}),
              "");
    const Bytes pcm = qeltest::ReadWholeFile(dir / "silence.pcm");
    EXPECT_EQ(pcm.size(), 5u * 1152 * 2 * 2);
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
