/*
 * Checks the class factory that CreateNUXClassFactory makes, first alone and then registered with
 * the host. Behind each factory stands CreateTestObject, which notes in g_creation what it was
 * handed and reads there how to answer. A test therefore scripts g_creation, calls CreateInstance
 * and looks at the record afterwards. That record is shared by the whole file and is reset by
 * SetUp. The last test goes the full way, from component definition to an object made by class id.
 */
#include <gtest/gtest.h>

#include "nux/INUXComponentDefinition.h"
#include "nux/INUXComponentFactory.h"
#include "nux/INUXComponentRegistry.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXPtr.h"
#include "qelsim/CoreEvents.h"
#include "qelsim/Nux.h"

#include "componentbase/CNUXClassFactory.h"

namespace {

constexpr _nuxUID kClassId = NUXUIDFromString("5A3F57C7-FB25-46B9-A3AD-881C98BC364C");
constexpr _nuxUID kImplId = NUXUIDFromString("73F2D7A9-C423-497E-ACBB-80EF32687F95");
constexpr _nuxUID IID_Other = NUXUIDFromString("2CA41BEF-34EA-4696-8CDE-3F4816C51A7F");

// What the creation function saw, and what it answers.
struct Creation {
    // Raised before anything can throw or fail, so a refused or throwing creation counts too. Zero
    // means that the factory stopped the request itself.
    int calls = 0;
    // This pointer and outer are noted without taking a reference, so they serve for comparison
    // and do not keep anything alive.
    INUXComponentFactory* host = nullptr;
    INUXUnknown* outer = nullptr;
    // A failing code is returned before an object is made. With a success code the caller gets the
    // result of the interface query instead.
    int32_t answer = NUX_S_OK;
    // Tested before raiseOther and answer, so it wins when several are set.
    bool raiseCode = false;
    bool raiseOther = false;
};
Creation g_creation;

class CCreated : public CNUXUnknown {
public:
    using CNUXUnknown::CNUXUnknown;
};

int32_t CreateTestObject(INUXComponentFactory* host, INUXUnknown* outer, const _nuxUID& iid,
                         void** out) {
    ++g_creation.calls;
    g_creation.host = host;
    g_creation.outer = outer;
    if (g_creation.raiseCode) throw int32_t(0x80000002);
    if (g_creation.raiseOther) throw std::runtime_error("boom");
    if (NUXFAILED(g_creation.answer)) return g_creation.answer;
    auto* object = new CCreated(outer);
    // Holds the object during the query. When the query succeeds the count goes 1, 2, 1 and the
    // caller owns what is left; when it refuses the id the count goes 1, 0 and the release below
    // deletes the object.
    object->InternalAddRef();
    int32_t result = object->InternalQueryInterface(iid, out);
    object->InternalRelease();
    return result;
}

class ClassFactory : public testing::Test {
protected:
    // The record is global: without this, an answer or exception scripted by one test would reach
    // the next.
    void SetUp() override { g_creation = {}; }

    NUXPtr<INUXClassFactory> Make() {
        NUXPtr<INUXClassFactory> factory;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one. After a failure the caller may therefore get a null pointer.
        EXPECT_EQ(CreateNUXClassFactory(CreateTestObject, IID_INUXClassFactory, factory.OutVoid()),
                  NUX_S_OK);
        return factory;
    }

    INUXComponentFactory* Host() {
        // Fetched on first use and then kept, so that later calls give the same pointer to compare
        // with g_creation.host.
        if (!m_host) NUXGetComponentFactory(IID_INUXComponentFactory, m_host.OutVoid());
        return m_host.Get();
    }

    NUXPtr<INUXComponentFactory> m_host;
};

TEST_F(ClassFactory, CreatedFactoryHoldsOnlyTheCallersReference) {
    // The count is static and covers more than this test's objects, so the checks compare with the
    // starting value and not with zero.
    const int32_t live = CNUXUnknown::LiveObjects();
    auto factory = Make();
    ASSERT_TRUE(factory);
    EXPECT_EQ(CNUXUnknown::LiveObjects(), live + 1);
    factory = nullptr;
    EXPECT_EQ(CNUXUnknown::LiveObjects(), live);
}

TEST_F(ClassFactory, CreationRefusesBadArgumentsAndUnknownInterfaces) {
    const int32_t live = CNUXUnknown::LiveObjects();
    // Starts as a non-null address, so the null checked below must have been written by a refused
    // call.
    void* out = &out;
    EXPECT_EQ(CreateNUXClassFactory(nullptr, IID_INUXClassFactory, &out), NUX_E_POINTER);
    EXPECT_EQ(CreateNUXClassFactory(CreateTestObject, IID_INUXClassFactory, nullptr),
              NUX_E_POINTER);
    EXPECT_EQ(CreateNUXClassFactory(CreateTestObject, IID_Other, &out), NUX_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CNUXUnknown::LiveObjects(), live);
}

TEST_F(ClassFactory, CreateInstanceHandsTheRequestToTheCreationFunction) {
    auto factory = Make();
    NUXPtr<INUXUnknown> object;
    ASSERT_EQ(factory->CreateInstance(Host(), nullptr, IID_INUXUnknown, object.OutVoid()),
              NUX_S_OK);
    EXPECT_TRUE(object);
    EXPECT_EQ(g_creation.host, Host());

    // The creation function's own failure has to reach the caller as the same code.
    g_creation.answer = NUX_E_OUTOFMEMORY;
    EXPECT_EQ(factory->CreateInstance(Host(), nullptr, IID_INUXUnknown, object.OutVoid()),
              NUX_E_OUTOFMEMORY);
}

TEST_F(ClassFactory, CreateInstanceChecksItsArguments) {
    auto factory = Make();
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, nullptr, IID_INUXUnknown, &out), NUX_E_POINTER);
    EXPECT_EQ(factory->CreateInstance(Host(), nullptr, IID_INUXUnknown, nullptr), NUX_E_POINTER);

    // Host, id and result pointer are all good here, which leaves the missing function as the
    // reason for the refusal.
    CNUXClassFactory withoutFunction(nullptr);
    EXPECT_EQ(withoutFunction.CreateInstance(Host(), nullptr, IID_INUXUnknown, &out),
              NUX_E_UNEXPECTED);
    EXPECT_EQ(g_creation.calls, 0);
}

TEST_F(ClassFactory, AggregationIsRefusedForAnyInterfaceButTheUnknown) {
    auto factory = Make();
    // A second factory plays the outer object, as any object with an unknown will do.
    NUXPtr<INUXClassFactory> outer = Make();
    void* out = &out;
    // An outer object owns the inner one through its private unknown, so a request that names an
    // outer object may ask for that id alone.
    EXPECT_EQ(factory->CreateInstance(Host(), outer.Get(), IID_Other, &out), NUX_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_creation.calls, 0);

    // Declared after outer and so released before it, while the outer object still exists.
    NUXPtr<INUXUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(Host(), outer.Get(), IID_INUXUnknown, inner.OutVoid()),
              NUX_S_OK);
    EXPECT_EQ(g_creation.outer, outer.Get());
}

TEST_F(ClassFactory, ExceptionOfTheCreationFunctionBecomesAResultCode) {
    auto factory = Make();
    void* out = nullptr;
    g_creation.raiseCode = true;
    EXPECT_EQ(factory->CreateInstance(Host(), nullptr, IID_INUXUnknown, &out), NUX_E_OUTOFMEMORY);
    // Must be cleared, or the int32_t would be thrown again and raiseOther never looked at.
    g_creation.raiseCode = false;
    g_creation.raiseOther = true;
    EXPECT_EQ(factory->CreateInstance(Host(), nullptr, IID_INUXUnknown, &out), NUX_E_UNEXPECTED);
    // One event for two exceptions: a thrown int32_t already tells the caller the reason, while
    // any other exception is reduced to NUX_E_UNEXPECTED and its text survives in the event alone.
    auto events = qelsim::CoreEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "boom");
}

// The way callback classes are registered: the host then makes them by class
// id through the registered factory.
TEST_F(ClassFactory, RegisteredClassIsCreatedByTheHostByClassId) {
    NUXPtr<INUXComponentRegistry> registry;
    ASSERT_EQ(NUXGetHostInterface(IID_INUXComponentRegistry, registry.OutVoid()), NUX_S_OK);
    NUXPtr<INUXComponentDefinition> definition;
    ASSERT_EQ(Host()->CreateComponent(CLSID_NUXComponentDefinition, nullptr,
                                      IID_INUXComponentDefinition, definition.OutVoid()),
              NUX_S_OK);
    ASSERT_EQ(definition->InitializeComponent(kClassId, NUXComponentKindID, 1, 0, kImplId,
                                              u"QT Progress Callback"),
              NUX_S_OK);
    ASSERT_EQ(registry->RegisterComponentDefinition(definition.Get()), NUX_S_OK);
    auto factory = Make();
    // The implementation id comes first here, whereas InitializeComponent takes the class id
    // first. Both have the same type, so swapped ids would still compile.
    ASSERT_EQ(registry->RegisterClassFactory(kImplId, kClassId, factory.Get()), NUX_S_OK);

    auto registered = qelsim::FindNuxRegisteredClass(kClassId);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->implClassId, kImplId);
    EXPECT_EQ(registered->displayName, u"QT Progress Callback");
    EXPECT_TRUE(registered->hasFactory);

    NUXPtr<INUXUnknown> object;
    ASSERT_EQ(Host()->CreateComponent(kClassId, nullptr, IID_INUXUnknown, object.OutVoid()),
              NUX_S_OK);
    EXPECT_TRUE(object);
    // The host was given only the class id; the one counted call shows that it went through the
    // registered factory.
    EXPECT_EQ(g_creation.calls, 1);
}

}  // namespace
