// The stand-ins' fault plan, call log and live counts, seen through stand-in
// calls that answer a planned fault visibly (a null block, a null string, a
// manager that is not made).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Memory.h"
#include "engine/AAttrList.h"
#include "filemgr/FileMgr.h"
#include "qelsim/Engine.h"
#include "qelsim/FileMgr.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Kit.h"
#include "qelsim/Memory.h"
#include "qelsim/Nux.h"
#include "qelsim/Sim.h"
#include "qelsim/Win.h"
#include "win/Bstr.h"

namespace {

using qelsim::FaultAction;
using qelsim::FaultCounting;

// Makes `count` allocations; answers the 1-based numbers of those that failed.
std::vector<int> FailedAllocations(int count) {
    std::vector<int> failed;
    for (int i = 1; i <= count; ++i) {
        void* block = NvNewPtr(8);
        if (block == nullptr) failed.push_back(i);
        NvDisposePtr(block);
    }
    return failed;
}

struct PlanCase {
    const char* name;
    int before;  // allocations before the plans
    std::vector<std::pair<uint32_t, FaultCounting>> plans;
    std::vector<int> failed;  // of the 6 allocations after the plans
};

TEST(FaultPlan, EachCountingRuleFailsTheCallsItNames) {
    const std::vector<PlanCase> cases = {
        {"from now: the k-th next call", 2, {{3, FaultCounting::FromNow}}, {3}},
        {"from now: plans add up", 2, {{1, FaultCounting::FromNow}, {4, FaultCounting::FromNow}}, {1, 4}},
        {"from now, 0: nothing", 2, {{0, FaultCounting::FromNow}}, {}},
        {"only from now: replaces", 2, {{1, FaultCounting::FromNow}, {4, FaultCounting::OnlyFromNow}}, {4}},
        {"only from now, 0: cancels", 2, {{2, FaultCounting::FromNow}, {0, FaultCounting::OnlyFromNow}}, {}},
        {"since reset: the n-th since the reset", 2, {{5, FaultCounting::SinceReset}}, {3}},
        {"since reset: a passed call fails none", 2, {{2, FaultCounting::SinceReset}}, {}},
        {"since reset: replaces", 0, {{1, FaultCounting::FromNow}, {3, FaultCounting::SinceReset}}, {3}},
        {"every since reset: that call and every later one", 1, {{4, FaultCounting::EverySinceReset}}, {3, 4, 5, 6}},
        {"every since reset, 0: cancels", 1, {{4, FaultCounting::EverySinceReset}, {0, FaultCounting::SinceReset}}, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        qelsim::ResetAll();
        EXPECT_TRUE(FailedAllocations(c.before).empty());
        for (const auto& [k, counting] : c.plans) {
            qelsim::PlanFault("core", "NvNewPtr", k, {}, counting);
        }
        EXPECT_EQ(FailedAllocations(6), c.failed);
        EXPECT_EQ(qelsim::CallCount("core", "NvNewPtr"), uint64_t(c.before + 6));
    }
}

TEST(FaultPlan, ResetForgetsPlansAndCounts) {
    qelsim::PlanFault("core", "NvNewPtr", 2);
    qelsim::PlanFault("core", "NvNewPtr", 1, {}, FaultCounting::EverySinceReset);
    EXPECT_TRUE(FailedAllocations(0).empty());
    void* block = NvNewPtr(8);
    EXPECT_EQ(block, nullptr);
    qelsim::ResetAll();
    EXPECT_EQ(qelsim::CallCount("core", "NvNewPtr"), 0u);
    EXPECT_EQ(qelsim::AllocationCount(), 0);
    EXPECT_TRUE(FailedAllocations(4).empty());
}

TEST(FaultPlan, ARaisedFaultThrowsItsResultFromTheCall) {
    qelsim::PlanFault("core", "NvNewPtr", 2, FaultAction::Raise(-7));
    void* first = NvNewPtr(8);
    EXPECT_NE(first, nullptr);
    NvDisposePtr(first);
    try {
        NvDisposePtr(NvNewPtr(8));
        ADD_FAILURE() << "the planned call did not raise";
    } catch (int32_t result) {
        EXPECT_EQ(result, -7);
    }
    EXPECT_TRUE(FailedAllocations(3).empty());
}

TEST(FaultPlan, CountsArePerComponentAndCall) {
    qelsim::PlanFault("core", "NvNewPtr", 1);
    BSTR text = SysAllocString(u"a");
    EXPECT_NE(text, nullptr);  // another call: untouched
    SysFreeString(text);
    EXPECT_EQ(qelsim::CallCount("win", "SysAllocString"), 1u);
    EXPECT_EQ(qelsim::CallCount("core", "NvNewPtr"), 0u);
    EXPECT_EQ(FailedAllocations(2), std::vector<int>{1});
}

// The older scripting calls keep their own counting: the allocations count
// since the reset, the BSTR allocations from now.
TEST(FaultPlan, ScriptingCallsKeepTheirCounting) {
    EXPECT_TRUE(FailedAllocations(2).empty());
    qelsim::FailAllocationAt(3);
    EXPECT_EQ(FailedAllocations(3), std::vector<int>{1});

    for (int i = 0; i < 2; ++i) SysFreeString(SysAllocString(u"x"));
    qelsim::FailBstrAllocation(3);
    std::vector<int> failed;
    for (int i = 1; i <= 4; ++i) {
        BSTR text = SysAllocString(u"x");
        if (text == nullptr) failed.push_back(i);
        SysFreeString(text);
    }
    EXPECT_EQ(failed, std::vector<int>{3});
}

TEST(CallLog, StandInsLogTypedCallsThatTheirViewsShowAsBefore) {
    qelsim::RecordEngineCall("video.CheckPageSize()=1");
    qelsim::FailFileMgrCallAt(qelsim::FileMgrCall::Create, 1);
    EXPECT_EQ(CFileMgrBase::CreateFileMgr(1, 2), nullptr);
    qelsim::RecordEngineCall("APlayContext::SetPlayRange(0,25,0x1,0)");
    CFileMgrBase* manager = CFileMgrBase::CreateFileMgr(1, 3);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->SetBackgroundWriting(false));
    CFileMgrBase::DestroyFileMgr(manager);

    using qelsim::LoggedCall;
    EXPECT_EQ(qelsim::CallLog(),
              (std::vector<LoggedCall>{
                  {"engine", "video.CheckPageSize", {}, "1", 0},
                  {"filemgr", "Create", {"1", "2"}, "false", 0},
                  {"engine", "APlayContext::SetPlayRange", {"0,25,0x1,0"}, "", 0},
                  {"filemgr", "Create", {"1", "3"}, "true", 0},
                  {"filemgr", "SetBackgroundWriting", {"0"}, "false", 0},
              }));
    EXPECT_EQ(qelsim::EngineCalls(), (std::vector<std::string>{
                                         "video.CheckPageSize()=1",
                                         "APlayContext::SetPlayRange(0,25,0x1,0)",
                                     }));
    EXPECT_EQ(qelsim::FileMgrCallLog(), (std::vector<std::string>{
                                            "Create(1, 2) -> false",
                                            "Create(1, 3)",
                                            "SetBackgroundWriting(0) -> false",
                                        }));

    qelsim::ClearEngineCalls();
    EXPECT_TRUE(qelsim::EngineCalls().empty());
    EXPECT_EQ(qelsim::CallLogOf("filemgr").size(), 3u);
    qelsim::ResetAll();
    EXPECT_TRUE(qelsim::CallLog().empty());
}

TEST(CallLog, MediaAccessCallsKeepTheirWriterAndResult) {
    int32_t number = 0;
    NUXPtr<IXA::IMediaWriter> writer = qelsim::MakeIxaWriter({}, &number);
    qelsim::FailIxaCallAt(qelsim::IxaCall::BeginWrite, 2, -5);
    EXPECT_EQ(writer->BeginWrite(), 0);
    EXPECT_EQ(writer->BeginWrite(), -5);
    const std::vector<qelsim::LoggedCall> log = qelsim::CallLogOf("ixa");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], (qelsim::LoggedCall{"ixa", "BeginWrite", {}, "-5", number}));
    const auto calls = qelsim::IxaCallsOf(qelsim::IxaCall::BeginWrite);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].writer, number);
    EXPECT_EQ(calls[1].result, -5);
    EXPECT_EQ(calls[1].detail, "");
}

int64_t CountOf(const char* what) {
    for (const auto& c : qelsim::LiveCounts()) {
        if (std::string(c.what) == what) return c.count;
    }
    return 0;
}

TEST(LiveCounts, NameEachKindOfEngineObjectAndStandInObject) {
    const int64_t lists = CountOf("engine objects (AAttrList)");
    const int64_t values = CountOf("component objects");
    AAttrList* list = AAttrList::New();
    NUXPtr<INUXValue> value = qelsim::MakeNuxValue(IID_INUXValue, {1, 2, 3, 4});
    EXPECT_EQ(CountOf("engine objects (AAttrList)"), lists + 1);
    EXPECT_EQ(CountOf("component objects"), values + 1);
    list->Dispose();
    value = nullptr;
    EXPECT_EQ(CountOf("engine objects (AAttrList)"), lists);
    EXPECT_EQ(CountOf("component objects"), values);
}

// Each of these leaves an object alive, so that the test host's check fails
// it; they run only when the environment asks (the ctest entries
// stand_in_leak_check_* look for the host's message).
bool LeakProbe() { return std::getenv("QEL_LEAK_PROBE") != nullptr; }

TEST(StandInLeakProbe, MemoryBlock) {
    if (!LeakProbe()) GTEST_SKIP() << "a probe of the test host's leak check";
    NvNewPtr(16);
}

TEST(StandInLeakProbe, EngineObject) {
    if (!LeakProbe()) GTEST_SKIP() << "a probe of the test host's leak check";
    AAttrList::New();
}

TEST(StandInLeakProbe, ComponentObject) {
    if (!LeakProbe()) GTEST_SKIP() << "a probe of the test host's leak check";
    qelsim::MakeNuxValue(IID_INUXValue, {0, 0, 0, 0}).Detach();
}

TEST(StandInLeakProbe, MediaAccessObject) {
    if (!LeakProbe()) GTEST_SKIP() << "a probe of the test host's leak check";
    qelsim::MakeIxaWriter({}).Detach();
}

}  // namespace
