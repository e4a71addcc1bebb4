/*
 * Checks starting and stopping the utility library. The first successful IXAUtilLibInit does the
 * work; later ones are merely counted and get a code of their own. The library's state is global,
 * so the fixture takes it down and zeroes the count around each test. What the library holds is
 * judged from outside, by the host's reference count, live host objects, traces, and whether an
 * IXAString can be made.
 */
#include <thread>

#include "qelsim/Nux.h"

#include "IXAUtilLibFixture.h"
#include "ixautil/IXAString.h"

namespace {

using qelsim::NuxCall;

TEST_F(IXAUtilLibTest, FirstInitialisationHoldsTheHostAndTraces) {
    EXPECT_EQ(IXAUtilLibInit(m_host.Get()), NUX_S_OK);
    EXPECT_EQ(UseCount(), 1);
    auto traces = qelsim::NuxTraces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].level, 16u);
    EXPECT_EQ(traces[0].text, "IXAUtilLib initialized");
    // The test's own, the library's host and its trace sink (the same object).
    EXPECT_EQ(qelsim::NuxHostReferences(), 3u);
    // The definition it read is given back; a string can be made.
    EXPECT_EQ(qelsim::NuxLiveObjects(), 0);
    EXPECT_STREQ(IXA::IXAString("x").GetUTF8(), "x");
}

TEST_F(IXAUtilLibTest, SecondInitialisationChangesNothingButTheCount) {
    ASSERT_EQ(IXAUtilLibInit(m_host.Get()), NUX_S_OK);
    // Noted after the first start, so an equal number later shows that the definition was not read
    // again.
    const uint32_t calls = qelsim::NuxCallCount(NuxCall::GetComponentDefinition);
    // The answer is not NUX_S_OK, yet this user is counted: the count goes from 1 to 2.
    EXPECT_EQ(IXAUtilLibInitialize(m_host.Get(), 0), IXAUTIL_E_ALREADY_INITIALIZED);
    EXPECT_EQ(UseCount(), 2);
    EXPECT_EQ(qelsim::NuxTraces().size(), 1u);
    EXPECT_EQ(qelsim::NuxCallCount(NuxCall::GetComponentDefinition), calls);
    EXPECT_EQ(qelsim::NuxHostReferences(), 3u);
}

TEST_F(IXAUtilLibTest, UninitialiseGivesEverythingBackAndKeepsTheCount) {
    ASSERT_EQ(IXAUtilLibInit(m_host.Get()), NUX_S_OK);
    IXAUtilLibUninitialize();
    // From 3 references down to 1, the one in the fixture's m_host.
    EXPECT_EQ(qelsim::NuxHostReferences(), 1u);
    // The count does not tell whether the library is up: it stays at 1 here although no string can
    // be made. This is also why the fixture zeroes it by hand.
    EXPECT_EQ(UseCount(), 1);
    EXPECT_EQ(qeltest::RaisedCode<int32_t>([] { IXA::IXAString(u"x"); }),
              IXAUTIL_E_NOT_INITIALIZED);
}

// A failing step answers its code and leaves the library down and uncounted,
// so that the next exporter tries again.
TEST_F(IXAUtilLibTest, FailingStepTearsTheLibraryDown) {
    // Here scripted is what the host call answers and expected is what the initialisation must
    // return; name only labels a failed check.
    struct Case {
        const char* name;
        NuxCall call;
        int32_t scripted;
        int32_t expected;
    };
    // Each step appears twice. A failing code must come through unchanged, while NUX_S_OK without
    // an object must turn into NUX_E_NULLOBJECT.
    const Case cases[] = {
        {"definition", NuxCall::GetComponentDefinition, NUX_E_FAIL, NUX_E_FAIL},
        {"no definition", NuxCall::GetComponentDefinition, NUX_S_OK, NUX_E_NULLOBJECT},
        {"string factory", NuxCall::GetClassFactory, NUX_E_CLASS_NOT_REGISTERED,
         NUX_E_CLASS_NOT_REGISTERED},
        {"no string factory", NuxCall::GetClassFactory, NUX_S_OK, NUX_E_NULLOBJECT},
        {"trace sink", NuxCall::TraceSinkQuery, NUX_E_NOINTERFACE, NUX_E_NOINTERFACE},
        {"no trace sink", NuxCall::TraceSinkQuery, NUX_S_OK, NUX_E_NULLOBJECT},
    };
    // The cases follow each other with no reset between them, so anything left behind by one would
    // upset the checks of the next.
    for (const auto& c : cases) {
        qelsim::ScriptNuxCall(c.call, 1, c.scripted);
        EXPECT_EQ(IXAUtilLibInit(m_host.Get()), c.expected) << c.name;
        EXPECT_EQ(UseCount(), 0) << c.name;
        EXPECT_EQ(qelsim::NuxHostReferences(), 1u) << c.name;
        EXPECT_EQ(qelsim::NuxLiveObjects(), 0) << c.name;
        EXPECT_EQ(qeltest::RaisedCode<int32_t>([] { IXA::IXAString("x"); }),
                  IXAUTIL_E_NOT_INITIALIZED)
            << c.name;
    }
    // The trace announces a finished start, so none of the failed ones may have written it.
    EXPECT_TRUE(qelsim::NuxTraces().empty());
    EXPECT_EQ(IXAUtilLibInit(m_host.Get()), NUX_S_OK);
    // Six failed starts and one good one give 1, as failures are not counted.
    EXPECT_EQ(UseCount(), 1);
}

TEST_F(IXAUtilLibTest, NullHostAnswersTheMissingObjectCode) {
    EXPECT_EQ(IXAUtilLibInit(nullptr), NUX_E_NULLOBJECT);
    EXPECT_EQ(UseCount(), 0);
}

TEST_F(IXAUtilLibTest, ConcurrentInitialisationsCountEveryUserAndInitialiseOnce) {
    constexpr int kThreads = 8;
    // Sized in advance, one slot per thread: the threads write to different elements without a
    // lock, and the vector must not grow meanwhile.
    std::vector<int32_t> results(kThreads);
    std::vector<std::thread> threads;
    INUXComponentFactory* host = m_host.Get();
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it. A probe string made
        // too early would throw, and an exception that leaves a thread ends the whole program.
        threads.emplace_back([&results, host, i] {
            results[i] = IXAUtilLibInit(host);
            // Whoever returns sees the library up.
            IXA::IXAString probe("probe");
        });
    }
    // The results may be read only after every thread has been joined.
    for (auto& t : threads) t.join();
    // Any of the 8 threads may be the first. One gets NUX_S_OK, the other 7 the second code, and
    // all 8 are counted.
    EXPECT_EQ(std::count(results.begin(), results.end(), NUX_S_OK), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), IXAUTIL_E_ALREADY_INITIALIZED),
              kThreads - 1);
    EXPECT_EQ(UseCount(), kThreads);
    EXPECT_EQ(qelsim::NuxTraces().size(), 1u);
}

}  // namespace
