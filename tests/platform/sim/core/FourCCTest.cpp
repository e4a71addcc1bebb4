/*
 * Checks both byte orders of four-character codes, mostly at compile time: FourCC puts the first
 * character in the high byte, FourCCLE in the low one.
 */
#include <gtest/gtest.h>

#include "core/FourCC.h"

namespace {

TEST(FourCC, EngineCodesHaveTheFirstCharacterInTheHighByte) {
    // U is 0x55 and F is 0x46, so the hex digits read in text order.
    static_assert(FourCC("UDEF") == 0x55444546u);
    static_assert(FourCC("IFLD") == 0x49464C44u);
    static_assert(FourCC("NONE") == 0x4E4F4E45u);
    static_assert(FourCC("BGRA") == 0x42475241u);
    EXPECT_EQ(FourCC("\xFF\x01\x02\x03"), 0xFF010203u);  // high characters are not sign-extended
}

TEST(FourCC, FileFourCCsHaveTheFirstCharacterInTheLowByte) {
    static_assert(FourCCLE("DIB ") == 0x20424944u);
    static_assert(FourCCLE("RIFF") == 0x46464952u);
    EXPECT_EQ(FourCCLE("\xFF\x01\x02\x03"), 0x030201FFu);
}

}  // namespace
