// The framework's own types: identifiers and counted references.

#include <gtest/gtest.h>

#include "nux/INUXComponentFactory.h"
#include "nux/INUXString.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXPtr.h"
#include "qelsim/Nux.h"

namespace {

// Being constexpr, the text is parsed at compile time, and a malformed literal here would not
// compile.
constexpr _nuxUID kId = NUXUIDFromString("{1718A226-7FD0-11D6-BD1D-00306542A024}");

TEST(NuxUID, ParsesTheFieldFormAndPrintsItBack) {
    EXPECT_EQ(kId.Data1, 0x1718A226u);
    EXPECT_EQ(kId.Data2, 0x7FD0);
    EXPECT_EQ(kId.Data3, 0x11D6);
    EXPECT_EQ(kId.Data4[0], 0xBD);
    // Data4 keeps the last two groups in the order of the text, BD 1D 00 30 65 42 A0 24, so index
    // 7 is the final 24.
    EXPECT_EQ(kId.Data4[7], 0x24);
    EXPECT_EQ(NUXUIDToString(kId), "{1718A226-7FD0-11D6-BD1D-00306542A024}");
    // One digit is missing here, and the next text ends in G, which is no hexadecimal digit.
    EXPECT_THROW(NUXUIDFromString("1718A226-7FD0-11D6-BD1D-00306542A02"), std::invalid_argument);
    EXPECT_THROW(NUXUIDFromString("1718A226-7FD0-11D6-BD1D-00306542A02G"), std::invalid_argument);
}

TEST(NuxUID, DiffersWhenAnyFieldDiffers) {
    const _nuxUID same = kId;
    EXPECT_EQ(same, kId);
    // Eleven parts: three integers, then fields 3 to 10 for the bytes Data4[0] to Data4[7].
    for (int field = 0; field < 11; ++field) {
        _nuxUID other = kId;
        if (field == 0) other.Data1 ^= 1;
        if (field == 1) other.Data2 ^= 1;
        if (field == 2) other.Data3 ^= 1;
        if (field >= 3) other.Data4[field - 3] ^= 1;
        EXPECT_FALSE(other == kId) << "field " << field;
    }
}

TEST(NuxPtr, UsingAnEmptyOneThrowsTheMissingObjectCodeAsInt32) {
    NUXPtr<INUXString> empty;
    try {
        // The arrow operator throws before GetUTF8 is entered, so the null argument is never used.
        empty->GetUTF8(nullptr);
        FAIL() << "not raised";
    } catch (int32_t code) {
        EXPECT_EQ(code, int32_t(0x80000005));
    }
}

TEST(NuxPtr, CopiesHoldReferencesAndOutParametersTakeOneOver) {
    NUXPtr<INUXComponentFactory> factory;
    ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    ASSERT_TRUE(factory);
    EXPECT_EQ(qelsim::NuxHostReferences(), 1u);
    {
        NUXPtr<INUXComponentFactory> copy = factory;
        NUXPtr<INUXUnknown> base = copy;
        // One reference each for factory, copy and base; the conversion to another interface
        // counts too.
        EXPECT_EQ(qelsim::NuxHostReferences(), 3u);
    }
    EXPECT_EQ(qelsim::NuxHostReferences(), 1u);
    NUXPtr<INUXComponentFactory> moved = std::move(factory);
    EXPECT_FALSE(factory);
    EXPECT_EQ(qelsim::NuxHostReferences(), 1u);
    moved = nullptr;
    EXPECT_EQ(qelsim::NuxHostReferences(), 0u);
}

}  // namespace
