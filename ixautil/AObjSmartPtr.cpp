#include "core/XError.h"
#include "engine/AObject.h"

#include "base/ErrorBoundary.h"

void AObjSmartPtr::Release() noexcept {
    if (!mp_object) return;
    AObject* object = mp_object;
    mp_object = nullptr;
    // Logged by the guard; a release never fails its caller.
    QEL_GUARD([&] { object->Dispose(); });
}

void AObjSmartPtr::RaisePointeeNull() { +XError("AOBJSMARTPTR_POINTEE_NULL"); }
