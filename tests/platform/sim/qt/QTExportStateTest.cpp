// The export record's tracks and buffers, and the wrapper library's codec
// four-chars.

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/AObject.h"
#include "qtwrapper/QTExportState.h"
#include "qtwrapper/QTGeneralUtils.h"

namespace {

// A new record answers for unknown tracks without failing: index -1, no buffer and data size 0.
// Track ids start at 1.
TEST(QTExportState, StartsWithoutTracksAndEveryLastFrameAtMinusOne) {
    QTExportState state(nullptr, true);
    EXPECT_TRUE(state.audioPassActive);
    EXPECT_EQ(state.videoTrackID, -1);
    EXPECT_EQ(state.GetTrackIndex(1), -1);
    EXPECT_EQ(state.GetNextTrackID(), 1);
    for (int32_t frame : state.lastFrame) EXPECT_EQ(frame, -1);
    EXPECT_EQ(state.GetBuffer(1), nullptr);
    EXPECT_EQ(state.GetDataSize(1), 0);
}

TEST(QTExportState, TrackIndexesAreGivenInOrderOnceEach) {
    QTExportState state(nullptr, false);
    EXPECT_EQ(state.AddTrackIndex(3), 0);
    EXPECT_EQ(state.AddTrackIndex(5), 1);
    // Adding a known id gives back its old index and takes no new slot.
    EXPECT_EQ(state.AddTrackIndex(3), 0);
    EXPECT_EQ(state.GetTrackIndex(5), 1);
    // The next id lies one above 5, the highest given so far, although only two slots are in use.
    EXPECT_EQ(state.GetNextTrackID(), 6);
    // Ids 3 and 5 hold two slots, so this loop fills the rest exactly, and the next new id gets
    // -1.
    for (int32_t id = 100; id < 100 + kQTMaxTracks - 2; ++id) EXPECT_GE(state.AddTrackIndex(id), 0);
    EXPECT_EQ(state.AddTrackIndex(999), -1);
}

TEST(QTExportState, BufferOnlyGrowsAndRefusesADataSizeBeyondIt) {
    QTExportState state(nullptr, false);
    ASSERT_TRUE(state.MakeBuffer(64, 2));
    char* first = state.GetBuffer(2);
    ASSERT_NE(first, nullptr);
    first[0] = 'x';
    // A smaller request succeeds and changes nothing: the block, its size of 64 and its contents
    // stay, so pointers taken earlier remain usable.
    ASSERT_TRUE(state.MakeBuffer(32, 2));
    EXPECT_EQ(state.GetBuffer(2), first);  // the same block, not made again
    EXPECT_EQ(state.GetBufferSize(2), 64);
    EXPECT_TRUE(state.SetDataSize(64, 2));
    EXPECT_FALSE(state.SetDataSize(65, 2));
    EXPECT_FALSE(state.SetDataSize(-1, 2));
    EXPECT_FALSE(state.SetDataSize(1, 9));  // no buffer
    EXPECT_FALSE(state.MakeBuffer(-4, 2));
    // The refused sizes left the last accepted one in place.
    EXPECT_EQ(state.GetDataSize(2), 64);
    // Clearing resets only the data size; the buffer and its bytes remain for the next sample.
    state.ClearData(2);
    EXPECT_EQ(state.GetDataSize(2), 0);
    EXPECT_EQ(state.GetBuffer(2)[0], 'x');
}

class CountedHack : public AObject {
public:
    // Counts live objects in an integer of the test, which has to outlive them because the
    // destructor writes to it.
    explicit CountedHack(int& alive) : m_alive(alive) { ++m_alive; }
    ~CountedHack() override { --m_alive; }

private:
    int& m_alive;
};

TEST(QTExportState, DisposesOfItsTrackObjects) {
    int alive = 0;
    {
        QTExportState state(nullptr, false);
        // The record takes ownership of the raw pointer and deletes the first trackHackCount
        // entries when it is destroyed, so the count must go up with each entry stored.
        state.trackHacks[state.trackHackCount++] = new CountedHack(alive);
        state.trackHacks[state.trackHackCount++] = new CountedHack(alive);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(QTGeneralUtils, KnowsMakerAndStandardCodecs) {
    struct Case {
        uint32_t fourChar;
        bool maker;
        bool supported;
    };
    const Case cases[] = {
        {FourCC("NVup"), true, true},   {FourCC("NV1x"), true, true},
        {FourCC("jpeg"), false, true},  {FourCC("apcn"), false, true},
        {FourCC("dvc "), false, true},  {FourCC("AVdn"), false, true},
        {FourCC("raw "), false, true},  {FourCC("zzzz"), false, false},
        {FourCC("NONE"), false, false},
    };
    for (const Case& c : cases) {
        // Each maker codec in the table is also a supported one, but the reverse does not hold:
        // "jpeg" is supported and not the maker's.
        EXPECT_EQ(QTGeneralUtils::IsSupportedNerovaQTCodecType(c.fourChar), c.maker) << c.fourChar;
        EXPECT_EQ(QTGeneralUtils::IsSupportedQTCodecType(c.fourChar), c.supported) << c.fourChar;
    }
}

TEST(QTGeneralUtils, NtscDvHeightIsTheStoredOne) {
    struct Case {
        uint32_t fourChar;
        int16_t height;
        int16_t expected;
    };
    const Case cases[] = {
        {FourCC("dvc "), 486, 480}, {FourCC("dv5n"), 486, 480}, {FourCC("dvcp"), 576, 576},
        {FourCC("dvc "), 480, 480}, {FourCC("jpeg"), 486, 486},
    };
    // Only a DV codec with height 486 changes, to 480. Heights 576 and 480 stay, and so does 486
    // for "jpeg". Both integer widths are run because each has its own overload.
    for (const Case& c : cases) {
        int16_t height = c.height;
        QTGeneralUtils::CheckAndOverrideDVHeight(c.fourChar, &height);
        EXPECT_EQ(height, c.expected);
        int32_t wide = c.height;
        QTGeneralUtils::CheckAndOverrideDVHeight(c.fourChar, &wide);
        EXPECT_EQ(wide, c.expected);
    }
    int16_t forced = 486;
    QTGeneralUtils::CheckAndForceDVHeight(&forced);
    EXPECT_EQ(forced, 480);
    // A null pointer must be ignored. The cast picks the overload, since a bare nullptr would fit
    // both.
    QTGeneralUtils::CheckAndForceDVHeight(static_cast<int32_t*>(nullptr));
}

}  // namespace
