/*
 * Counts references for component objects and deletes each one when its last reference goes. The
 * private unknown passes its calls to the Internal methods, which derived classes can override,
 * while a process-wide counter follows construction and destruction.
 */
#include "componentbase/CNUXUnknown.h"

namespace {

std::atomic<int32_t> g_liveObjects{0};

}  // namespace

int32_t CNUXUnknown::PrivateUnknown::QueryInterface(const _nuxUID& iid, void** out) {
    return mp_owner->InternalQueryInterface(iid, out);
}

uint32_t CNUXUnknown::PrivateUnknown::AddRef() { return mp_owner->InternalAddRef(); }

uint32_t CNUXUnknown::PrivateUnknown::Release() { return mp_owner->InternalRelease(); }

// Without an outer object the private unknown is the controlling one. Only its address is taken
// here, before it is constructed.
CNUXUnknown::CNUXUnknown(INUXUnknown* outer) noexcept
    : mp_controllingUnknown(outer ? outer : &m_privateUnknown), m_privateUnknown(this) {
    ++g_liveObjects;
}

CNUXUnknown::~CNUXUnknown() { --g_liveObjects; }

int32_t CNUXUnknown::Initialize(INUXComponentFactory*) { return NUX_S_OK; }

void CNUXUnknown::FinalRelease() {}

void CNUXUnknown::DeleteObject() { delete this; }

int32_t CNUXUnknown::InternalQueryInterface(const _nuxUID& iid, void** out) {
    if (!out) return NUX_E_POINTER;
    *out = nullptr;
    if (!(iid == IID_INUXUnknown)) return NUX_E_NOINTERFACE;
    *out = &m_privateUnknown;
    m_privateUnknown.AddRef();
    return NUX_S_OK;
}

uint32_t CNUXUnknown::InternalAddRef() { return ++m_refCount; }

uint32_t CNUXUnknown::InternalRelease() {
    // Test the value the atomic decrement returned: rereading m_refCount could let two threads
    // both see zero.
    uint32_t left = --m_refCount;
    if (left != 0) return left;
    FinalRelease();
    DeleteObject();
    return 0;
}

int32_t CNUXUnknown::LiveObjects() noexcept { return g_liveObjects.load(); }
