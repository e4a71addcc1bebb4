#pragma once

// The plug-in host's registration interface: a system registers its own
// classes (definition and class factory) so that the host and other
// components can create them by class id.

#include "nux/INUXUnknown.h"

class INUXClassFactory;
class INUXComponentDefinition;

inline constexpr _nuxUID IID_INUXComponentRegistry =
    NUXUIDFromString("CF855126-8A38-46E2-8444-141252DBF8FB");

class INUXComponentRegistry : public INUXUnknown {
public:
    // Registering a class id again replaces the earlier definition.
    virtual int32_t RegisterComponentDefinition(INUXComponentDefinition* definition) = 0;
    // Registering an implementation class id again replaces the earlier factory.
    virtual int32_t RegisterClassFactory(const _nuxUID& implClassId, const _nuxUID& classId,
                                         INUXClassFactory* factory) = 0;

protected:
    ~INUXComponentRegistry() = default;
};
