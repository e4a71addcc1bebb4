#include <functional>

#include <gtest/gtest.h>

#include "nux/NUXPluginHost.h"
#include "qelsim/Assert.h"
#include "qelsim/Nux.h"

#include "componentbase/NUXCall.h"
#include "ixautil/IXAUtilLib.h"
#include "ixautil/NUXValueGetter.h"

namespace {

using qelsim::MakeNuxValue;
using qelsim::NuxArrayBytes;
using qelsim::NuxTextBytes;
using qelsim::NuxUInt32Bytes;

NUXValueGetter Getter(const NUXPtr<INUXValue>& value) { return NUXValueGetter(value.Get()); }

TEST(NUXValueGetter, ReadsEachTypeFromItsDataBlock) {
    EXPECT_EQ(Getter(MakeNuxValue(NUXTypeID_Boolean, NuxUInt32Bytes(1))).GetBoolean(), 1u);
    EXPECT_EQ(Getter(MakeNuxValue(NUXTypeID_SInt32, NuxUInt32Bytes(uint32_t(-5)))).GetSInt32(), -5);
    EXPECT_EQ(Getter(MakeNuxValue(NUXTypeID_UInt32, NuxUInt32Bytes(0xFFFFFFF0))).GetUInt32(),
              0xFFFFFFF0u);
    const _nuxUID id = NUXUIDFromString("2FBF0363-7FD3-11D6-8797-00306542A024");
    EXPECT_EQ(Getter(MakeNuxValue(NUXTypeID_UID, qelsim::NuxUIDBytes(id))).GetUID(), id);
}

TEST(NUXValueGetter, ArrayOfTwelveBytesGivesThreeValuesReplacingTheVector) {
    std::vector<uint32_t> values{9, 9, 9, 9, 9};
    Getter(MakeNuxValue(NUXTypeID_Array32, NuxArrayBytes({30000, 1001, 7}))).GetArray(values);
    EXPECT_EQ(values, (std::vector<uint32_t>{30000, 1001, 7}));

    std::vector<int32_t> signedValues{1};
    Getter(MakeNuxValue(NUXTypeID_Array32, NuxArrayBytes({}))).GetArray(signedValues);
    EXPECT_TRUE(signedValues.empty());
}

TEST(NUXValueGetter, ReadsATextWithinItsLength) {
    // The library makes the string objects; an earlier test may have done it.
    NUXPtr<INUXComponentFactory> host;
    ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, host.OutVoid()), NUX_S_OK);
    IXAUtilLibInit(host.Get());

    auto text = [](std::vector<uint8_t> data) {
        return std::string(
            Getter(MakeNuxValue(NUXTypeID_UTF8String, data)).GetUTF8String().GetUTF8());
    };
    EXPECT_EQ(text(NuxTextBytes("two channel")), "two channel");
    // A length short of the text cuts it; without a terminator it is still ended.
    EXPECT_EQ(text(NuxTextBytes("abcdef", 3)), "abc");
    EXPECT_EQ(text(NuxTextBytes("", 0)), "");
}

TEST(NUXValueGetter, NullValueAssertsItsTypeThenRaisesTheMissingObjectCode) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    NUXValueGetter getter(nullptr);
    EXPECT_EQ(getter.GetType(), NUXUID_Null);
    try {
        getter.GetUInt32();
        FAIL() << "not raised";
    } catch (int32_t code) {
        EXPECT_EQ(code, NUX_E_NULLOBJECT);
    }
    ASSERT_EQ(qelsim::Assertions().size(), 1u);
    EXPECT_EQ(qelsim::Assertions()[0].condition, "NUXTypeID_UInt32 == GetType()");
}

TEST(NUXValueGetter, FailingTypeQueryIsANamedCallError) {
    auto value = qelsim::MakeNuxValueFailingTypeID(NUX_E_UNEXPECTED);
    try {
        Getter(value).GetBoolean();
        FAIL() << "not raised";
    } catch (const NUXCallError& error) {
        EXPECT_STREQ(error.what(), "NUX call failed: m_pValue->GetTypeID(&paramType)");
        EXPECT_EQ(error.Result(), NUX_E_UNEXPECTED);
    }
}

// A value of another type is never read as the asked one, even when the
// host's assertion handler lets execution go on.
TEST(NUXValueGetter, WrongTypeFailsTheAssertionAndIsAnError) {
    struct Case {
        const char* assertion;
        std::function<void(NUXValueGetter)> read;
    };
    std::vector<uint32_t> values{5};
    const Case cases[] = {
        {"NUXTypeID_Boolean == GetType()", [](NUXValueGetter g) { g.GetBoolean(); }},
        {"NUXTypeID_SInt32 == GetType()", [](NUXValueGetter g) { g.GetSInt32(); }},
        {"NUXTypeID_UTF8String == GetType()", [](NUXValueGetter g) { g.GetUTF8String(); }},
        {"NUXValueGetter_private::nuxUIDResolver<T>::GetID() == GetType()",
         [&](NUXValueGetter g) { g.GetArray(values); }},
    };
    auto wrong = MakeNuxValue(NUXTypeID_UInt32, NuxUInt32Bytes(12));
    for (const auto& c : cases) {
        qelsim::ExpectAssertion(c.assertion);
        EXPECT_THROW(c.read(Getter(wrong)), std::logic_error) << c.assertion;
    }
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    for (const auto& c : cases) {
        EXPECT_THROW(c.read(Getter(wrong)), std::logic_error) << c.assertion;
    }
    EXPECT_EQ(values, std::vector<uint32_t>{5});
    EXPECT_EQ(qelsim::Assertions().size(), 8u);
}

// Lengths a plug-in gives are checked against the value's data size.
TEST(NUXValueGetter, MalformedDataIsAnErrorNeverAReadPastTheBlock) {
    struct Case {
        const char* name;
        _nuxUID type;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"short number", NUXTypeID_UInt32, {1, 2}},
        {"short identifier", NUXTypeID_UID, std::vector<uint8_t>(15)},
        {"no room for a text length", NUXTypeID_UTF8String, {3, 0}},
        {"text longer than its block", NUXTypeID_UTF8String, NuxTextBytes("abc", 100)},
        {"text length wrapping around", NUXTypeID_UTF8String, NuxTextBytes("abc", 0xFFFFFFFF)},
        {"array count not of 32-bit values", NUXTypeID_Array32, NuxArrayBytes({1, 2}, 6)},
        {"array longer than its block", NUXTypeID_Array32, NuxArrayBytes({1, 2}, 12)},
        {"no room for an array count", NUXTypeID_Array32, {}},
    };
    for (const auto& c : cases) {
        auto value = MakeNuxValue(c.type, c.data);
        NUXValueGetter getter(value.Get());
        std::vector<uint32_t> values{5};
        auto read = [&] {
            if (c.type == NUXTypeID_UInt32) getter.GetUInt32();
            if (c.type == NUXTypeID_UID) getter.GetUID();
            if (c.type == NUXTypeID_UTF8String) getter.GetUTF8String();
            if (c.type == NUXTypeID_Array32) getter.GetArray(values);
        };
        EXPECT_THROW(read(), std::logic_error) << c.name;
        EXPECT_EQ(values, std::vector<uint32_t>{5}) << c.name;
    }
}

}  // namespace
