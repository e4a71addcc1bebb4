/*
 * Checks the writing and reading of 436M ANC frame elements, and the two mappings to caption
 * frame-rate codes. RawValue and Wrap lay elements out by hand, so the writer's output is compared
 * with bytes that don't come from it, while Write goes through the sizing and writing calls under
 * test. Read walks a buffer with ANCFrameReader and gathers the count, the packets and a raised
 * code in one FrameRead. RawValue and Wrap also accept counts and lengths that disagree with the
 * content, which is how the malformed inputs are made.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Anc.h"

#include "ImportExport/CaptionExport/ANCFrameElement.h"
#include "support/RaisedCode.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kKey = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                    0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};

// Appends a big-endian number of `bytes` bytes.
void Put(Bytes& out, uint64_t v, int bytes) {
    // The highest byte goes first: Put(out, 0x0102, 2) appends 0x01, then 0x02. Bits above the
    // requested width are dropped.
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// A 436M packet laid out field by field, with the payload bytes given whole.
struct RawPacket {
    // The defaults match what Header() fills in, so both describe the same kind of packet.
    uint16_t line = 9;
    uint8_t wrapping = 1;
    uint8_t coding = 4;
    uint16_t samples = 0;
    uint32_t elementCount = 0;
    uint32_t elementSize = 1;
    Bytes payload;
};

// The count is a separate argument so that a test can claim more packets than follow. Nothing ties
// elementCount to payload.size() either, so a row can state sizes its payload does not have.
Bytes RawValue(uint16_t count, const std::vector<RawPacket>& packets) {
    Bytes v;
    Put(v, count, 2);
    for (const RawPacket& p : packets) {
        // The fixed packet header takes 2+1+1+2+4+4 = 14 bytes, the number behind the 14s in the
        // size sums below.
        Put(v, p.line, 2);
        v.push_back(p.wrapping);
        v.push_back(p.coding);
        Put(v, p.samples, 2);
        Put(v, p.elementCount, 4);
        Put(v, p.elementSize, 4);
        v.insert(v.end(), p.payload.begin(), p.payload.end());
    }
    return v;
}

// The KL-wrapped element with a given length field (the true one by default).
Bytes Wrap(const Bytes& value, int64_t length = -1) {
    Bytes e = kKey;
    // 0x83 is the BER long form saying that three length bytes follow, so key and length take
    // 16+1+3 = 20 bytes and the value starts at offset 20.
    e.push_back(0x83);
    // A given length changes the field alone; the value is appended whole whatever the field says.
    Put(e, length < 0 ? value.size() : uint64_t(length), 3);
    e.insert(e.end(), value.begin(), value.end());
    return e;
}

// Distinct neighbouring bytes make a shifted or swapped payload show up. The values wrap after
// 255: Counting(300, 3) holds 0 at index 253.
Bytes Counting(size_t n, uint8_t first = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
    return b;
}

ADPPacketHeader Header(uint16_t line, uint16_t samples, uint32_t count, uint32_t size) {
    return ADPPacketHeader{line, 1, 4, samples, count, size};
}

// Bytes past kSize are dropped, and the value-initialised rest stays zero. The empty case skips
// memcpy because data() of an empty vector may be null.
ADPPacketPayload Store(const Bytes& bytes) {
    ADPPacketPayload s{};
    if (!bytes.empty())
        std::memcpy(s.bytes, bytes.data(), std::min<size_t>(bytes.size(), ADPPacketPayload::kSize));
    return s;
}

Bytes Write(const std::vector<ADPPacketHeader>& headers,
            const std::vector<ADPPacketPayload>& payloads) {
    const uint16_t n = uint16_t(headers.size());
    // The buffer has exactly the computed size, and the 0xEE filling exposes bytes the writer
    // leaves out. Headers and payloads are parallel arrays and need the same length.
    Bytes out(ANCFrameElementSize(headers.data(), n), 0xEE);
    WriteANCFrameElement(headers.data(), payloads.data(), n, out.data(), out.size());
    return out;
}

// A copy of what the callback saw. The bytes must be copied out there and then, because the next
// packet is read into the same store.
struct Packet {
    uint16_t index;
    ADPPacketHeader header;
    Bytes bytes;  // the store's first payload bytes handed on
};

// Reads a copy of `buffer` held in an allocation of exactly its size, so any
// read past its end is caught.
struct FrameRead {
    uint16_t count = 0;
    std::vector<Packet> packets;
    // Kept after the walk so that tests can see which bytes the reader wrote, cleared or left
    // behind.
    ADPPacketPayload store{};
    // Stays "" when the walk raises nothing.
    std::string raised;
};
FrameRead Read(const Bytes& buffer, bool klRemoved = false, uint8_t storeFill = 0xAA) {
    FrameRead r;
    // An empty buffer still gets a one-byte allocation, but the reader is told that its size is 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[buffer.size() ? buffer.size() : 1]);
    if (!buffer.empty()) std::memcpy(exact.get(), buffer.data(), buffer.size());
    std::memset(r.store.bytes, storeFill, sizeof r.store.bytes);
    ANCFrameReader reader(exact.get(), buffer.size(), klRemoved);
    r.count = reader.PacketCount();
    // Packets pushed before a raise stay in r.packets, so a test can tell how far the walk got.
    r.raised = qeltest::RaisedCode([&] {
        reader.ForEachPacket(r.store, [&](uint16_t i, ADPPacketHeader& h, ADPPacketPayload& p) {
            // The product is widened to size_t before multiplying and then capped at the store,
            // since a packet may state more samples than the store holds.
            const size_t n = std::min<size_t>(
                size_t(h.payloadSampleCount) * h.payloadArrayElementSize, ADPPacketPayload::kSize);
            r.packets.push_back({i, h, Bytes(p.bytes, p.bytes + n)});
        });
    });
    return r;
}

bool SameHeader(const ADPPacketHeader& a, const ADPPacketHeader& b) {
    return a.lineNumber == b.lineNumber && a.wrappingType == b.wrappingType &&
           a.payloadSampleCoding == b.payloadSampleCoding &&
           a.payloadSampleCount == b.payloadSampleCount &&
           a.payloadArrayElementCount == b.payloadArrayElementCount &&
           a.payloadArrayElementSize == b.payloadArrayElementSize;
}

// --- Writing ---

TEST(ANCFrameElementWrite, NoPacketsGiveTheTwentyTwoByteElement) {
    // Sixteen key bytes, 0x83, the length 2 in three bytes, and a packet count of 0 as the whole
    // value.
    const Bytes expected = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03,
                            0x01, 0x17, 0x01, 0x02, 0x01, 0x83, 0x00, 0x00, 0x02, 0x00, 0x00};
    EXPECT_EQ(Write({}, {}), expected);
}

TEST(ANCFrameElementWrite, OnePacketHeaderIsBigEndianAndTheLengthCountsItsPayload) {
    const Bytes payload = Counting(20, 0x40);
    // 16 samples sit in an array of 20 elements. The written payload follows the array count, so
    // all 20 bytes are expected.
    const Bytes element = Write({Header(0x0009, 0x0010, 0x14, 1)}, {Store(payload)});

    ASSERT_EQ(element.size(), 36u + 20u);
    // The length 36 is 2 (count) + 14 (header) + 20 (payload). The 36 in the size check above is a
    // different sum: the payload's offset, 20 + 2 + 14.
    EXPECT_EQ(Bytes(element.begin() + 16, element.begin() + 22),
              (Bytes{0x83, 0x00, 0x00, 36, 0x00, 0x01}));
    EXPECT_EQ(Bytes(element.begin() + 22, element.begin() + 36),
              (Bytes{0x00, 0x09, 0x01, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
                     0x01}));
    EXPECT_EQ(Bytes(element.begin() + 36, element.end()), payload);
}

// Compares the writer with two other builders, the hand-made layout and the engine's. Payloads of
// 4, 8 and 12 bytes with different starting values would reveal a wrong stride or a payload placed
// under the wrong header.
TEST(ANCFrameElementWrite, SeveralPacketsAreByteExactWithTheLayoutAndTheEngineBuilder) {
    std::vector<ADPPacketHeader> headers;
    std::vector<ADPPacketPayload> stores;
    std::vector<RawPacket> raw;
    std::vector<qelsim::ANCPacket> engine;
    for (uint16_t k = 0; k < 3; ++k) {
        const Bytes payload = Counting(4u * (k + 1), uint8_t(0x10 * k));
        headers.push_back(
            Header(uint16_t(9 + k), uint16_t(payload.size()), uint32_t(payload.size()), 1));
        stores.push_back(Store(payload));
        raw.push_back({uint16_t(9 + k), 1, 4, uint16_t(payload.size()), uint32_t(payload.size()), 1,
                       payload});
        engine.push_back({uint16_t(9 + k), 1, 4, payload});
    }
    const Bytes element = Write(headers, stores);
    EXPECT_EQ(element, Wrap(RawValue(3, raw)));
    EXPECT_EQ(element, qelsim::MakeANCElement(engine));
    EXPECT_EQ(element.size(), 20u + 2u + 3u * 14u + 4u + 8u + 12u);
}

TEST(ANCFrameElementWrite, MultiByteArrayElementsCarryCountTimesSizeBytes) {
    // Five elements of four bytes make 20 payload bytes, so a writer that used the count alone
    // would stop after 5.
    const Bytes payload = Counting(20);
    const Bytes element = Write({Header(10, 5, 5, 4)}, {Store(payload)});
    EXPECT_EQ(element, Wrap(RawValue(1, {{10, 1, 4, 5, 5, 4, payload}})));
}

TEST(ANCFrameElementWrite, PayloadBeyondTheStoreIsZeroFilledAndCounted) {
    // Counting from 1 leaves a nonzero last stored byte, which keeps the border to the zero
    // filling visible.
    const Bytes stored = Counting(ADPPacketPayload::kSize, 1);
    const Bytes element = Write({Header(9, 300, 300, 1)}, {Store(stored)});

    Bytes payload = stored;
    payload.resize(300, 0);
    EXPECT_EQ(element, Wrap(RawValue(1, {{9, 1, 4, 300, 300, 1, payload}})));
    // 2 + 14 + 300 = 316 = 0x13C: the length covers the zero filling as well as the stored bytes.
    EXPECT_EQ(Bytes(element.begin() + 17, element.begin() + 20), (Bytes{0x00, 0x01, 0x3C}));  // 316
}

TEST(ANCFrameElementWrite, ValueLengthThatDoesNotFitThreeBytesIsRefused) {
    struct Case {
        const char* name;
        std::vector<ADPPacketHeader> headers;
    };
    // The largest payload is 0xFFFFFF less 2 for the count and 14 for the header. 0x80000000 x 2
    // would be 0 in 32 bits, and 0xFFFFFFFF squared would be 1, so narrow arithmetic would let
    // both pass. In the last row each packet fits alone, but twice 0x800000 is already 0x1000000.
    const Case cases[] = {
        {"one past the largest length", {Header(9, 0, 0xFFFFFF - 2 - 14 + 1, 1)}},
        {"count x size past 32 bits", {Header(9, 0, 0x80000000u, 2)}},
        {"wrapping 32-bit sum", {Header(9, 0, 0xFFFFFFFFu, 0xFFFFFFFFu)}},
        {"many packets together", std::vector<ADPPacketHeader>(2, Header(9, 0, 0x800000, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qeltest::RaisedCode(
                      [&] { ANCFrameElementSize(c.headers.data(), uint16_t(c.headers.size())); }),
                  "ANC_ELEMENT_TOO_LARGE");
    }
    // The limit itself is accepted. Sizing takes headers without payloads, so this needs no 16 MB
    // buffer.
    const ADPPacketHeader largest = Header(9, 0, 0xFFFFFF - 2 - 14, 1);
    EXPECT_EQ(ANCFrameElementSize(&largest, 1), 0xFFFFFFu + 20u);
}

TEST(ANCFrameElementWrite, BufferSmallerThanTheElementIsRefusedUntouched) {
    const ADPPacketHeader header = Header(9, 4, 4, 1);
    const ADPPacketPayload store = Store(Counting(4));
    // One byte short: 39 instead of 20 + 2 + 14 + 4 = 40. The intact 0xEE bytes afterwards show
    // that the size is checked before the first write.
    Bytes buffer(ANCFrameElementSize(&header, 1) - 1, 0xEE);
    EXPECT_EQ(qeltest::RaisedCode(
                  [&] { WriteANCFrameElement(&header, &store, 1, buffer.data(), buffer.size()); }),
              "ANC_ELEMENT_BUFFER_TOO_SMALL");
    EXPECT_EQ(buffer, Bytes(buffer.size(), 0xEE));
}

// --- Reading ---

TEST(ANCFrameElementRead, WrittenElementsReadBackWithAndWithoutTheirKeyAndLength) {
    // The middle packet is empty and must still be handed on with its index, so that the third
    // keeps index 2.
    const std::vector<ADPPacketHeader> headers = {Header(9, 16, 20, 1), Header(11, 0, 0, 1),
                                                  Header(21, 200, 200, 1)};
    const std::vector<ADPPacketPayload> stores = {Store(Counting(20, 1)), Store({}),
                                                  Store(Counting(200, 7))};
    const Bytes element = Write(headers, stores);
    for (bool klRemoved : {false, true}) {
        SCOPED_TRACE(klRemoved);
        // Dropping the first 20 bytes leaves the bare value, which starts with the packet count.
        const FrameRead r =
            Read(klRemoved ? Bytes(element.begin() + 20, element.end()) : element, klRemoved);
        EXPECT_EQ(r.raised, "");
        EXPECT_EQ(r.count, 3);
        ASSERT_EQ(r.packets.size(), 3u);
        for (uint16_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.packets[i].index, i);
            EXPECT_TRUE(SameHeader(r.packets[i].header, headers[i]));
        }
        // The samples only: the array's 4 fill bytes stay behind.
        EXPECT_EQ(r.packets[0].bytes, Counting(16, 1));
        EXPECT_EQ(r.packets[1].bytes, Bytes{});
        EXPECT_EQ(r.packets[2].bytes, Counting(200, 7));
    }
}

TEST(ANCFrameElementRead, ElementsOfTheEngineBuilderRead) {
    const Bytes element =
        qelsim::MakeANCElement({{9, 1, 4, Counting(5)}, {12, 2, 5, Counting(3, 9)}});
    const FrameRead r = Read(element);
    ASSERT_EQ(r.packets.size(), 2u);
    // The engine's packets state no counts of their own; they come out as the payload's size, here
    // 3 samples in 3 elements of size 1.
    EXPECT_TRUE(SameHeader(r.packets[1].header, ADPPacketHeader{12, 2, 5, 3, 3, 1}));
    EXPECT_EQ(r.packets[0].bytes, Counting(5));
    EXPECT_EQ(r.packets[1].bytes, Counting(3, 9));
}

TEST(ANCFrameElementRead, BuffersWithoutAUsableValueReadAsNoPackets) {
    const Bytes onePacket = RawValue(1, {{9, 1, 4, 2, 2, 1, {1, 2}}});
    const Bytes whole = Wrap(onePacket);
    Bytes zeroLength = whole;
    // The packet is still in the buffer, but a length of 0 hides it: the length field decides, not
    // the bytes present.
    zeroLength[17] = zeroLength[18] = zeroLength[19] = 0;
    struct Case {
        const char* name;
        Bytes buffer;
        bool klRemoved;
    };
    // A value needs two bytes for its packet count. Anything shorter gives a count of 0 and raises
    // nothing, whether the buffer or the length field is what cuts it.
    const Case cases[] = {
        {"empty buffer", {}, false},
        {"shorter than the key and length", Bytes(whole.begin(), whole.begin() + 19), false},
        {"zero value length", zeroLength, false},
        {"value length 1", Wrap({0x00}), false},
        {"value length past a buffer holding only the key and length", Wrap({}, 30), false},
        {"value alone, empty", {}, true},
        {"value alone, one byte", {0x01}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRead r = Read(c.buffer, c.klRemoved);
        EXPECT_EQ(r.count, 0);
        EXPECT_TRUE(r.packets.empty());
        EXPECT_EQ(r.raised, "");
    }
}

TEST(ANCFrameElementRead, WithTheKeyRemovedTheBufferIsReadFromItsFirstByte) {
    // A buffer that begins like a KL-wrapped element is still taken as a value:
    // 0x060E packets, the first at offset 2.
    const FrameRead r = Read(Wrap(RawValue(0, {})), true);
    // The count is reported as it stands in the buffer. How the walk over these bytes ends is left
    // unchecked here.
    EXPECT_EQ(r.count, 0x060E);
}

TEST(ANCFrameElementRead, NeitherTheKeyNorTheLengthFormIsChecked) {
    Bytes element = Wrap(RawValue(1, {{9, 1, 4, 2, 2, 1, {5, 6}}}));
    // Clears the 16 key bytes and the 0x83, but keeps the three length bytes, which the reader
    // still needs.
    std::fill(element.begin(), element.begin() + 17, 0x00);
    const FrameRead r = Read(element);
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0].bytes, (Bytes{5, 6}));
}

TEST(ANCFrameElementRead, MalformedPacketsFailTheConsistencyCheckAndEndTheWalk) {
    const RawPacket good{9, 1, 4, 2, 2, 1, {1, 2}};
    struct Case {
        const char* name;
        Bytes buffer;
        // Packets delivered before the check raises; the ones after the malformed packet are not
        // reached.
        size_t handedOn;
    };
    // In each row the stated samples or the element size cannot be honoured: size 2, 9 samples
    // with 3 bytes left, or 40 samples with 10 left. Compare the next test, where the walk ends
    // quietly.
    const Case cases[] = {
        {"element size 2", Wrap(RawValue(3, {good, {9, 1, 4, 1, 1, 2, {0, 0}}, good})), 1},
        {"samples past the buffer", Wrap(RawValue(2, {good, {9, 1, 4, 9, 9, 1, {1, 2, 3}}})), 1},
        {"length larger than the buffer, samples past it",
         Wrap(RawValue(1, {{9, 1, 4, 40, 40, 1, Counting(10)}}), 1000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRead r = Read(c.buffer);
        EXPECT_EQ(r.raised, "CAPTIONEXPORT_CONSISTENCY_CHECK");
        EXPECT_EQ(r.packets.size(), c.handedOn);
    }
}

TEST(ANCFrameElementRead, LyingCountsAndTruncatedPacketsHandOnOnlyWhatIsThere) {
    const RawPacket first{9, 1, 4, 2, 2, 1, {1, 2}};
    const Bytes truncatedHeader = [&] {
        Bytes v = RawValue(2, {first, {10, 1, 4, 2, 2, 1, {3, 4}}});
        // The value is 2 + 16 + 16 = 34 bytes, and 23 remain.
        return Bytes(v.begin(), v.end() - 2 - 9);  // the second packet keeps 5 header bytes
    }();
    struct Case {
        const char* name;
        Bytes buffer;
        uint16_t count;
    };
    // PacketCount repeats the stated count, while the walk stops without raising once no further
    // whole header fits. A length of 18 ends right after the first packet although the second is
    // in the buffer. An array count of 0xFFFFFFFF still yields its two samples, but the step over
    // the array leaves the value.
    const Case cases[] = {
        {"count larger than the packets", Wrap(RawValue(3, {first})), 3},
        {"last header cut short", Wrap(truncatedHeader), 2},
        {"length larger than the buffer", Wrap(truncatedHeader, 0xFFFFFF), 2},
        {"length shorter than the packets", Wrap(RawValue(2, {first, first}), 2 + 14 + 2), 2},
        {"array count running past the value",
         Wrap(RawValue(2, {{9, 1, 4, 2, 0xFFFFFFFF, 1, {1, 2}}, first})), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRead r = Read(c.buffer);
        EXPECT_EQ(r.raised, "");
        EXPECT_EQ(r.count, c.count);
        ASSERT_EQ(r.packets.size(), 1u);
        EXPECT_EQ(r.packets[0].bytes, (Bytes{1, 2}));
    }
}

TEST(ANCFrameElementRead, ElementSizeZeroHandsOnNoBytesAndTheStoreIsClearedFromItsFourthByte) {
    const FrameRead r = Read(Wrap(RawValue(1, {{9, 1, 4, 7, 3, 0, {}}})), false, 0xAA);
    EXPECT_EQ(r.raised, "");
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0].bytes, Bytes{});
    EXPECT_EQ(Bytes(r.store.bytes, r.store.bytes + 4), (Bytes{0xAA, 0xAA, 0xAA, 0x00}));
    // The clearing runs from byte 3 to the end of the 259-byte store, while the first three bytes
    // keep their old content. With no bytes handed on, a consumer must go by the sample count.
    EXPECT_EQ(Bytes(r.store.bytes + 3, r.store.bytes + 259), Bytes(256, 0));
}

TEST(ANCFrameElementRead, LongSamplesAreCutToTheStore) {
    const Bytes payload = Counting(300, 3);
    const FrameRead r = Read(Wrap(RawValue(1, {{9, 1, 4, 300, 300, 1, payload}})));
    EXPECT_EQ(r.raised, "");
    ASSERT_EQ(r.packets.size(), 1u);
    // The store holds 259 bytes, so the last 41 of the 300 samples are lost without a raise.
    EXPECT_EQ(r.packets[0].bytes, Bytes(payload.begin(), payload.begin() + 259));
}

TEST(ANCFrameElementRead, AShorterPacketLeavesTheLongerOnesBytesBehindItsOwn) {
    const Bytes element = Wrap(
        RawValue(2, {{9, 1, 4, 8, 8, 1, Counting(8, 0x10)}, {10, 1, 4, 2, 2, 1, {0x77, 0x78}}}));
    const FrameRead r = Read(element);
    ASSERT_EQ(r.packets.size(), 2u);
    // Bytes 2 to 7 are still those of the first packet: the store is not cleared between packets,
    // so its content counts only up to the current packet's size.
    EXPECT_EQ(Bytes(r.store.bytes, r.store.bytes + 8),
              (Bytes{0x77, 0x78, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
}

// --- Caption frame-rate codes ---

TEST(CaptionFrameRateCode, ExactRatesMapToTheirCodesWhateverTheirScaling) {
    struct Case {
        ExactEditRate_t rate;
        int32_t code;
    };
    // A rate is count x 10^scale when the scale is zero or negative, so {250, -1} is 25 and {600,
    // -1} is 60. Code 5 belongs to 30 and is also the answer for rates without a match, such as
    // 48, 0 and the rounded 23.98.
    const Case cases[] = {{ER_23_976, 1}, {ER_24, 2},   {{250, -1}, 3},  {ER_29_97, 4},
                          {ER_30, 5},     {{50, 0}, 6}, {ER_59_940, 7},  {{60, 0}, 8},
                          {{48, 0}, 5},   {{0, 0}, 5},  {{2398, -2}, 5}, {{600, -1}, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.count);
        EXPECT_EQ(CaptionFrameRateCodeFromEditRate(c.rate), c.code);
    }
}

TEST(CaptionFrameRateCode, ProjectTypesMapByTheirNumber) {
    // Indexed by project type number: type 5 gives 3, type 13 gives 0. A new type needs its entry
    // at its own position.
    const int32_t expected[] = {5, 1, 2, 4, 2, 3, 3, 1, 7, 1, 2, 3, 4, 0,
                                0, 0, 3, 3, 4, 0, 3, 4, 4, 6, 6, 7, 5, 5};
    for (int32_t type = 0; type < int32_t(std::size(expected)); ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CaptionFrameRateCodeFromProjectType(projType_t(type)), expected[type]);
    }
    // Numbers outside the table fall back to 5, as type 0 does.
    EXPECT_EQ(CaptionFrameRateCodeFromProjectType(projType_t(-1)), 5);
    EXPECT_EQ(CaptionFrameRateCodeFromProjectType(projType_t(1000)), 5);
}

}  // namespace
