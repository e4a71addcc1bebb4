/*
 * Checks the shared QuickTime export manager, the callback that turns movie progress into
 * messages, and the creation of both callback classes through the plugin host. The manager is one
 * object for the whole process, so each test that asks for it ends by releasing it and leaves none
 * to the next. The callbacks are made through their factory functions or by class id, and a
 * progress callback needs its context set before it can report anything.
 */
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/IExportProgress.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Ftf.h"
#include "qelsim/Qt.h"

#include "QTExportFixture.h"

namespace {

TEST(QTManager, IsOneForTheProcessAndStaysUntilReleased) {
    NUXPtr<QTWrapper::IQTExportManager> a;
    NUXPtr<QTWrapper::IQTExportManager> b;
    GetQTExportManager(a);
    GetQTExportManager(b);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Get(), b.Get());
    // The test gives up its own references before the process-wide one is released.
    a.Release();
    b.Release();
    ReleaseQTExportManager();
}

TEST(QTManager, TheDisableToggleLeavesTheReferenceAsItWas) {
    qelsim::SetToggle("/Tessary/QuickTimeMedia/DisableQTUsing", true);
    NUXPtr<QTWrapper::IQTExportManager> none;
    GetQTExportManager(none);
    EXPECT_FALSE(none);
    // The toggle outlives this test, so it has to be switched back for those that follow.
    qelsim::SetToggle("/Tessary/QuickTimeMedia/DisableQTUsing", false);
    ReleaseQTExportManager();
}

TEST(QTManager, ManyThreadsGetTheSameManager) {
    std::vector<QTWrapper::IQTExportManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            NUXPtr<QTWrapper::IQTExportManager> m;
            // Each thread writes only its own slot, so no lock is needed, and the slots are read
            // after all threads have been joined. By then the thread's reference is gone, so the
            // pointers are compared but never used.
            GetQTExportManager(m);
            seen[i] = m.Get();
        });
    }
    for (std::thread& t : threads) t.join();
    for (auto* m : seen) EXPECT_EQ(m, seen[0]);
    EXPECT_NE(seen[0], nullptr);
    ReleaseQTExportManager();
}

class MessageProgress : public IExportProgress {
public:
    bool IsAborted() override { return aborted; }
    void SetProgress(int64_t, int64_t) override {}
    // Keeps a copy of the text, since the pointer need not stay valid after the call.
    void SetMessage(const char16_t* message) override { messages.emplace_back(message); }
    bool aborted = false;
    std::vector<std::u16string> messages;
};

struct ProgressCase {
    const char* name;
    int16_t message, operation;
    bool aborted;
    int16_t answer;
    const char16_t* shown;  // null: none
};

class QTProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(QTProgress, TurnsTheMoviesProgressIntoMessages) {
    const ProgressCase& c = GetParam();
    NUXPtr<QTWrapper::IQTProgressCallback> callback;
    ASSERT_EQ(CreateQTProgressCallback(nullptr, nullptr, QTWrapper::IID_IQTProgressCallback,
                                       callback.OutVoid()),
              0);
    MessageProgress progress;
    progress.aborted = c.aborted;
    callback->SetContext(&progress);
    // Starts at a value that no case expects, so an answer of 0 proves that it was written.
    int16_t answer = 1;
    // The return value stays 0 even when the user has cancelled. The cancellation travels in the
    // answer alone.
    EXPECT_EQ(callback->Progress(&answer, c.message, c.operation, 0x8000), 0);
    EXPECT_EQ(answer, c.answer);
    if (c.shown == nullptr) {
        EXPECT_TRUE(progress.messages.empty());
    } else {
        EXPECT_EQ(progress.messages, std::vector<std::u16string>{c.shown});
    }
}

// The cancelled case still shows its message and answers -128. In the last case message 2 shows
// nothing and answers 0, although the progress object reports an abort there too.
INSTANTIATE_TEST_SUITE_P(
    Messages, QTProgress,
    testing::Values(
        ProgressCase{"StartOfOptimising", 0, 1, false, 0, u"Optimizing movie for playback..."},
        ProgressCase{"WorkOnTheMovie", 1, 3, false, 0, u"Working on the movie please be patient..."},
        ProgressCase{"Cancelled", 1, 1, true, -128, u"Optimizing movie for playback..."},
        ProgressCase{"EndChangesNothing", 2, 1, true, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QTProgress, WithoutAContextAnswersZero) {
    NUXPtr<QTWrapper::IQTProgressCallback> callback;
    ASSERT_EQ(CreateQTProgressCallback(nullptr, nullptr, QTWrapper::IID_IQTProgressCallback,
                                       callback.OutVoid()),
              0);
    int16_t answer = 1;
    // SetContext was never called, so there is nobody to show a message to or to ask about an
    // abort.
    EXPECT_EQ(callback->Progress(&answer, 0, 1, 0), 0);
    EXPECT_EQ(answer, 0);
}

TEST(QTCallbackClasses, RegisterWithThePluginHostAndAreMadeByClassId) {
    NUXPtr<INUXComponentFactory> factory;
    ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()), 0);
    // Registration has to come first, because CreateComponent below finds the classes by their
    // ids.
    RegisterQTCallbackClasses(factory.Get());
    NUXPtr<QTWrapper::IQTExportDataCallback> data;
    EXPECT_EQ(factory->CreateComponent(CLSID_CQTExportDataCallback, nullptr,
                                       QTWrapper::IID_IQTExportDataCallback, data.OutVoid()),
              0);
    EXPECT_TRUE(data);
    NUXPtr<QTWrapper::IQTProgressCallback> progress;
    EXPECT_EQ(factory->CreateComponent(CLSID_CQTProgressCallback, nullptr,
                                       QTWrapper::IID_IQTProgressCallback, progress.OutVoid()),
              0);
    EXPECT_TRUE(progress);
    NUXPtr<QTWrapper::IQTProgressCallback> wrong;
    // Asks the data callback's factory for the progress interface, which must end in an error code
    // and not in a pointer of the wrong type.
    EXPECT_EQ(CreateQTExportDataCallback(nullptr, nullptr, QTWrapper::IID_IQTProgressCallback,
                                         wrong.OutVoid()),
              NUX_E_NOINTERFACE);
}

}  // namespace
