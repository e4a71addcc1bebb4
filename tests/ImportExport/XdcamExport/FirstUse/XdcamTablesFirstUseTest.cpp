// The process-wide XDCAM tables at their first use. A program of its own: the
// tables must not have been built before this test runs.

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kov/KOVWrapper.h"
#include "qelsim/Kov.h"

#include "ImportExport/XdcamExport/XdcamVCIDs.h"

namespace {

using qelsim::KovCall;

TEST(XdcamTablesFirstUse, FailedBuildIsRetriedThenBuiltOnceAcrossThreads) {
    qelsim::FailKovCallAt(KovCall::ForgeEncodeOP, 3, int32_t(0x80004005));
    try {
        LegacyToDynamicVCID(4073);
        FAIL() << "no exception";
    } catch (int32_t result) {
        EXPECT_EQ(result, int32_t(0x80004005));
    }
    EXPECT_EQ(qelsim::KovCalls(KovCall::ForgeEncodeOP), 3);
    EXPECT_EQ(qelsim::LiveCTNodes(), 0);

    // Built again at the next use, by exactly one of the threads racing for it.
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<uint32_t> toDynamic(kThreads);
    std::vector<uint32_t> toLegacy(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            toDynamic[i] = i % 2 ? LegacyToDynamicVCID(4073) : GetXdcamDynamicVCIDs().back();
            toLegacy[i] = DynamicToLegacyVCID(toDynamic[i]);
        });
    }
    for (auto& t : threads) t.join();

    const uint32_t dynamic = GetXdcamDynamicVCIDs().back();  // the last HD422 combination
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(KOVWrapper::IsVCIDDynamic(toDynamic[i]));
        EXPECT_EQ(toLegacy[i], i % 2 ? 4073u : 4079u);
        if (i % 2 == 0) {
            EXPECT_EQ(toDynamic[i], dynamic);
        }
    }
    EXPECT_EQ(qelsim::KovCalls(KovCall::ForgeEncodeOP), 3 + 28);
    LegacyToDynamicVCID(4050);
    DynamicToLegacyVCID(dynamic);
    EXPECT_EQ(qelsim::KovCalls(KovCall::ForgeEncodeOP), 3 + 28);
}

}  // namespace
