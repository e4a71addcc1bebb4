#pragma once

// CNUXUnknown: the base of the component objects this system hands to
// plug-ins and wrapper components. It is reference counted and aggregatable:
// an aggregated object's interfaces forward QueryInterface, AddRef and
// Release to the outer object, which reaches the object itself through its
// private unknown.
//
// A derived class lists its interfaces first, then CNUXUnknown, forwards the
// three INUXUnknown operations with CNUX_FORWARD_UNKNOWN, and answers its
// interfaces in its own InternalQueryInterface.

#include <atomic>
#include <cstdint>

#include "nux/INUXUnknown.h"

class INUXComponentFactory;

class CNUXUnknown {
public:
    // The object's own INUXUnknown; its operations go to the owner's
    // Internal ones.
    class PrivateUnknown : public INUXUnknown {
    public:
        explicit PrivateUnknown(CNUXUnknown* owner) noexcept : mp_owner(owner) {}
        PrivateUnknown(const PrivateUnknown&) = delete;
        PrivateUnknown& operator=(const PrivateUnknown&) = delete;

        int32_t QueryInterface(const _nuxUID& iid, void** out) override;
        uint32_t AddRef() override;
        uint32_t Release() override;
        virtual ~PrivateUnknown() = default;

    private:
        CNUXUnknown* mp_owner;
    };

    CNUXUnknown() noexcept : CNUXUnknown(nullptr) {}
    // outer: the controlling object when aggregated, else null.
    explicit CNUXUnknown(INUXUnknown* outer) noexcept;
    CNUXUnknown(const CNUXUnknown&) = delete;
    CNUXUnknown& operator=(const CNUXUnknown&) = delete;

    // The slot order is the framework's: keep it.
    virtual ~CNUXUnknown();
    // Second stage of construction, run by creation functions; 0 here.
    virtual int32_t Initialize(INUXComponentFactory* host);
    // Runs when the last reference goes, before the object is deleted.
    virtual void FinalRelease();
    virtual void DeleteObject();
    // INUXUnknown only; a null out gives NUX_E_POINTER.
    virtual int32_t InternalQueryInterface(const _nuxUID& iid, void** out);
    virtual uint32_t InternalAddRef();
    virtual uint32_t InternalRelease();

    INUXUnknown* GetControllingUnknown() const noexcept { return mp_controllingUnknown; }

    // Component objects of this module alive in the process.
    static int32_t LiveObjects() noexcept;

private:
    std::atomic<uint32_t> m_refCount{0};
    INUXUnknown* mp_controllingUnknown;
    PrivateUnknown m_privateUnknown;
};

// The INUXUnknown operations of a derived class's interfaces: each forwards
// to the controlling unknown.
#define CNUX_FORWARD_UNKNOWN                                                 \
    int32_t QueryInterface(const _nuxUID& iid, void** out) override {        \
        return GetControllingUnknown()->QueryInterface(iid, out);            \
    }                                                                        \
    uint32_t AddRef() override { return GetControllingUnknown()->AddRef(); } \
    uint32_t Release() override { return GetControllingUnknown()->Release(); }
