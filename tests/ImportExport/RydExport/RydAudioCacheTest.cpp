/*
 * Feeds small hand-written samples into the audio cache of a stereo pair and checks the
 * interleaved bytes that come out. AddData fills the left (0) or right (1) side of a pair;
 * RetrieveData takes a given number of bytes from each side, and RetrieveAll takes what is left,
 * with silence where a side is short. Pairs count from 1, and the amounts passed to HasEnoughData
 * and RetrieveData are bytes per side, so the record needs twice as many.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"

#include "ImportExport/RydExport/RydAudioCache.h"
#include "support/RaisedCode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A record over bytes of the test.
struct Record {
    // The fill of 0xEE differs from silence, so a byte the cache should have zeroed but left alone
    // is visible. The record points into the vector, so a copied Record would still point at the
    // first one's bytes.
    explicit Record(size_t capacity) : bytes(capacity, 0xEE) {
        record.data = bytes.data();
        record.capacity = uint32_t(capacity);
    }
    Bytes Out() const { return Bytes(bytes.begin(), bytes.begin() + record.length); }
    Bytes bytes;
    MEMBUF record;
};

const std::string kMoreThanExists =
    "Error in RydAudioCacheStereoBuffer::RetrieveData. More data than exists in the buffer is "
    "being requested.";
const std::string kTooSmall =
    "Error in RydAudioCacheStereoBuffer::RetrieveData. The MEMBUF is too small for the amount of "
    "data being requested.";

class RydAudioCacheTest : public testing::Test {
protected:
    // Three channels make pair 1 stereo and leave pair 2 with one channel only.
    void SetUp() override { m_cache.Setup(2, 3, 100); }  // 2 bytes, 3 channels, 100 Hz
    void Add(int32_t pair, int32_t side, const Bytes& b) {
        m_cache.AddData(pair, side, b.data(), b.size());
    }
    RydAudioCache m_cache;
};

TEST_F(RydAudioCacheTest, InterleavesSampleBySampleAndKeepsTheRest) {
    Add(1, 0, {1, 1, 2, 2, 3, 3});
    Add(1, 1, {9, 9, 8, 8});
    EXPECT_TRUE(m_cache.HasEnoughData(1, 4));
    EXPECT_FALSE(m_cache.HasEnoughData(1, 6));  // the right side has only 4
    Record r(8);
    // Four bytes from each side are two samples a side: 1 and 2 from the left, 9 and 8 from the
    // right, 8 bytes in the record. The left's third sample stays until the right has a partner
    // for it.
    m_cache.RetrieveData(1, 4, r.record);
    EXPECT_EQ(r.Out(), (Bytes{1, 1, 9, 9, 2, 2, 8, 8}));
    EXPECT_EQ(m_cache.GetFill(1), 2u);  // left's third sample waits
    Add(1, 1, {7, 7});
    Record next(4);
    m_cache.RetrieveData(1, 2, next.record);
    EXPECT_EQ(next.Out(), (Bytes{3, 3, 7, 7}));
    EXPECT_EQ(m_cache.GetFill(1), 0u);
}

TEST_F(RydAudioCacheTest, TheLastPairOfAnOddChannelCountIsMonoWithASilentRightSide) {
    Add(2, 0, {5, 5, 6, 6});
    // Nothing was ever added to the right side of pair 2, yet the data suffices: for the mono pair
    // the left side alone decides.
    EXPECT_TRUE(m_cache.HasEnoughData(2, 4));
    Record r(8);
    m_cache.RetrieveData(2, 4, r.record);
    EXPECT_EQ(r.Out(), (Bytes{5, 5, 0, 0, 6, 6, 0, 0}));
    // Pair 1 of the same cache is stereo.
    Add(1, 0, {1, 1});
    EXPECT_FALSE(m_cache.HasEnoughData(1, 2));
}

TEST_F(RydAudioCacheTest, RetrieveAllPadsTheShorterSideWithSilenceAndEmptiesThePair) {
    Add(1, 0, {1, 1, 2, 2});
    Add(1, 1, {9, 9});
    Record r(8);
    // Left holds 4 bytes and right 2, so the output is 2 * 4 = 8 bytes with the second right
    // sample zero. An already empty pair is no error and gives length 0.
    m_cache.RetrieveAll(1, r.record);
    EXPECT_EQ(r.Out(), (Bytes{1, 1, 9, 9, 2, 2, 0, 0}));
    EXPECT_EQ(m_cache.GetFill(1), 0u);
    Record again(8);
    m_cache.RetrieveAll(1, again.record);
    EXPECT_EQ(again.record.length, 0u);
}

TEST_F(RydAudioCacheTest, FreedBytesAreSilenceWhenTheOtherSideRunsAhead) {
    Add(1, 0, {1, 1, 2, 2});
    Add(1, 1, {9, 9, 8, 8});
    Record r(4);
    m_cache.RetrieveData(1, 2, r.record);
    Record rest(8);
    Add(1, 0, {3, 3});
    // The left now holds samples 2 and 3, the right only 8. The place of the missing right sample
    // must read as zero, not as bytes of an earlier sample.
    m_cache.RetrieveAll(1, rest.record);
    EXPECT_EQ(rest.Out(), (Bytes{2, 2, 8, 8, 3, 3, 0, 0}));
}

TEST_F(RydAudioCacheTest, RefusesWhatItCannotDeliver) {
    Add(1, 0, {1, 1, 2, 2});
    Add(1, 1, {9, 9});
    Record r(8);
    // The right side has 2 of the 4 bytes asked for; pair 3 has never had data. The 3-byte record
    // is refused because 2 bytes a side need 4.
    EXPECT_EQ(qeltest::RaisedCode([&] { m_cache.RetrieveData(1, 4, r.record); }), kMoreThanExists);
    EXPECT_EQ(qeltest::RaisedCode([&] { m_cache.RetrieveData(3, 2, r.record); }), kMoreThanExists);
    Record small(3);
    EXPECT_EQ(qeltest::RaisedCode([&] { m_cache.RetrieveData(1, 2, small.record); }), kTooSmall);
    EXPECT_EQ(qeltest::RaisedCode([&] { m_cache.RetrieveAll(1, small.record); }), kTooSmall);
    EXPECT_EQ(m_cache.GetFill(1), 4u);  // nothing was taken
}

TEST_F(RydAudioCacheTest, EachSideHoldsTwentySeconds) {
    // 100 samples a second * 2 bytes * 20 seconds = 4000 bytes. One byte more is refused and
    // leaves the fill unchanged.
    const Bytes twentySeconds(100 * 2 * 20, 1);
    Add(1, 0, twentySeconds);
    EXPECT_EQ(qeltest::RaisedCode([&] { Add(1, 0, {1}); }),
              "Audio Buffer for RYD Export needs to be bigger.");
    EXPECT_EQ(m_cache.GetFill(1), twentySeconds.size());
    Add(1, 1, twentySeconds);  // the other side has its own room
}

TEST_F(RydAudioCacheTest, SidesOtherThanLeftAndRightAreIgnored) {
    Add(1, 2, {1, 1});
    Add(1, -1, {1, 1});
    EXPECT_EQ(m_cache.GetFill(1), 0u);
    // Asking for 0 bytes still answers false when the pair has no buffer.
    EXPECT_FALSE(m_cache.HasEnoughData(4, 0));  // a pair never used
}

}  // namespace
