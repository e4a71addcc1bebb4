/*
 * Checks the list kept by ZQ_AAFClips: its index and null checks, its behaviour when memory runs
 * out, and the closing and releasing of its files. Each test starts with two files, "a" and "b".
 * To make an allocation fail at a chosen moment, the global operator new is replaced for the whole
 * test program and obeys g_failNextNew. What happens to the files is read from the events that
 * qelsim records.
 */
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "nux/INUXClassFactory.h"
#include "qelsim/Ixa.h"

#include "componentbase/ZQ_AAFClips.h"

namespace {
// Armed, the next allocation through the global operator new fails.
std::atomic<bool> g_failNextNew{false};
}  // namespace

void* operator new(std::size_t size) {
    // The exchange reads and disarms in one atomic step, so exactly one allocation fails,
    // whichever thread makes it.
    if (g_failNextNew.exchange(false)) throw std::bad_alloc();
    // A request for 0 bytes must still give a non-null pointer, which malloc(0) does not promise,
    // so it becomes 1 byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Obeys the same flag, but this form may not throw and reports the failure as null.
    if (g_failNextNew.exchange(false)) return nullptr;
    return std::malloc(size ? size : 1);
}
// Not inlined: the compiler would see free() given what new answered.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// The memory comes from malloc, so the sized and nothrow forms must end in free as well.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using Events = std::vector<std::string>;

class AAFClips : public testing::Test {
protected:
    void SetUp() override {
        m_clips = ZQ_AAFClips::New();
        for (const char* name : {"a", "b"}) {
            // The temporary pointer is gone after this statement, so the list must hold a
            // reference of its own.
            ASSERT_EQ(m_clips->AddItem(qelsim::MakeAAFFile(name).Get()), NUX_S_OK);
        }
    }
    NUXPtr<ZQ_AAFClips> m_clips;
};

TEST_F(AAFClips, IndexAtOrPastTheCountIsOutOfRange) {
    IAAFFile* file = nullptr;
    EXPECT_EQ(m_clips->GetCount(), 2u);
    // With two items the valid indexes are 0 and 1, so 2 is the first one refused. An empty list
    // refuses even 0.
    EXPECT_EQ(m_clips->GetItem(m_clips->GetCount(), &file), NUX_E_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(ZQ_AAFClips::New()->GetItem(0, &file), NUX_E_INDEX_OUT_OF_RANGE);
}

TEST_F(AAFClips, NullResultPointerAnswersPointerError) {
    EXPECT_EQ(m_clips->GetItem(0, nullptr), NUX_E_POINTER);
    EXPECT_EQ(m_clips->AddItem(nullptr), NUX_E_POINTER);
}

TEST_F(AAFClips, AllocationFailureAnswersOutOfMemoryAndKeepsTheList) {
    NUXPtr<IAAFFile> file = qelsim::MakeAAFFile("c");
    // Two items fill the vector's storage: the third needs a new block.
    ASSERT_EQ(m_clips->GetCount(), 2u);
    int32_t result = NUX_S_OK;
    // Armed just before the call and cleared right after it, ahead of the checks, which may
    // allocate and would otherwise meet the failure meant for AddItem.
    g_failNextNew = true;
    result = m_clips->AddItem(file.Get());
    g_failNextNew = false;
    EXPECT_EQ(result, NUX_E_OUTOFMEMORY);
    EXPECT_EQ(m_clips->GetCount(), 2u);
    EXPECT_EQ(m_clips->AddItem(file.Get()), NUX_S_OK);
    EXPECT_EQ(m_clips->GetCount(), 3u);
}

TEST_F(AAFClips, ItemsAreClosedThenReleasedWhenTheListGoes) {
    NUXPtr<IAAFFile> kept;
    IXA::IAAFClips* asClips = m_clips.Get();
    // This extra reference to "b" lets the test tell closing from destroying.
    ASSERT_EQ(asClips->GetItem(1, kept.Out()), NUX_S_OK);
    m_clips = nullptr;
    // Nobody else holds "a", so it is closed and destroyed before "b" is reached. "b" is closed
    // too, but lives until kept lets go.
    EXPECT_EQ(qelsim::AAFFileEvents(), (Events{"Close a", "Destroy a", "Close b"}));
    kept = nullptr;
    EXPECT_EQ(qelsim::AAFFileEvents().back(), "Destroy b");
}

TEST_F(AAFClips, BothInterfacesAnswerTheSameListAndAreNotFoundByQuery) {
    IXA::IAAFSequences* asSequences = m_clips.Get();
    NUXPtr<IAAFFile> first;
    ASSERT_EQ(asSequences->GetMetadata(0, first.Out()), NUX_S_OK);
    EXPECT_EQ(asSequences->GetCount(), 2u);

    void* out = nullptr;
    EXPECT_EQ(m_clips->QueryInterface(IID_INUXUnknown, &out), NUX_S_OK);
    // Gives back the query's reference, without which the list would outlive m_clips.
    static_cast<INUXUnknown*>(out)->Release();
    EXPECT_EQ(m_clips->QueryInterface(IID_INUXClassFactory, &out), NUX_E_NOINTERFACE);
}

}  // namespace
