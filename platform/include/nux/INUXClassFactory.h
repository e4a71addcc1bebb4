#pragma once

// A class factory: makes the objects of one implementation class.

#include "nux/INUXUnknown.h"

class INUXComponentFactory;

inline constexpr _nuxUID IID_INUXClassFactory =
    NUXUIDFromString("80996EEE-7FCF-11D6-ACA8-00306542A024");

// A class's creation function: makes an object for the host, aggregated in
// outer when that is given, and stores its interface iid in *out.
using NUXCreateFunction = int32_t (*)(INUXComponentFactory* host, INUXUnknown* outer,
                                      const _nuxUID& iid, void** out);

class INUXClassFactory : public INUXUnknown {
public:
    virtual int32_t CreateInstance(INUXComponentFactory* host, INUXUnknown* outer,
                                   const _nuxUID& iid, void** out) = 0;

protected:
    ~INUXClassFactory() = default;
};
