#pragma once

// The base interface of every component-framework object. Objects live by
// their reference counts; they are never deleted through an interface.

#include <cstdint>

#include "nux/NUXResult.h"
#include "nux/NUXUID.h"

inline constexpr _nuxUID IID_INUXUnknown = NUXUIDFromString("00000000-0000-0000-C000-000000000046");

class INUXUnknown {
public:
    // Stores the interface iid of the object, with a reference added, in *out
    // (null and a failure code when the object has none).
    virtual int32_t QueryInterface(const _nuxUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~INUXUnknown() = default;
};
