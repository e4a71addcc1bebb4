/*
 * Maps handle numbers to shared kernel objects under one mutex. AddHandle gives out the number,
 * FindHandle shares the object, and TakeHandleIf removes the entry and passes its share to the
 * caller.
 */
#include "win/Handles.h"

#include <mutex>
#include <unordered_map>

#include "qelsim/Win.h"

namespace winsim {
namespace {

struct Table {
    std::mutex mutex;
    uintptr_t next = 1;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

Table& table() {
    static Table t;
    return t;
}

// Handles are multiples of 4, as Windows gives them, and never reused; key 0
// names nothing.
uintptr_t keyOf(HANDLE handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    // Handle 8 gives key 2. Handle 6 is no multiple of 4 and gives 0, which is never in the table
    // because keys start at 1.
    return (value & 3) != 0 ? 0 : value >> 2;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(table().mutex);
    const uintptr_t key = table().next++;
    table().objects.emplace(key, std::move(object));
    return reinterpret_cast<HANDLE>(key << 2);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    std::lock_guard lock(table().mutex);
    const auto it = table().objects.find(keyOf(handle));
    // The caller's share keeps the object alive even if another thread takes the handle out
    // meanwhile.
    return it == table().objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> TakeHandleIf(HANDLE handle,
                                           const std::function<bool(const KernelObject&)>& test) {
    std::lock_guard lock(table().mutex);
    const auto it = table().objects.find(keyOf(handle));
    // The test runs under the table's lock, so it must not call back into the table.
    if (it == table().objects.end() || !test(*it->second)) return nullptr;
    auto object = std::move(it->second);
    table().objects.erase(it);
    return object;
}

}  // namespace winsim

size_t qelsim::OpenHandleCount() {
    std::lock_guard lock(winsim::table().mutex);
    return winsim::table().objects.size();
}
