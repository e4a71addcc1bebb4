#include "core/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "qelsim/Memory.h"

#include "sim/Kit.h"

namespace {

constexpr const char* kComponent = "core";
constexpr const char* kAllocation = "NvNewPtr";  // NvNewPtr and NvNewAlignedPtr

// The live blocks are real memory, not recorded state: they outlive resets so
// that a block made in one test can still be disposed of later.
std::mutex g_liveMutex;
std::unordered_set<void*>& Live() {
    static std::unordered_set<void*> live;
    return live;
}

}  // namespace

namespace {

bool AllocationShouldFail() { return qelsim::detail::CountCall(kComponent, kAllocation).has_value(); }

void* Track(void* block) {
    if (!block) return nullptr;
    std::lock_guard lock(g_liveMutex);
    Live().insert(block);
    return block;
}

}  // namespace

void* NvNewPtr(size_t size) {
    if (AllocationShouldFail()) return nullptr;
    return Track(std::calloc(1, size ? size : 1));
}

void* NvNewAlignedPtr(size_t size, size_t alignment) {
    if (AllocationShouldFail()) return nullptr;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    alignment = alignment < sizeof(void*) ? sizeof(void*) : alignment;
    if (size > SIZE_MAX - alignment) return nullptr;
    // aligned_alloc wants a whole number of alignments.
    const size_t rounded = (std::max<size_t>(size, 1) + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded);
    if (block) std::memset(block, 0, rounded);
    return Track(block);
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
    PlanFault(kComponent, kAllocation, n > 0 ? uint32_t(n) : 0, {}, FaultCounting::SinceReset);
}

int AllocationCount() { return int(CallCount(kComponent, kAllocation)); }

size_t LiveAllocations() {
    std::lock_guard lock(g_liveMutex);
    return Live().size();
}

}  // namespace qelsim
