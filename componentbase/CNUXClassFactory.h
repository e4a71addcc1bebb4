#pragma once

// CNUXClassFactory: a class factory around a creation function, so that the
// plug-in host can make this system's objects by class id.

#include "nux/INUXClassFactory.h"

#include "componentbase/CNUXUnknown.h"

class CNUXClassFactory : public INUXClassFactory, public CNUXUnknown {
public:
    explicit CNUXClassFactory(NUXCreateFunction create) noexcept : mp_create(create) {}

    CNUX_FORWARD_UNKNOWN

    int32_t CreateInstance(INUXComponentFactory* host, INUXUnknown* outer, const _nuxUID& iid,
                           void** out) override;
    int32_t InternalQueryInterface(const _nuxUID& iid, void** out) override;

private:
    NUXCreateFunction mp_create;
};

// A new class factory around create, answered as interface iid in *out.
int32_t CreateNUXClassFactory(NUXCreateFunction create, const _nuxUID& iid, void** out);
