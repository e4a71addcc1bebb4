#pragma once

// The plug-in host's own component objects, on the stand-ins' object base;
// those the host made for its callers count as its live objects
// (qelsim::NuxLiveObjects).

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>

#include "nux/INUXClassFactory.h"
#include "nux/INUXComponentDefinition.h"
#include "nux/INUXComponentFactory.h"
#include "nux/INUXComponentRegistry.h"
#include "nux/INUXString.h"
#include "nux/INUXTraceSink.h"
#include "nux/INUXValue.h"
#include "nux/SimNux.h"
#include "sim/StandInObject.h"

namespace qelsim::detail {

template <>
struct InterfaceId<INUXClassFactory> {
    static constexpr _nuxUID value = IID_INUXClassFactory;
};
template <>
struct InterfaceId<INUXComponentFactory> {
    static constexpr _nuxUID value = IID_INUXComponentFactory;
};
template <>
struct InterfaceId<INUXComponentRegistry> {
    static constexpr _nuxUID value = IID_INUXComponentRegistry;
};
template <>
struct InterfaceId<INUXComponentDefinition> {
    static constexpr _nuxUID value = IID_INUXComponentDefinition;
};
template <>
struct InterfaceId<INUXTraceSink> {
    static constexpr _nuxUID value = IID_INUXTraceSink;
};
template <>
struct InterfaceId<INUXString> {
    static constexpr _nuxUID value = IID_INUXString;
};
template <>
struct InterfaceId<INUXValue> {
    static constexpr _nuxUID value = IID_INUXValue;
};

}  // namespace qelsim::detail

namespace qelsim::nuxsim {

// The objects that the host made for its callers (qelsim::NuxLiveObjects).
detail::LiveCounter& LiveObjects();

template <class First, class... Rest>
class SimObject : public detail::StandInObject<First, Rest...> {
public:
    // counted: whether the object counts as made for a caller.
    explicit SimObject(bool counted = true)
        : detail::StandInObject<First, Rest...>(counted ? &LiveObjects() : nullptr) {}
};

// Makes a new object and answers its interface iid, as a class factory does.
template <class Object, class... Args>
int32_t NewAndQuery(const _nuxUID& iid, void** out, Args&&... args) {
    if (!out) return NUX_E_POINTER;
    *out = nullptr;
    auto* object = new Object(std::forward<Args>(args)...);
    object->AddRef();
    int32_t result = object->QueryInterface(iid, out);
    object->Release();
    return result;
}

// The host's class factory of Object; each creation is one call of kind
// scripted, when given.
template <class Object>
class SimClassFactory : public SimObject<INUXClassFactory> {
public:
    explicit SimClassFactory(std::optional<NuxCall> scripted = std::nullopt)
        : SimObject(false), m_scripted(scripted) {}

    int32_t CreateInstance(INUXComponentFactory* host, INUXUnknown* outer, const _nuxUID& iid,
                           void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = nullptr;
        if (outer) return NUX_E_NOAGGREGATION;
        if (m_scripted) {
            if (auto result = TakeScripted(*m_scripted)) return *result;
        }
        return NewAndQuery<Object>(iid, out);
    }

private:
    std::optional<NuxCall> m_scripted;
};

}  // namespace qelsim::nuxsim
