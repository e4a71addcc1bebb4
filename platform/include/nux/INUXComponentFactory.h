#pragma once

// The plug-in host's component factory: creates components by class id, looks
// up component definitions and class factories, and makes value objects.
// Reached through the plug-in host's entry functions (nux/NUXPluginHost.h).

#include "nux/INUXUnknown.h"

class INUXValue;

inline constexpr _nuxUID IID_INUXComponentFactory =
    NUXUIDFromString("382B6A96-7FD0-11D6-BCFE-00306542A024");

class INUXComponentFactory : public INUXUnknown {
public:
    // Makes an object of the registered class classId (aggregated in outer
    // when given) and stores its interface iid in *out.
    virtual int32_t CreateComponent(const _nuxUID& classId, INUXUnknown* outer, const _nuxUID& iid,
                                    void** out) = 0;
    // The registered definition of classId, as interface iid.
    virtual int32_t GetComponentDefinition(const _nuxUID& classId, const _nuxUID& iid,
                                           void** out) = 0;
    // The class factory registered for implementation class implClassId.
    virtual int32_t GetClassFactory(const _nuxUID& implClassId, const _nuxUID& iid, void** out) = 0;
    // A new, empty value object (iid IID_INUXValue).
    virtual int32_t CreateValue(const _nuxUID& iid, void** out) = 0;

protected:
    ~INUXComponentFactory() = default;
};
