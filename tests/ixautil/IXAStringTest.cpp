/*
 * Checks IXA::IXAString, which keeps its text in a host object and reports errors by throwing
 * int32_t codes. RaisedCode runs a lambda and gives the code thrown in it. A string needs the
 * utility library to be up, so the fixture here initialises it once the base fixture has fetched
 * the host. ScriptNuxCall makes a chosen host call answer a chosen code, and NuxLiveObjects shows
 * whether host objects were given back.
 */
#include "qelsim/Nux.h"

#include "IXAUtilLibFixture.h"
#include "ixautil/IXAString.h"

namespace {

using qelsim::NuxCall;

class IXAStringTest : public IXAUtilLibTest {
protected:
    void SetUp() override {
        // Must come first: it takes the library down and fetches the host that the initialisation
        // needs.
        IXAUtilLibTest::SetUp();
        ASSERT_EQ(IXAUtilLibInit(m_host.Get()), NUX_S_OK);
    }
};

// Runs on the base fixture, which leaves the library down; under IXAStringTest both strings could
// be made.
TEST_F(IXAUtilLibTest, StringBeforeInitialisationFails) {
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([] { IXA::IXAString("abc"); }),
              IXAUTIL_E_NOT_INITIALIZED);
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([] { IXA::IXAString(u"abc"); }),
              IXAUTIL_E_NOT_INITIALIZED);
}

TEST_F(IXAStringTest, TextIsSetWithItsLengthIncludingTheTerminator) {
    IXA::IXAString utf8("abc");
    IXA::IXAString utf16(u"");
    auto texts = qelsim::NuxStringTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].encoding, NUXStringEncoding_UTF8);
    // Three characters and the terminator make 4; the empty text below gives 0 + 1 = 1.
    EXPECT_EQ(texts[0].length, 4u);
    EXPECT_EQ(texts[0].text, u"abc");
    EXPECT_EQ(texts[1].encoding, NUXStringEncoding_UTF16);
    EXPECT_EQ(texts[1].length, 1u);
}

// A null text is handed to the object as the empty text, never as null.
TEST_F(IXAStringTest, NullTextIsTheEmptyText) {
    // The cast picks the constructor, as a bare nullptr would fit both character types.
    IXA::IXAString utf8(static_cast<const char*>(nullptr));
    IXA::IXAString utf16(static_cast<const char16_t*>(nullptr));
    EXPECT_STREQ(utf8.GetUTF8(), "");
    EXPECT_EQ(std::u16string(utf16.GetUTF16()), u"");
    for (const auto& text : qelsim::NuxStringTexts()) EXPECT_EQ(text.length, 1u);
}

TEST_F(IXAStringTest, GivesTheTextInBothEncodingsAndCompares) {
    // The accented letter is one unit in UTF-16 but the two bytes C3 A9 in UTF-8, so cutting each
    // unit down to a byte would not pass.
    IXA::IXAString path(u"/media/clip\u00e9.mxf");
    EXPECT_STREQ(path.GetUTF8(), "/media/clip\xC3\xA9.mxf");
    IXA::IXAString same("/media/clip\xC3\xA9.mxf");
    IXA::IXAString other("two channel");
    EXPECT_TRUE(path.IsEqual(same));
    EXPECT_FALSE(path.IsEqual(other));
    path.Set(other);
    EXPECT_TRUE(path.IsEqual(other));
    EXPECT_EQ(std::u16string(path.GetUTF16()), u"two channel");
}

TEST_F(IXAStringTest, ObjectsAreGivenBackOnEveryPath) {
    {
        IXA::IXAString a("a");
        EXPECT_EQ(qelsim::NuxLiveObjects(), 1);
    }
    qelsim::ScriptNuxCall(NuxCall::StringSetText, 1, NUX_E_OUTOFMEMORY);
    // The host object exists by the time its text is refused, and must be given back although the
    // constructor throws.
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([] { IXA::IXAString("b"); }), NUX_E_OUTOFMEMORY);
    EXPECT_EQ(qelsim::NuxLiveObjects(), 0);
}

TEST_F(IXAStringTest, FailedCreationRaises) {
    qelsim::ScriptNuxCall(NuxCall::StringCreate, 1, NUX_E_OUTOFMEMORY);
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([] { IXA::IXAString("a"); }), NUX_E_OUTOFMEMORY);
    // Success without an object must not pass for a usable string, so it is raised as a missing
    // initialisation.
    qelsim::ScriptNuxCall(NuxCall::StringCreate, 1, NUX_S_OK);
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([] { IXA::IXAString("a"); }), IXAUTIL_E_NOT_INITIALIZED);
}

TEST_F(IXAStringTest, StringWithoutObjectRaisesOnEveryOperation) {
    IXA::IXAString moved("a");
    // The move hands over the host object and leaves the source without one, which is the state
    // tested below.
    IXA::IXAString taker(std::move(moved));
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([&] { moved.GetUTF8(); }), IXAUTIL_E_NOT_INITIALIZED);
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([&] { moved.IsEqual(taker); }),
              IXAUTIL_E_NOT_INITIALIZED);
    // An empty string raises as the argument too, not just as the object called.
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([&] { taker.IsEqual(moved); }),
              IXAUTIL_E_NOT_INITIALIZED);
    // The failed comparisons leave the intact string as it was.
    EXPECT_STREQ(taker.GetUTF8(), "a");
}

}  // namespace
