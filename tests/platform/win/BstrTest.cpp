/*
 * Checks the layout and the failure answers of the BSTR functions. Strings are held in a
 * unique_ptr that frees them through SysFreeString, and the length prefix is read straight from
 * memory to compare it with what the length functions report.
 */
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qelsim/Win.h"
#include "win/Bstr.h"

namespace {

struct BstrFree {
    void operator()(char16_t* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<char16_t, BstrFree>;

// The prefix is the four bytes just before the first character and counts bytes without the
// terminator: 6 for "abc".
uint32_t prefixOf(BSTR text) {
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(Bstr, CopyOfATextCarriesItsByteLengthBeforeAndATerminatorAfter) {
    Bstr text(SysAllocString(u"abc"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text.get()), u"abc");
    EXPECT_EQ(SysStringLen(text.get()), 3u);
    EXPECT_EQ(SysStringByteLen(text.get()), 6u);
    EXPECT_EQ(prefixOf(text.get()), 6u);
}

TEST(Bstr, GivenLengthTakesThatManyCharactersEvenZeros) {
    Bstr cut(SysAllocStringLen(u"abcdef", 3));
    EXPECT_EQ(std::u16string(cut.get()), u"abc");
    // The length is passed because a scan for the terminator would stop after the "a".
    Bstr withZero(SysAllocStringLen(u"a\0b", 3));
    EXPECT_EQ(SysStringLen(withZero.get()), 3u);
    EXPECT_EQ(withZero.get()[2], u'b');
    Bstr zeros(SysAllocStringLen(nullptr, 4));
    ASSERT_NE(zeros, nullptr);
    // Runs to index 4 inclusive to cover the terminator behind the four characters.
    for (uint32_t i = 0; i <= 4; ++i) EXPECT_EQ(zeros.get()[i], u'\0');
    Bstr empty(SysAllocString(u""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

TEST(Bstr, NullAndImpossibleLengthsAreHandled) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    // At two bytes a character this is 0xFFFFFFFE bytes, which overflows 32 bits once prefix and
    // terminator are added.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, AScriptedAllocationFailsAloneAsWithoutMemory) {
    qelsim::FailBstrAllocation(2);
    Bstr first(SysAllocString(u"one"));
    Bstr second(SysAllocString(u"two"));
    Bstr third(SysAllocStringLen(u"three", 5));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
}

}  // namespace
