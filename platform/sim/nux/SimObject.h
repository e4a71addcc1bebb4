#pragma once

// The stand-ins' own component objects: one reference count, QueryInterface
// over the interfaces listed, and a count of the live objects that the host
// made for its callers (qelsim::NuxLiveObjects).

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <atomic>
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

namespace qelsim::nuxsim {

template <class I>
struct SimIID;
template <>
struct SimIID<INUXClassFactory> {
    static constexpr _nuxUID value = IID_INUXClassFactory;
};
template <>
struct SimIID<INUXComponentFactory> {
    static constexpr _nuxUID value = IID_INUXComponentFactory;
};
template <>
struct SimIID<INUXComponentRegistry> {
    static constexpr _nuxUID value = IID_INUXComponentRegistry;
};
template <>
struct SimIID<INUXComponentDefinition> {
    static constexpr _nuxUID value = IID_INUXComponentDefinition;
};
template <>
struct SimIID<INUXTraceSink> {
    static constexpr _nuxUID value = IID_INUXTraceSink;
};
template <>
struct SimIID<INUXString> {
    static constexpr _nuxUID value = IID_INUXString;
};
template <>
struct SimIID<INUXValue> {
    static constexpr _nuxUID value = IID_INUXValue;
};

template <class I>
concept HasSimIID = requires {
    SimIID<I>::value;
};

std::atomic<int32_t>& LiveObjects();

template <class First, class... Rest>
class SimObject : public First, public Rest... {
public:
    // counted: whether the object counts as made for a caller.
    explicit SimObject(bool counted = true) : m_counted(counted) {
        if (m_counted) ++LiveObjects();
    }
    SimObject(const SimObject&) = delete;
    SimObject& operator=(const SimObject&) = delete;
    virtual ~SimObject() {
        if (m_counted) --LiveObjects();
    }

    int32_t QueryInterface(const _nuxUID& iid, void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = FindInterface(iid);
        if (!*out) return NUX_E_NOINTERFACE;
        AddRef();
        return NUX_S_OK;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        uint32_t left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    uint32_t References() const { return m_refs.load(); }

protected:
    virtual void* FindInterface(const _nuxUID& iid) {
        if (iid == IID_INUXUnknown) return static_cast<First*>(this);
        void* found = Match<First>(iid);
        ((found = found ? found : Match<Rest>(iid)), ...);
        return found;
    }

private:
    template <class I>
    void* Match(const _nuxUID& iid) {
        if constexpr (HasSimIID<I>) {
            if (iid == SimIID<I>::value) return static_cast<I*>(this);
        }
        return nullptr;
    }

    std::atomic<uint32_t> m_refs{0};
    bool m_counted;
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
