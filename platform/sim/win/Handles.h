#pragma once

// The table of kernel handles. A handle is a number that names an object in
// the table, never its address, so a stale or made-up handle finds nothing.
// Internal to the stand-in layer.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <functional>
#include <memory>

#include "win/WinTypes.h"

namespace winsim {

struct KernelObject {
    virtual ~KernelObject() = default;
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// Removes the handle when its object passes the test; answers the object so
// that it dies outside the table's lock.
std::shared_ptr<KernelObject> TakeHandleIf(HANDLE handle,
                                           const std::function<bool(const KernelObject&)>& test);

template <class T>
std::shared_ptr<T> FindHandleOf(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

template <class T>
std::shared_ptr<T> TakeHandleOf(HANDLE handle) {
    return std::static_pointer_cast<T>(TakeHandleIf(
        handle, [](const KernelObject& o) { return dynamic_cast<const T*>(&o) != nullptr; }));
}

}  // namespace winsim
