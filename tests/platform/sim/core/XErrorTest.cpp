/*
 * Builds errors, raises them and turns them into text. An XError is a code with named parameters
 * and may carry a chain of further errors, which copies duplicate and which FindCode and
 * ExpandText can walk. ExpandString writes its text into a 256-byte buffer and cuts it where
 * needed. The last test covers the scoped pointer to the current error.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "core/XError.h"

namespace {

TEST(XError, DefaultIsEmptyAndACodeIsNot) {
    EXPECT_TRUE(XError().IsEmpty());
    EXPECT_FALSE(XError("BASE_USER_ABORT").IsEmpty());
}

TEST(XError, UnaryPlusRaisesTheErrorWithItsParameters) {
    // The member calls bind tighter than the unary plus, so the parameters are in place before the
    // raise.
    try {
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", "DolbyVisionExportStrategy")
             .AddParam("int32 unableValue", int32_t{-3})
             .AddParam("u_int aspectRatio", uint32_t{4000000000u});
        FAIL() << "not raised";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "CORE_UNABLE_TO_DO");
        ASSERT_NE(e.FindParam("str className"), nullptr);
        EXPECT_EQ(*e.FindParam("str className"), "DolbyVisionExportStrategy");
        EXPECT_EQ(*e.FindParam("int32 unableValue"), "-3");
        // Above the largest int32, so a signed conversion would print a negative number.
        EXPECT_EQ(*e.FindParam("u_int aspectRatio"), "4000000000");
        EXPECT_EQ(e.FindParam("str other"), nullptr);
    }
}

TEST(XError, PointerAndNullStringParametersAreText) {
    int x = 0;
    XError e("CORE_INVALID_VALUE");
    e.AddParam("ptr val", static_cast<const void*>(&x))
        .AddParam("str valName", static_cast<const char*>(nullptr));
    // The address changes from run to run, so only its prefix is checked; rfind from 0 tests the
    // start of the text.
    EXPECT_EQ(e.FindParam("ptr val")->rfind("0x", 0), 0u);
    EXPECT_EQ(*e.FindParam("str valName"), "(null)");
}

TEST(XError, XraisexerrorRaisesACopyOfTheKeptError) {
    XError kept("AUDIO_EXPORT_CANNOT_PROCEED");
    EXPECT_THROW(
        {
            try {
                xraisexerror(kept);
            } catch (const XError& e) {
                EXPECT_EQ(e.GetCode(), kept.GetCode());
                // Rethrown so that EXPECT_THROW still sees the error after the check of its code.
                throw;
            }
        },
        XError);
}

TEST(XError, FindCodeSearchesTheWholeChain) {
    XError inner("WRITE_LOCAL_BUSY");
    XError outer("IXA Export failed", XError("MIDDLE", inner));
    EXPECT_TRUE(outer.FindCode("IXA Export failed"));
    EXPECT_TRUE(outer.FindCode("MIDDLE"));
    EXPECT_TRUE(outer.FindCode("WRITE_LOCAL_BUSY"));
    EXPECT_FALSE(outer.FindCode("BASE_USER_ABORT"));
    // A prefix of a code is no match.
    EXPECT_FALSE(outer.FindCode("WRITE_LOCAL"));
}

TEST(XError, ChainAppendsAtTheEndAndCopiesAreDeep) {
    XError e("A");
    e.Chain(XError("B")).Chain(XError("C"));
    XError copy = e;
    // Replacing the original after the copy shows that the copy does not share its chain.
    e = XError("Z");
    ASSERT_NE(copy.GetNext(), nullptr);
    EXPECT_EQ(copy.GetNext()->GetCode(), "B");
    ASSERT_NE(copy.GetNext()->GetNext(), nullptr);
    EXPECT_EQ(copy.GetNext()->GetNext()->GetCode(), "C");
    EXPECT_EQ(copy.ExpandText(false), "A\nB\nC");
    EXPECT_EQ(copy.ExpandText(), "A");
}

TEST(XError, ExpandTextNamesTheParameters) {
    XError e("std::exception");
    e.AddParam("str what", "bad thing");
    // The type word before the name is dropped: "str what" appears as what.
    EXPECT_EQ(e.ExpandText(), "std::exception (what=bad thing)");
    XError two("CORE_UNABLE_TO_DO");
    two.AddParam("str className", "X").AddParam("int32 unableValue", int32_t{0});
    EXPECT_EQ(two.ExpandText(), "CORE_UNABLE_TO_DO (className=X, unableValue=0)");
}

struct ExpandCase {
    std::string text;
    size_t expectedLength;
};

class XErrorExpandString : public testing::TestWithParam<ExpandCase> {};

TEST_P(XErrorExpandString, FitsIn256BytesAndIsTerminated) {
    char buffer[256];
    // Filled with x, so a zero byte can only come from ExpandString.
    std::memset(buffer, 'x', sizeof buffer);
    XError(GetParam().text).ExpandString(buffer);
    EXPECT_EQ(std::strlen(buffer), GetParam().expectedLength);
    EXPECT_EQ(std::string(buffer), GetParam().text.substr(0, GetParam().expectedLength));
}

// 255 bytes and the terminator fill the buffer; a 256th byte is dropped.
INSTANTIATE_TEST_SUITE_P(Lengths, XErrorExpandString,
                         testing::Values(ExpandCase{"short", 5},
                                         ExpandCase{std::string(255, 'a'), 255},
                                         ExpandCase{std::string(256, 'a'), 255},
                                         ExpandCase{std::string(1000, 'a'), 255},
                                         // "é" is two bytes: a cut at 255 would split the last one.
                                         ExpandCase{std::string(254, 'a') + "\xC3\xA9", 254}),
                         [](const testing::TestParamInfo<ExpandCase>& info) {
                             // Test names must be unique, and the two 256-byte texts differ only
                             // in what is kept: 255 or 254.
                             return "Bytes" + std::to_string(info.param.text.size()) + "Kept" +
                                    std::to_string(info.param.expectedLength);
                         });

TEST(XError, ExpandStringOfTheChainStillFits) {
    // 200 bytes, a newline and 200 more make 401, cut to 255; the first error alone keeps its 200.
    XError e(std::string(200, 'a'), XError(std::string(200, 'b')));
    char buffer[256];
    e.ExpandString(buffer, false);
    EXPECT_EQ(std::strlen(buffer), 255u);
    e.ExpandString(buffer, true);
    EXPECT_EQ(std::strlen(buffer), 200u);
}

TEST(StSetCurrentException, ScopesNestAndRestore) {
    EXPECT_EQ(StSetCurrentException::Current(), nullptr);
    XError outer("OUTER"), inner("INNER");
    {
        StSetCurrentException a(outer);
        // The address is compared: the scope refers to the error itself, so the error must outlive
        // it.
        EXPECT_EQ(StSetCurrentException::Current(), &outer);
        {
            StSetCurrentException b(inner);
            EXPECT_EQ(StSetCurrentException::Current(), &inner);
        }
        EXPECT_EQ(StSetCurrentException::Current(), &outer);
    }
    EXPECT_EQ(StSetCurrentException::Current(), nullptr);
}

}  // namespace
