/*
 * Tests the start-code scanners, the searches for particular codes and the MPEG-2 header functions
 * that measure, check or rewrite what such codes introduce. Both scanner forms run through the
 * same parameterised tests, several of which compare them with ReferenceOffset, a plain byte loop.
 * The scanner in use sits in the process-wide pointer g_scanStartCode, which a reset sets to a
 * dispatcher and the next scan replaces, so the tests of that choice begin with a reset. The
 * header tests assemble much of their input with SequenceHeader, PictureHeader and Slices.
 */
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Win.h"
#include "win/System.h"

#include "base/ByteOrder.h"
#include "TSStreams.h"
#include "base/ByteOrder.h"
#include "support/TempDir.h"
#include "tslib/Mpeg2Video.h"
#include "tslib/StartCode.h"

using namespace NS_ParseTS3;
using tstest::Bytes;
using tstest::Exact;

namespace {

// What every scanner must answer: the first 00 00 01 with a byte after it.
int64_t ReferenceOffset(const uint8_t* p, uint32_t n) {
    // Written as i + 4 <= n because n - 4 would wrap for buffers shorter than four bytes; those
    // give -1.
    for (uint32_t i = 0; i + 4 <= n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
    }
    return -1;
}

int64_t OffsetOf(const uint8_t* found, const uint8_t* base) { return found ? found - base : -1; }

struct Scanner {
    const char* name;
    StartCodeScanner scan;
};

const Scanner kScanners[] = {{"Portable", ScanStartCodePortable}, {"SSE2", ScanStartCodeSSE2}};

class Scanners : public testing::TestWithParam<Scanner> {};

TEST_P(Scanners, FindTheCodeAtEveryOffsetAndAlignment) {
    // The storage is aligned to 64 and has 16 spare bytes, so align is the true misalignment
    // against a 16-byte load and the shifted buffer still fits. The 0x55 fill cannot be part of a
    // prefix, which leaves one possible answer.
    alignas(64) uint8_t storage[64 + 16];
    for (uint32_t align = 0; align < 16; ++align) {
        for (uint32_t at = 0; at < 16; ++at) {
            uint8_t* data = storage + align;
            std::fill(data, data + 64, 0x55);
            data[at] = 0;
            data[at + 1] = 0;
            data[at + 2] = 1;
            data[at + 3] = 0xB3;
            EXPECT_EQ(OffsetOf(GetParam().scan(data, 64), data), at)
                << "alignment " << align << " offset " << at;
        }
    }
}

TEST_P(Scanners, AnswerAsTheReferenceOnRandomBuffersOfEveryLength) {
    std::mt19937 random(11);
    alignas(64) uint8_t storage[256 + 16];
    for (int round = 0; round < 3000; ++round) {
        const uint32_t n = random() % 200;
        const uint32_t align = random() % 16;
        uint8_t* data = storage + align;
        for (uint32_t i = 0; i < n; ++i) {
            // Half the values of r give 0 and a quarter give 1, so roughly one position in sixteen
            // starts a prefix.
            const uint32_t r = random() % 8;  // many zeros and ones, so prefixes appear
            data[i] = r < 4 ? 0 : r < 6 ? 1 : uint8_t(random());
        }
        ASSERT_EQ(OffsetOf(GetParam().scan(data, n), data), ReferenceOffset(data, n))
            << "length " << n << " alignment " << align;
    }
}

TEST_P(Scanners, FindTheCodeBehindZeroStuffingOfEveryLength) {
    alignas(64) uint8_t storage[128 + 16];
    for (uint32_t align = 0; align < 8; ++align) {
        for (uint32_t zeros = 0; zeros < 80; ++zeros) {
            uint8_t* data = storage + align;
            std::fill(data, data + 128, 0x55);
            // With two or more zeros the prefix is the last two of them and the 1: five zeros fill
            // 1 to 5, the 1 stands at 6, and the answer is 4. A scanner that gives up on a pair of
            // zeros and skips both would fail here.
            std::fill(data + 1, data + 1 + zeros, 0);
            data[1 + zeros] = 1;
            data[2 + zeros] = 0xB3;
            const uint32_t n =
                3 + zeros + uint32_t(zeros % 3);  // sometimes nothing behind the code
            ASSERT_EQ(OffsetOf(GetParam().scan(data, n), data), ReferenceOffset(data, n))
                << "alignment " << align << " zeros " << zeros;
        }
    }
}

TEST_P(Scanners, NeedTheCodeByteInsideTheBuffer) {
    const Bytes codeAtEnd = {0x12, 0x34, 0x00, 0x00, 0x01, 0xB5};
    const Bytes prefixAtEnd = {0x12, 0x34, 0x56, 0x00, 0x00, 0x01};
    Exact a(codeAtEnd), b(prefixAtEnd);
    EXPECT_EQ(OffsetOf(GetParam().scan(a.get(), a.n()), a.get()), 2);
    EXPECT_EQ(GetParam().scan(b.get(), b.n()), nullptr);
    const Bytes four = {0x00, 0x00, 0x01, 0xB3};
    Exact c(four);
    EXPECT_EQ(GetParam().scan(c.get(), 4), c.get());
    EXPECT_EQ(GetParam().scan(c.get(), 3), nullptr);
    EXPECT_EQ(GetParam().scan(nullptr, 100), nullptr);
    // The match starts at 18, behind the first 16 bytes, so a scan by 16-byte blocks has to carry
    // on through a block full of zeros.
    const Bytes zeros = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xB8};
    Exact z(zeros);
    EXPECT_EQ(OffsetOf(GetParam().scan(z.get(), z.n()), z.get()), 18);
}

// The buffer sits at the very end (and start) of an accessible page: a read of
// any byte outside it faults.
TEST_P(Scanners, ReadNoByteOutsideTheBuffer) {
    tstest::GuardedPage page;
    std::mt19937 random(5);
    for (uint32_t n = 0; n < 300; ++n) {
        Bytes b(n);
        // Setting bit 1 keeps the nonzero bytes away from 1, so the cut prefix planted below is
        // the sole candidate. As no code byte follows it, each expected answer is -1 and the
        // scanner has to search the buffer to its end.
        for (auto& v : b) v = random() % 3 == 0 ? 0 : uint8_t(random() | 2);
        if (n >= 3) {  // a prefix cut by the end
            b[n - 3] = 0;
            b[n - 2] = 0;
            b[n - 1] = 1;
        }
        const uint8_t* end = page.AtEnd(b);
        EXPECT_EQ(OffsetOf(GetParam().scan(end, n), end), ReferenceOffset(b.data(), n));
        const uint8_t* start = page.AtStart(b);
        EXPECT_EQ(OffsetOf(GetParam().scan(start, n), start), ReferenceOffset(b.data(), n));
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, Scanners, testing::ValuesIn(kScanners),
                         [](const testing::TestParamInfo<Scanner>& i) { return i.param.name; });

class ScannerChoice : public testing::Test {
protected:
    // The chosen scanner is global to the process; resetting it keeps one test's choice from
    // reaching the next.
    void TearDown() override { ResetStartCodeScanner(); }
};

TEST_F(ScannerChoice, TheFirstScanChoosesByTheProcessorAndKeepsTheChoice) {
    const Bytes b = {0x00, 0x00, 0x01, 0xB3, 0x00};
    Exact e(b);
    qelsim::SetProcessorFeature(PF_XMMI64_INSTRUCTIONS_AVAILABLE, false);
    // The feature must be set before the reset and the scan that follows. After the reset the
    // pointer holds the dispatcher, the first scan replaces it with the choice, and a later change
    // of the feature has no effect until the next reset.
    ResetStartCodeScanner();
    EXPECT_EQ(g_scanStartCode.load(), &FindStartCodeDispatch);
    EXPECT_EQ(ScanStartCode(e.get(), e.n()), e.get());
    EXPECT_EQ(g_scanStartCode.load(), &ScanStartCodePortable);

    qelsim::SetProcessorFeature(PF_XMMI64_INSTRUCTIONS_AVAILABLE, true);
    EXPECT_EQ(ScanStartCode(e.get(), e.n()), e.get());
    EXPECT_EQ(g_scanStartCode.load(), &ScanStartCodePortable);  // chosen once
    ResetStartCodeScanner();
    EXPECT_EQ(ScanStartCode(e.get(), e.n()), e.get());
    EXPECT_EQ(g_scanStartCode.load(), &ScanStartCodeSSE2);
}

TEST_F(ScannerChoice, ThreadsThatChooseAtOnceAllScanAlike) {
    const Bytes b = {0x10, 0x00, 0x00, 0x01, 0xB8, 0x00};
    Exact e(b);
    // The reset puts the dispatcher back before any thread starts, so the eight threads can meet
    // in the first choice. Each correct answer adds 1, which makes 8 * 100 = 800.
    ResetStartCodeScanner();
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                right += FindGOPOrPictureStartCode(e.get(), e.n()) == e.get() + 1;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 800);
    EXPECT_NE(g_scanStartCode.load(), &FindStartCodeDispatch);
}

TEST(FindStartCode, AlsoFindsAPrefixThatEndsTheBuffer) {
    const Bytes b = {0x00, 0x00, 0x01};
    Exact e(b);
    // ScanStartCode wants a byte behind the prefix and FindStartCode does not, so three bytes are
    // enough for the latter while two are not.
    EXPECT_EQ(ScanStartCode(e.get(), 3), nullptr);
    EXPECT_EQ(FindStartCode(e.get(), 3), e.get());
    const Bytes c = {0x77, 0x00, 0x00, 0x01};
    Exact f(c);
    EXPECT_EQ(FindStartCode(f.get(), 4), f.get() + 1);
    EXPECT_EQ(FindStartCode(f.get(), 2), nullptr);
}

using Search = const uint8_t* (*)(const uint8_t*, uint32_t);

struct SearchCase {
    const char* name;
    Search search;
    Bytes bytes;
    int64_t offset;
};

class Searches : public testing::TestWithParam<SearchCase> {};

TEST_P(Searches, FindTheFirstWantedCode) {
    Exact e(GetParam().bytes);
    EXPECT_EQ(OffsetOf(GetParam().search(e.get(), e.n()), e.get()), GetParam().offset);
}

// Offsets point at the first zero of the wanted prefix. In OverlappingPrefix the code byte 0 at
// index 3 is also the first zero of the next prefix, so a search that steps over all four bytes of
// an unwanted code would miss the match at 3. Slice codes run from 01 to AF; the cases try both
// ends, and B0 and B2 above them.
INSTANTIATE_TEST_SUITE_P(
    ByKind, Searches,
    testing::Values(
        SearchCase{
            "PictureBehindSequence", FindPictureStartCode, {0, 0, 1, 0xB3, 9, 0, 0, 1, 0x00, 1}, 5},
        // 00 00 01 00 00 01 B3: the unwanted code byte starts the next prefix.
        SearchCase{"AdjacentPrefixes", FindAccessUnitStartCode, {0, 0, 1, 0xB5, 0, 0, 1, 0xB3}, 4},
        SearchCase{"OverlappingPrefix", FindExtensionStartCode, {0, 0, 1, 0, 0, 1, 0xB5, 7}, 3},
        SearchCase{"SliceLowest", FindSliceStartCode, {0, 0, 1, 0xB8, 0, 0, 1, 0x01, 0}, 4},
        SearchCase{"SliceHighest", FindSliceStartCode, {0, 0, 1, 0xB0, 0, 0, 1, 0xAF, 0}, 4},
        SearchCase{"NoSliceAboveAF", FindSliceStartCode, {0, 0, 1, 0xB0, 0, 0, 1, 0xB2, 0}, -1},
        SearchCase{"GOPOrPicture", FindGOPOrPictureStartCode, {0, 0, 1, 0xB3, 0, 0, 1, 0xB8, 0}, 4},
        SearchCase{"EndIsNoAccessUnit", FindAccessUnitStartCode, {0, 0, 1, 0xB7, 0, 0, 1}, -1},
        SearchCase{"EndCode", FindAccessUnitOrEndStartCode, {0, 0, 1, 0xB5, 0, 0, 1, 0xB7}, 4},
        SearchCase{"CodeByteMissing", FindPictureStartCode, {0x12, 0, 0, 1}, -1}),
    [](const testing::TestParamInfo<SearchCase>& i) { return i.param.name; });

TEST(Searches, TellTheCodeFound) {
    const Bytes b = {0x44, 0, 0, 1, 0xB5, 0, 0, 0, 1, 0xB8, 0};
    Exact e(b);
    uint32_t code = 0;
    // B5 is passed over. Of the three zeros at 5 to 7 the first is stuffing, so the prefix starts
    // at 6. The out pointer may be null when the code itself is not needed.
    EXPECT_EQ(FindAccessUnitOrEndStartCodeValue(e.get(), e.n(), &code), e.get() + 6);
    EXPECT_EQ(code, kGroupStartCode);
    EXPECT_EQ(FindAccessUnitOrEndStartCodeValue(e.get(), e.n(), nullptr), e.get() + 6);
}

// The prefix field counts the bytes at the end that could open a start code, a whole 00 00 01
// included; zeros stops at 2, as more cannot belong to one prefix. Thus 0 0 0 gives 2 and 2, 0 0 1
// gives 3 and 0, and 5 0 1 gives 0 and 0, since the 1 needs two zeros before it.
struct TailCase {
    Bytes bytes;
    uint32_t prefix;
    uint32_t zeros;
};

TEST(Tails, CountTheTrailingPrefixAndZeros) {
    const TailCase cases[] = {
        {{}, 0, 0},        {{0}, 1, 1},       {{7}, 0, 0},
        {{5, 0}, 1, 1},    {{5, 0, 0}, 2, 2}, {{0, 0, 0}, 2, 2},
        {{5, 0, 1}, 0, 0}, {{0, 0, 1}, 3, 0}, {{9, 0, 0, 1}, 3, 0},
    };
    for (const auto& c : cases) {
        Exact e(c.bytes);
        EXPECT_EQ(TrailingStartCodePrefix(e.get(), e.n()), c.prefix)
            << testing::PrintToString(c.bytes);
        EXPECT_EQ(EndsWithStartCodePrefix(e.get(), e.n()), c.prefix != 0);
        EXPECT_EQ(TrailingZeroCount(e.get(), e.n()), c.zeros) << testing::PrintToString(c.bytes);
    }
}

TEST(FindZeroRunOrStartCode, FindsTwoZerosFollowedByZeroOrOne) {
    const Bytes b = {1, 0, 0, 2, 0, 0, 0, 5};
    Exact e(b);
    EXPECT_EQ(OffsetOf(FindZeroRunOrStartCode(e.get(), e.n()), e.get()), 4);
    const Bytes c = {7, 0, 0, 1};
    Exact f(c);
    EXPECT_EQ(OffsetOf(FindZeroRunOrStartCode(f.get(), f.n()), f.get()), 1);
    EXPECT_EQ(FindZeroRunOrStartCode(f.get(), 2), nullptr);
    const Bytes d = {0, 0, 2, 0, 0};
    Exact g(d);
    // Two zeros at the end are no match while the byte behind them is unknown.
    EXPECT_EQ(FindZeroRunOrStartCode(g.get(), g.n()), nullptr);
}

// A minimal sequence header with its flags byte, optional matrices and an
// optional extension.
Bytes SequenceHeader(bool intra, bool nonIntra, bool extension) {
    Bytes b = {0, 0, 1, 0xB3, 0x5A, 0x04, 0x38, 0x33, 0xFF, 0xFF, 0xE0, 0x18};
    if (intra) {
        b[11] |= 0x02;
        b.insert(b.end(), 64, 16);
        // The intra matrix starts in the low bit of byte 11, right behind its flag, so everything
        // after is shifted by one bit and the non-intra flag falls on the lowest bit of the last
        // matrix byte, 75. Without an intra matrix that flag stays in byte 11.
        if (nonIntra) b.back() |= 1;
    } else if (nonIntra) {
        b[11] |= 0x01;
    }
    if (nonIntra) b.insert(b.end(), 64, 16);
    if (extension) {
        const Bytes ext = {0, 0, 1, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};
        b.insert(b.end(), ext.begin(), ext.end());
    }
    return b;
}

TEST(SequenceHeaderLength, FollowsTheQuantiserMatrixFlags) {
    struct Case {
        bool intra, nonIntra;
        uint32_t length;
    };
    // Twelve bytes plus 64 for each matrix: 12 + 64 + 64 = 140. The extension adds ten, which the
    // second function counts and the first leaves out. A buffer one byte short of the header is
    // refused.
    for (const Case c : {Case{false, false, 12}, Case{true, false, 76}, Case{false, true, 76},
                         Case{true, true, 140}}) {
        Exact e(SequenceHeader(c.intra, c.nonIntra, true));
        uint32_t length = 0;
        uint8_t extension = 9;
        ASSERT_EQ(SequenceHeaderLength(e.get(), e.n(), &length), S_OK);
        EXPECT_EQ(length, c.length);
        ASSERT_EQ(SequenceHeaderLengthWithExtension(e.get(), e.n(), &length, &extension), S_OK);
        EXPECT_EQ(length, c.length + 10);
        EXPECT_EQ(extension, 1);
        EXPECT_TRUE(IsSequenceExtension(e.get() + c.length, 10));
        EXPECT_EQ(SequenceHeaderLength(e.get(), c.length - 1, &length), E_INVALIDARG);
    }
}

TEST(SequenceHeaderLength, RefusesWhatIsNotAWholeSequenceHeader) {
    uint32_t length = 0;
    Exact shortHeader(Bytes{0, 0, 1, 0xB3, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(SequenceHeaderLength(shortHeader.get(), shortHeader.n(), &length), E_INVALIDARG);
    Exact gop(Bytes{0, 0, 1, 0xB8, 0, 8, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(SequenceHeaderLength(gop.get(), gop.n(), &length), E_INVALIDARG);
    // The flag announces an intra matrix, so 76 bytes are needed where 40 are left.
    Bytes cutIntra = SequenceHeader(true, false, false);
    cutIntra.resize(40);
    Exact cut(cutIntra);
    EXPECT_EQ(SequenceHeaderLength(cut.get(), cut.n(), &length), E_INVALIDARG);

    Exact plain(SequenceHeader(false, false, false));
    uint8_t extension = 9;
    // A missing extension is not an error: the call succeeds with the plain length and writes 0
    // over the preset 9.
    ASSERT_EQ(SequenceHeaderLengthWithExtension(plain.get(), plain.n(), &length, &extension), S_OK);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(extension, 0);
}

TEST(IsSequenceExtension, NeedsIdentifierOneAndTheMarkerBit) {
    Bytes ext = {0, 0, 1, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};
    EXPECT_TRUE(IsSequenceExtension(Exact(ext).get(), 10));
    EXPECT_FALSE(IsSequenceExtension(Exact(ext).get(), 9));
    ext[7] = 0x00;  // marker bit
    EXPECT_FALSE(IsSequenceExtension(Exact(ext).get(), 10));
    ext[7] = 0x01;
    ext[4] = 0x84;  // picture coding extension identifier
    EXPECT_FALSE(IsSequenceExtension(Exact(ext).get(), 10));
}

// A picture header of the type, with the extra information bytes, followed by
// an extension start code.
Bytes PictureHeader(uint32_t type, const Bytes& extra) {
    // temporal_reference 0, type, vbv_delay 0xFFFF, then the f codes.
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint64_t v, int n) {
        bits = (bits << n) | v;
        count += n;
    };
    Bytes b = {0, 0, 1, 0x00};
    put(0, 10);
    put(type, 3);
    put(0xFFFF, 16);
    // An f code is written with the flag bit before it, four bits in all. P pictures have one such
    // group, B pictures two.
    if (type >= 2) put(0x7, 4);
    if (type == 3) put(0x7, 4);
    std::vector<int> stream;
    for (int i = count - 1; i >= 0; --i) stream.push_back(int((bits >> i) & 1));
    // An extra byte is led by a 1 bit, and a 0 bit ends the list, so these bytes fall off the byte
    // grid. The header is therefore spread out bit by bit here and packed again below.
    for (uint8_t e : extra) {
        stream.push_back(1);
        for (int i = 7; i >= 0; --i) stream.push_back((e >> i) & 1);
    }
    stream.push_back(0);
    while (stream.size() % 8) stream.push_back(0);
    for (size_t i = 0; i < stream.size(); i += 8) {
        uint8_t v = 0;
        for (int k = 0; k < 8; ++k) v = uint8_t(v << 1 | stream[i + size_t(k)]);
        b.push_back(v);
    }
    return b;
}

TEST(PictureHeaderBitLength, EndsAtTheNextStartCodeBehindTheExtraInformation) {
    struct Case {
        uint32_t type;
        Bytes extra;
        uint32_t headerBytes;
    };
    // 32 + 29 bits, the f codes, 9 bits per extra byte and the final 0.
    for (const Case& c : {Case{1, {}, 8}, Case{2, {}, 9}, Case{3, {}, 9}, Case{1, {0xAA}, 9},
                          Case{3, {0xFF, 0x01}, 11}}) {
        Bytes b = PictureHeader(c.type, c.extra);
        ASSERT_EQ(b.size(), c.headerBytes);
        b.insert(b.end(), {0, 0, 0, 1, 0xB5, 0x8F});  // a zero of stuffing first
        Exact e(b);
        uint32_t bits = 0;
        ASSERT_EQ(PictureHeaderBitLength(e.get(), e.n(), &bits), S_OK);
        // The length runs to the next prefix and so includes the stuffing zero. A type 1 header
        // without extra bytes has 32 + 29 + 1 = 62 bits, padded to 8 bytes, and the result is (8 +
        // 1) * 8 = 72.
        EXPECT_EQ(bits, (c.headerBytes + 1) * 8);
    }
}

TEST(PictureHeaderBitLength, RefusesCutHeadersAndOtherTypes) {
    uint32_t bits = 0;
    // This header is whole, but the length is measured to the next start code, and none follows.
    Bytes noNext = PictureHeader(1, {});
    Exact a(noNext);
    EXPECT_EQ(PictureHeaderBitLength(a.get(), a.n(), &bits), E_INVALIDARG);
    Bytes extraCut = PictureHeader(1, {1, 2, 3, 4});
    extraCut.resize(9);  // the extra information runs off the end
    Exact b(extraCut);
    EXPECT_EQ(PictureHeaderBitLength(b.get(), b.n(), &bits), E_INVALIDARG);
    Bytes dPicture = PictureHeader(4, {});
    dPicture.insert(dPicture.end(), {0, 0, 1, 0xB5});
    Exact c(dPicture);
    EXPECT_EQ(PictureHeaderBitLength(c.get(), c.n(), &bits), E_INVALIDARG);
}

// Slices of the given start-code values (row + 1), each followed by 60 bytes.
Bytes Slices(std::initializer_list<uint8_t> codes) {
    Bytes b;
    for (uint8_t code : codes) {
        b.insert(b.end(), {0, 0, 1, code});
        b.insert(b.end(), 60, 0x55);
    }
    return b;
}

TEST(CheckAllSliceRows, NeedsEveryRowOfThePictureAndNoRowBelowIt) {
    // A picture has one row for each 16 whole lines. 2800 lines make 175 rows, which ends at the
    // highest slice code 0xAF, so that size is accepted and fails for its missing rows; 2816 would
    // need a code above it. Eight lines make no row, so nothing can be missing.
    struct Row {
        const char* name;
        uint16_t verticalSize;
        bool withData;
        Bytes data;
        HRESULT expected;
    };
    // 48 lines: rows 0, 1 and 2, slice codes 1 to 3.
    for (const Row& r : std::vector<Row>{
             {"every row", 48, true, Slices({1, 2, 3}), S_OK},
             {"rows in any order, one twice", 48, true, Slices({3, 1, 2, 1}), S_OK},
             {"the last row is missing", 48, true, Slices({1, 2}), E_FAIL},
             {"a middle row is missing", 48, true, Slices({1, 3}), E_FAIL},
             {"no slice", 48, true, Bytes(64, 0x55), E_FAIL},
             {"no data", 48, false, {}, E_FAIL},
             {"a row past the picture", 48, true, Slices({1, 2, 3, 5}), E_FAIL},
             {"the row just past the picture is tolerated", 48, true, Slices({1, 2, 3, 4}), S_OK},
             {"no data for a picture of no row", 8, false, {}, S_OK},
             {"the largest picture", 2800, true, Slices({1}), E_FAIL},
             {"taller than the largest picture", 2816, true, Slices({1}), E_INVALIDARG},
         }) {
        MPEG2SequenceInfo sequence{};
        sequence.VerticalSize = r.verticalSize;
        Exact e(r.data);
        EXPECT_EQ(CheckAllSliceRows(&sequence, r.withData ? e.get() : nullptr, e.n()), r.expected)
            << r.name;
    }
    Exact e(Slices({1}));
    EXPECT_EQ(CheckAllSliceRows(nullptr, e.get(), e.n()), E_INVALIDARG);
}

TEST(CheckPictureHasSlices, NeedsAPictureWithASliceOfAtLeast50Bytes) {
    auto picture = [](Bytes header, const Bytes& rest) {
        header.insert(header.end(), rest.begin(), rest.end());
        return header;
    };
    Bytes shortSlice = Slices({1});
    // A whole slice from Slices has 64 bytes; this one ends after 49 with its start code, just
    // under the limit.
    shortSlice.resize(4 + 45);
    for (const auto& [name, data, expected] : std::vector<std::tuple<const char*, Bytes, HRESULT>>{
             {"a slice behind the picture", picture(PictureHeader(1, {}), Slices({1})), S_OK},
             {"no picture", Slices({1, 2}), E_FAIL},
             {"a picture without a slice", picture(PictureHeader(1, {}), Bytes(80, 0x55)), E_FAIL},
             {"a slice of less than 50 bytes", picture(PictureHeader(1, {}), shortSlice), E_FAIL},
             {"a picture of another type", picture(PictureHeader(4, {}), Slices({1})),
              E_INVALIDARG},
         }) {
        Exact e(data);
        EXPECT_EQ(CheckPictureHasSlices(e.get(), e.n()), expected) << name;
    }
}

TEST(WriteGOPTimeCode, RewritesTheTimeCodeAndKeepsTheFlags) {
    Bytes gop = {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40};  // closed_gop
    Exact e(gop);
    ASSERT_EQ(WriteGOPTimeCode(e.get(), 8, 10, 20, 30, 12, 1), S_OK);
    MPEG2GOPInfo info{};
    ASSERT_EQ(ParseGOPHeader(e.get(), 8, &info), S_OK);
    EXPECT_EQ(info.DropFrame, 1);
    EXPECT_EQ(info.Hours, 10);
    EXPECT_EQ(info.Minutes, 20);
    EXPECT_EQ(info.Seconds, 30);
    EXPECT_EQ(info.Pictures, 12);
    EXPECT_EQ(info.ClosedGOP, 1);
    EXPECT_EQ(info.BrokenLink, 0);

    // Hours 33 become 1 in 5 bits, minutes 64 become 0 and pictures 65 become 1 in 6 bits, and the
    // drop flag 2 becomes 0 in one bit. ClosedGOP must come through both writes unchanged.
    ASSERT_EQ(WriteGOPTimeCode(e.get(), 8, 33, 64, 1, 65, 2), S_OK);  // cut to their widths
    ASSERT_EQ(ParseGOPHeader(e.get(), 8, &info), S_OK);
    EXPECT_EQ(info.DropFrame, 0);
    EXPECT_EQ(info.Hours, 1);
    EXPECT_EQ(info.Minutes, 0);
    EXPECT_EQ(info.Pictures, 1);
    EXPECT_EQ(info.ClosedGOP, 1);

    EXPECT_EQ(WriteGOPTimeCode(e.get(), 7, 1, 1, 1, 1, 0), E_INVALIDARG);
    EXPECT_EQ(WriteGOPTimeCode(nullptr, 8, 1, 1, 1, 1, 0), E_POINTER);
    // The right size is not enough: the buffer must open with the group start code, and this one
    // holds a picture's.
    Exact picture(Bytes{0, 0, 1, 0, 0, 8, 0, 0});
    EXPECT_EQ(WriteGOPTimeCode(picture.get(), 8, 1, 1, 1, 1, 0), E_INVALIDARG);
}

}  // namespace
