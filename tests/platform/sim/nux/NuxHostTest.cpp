// The plug-in host stand-in: entry functions, scripted failures, classes by
// class id, strings, values and traces.

#include <cstring>

#include <gtest/gtest.h>

#include "nux/INUXClassFactory.h"
#include "nux/INUXComponentDefinition.h"
#include "nux/INUXComponentFactory.h"
#include "nux/INUXString.h"
#include "nux/INUXTraceSink.h"
#include "nux/INUXValue.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXPtr.h"
#include "qelsim/Nux.h"

namespace {

// Gives each caller its own reference to the host's factory. EXPECT is used because the ASSERT
// macros return without a value and so do not compile in a function that returns one.
NUXPtr<INUXComponentFactory> Factory() {
    NUXPtr<INUXComponentFactory> factory;
    EXPECT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    return factory;
}

// The factory is a temporary that is released at the end of the statement; the returned pointer
// keeps the string alive without it.
NUXPtr<INUXString> NewString() {
    NUXPtr<INUXString> string;
    EXPECT_EQ(
        Factory()->CreateComponent(CLSID_NUXString, nullptr, IID_INUXString, string.OutVoid()),
        NUX_S_OK);
    return string;
}

TEST(NuxHost, ScriptedCallFailsAtTheNthCallOnly) {
    // Both entry functions count towards HostEntry, so the second call, made through
    // NUXGetHostInterface, is the one that fails.
    qelsim::ScriptNuxCall(qelsim::NuxCall::HostEntry, 2, NUX_E_FAIL);
    NUXPtr<INUXComponentFactory> first;
    NUXPtr<INUXComponentFactory> second;
    NUXPtr<INUXComponentFactory> third;
    EXPECT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, first.OutVoid()), NUX_S_OK);
    EXPECT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, second.OutVoid()), NUX_E_FAIL);
    EXPECT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, third.OutVoid()), NUX_S_OK);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
    // The failed call is counted as well.
    EXPECT_EQ(qelsim::NuxCallCount(qelsim::NuxCall::HostEntry), 3u);
}

// Follows the path from a class to its factory: the definition is found by class id, its attribute
// holds the id of the implementation, and that id leads to the class factory.
TEST(NuxHost, ClassesAreFoundByClassIdThroughTheirDefinitions) {
    auto factory = Factory();
    NUXPtr<INUXComponentDefinition> definition;
    ASSERT_EQ(factory->GetComponentDefinition(CLSID_NUXString, IID_INUXComponentDefinition,
                                              definition.OutVoid()),
              NUX_S_OK);
    NUXPtr<INUXValue> impl;
    ASSERT_EQ(definition->GetAttribute(NUXAttrID_ImplementationClassID, impl.Out()), NUX_S_OK);
    _nuxUID type{};
    impl->GetTypeID(&type);
    EXPECT_EQ(type, NUXTypeID_UID);
    // The size has to be certain before 16 bytes are copied out of the value below.
    ASSERT_EQ(impl->GetSize(), 16u);

    _nuxUID implId{};
    // Copying the bytes avoids reading the value's storage through a pointer of another type,
    // which might not be aligned for it.
    std::memcpy(&implId, impl->GetData(), 16);
    NUXPtr<INUXClassFactory> classFactory;
    EXPECT_EQ(factory->GetClassFactory(implId, IID_INUXClassFactory, classFactory.OutVoid()),
              NUX_S_OK);
    EXPECT_TRUE(classFactory);

    NUXPtr<INUXUnknown> none;
    EXPECT_EQ(factory->CreateComponent(NUXUIDFromString("00000000-0000-0000-0000-000000000001"),
                                       nullptr, IID_INUXUnknown, none.OutVoid()),
              NUX_E_CLASS_NOT_REGISTERED);
}

TEST(NuxHost, StringRecordsEachTextAsGivenAndConvertsBetweenEncodings) {
    auto string = NewString();
    // The length counts bytes with the terminator: c, a, f, the two bytes of the accented letter
    // and the NUL make 6.
    ASSERT_EQ(string->SetText(NUXStringEncoding_UTF8, "caf\xC3\xA9", 6), NUX_S_OK);
    const char16_t* utf16 = nullptr;
    string->GetUTF16(&utf16);
    EXPECT_EQ(std::u16string(utf16), u"café");

    // The text stops at the given length, or at a NUL within it.
    ASSERT_EQ(string->SetText(NUXStringEncoding_UTF16, u"abcdef", 3), NUX_S_OK);
    const char* utf8 = nullptr;
    string->GetUTF8(&utf8);
    EXPECT_STREQ(utf8, "abc");
    // Five bytes are offered, but the NUL at index 2 ends the text.
    ASSERT_EQ(string->SetText(NUXStringEncoding_UTF8, "ab\0cd", 5), NUX_S_OK);
    string->GetUTF8(&utf8);
    EXPECT_STREQ(utf8, "ab");

    EXPECT_EQ(string->SetText(7, "x", 2), NUX_E_INVALIDARG);
    EXPECT_EQ(string->SetText(NUXStringEncoding_UTF8, nullptr, 2), NUX_E_POINTER);

    auto texts = qelsim::NuxStringTexts();
    // Three texts were accepted and two refused, so refused calls are recorded too, with the
    // length as it was given.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].encoding, NUXStringEncoding_UTF8);
    EXPECT_EQ(texts[0].length, 6u);
    EXPECT_EQ(texts[1].encoding, NUXStringEncoding_UTF16);
    EXPECT_EQ(texts[1].length, 3u);
    EXPECT_EQ(texts[1].text, u"abc");
}

TEST(NuxHost, StringComparesAndAssigns) {
    auto a = NewString();
    auto b = NewString();
    // 11 characters and the NUL make 12. The other string gets the same text in UTF-16, and the
    // comparison must see past the encoding.
    a->SetText(NUXStringEncoding_UTF8, "two channel", 12);
    b->SetText(NUXStringEncoding_UTF16, u"two channel", 12);
    // Starts at a value other than 0, so that the 0 expected below proves that Compare wrote its
    // result.
    int32_t order = 7;
    ASSERT_EQ(a->Compare(b.Get(), NUXStringCompare_Exact, &order), NUX_S_OK);
    EXPECT_EQ(order, 0);
    b->SetText(NUXStringEncoding_UTF8, "single channel", 15);
    a->Compare(b.Get(), NUXStringCompare_Exact, &order);
    // "two" sorts after "single", so the order is positive when the object called is the greater
    // one.
    EXPECT_GT(order, 0);
    ASSERT_EQ(a->Assign(b.Get()), NUX_S_OK);
    a->Compare(b.Get(), NUXStringCompare_Exact, &order);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(a->Compare(nullptr, NUXStringCompare_Exact, &order), NUX_E_POINTER);
}

TEST(NuxHost, TraceSinkRecordsLevelAndText) {
    NUXPtr<INUXTraceSink> sink;
    // The trace sink is another interface of the factory object, reached by QueryInterface and not
    // created as a component.
    ASSERT_EQ(Factory()->QueryInterface(IID_INUXTraceSink, sink.OutVoid()), NUX_S_OK);
    sink->WriteTrace(16, "hello");
    auto traces = qelsim::NuxTraces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].level, 16u);
    EXPECT_EQ(traces[0].text, "hello");
}

TEST(NuxHost, LiveObjectsCountWhatCallersStillHold) {
    // Compared with a starting count, so objects that were alive before the test do not matter.
    const int32_t before = qelsim::NuxLiveObjects();
    {
        auto string = NewString();
        NUXPtr<INUXValue> value;
        ASSERT_EQ(Factory()->CreateValue(IID_INUXValue, value.OutVoid()), NUX_S_OK);
        // The data contains NUL bytes, so the size is passed along: four bytes for a 32-bit
        // integer.
        ASSERT_EQ(value->SetValue(NUXTypeID_UInt32, "\1\0\0\0", 4, 0), NUX_S_OK);
        EXPECT_EQ(value->GetSize(), 4u);
        // Only the string and the value are still held; the temporary factories behind them were
        // released with their statements.
        EXPECT_EQ(qelsim::NuxLiveObjects(), before + 2);
    }
    EXPECT_EQ(qelsim::NuxLiveObjects(), before);
}

}  // namespace
