/*
 * Checks counting, interface queries and aggregation in CNUXUnknown, using a small class with one
 * interface of its own. A new object has a count of zero, so a test takes a reference before it
 * releases one. The public calls go to the controlling unknown and the Internal ones to the object
 * itself; the two differ only when there is an outer object. Each test object reports its end to a
 * Lifecycle on the test's stack.
 */
#include <gtest/gtest.h>

#include "componentbase/CNUXUnknown.h"

namespace {

constexpr _nuxUID IID_ITestThing = NUXUIDFromString("0B8C5E2A-1F40-4E3B-9C6D-7A8B9C0D1E2F");

class ITestThing : public INUXUnknown {
public:
    virtual int32_t Poke() = 0;

protected:
    ~ITestThing() = default;
};

// Kept outside the object, as it is read after the object has deleted itself. It must outlive the
// object, which holds it by reference.
struct Lifecycle {
    int finalReleases = 0;
    int destructions = 0;
};

class CTestThing : public ITestThing, public CNUXUnknown {
public:
    CTestThing(Lifecycle& lifecycle, INUXUnknown* outer = nullptr)
        : CNUXUnknown(outer), m_lifecycle(lifecycle) {}
    ~CTestThing() override { ++m_lifecycle.destructions; }

    // Sends the public unknown calls to the controlling unknown: the object itself, or the outer
    // object if one was given.
    CNUX_FORWARD_UNKNOWN

    int32_t Poke() override { return 42; }
    void FinalRelease() override { ++m_lifecycle.finalReleases; }
    // The result has to be made from the interface that was asked for, since the caller casts the
    // void pointer straight back to that type and the object has two bases.
    int32_t InternalQueryInterface(const _nuxUID& iid, void** out) override {
        if (!out) return NUX_E_POINTER;
        if (!(iid == IID_ITestThing)) return CNUXUnknown::InternalQueryInterface(iid, out);
        *out = static_cast<ITestThing*>(this);
        InternalAddRef();
        return NUX_S_OK;
    }

private:
    Lifecycle& m_lifecycle;
};

TEST(CNUXUnknown, LastReleaseRunsTheFinalReleaseAndDeletesOnce) {
    const int32_t live = CNUXUnknown::LiveObjects();
    Lifecycle lifecycle;
    auto* thing = new CTestThing(lifecycle);
    EXPECT_EQ(CNUXUnknown::LiveObjects(), live + 1);
    EXPECT_EQ(thing->AddRef(), 1u);
    EXPECT_EQ(thing->AddRef(), 2u);
    EXPECT_EQ(thing->Release(), 1u);
    EXPECT_EQ(lifecycle.destructions, 0);
    // The count ran 1, 2, 1 and now 0, and only this last step ends the object. From here on thing
    // is dangling and just the lifecycle may be read.
    EXPECT_EQ(thing->Release(), 0u);
    EXPECT_EQ(lifecycle.finalReleases, 1);
    EXPECT_EQ(lifecycle.destructions, 1);
    EXPECT_EQ(CNUXUnknown::LiveObjects(), live);
}

TEST(CNUXUnknown, QueryAnswersItsInterfacesWithAReference) {
    Lifecycle lifecycle;
    auto* thing = new CTestThing(lifecycle);
    thing->AddRef();

    void* out = nullptr;
    ASSERT_EQ(thing->QueryInterface(IID_INUXUnknown, &out), NUX_S_OK);
    auto* unknown = static_cast<INUXUnknown*>(out);
    EXPECT_EQ(unknown->AddRef(), 3u);  // the query's reference, and this one
    // Two releases take the count from 3 back to 1, the test's own reference.
    unknown->Release();
    unknown->Release();

    ASSERT_EQ(thing->QueryInterface(IID_ITestThing, &out), NUX_S_OK);
    EXPECT_EQ(static_cast<ITestThing*>(out)->Poke(), 42);
    static_cast<ITestThing*>(out)->Release();

    // The id is compared whole: the last byte alone tells it apart.
    _nuxUID almost = IID_INUXUnknown;
    almost.Data4[7] ^= 1;
    out = thing;
    EXPECT_EQ(thing->QueryInterface(almost, &out), NUX_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    thing->Release();
    EXPECT_EQ(lifecycle.destructions, 1);
}

TEST(CNUXUnknown, NullResultPointerAnswersPointerError) {
    Lifecycle lifecycle;
    // Lives on the stack, so its count must never go up and back to zero, which would delete it.
    // Both queries are refused before a reference is taken.
    CTestThing thing(lifecycle);
    // The qualified name skips the override in CTestThing, whose own null check would otherwise
    // answer first.
    EXPECT_EQ(thing.CNUXUnknown::InternalQueryInterface(IID_INUXUnknown, nullptr), NUX_E_POINTER);
    EXPECT_EQ(thing.QueryInterface(IID_ITestThing, nullptr), NUX_E_POINTER);
}

TEST(CNUXUnknown, AggregatedObjectForwardsToItsOuterObject) {
    Lifecycle outerLife;
    Lifecycle innerLife;
    auto* outer = new CTestThing(outerLife);
    outer->AddRef();
    auto* inner = new CTestThing(innerLife, outer);
    EXPECT_EQ(inner->GetControllingUnknown(), outer);

    // The outer object holds the inner one through its private unknown.
    void* privateOut = nullptr;
    // Not forwarded, so this gives the inner object's own unknown. Its reference is the only one
    // on the inner count, which is why one release further down deletes the inner object.
    ASSERT_EQ(inner->InternalQueryInterface(IID_INUXUnknown, &privateOut), NUX_S_OK);
    auto* innerPrivate = static_cast<INUXUnknown*>(privateOut);
    EXPECT_NE(static_cast<void*>(innerPrivate), static_cast<void*>(outer));

    // The inner object's interface counts on the outer object.
    EXPECT_EQ(inner->AddRef(), 2u);
    EXPECT_EQ(inner->Release(), 1u);
    void* out = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_ITestThing, &out), NUX_S_OK);
    EXPECT_EQ(out, static_cast<ITestThing*>(outer));
    static_cast<ITestThing*>(out)->Release();

    // The inner object goes first, while the outer one that its public calls lead to still exists.
    innerPrivate->Release();
    EXPECT_EQ(innerLife.destructions, 1);
    EXPECT_EQ(outerLife.destructions, 0);
    outer->Release();
    EXPECT_EQ(outerLife.destructions, 1);
}

}  // namespace
