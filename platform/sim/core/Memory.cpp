#include "core/Memory.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "qelsim/Memory.h"

#include "sim/Recorder.h"

namespace {

struct AllocationScript {
    int failAt = 0;
    int calls = 0;
};

qelsim::detail::Scripted<AllocationScript> g_script{AllocationScript{}};

// The live blocks are real memory, not recorded state: they outlive resets so
// that a block made in one test can still be disposed of later.
std::mutex g_liveMutex;
std::unordered_set<void*>& Live() {
    static std::unordered_set<void*> live;
    return live;
}

}  // namespace

void* NvNewPtr(size_t size) {
    bool fail = g_script.With([](AllocationScript& s) { return ++s.calls == s.failAt; });
    if (fail) return nullptr;
    void* block = std::calloc(1, size ? size : 1);
    if (!block) return nullptr;
    std::lock_guard lock(g_liveMutex);
    Live().insert(block);
    return block;
}

void NvDisposePtr(void* block) {
    if (!block) return;
    {
        std::lock_guard lock(g_liveMutex);
        if (Live().erase(block) == 0) {
            qelsim::ReportFault("NvDisposePtr of a block that NvNewPtr did not give");
            return;
        }
    }
    std::free(block);
}

namespace qelsim {

void FailAllocationAt(int n) {
    g_script.With([&](AllocationScript& s) { s.failAt = n; });
}

int AllocationCount() {
    return g_script.With([](AllocationScript& s) { return s.calls; });
}

size_t LiveAllocations() {
    std::lock_guard lock(g_liveMutex);
    return Live().size();
}

}  // namespace qelsim
