/*
 * Checks how GUIDs are made and how they turn into bytes. Random ones must carry the version and
 * variant bits, seeded ones must repeat exactly, and the byte form must match the little-endian
 * layout in memory and convert back unchanged.
 */
#include <array>

#include <gtest/gtest.h>

#include "qelsim/Sim.h"
#include "qelsim/Win.h"
#include "win/Guid.h"

namespace {

std::array<uint8_t, 16> bytesOf(const GUID& guid) {
    std::array<uint8_t, 16> bytes;
    GuidToBytes(guid, bytes.data());
    return bytes;
}

GUID fresh() {
    GUID guid;
    EXPECT_EQ(CoCreateGuid(&guid), S_OK);
    return guid;
}

TEST(Guid, FreshGuidsAreRandomVersion4AndDiffer) {
    const GUID a = fresh();
    const GUID b = fresh();
    EXPECT_NE(a, b);
    for (const auto& g : {a, b}) {
        const auto bytes = bytesOf(g);
        // The version sits in the top four bits of Data3, whose high byte comes second in
        // little-endian order and so lands at index 7. The variant is the top two bits of the
        // first Data4 byte, at index 8.
        EXPECT_EQ(bytes[7] >> 4, 4) << "version";
        EXPECT_EQ(bytes[8] >> 6, 2) << "variant";
    }
}

TEST(Guid, NullPointerIsRefused) { EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER); }

TEST(Guid, ASeedGivesTheSameBytesEverywhere) {
    qelsim::SetGuidSeed(1);
    const std::array<uint8_t, 16> first = {0xEC, 0x2D, 0x0A, 0x91, 0x02, 0x89, 0xC1, 0x4C,
                                           0xBE, 0xEB, 0x8D, 0xA1, 0x65, 0x8E, 0xEC, 0x67};
    const std::array<uint8_t, 16> second = {0xEE, 0xA2, 0x93, 0xF8, 0x32, 0xFB, 0x5E, 0x45,
                                            0xB1, 0xC1, 0x86, 0x90, 0xEE, 0x42, 0xC9, 0x0B};
    EXPECT_EQ(bytesOf(fresh()), first);
    EXPECT_EQ(bytesOf(fresh()), second);
    // Seeding again restarts the sequence, so the first value returns instead of a third.
    qelsim::SetGuidSeed(1);
    EXPECT_EQ(bytesOf(fresh()), first);
}

TEST(Guid, ResetReturnsToRandomGuids) {
    qelsim::SetGuidSeed(1);
    const GUID seeded = fresh();
    qelsim::ResetAll();
    EXPECT_NE(fresh(), seeded);
}

TEST(Guid, BytesAreTheInMemoryLayoutOfWindows) {
    GUID guid;
    guid.Data1 = 0x00112233;
    guid.Data2 = 0x4455;
    guid.Data3 = 0x6677;
    for (uint8_t i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(0x88 + i);
    // The three integer fields are reversed, so 0x6677 becomes 77 66, while Data4 is a byte array
    // and keeps its order.
    const std::array<uint8_t, 16> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                              0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F};
    const auto bytes = bytesOf(guid);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(GuidFromBytes(bytes.data()), guid);
}

}  // namespace
