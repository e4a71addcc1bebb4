/*
 * Makes component objects through a plain creation function and reports misuse as result codes.
 * CreateNUXClassFactory builds the factory and queries it for the wanted interface; CreateInstance
 * then checks its arguments before it runs the function.
 */
#include "componentbase/CNUXClassFactory.h"

#include <new>

#include "base/ErrorBoundary.h"

int32_t CNUXClassFactory::CreateInstance(INUXComponentFactory* host, INUXUnknown* outer,
                                         const _nuxUID& iid, void** out) {
    if (!mp_create) return NUX_E_UNEXPECTED;
    if (!host || !out) return NUX_E_POINTER;
    *out = nullptr;
    // An aggregated object can hand its outer object only its private unknown.
    if (outer && !(iid == IID_INUXUnknown)) return NUX_E_NOAGGREGATION;
    return QEL_GUARD_RESULT([&] { return mp_create(host, outer, iid, out); });
}

int32_t CNUXClassFactory::InternalQueryInterface(const _nuxUID& iid, void** out) {
    if (!out) return NUX_E_POINTER;
    if (!(iid == IID_INUXClassFactory)) return CNUXUnknown::InternalQueryInterface(iid, out);
    *out = static_cast<INUXClassFactory*>(this);
    InternalAddRef();
    return NUX_S_OK;
}

int32_t CreateNUXClassFactory(NUXCreateFunction create, const _nuxUID& iid, void** out) {
    if (!create || !out) return NUX_E_POINTER;
    *out = nullptr;
    auto* factory = new (std::nothrow) CNUXClassFactory(create);
    if (!factory) return NUX_E_OUTOFMEMORY;
    // The count starts at zero. This temporary reference keeps the factory alive through the
    // query, and the release below deletes it if the query failed.
    factory->InternalAddRef();
    int32_t result = factory->InternalQueryInterface(iid, out);
    factory->InternalRelease();
    return result;
}
