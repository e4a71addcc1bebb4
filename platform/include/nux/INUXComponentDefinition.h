#pragma once

// A component definition: what the plug-in host knows of a class (its class
// id, kind, implementation class and display name), read as attributes. A new
// one is made with CLSID_NUXComponentDefinition and registered through
// INUXComponentRegistry.

#include "nux/INUXUnknown.h"

class INUXValue;

inline constexpr _nuxUID IID_INUXComponentDefinition =
    NUXUIDFromString("1718A226-7FD0-11D6-BD1D-00306542A024");
inline constexpr _nuxUID CLSID_NUXComponentDefinition =
    NUXUIDFromString("6C422BFA-70E5-11D6-8CDD-0030658A6504");
// Attribute: the implementation class id (a NUXTypeID_UID value), the key of
// the class factory that makes the component.
inline constexpr _nuxUID NUXAttrID_ImplementationClassID =
    NUXUIDFromString("2FBF0363-7FD3-11D6-8797-00306542A024");
// The component kind this system registers its classes with.
inline constexpr _nuxUID NUXComponentKindID =
    NUXUIDFromString("A911BB00-76B4-11D5-9BA2-8E1ADD2D2A27");

class INUXComponentDefinition : public INUXUnknown {
public:
    virtual int32_t InitializeComponent(const _nuxUID& classId, const _nuxUID& kind,
                                        uint32_t version, uint32_t flags,
                                        const _nuxUID& implClassId,
                                        const char16_t* displayName) = 0;
    virtual int32_t GetClassID(_nuxUID* classId) = 0;
    // A new value object holding the attribute; NUX_E_INVALIDARG for an
    // attribute the definition does not have.
    virtual int32_t GetAttribute(const _nuxUID& attributeId, INUXValue** value) = 0;

protected:
    ~INUXComponentDefinition() = default;
};
