#pragma once

// The base of the stand-ins' component objects: one reference count,
// QueryInterface over the interfaces listed (those with an InterfaceId), and
// the object counted live under its kind's counter while it exists.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <atomic>
#include <cstdint>

#include "nux/INUXUnknown.h"
#include "sim/Kit.h"

namespace qelsim::detail {

// The interface id of I, given by each stand-in for the interfaces its
// objects answer: template <> struct InterfaceId<I> { static constexpr _nuxUID value = ...; };
template <class I>
struct InterfaceId;

template <class I>
concept HasInterfaceId = requires { InterfaceId<I>::value; };

template <class First, class... Rest>
class StandInObject : public First, public Rest... {
public:
    // counter: the kind the object is counted under (null: not counted).
    explicit StandInObject(LiveCounter* counter) : m_counter(counter) {
        if (m_counter) m_counter->Up();
    }
    StandInObject(const StandInObject&) = delete;
    StandInObject& operator=(const StandInObject&) = delete;
    virtual ~StandInObject() {
        if (m_counter) m_counter->Down();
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
        const uint32_t left = --m_refs;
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
        if constexpr (HasInterfaceId<I>) {
            if (iid == InterfaceId<I>::value) return static_cast<I*>(this);
        }
        return nullptr;
    }

    std::atomic<uint32_t> m_refs{0};
    LiveCounter* m_counter;
};

}  // namespace qelsim::detail
