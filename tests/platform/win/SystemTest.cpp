/*
 * Pins down the edge results of MulDiv, IsProcessorFeaturePresent and FormatMessageA. The
 * arithmetic cases come from a table, while the other two calls are tested step by step. Processor
 * feature answers depend on overrides held by the simulation, so that test sets, removes and
 * finally resets them in a fixed order.
 */
#include <cstring>
#include <ostream>

#include <gtest/gtest.h>

#include "qelsim/Sim.h"
#include "qelsim/Win.h"
#include "win/System.h"

namespace {

struct MulDivCase {
    int32_t number, numerator, denominator, expected;
};

// Shows a failing case as its formula, such as "3 * 1 / 2".
void PrintTo(const MulDivCase& c, std::ostream* os) {
    *os << c.number << " * " << c.numerator << " / " << c.denominator;
}

class MulDivCases : public testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivCases, RoundsToNearestThrough64Bits) {
    const auto& c = GetParam();
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected);
}

// Halves round away from zero: 3 * 1 / 2 = 1.5 gives 2, and 5 / -2 = -2.5 gives -3. A zero
// denominator or a result beyond 32 bits gives -1, as with INT32_MIN / -1, which would be
// 2147483648. The same -1 is a true result for -1 * 1 / 2, so it does not by itself mean failure.
// INT32_MAX squared needs the 64-bit product.
INSTANTIATE_TEST_SUITE_P(
    Values, MulDivCases,
    testing::Values(MulDivCase{10, 3, 2, 15}, MulDivCase{1, 1, 2, 1}, MulDivCase{-1, 1, 2, -1},
                    MulDivCase{3, 1, 2, 2}, MulDivCase{-3, 1, 2, -2}, MulDivCase{5, 1, -2, -3},
                    MulDivCase{1, 1, 3, 0}, MulDivCase{2, 1, 3, 1}, MulDivCase{-2, -1, 3, 1},
                    // Frame counts to movie time: 2500 at 25, 2997 at 29.97, 23976 at 23.976.
                    MulDivCase{1, 2500, 25, 100}, MulDivCase{100, 2997, 2997, 100},
                    MulDivCase{1000, 23976, 23976, 1000},
                    MulDivCase{48000, 0x10000, 48000, 0x10000},
                    MulDivCase{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                    MulDivCase{INT32_MIN, 1, 1, INT32_MIN}, MulDivCase{INT32_MIN, 1, -1, -1},
                    MulDivCase{INT32_MAX, 2, 1, -1}, MulDivCase{7, 8, 0, -1},
                    MulDivCase{0, 8, 0, -1}));

TEST(ProcessorFeature, AnswersFromTheProcessorUnlessOverridden) {
#if defined(__x86_64__) || defined(__i386__)
    // The builtin returns some non-zero int, so it is turned into TRUE to compare equal to a BOOL.
    // It exists for x86 only, and other processors are expected to answer FALSE.
    const BOOL real = __builtin_cpu_supports("sse2") ? TRUE : FALSE;
#else
    const BOOL real = FALSE;
#endif
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE), real);
    EXPECT_FALSE(IsProcessorFeaturePresent(99));

    // Overrides work both ways: they hide a feature the processor may have and grant a number that
    // was refused just before.
    qelsim::SetProcessorFeature(PF_XMMI64_INSTRUCTIONS_AVAILABLE, false);
    qelsim::SetProcessorFeature(99, true);
    EXPECT_FALSE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
    EXPECT_TRUE(IsProcessorFeaturePresent(99));

    // An empty optional drops the override of this one number; the other override stays until
    // ResetAll.
    qelsim::SetProcessorFeature(99, std::nullopt);
    EXPECT_FALSE(IsProcessorFeaturePresent(99));
    qelsim::ResetAll();
    EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE), real);
}

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr DWORD kUserDefault = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

TEST(FormatMessage, GivesTheSystemTextOfAResultEndingWithALineBreak) {
    char buffer[256];
    const DWORD n = FormatMessageA(kSystem, nullptr, static_cast<DWORD>(E_INVALIDARG), kUserDefault,
                                   buffer, sizeof buffer, nullptr);
    // Two characters of line break and at least one of text. It also keeps buffer + n - 2 inside
    // the buffer.
    ASSERT_GE(n, 3u);
    EXPECT_EQ(n, std::strlen(buffer));
    EXPECT_EQ(std::string(buffer + n - 2), "\r\n");
}

TEST(FormatMessage, CutsToTheBufferAndTerminates) {
    char buffer[8];
    // Filled with non-zero bytes, so the terminator checked below must have been written by the
    // call.
    std::memset(buffer, 'x', sizeof buffer);
    const DWORD n = FormatMessageA(kSystem, nullptr, static_cast<DWORD>(E_FAIL), kUserDefault,
                                   buffer, sizeof buffer, nullptr);
    // Eight bytes hold seven characters and the terminator, which the returned length leaves out.
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(buffer[7], '\0');
}

TEST(FormatMessage, UnknownCodesAndOtherSourcesGiveNothing) {
    // Starts with old text to show that a failed lookup empties the buffer rather than leaving it
    // as it was.
    char buffer[64] = "old";
    EXPECT_EQ(
        FormatMessageA(kSystem, nullptr, 0x12345678, kUserDefault, buffer, sizeof buffer, nullptr),
        0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(
        FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "text", 0, 0, buffer, sizeof buffer, nullptr),
        0u);
    EXPECT_EQ(FormatMessageA(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                             static_cast<DWORD>(E_FAIL), 0, buffer, sizeof buffer, nullptr),
              0u);
    EXPECT_EQ(FormatMessageA(kSystem, nullptr, static_cast<DWORD>(E_FAIL), 0, buffer, 0, nullptr),
              0u);
}

}  // namespace
