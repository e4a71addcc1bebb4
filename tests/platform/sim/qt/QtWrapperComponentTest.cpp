// The QuickTime wrapper stand-in as a component: made through the plug-in
// host, one manager per component, every operation counted and logged, and a
// planned fault answering its result.

#include <gtest/gtest.h>

#include "nux/INUXComponentFactory.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXPtr.h"
#include "qelsim/Kit.h"
#include "qelsim/Qt.h"
#include "qtwrapper/QTWrapper.h"

namespace {

using QTWrapper::IQTExportManager;

// The checks are EXPECT because gtest's ASSERT macros return without a value and fit only void
// functions. A failed step is therefore recorded while the function still goes on.
NUXPtr<QTWrapper::IQTWrapper> MakeWrapper() {
    NUXPtr<INUXComponentFactory> factory;
    EXPECT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    NUXPtr<QTWrapper::IQTWrapper> wrapper;
    EXPECT_EQ(factory->CreateComponent(QTWrapper::CLSID_QTWrapper, nullptr,
                                       QTWrapper::IID_IQTWrapper, wrapper.OutVoid()),
              NUX_S_OK);
    return wrapper;
}

// The wrapper is a temporary released at the end of the statement, so tests go on to use the
// manager through its own pointer alone.
NUXPtr<IQTExportManager> MakeManager() {
    NUXPtr<IQTExportManager> manager;
    EXPECT_EQ(MakeWrapper()->GetExportManager(manager.Out()), NUX_S_OK);
    return manager;
}

TEST(QtWrapperComponent, IsMadeByTheHostAndGivesOneManager) {
    NUXPtr<QTWrapper::IQTWrapper> wrapper = MakeWrapper();
    ASSERT_TRUE(wrapper);
    NUXPtr<IQTExportManager> first, second;
    ASSERT_EQ(wrapper->GetExportManager(first.Out()), NUX_S_OK);
    ASSERT_EQ(wrapper->GetExportManager(second.Out()), NUX_S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(wrapper->GetExportManager(nullptr), NUX_E_POINTER);
}

TEST(QtWrapperComponent, PlannedFaultAnswersItsResultAndIsLogged) {
    NUXPtr<IQTExportManager> manager = MakeManager();
    ASSERT_TRUE(manager);
    // The number picks the call that fails: with 2, EndMediaEdits(1) passes and EndMediaEdits(7)
    // answers -50.
    qelsim::PlanFault(qelsim::kQtComponent, "EndMediaEdits", 2, qelsim::FaultAction::Answer(-50));
    manager->EndMediaEdits(1);
    EXPECT_EQ(manager->EndMediaEdits(7), -50);
    const auto calls = qelsim::QtCalls();
    ASSERT_FALSE(calls.empty());
    // The faulted call is the newest log entry, with its argument in the text and the planned
    // result kept as a string.
    EXPECT_EQ(calls.back().Text(), "EndMediaEdits(7)");
    EXPECT_EQ(calls.back().answer, "-50");
}

TEST(QtWrapperComponent, PlannedRaiseThrowsTheResult) {
    NUXPtr<IQTExportManager> manager = MakeManager();
    qelsim::PlanFault(qelsim::kQtComponent, "SetMovieTimeScale", 1,
                      qelsim::FaultAction::Raise(NUX_E_NULLOBJECT));
    // What is thrown is the result code itself as an int32_t, so a handler for std::exception
    // would not catch it.
    EXPECT_THROW(manager->SetMovieTimeScale(25000), int32_t);
}

}  // namespace
