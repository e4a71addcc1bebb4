#pragma once

// NUXPtr: the component framework's counted reference. It holds one reference
// of a component interface and gives it back when it is reset or destroyed.
// Using an empty one (-> or *) throws NUX_E_NULLOBJECT as an int32_t.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "nux/INUXUnknown.h"

template <class T>
class NUXPtr {
public:
    NUXPtr() noexcept = default;
    NUXPtr(std::nullptr_t) noexcept {}
    // Takes a reference of its own.
    explicit NUXPtr(T* object) noexcept : mp_object(object) {
        if (mp_object) mp_object->AddRef();
    }
    NUXPtr(const NUXPtr& other) noexcept : NUXPtr(other.mp_object) {}
    NUXPtr(NUXPtr&& other) noexcept : mp_object(other.Detach()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> NUXPtr(const NUXPtr<U>& other)
    noexcept : NUXPtr(static_cast<T*>(other.Get())) {}
    ~NUXPtr() { Release(); }

    NUXPtr& operator=(const NUXPtr& other) noexcept {
        Reset(other.mp_object);
        return *this;
    }
    NUXPtr& operator=(NUXPtr&& other) noexcept {
        if (this != &other) Attach(other.Detach());
        return *this;
    }
    NUXPtr& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }

    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    T* Get() const noexcept { return mp_object; }
    explicit operator bool() const noexcept { return mp_object != nullptr; }

    // Gives the reference back and leaves the pointer empty.
    void Release() noexcept {
        T* object = std::exchange(mp_object, nullptr);
        if (object) object->Release();
    }
    // Holds object with a new reference of its own.
    void Reset(T* object) noexcept {
        if (object) object->AddRef();
        Attach(object);
    }
    // Takes over a reference the caller already holds.
    void Attach(T* object) noexcept {
        T* old = std::exchange(mp_object, object);
        if (old) old->Release();
    }
    // Hands the reference over to the caller.
    T* Detach() noexcept { return std::exchange(mp_object, nullptr); }

    // For an out parameter T**: empties the pointer first, then the callee
    // stores an object whose reference the pointer takes over.
    T** Out() noexcept {
        Release();
        return &mp_object;
    }

    class VoidOut {
    public:
        explicit VoidOut(NUXPtr& owner) noexcept : m_owner(owner) {}
        VoidOut(const VoidOut&) = delete;
        VoidOut& operator=(const VoidOut&) = delete;
        ~VoidOut() { m_owner.Attach(static_cast<T*>(mp_value)); }
        operator void**() noexcept { return &mp_value; }

    private:
        NUXPtr& m_owner;
        void* mp_value = nullptr;
    };
    // The same for an out parameter void** (QueryInterface and the creation
    // functions): the pointer takes the object at the end of the call's
    // full expression.
    VoidOut OutVoid() noexcept {
        Release();
        return VoidOut(*this);
    }

    friend bool operator==(const NUXPtr& a, std::nullptr_t) noexcept { return !a.mp_object; }
    friend bool operator==(const NUXPtr& a, const NUXPtr& b) noexcept {
        return a.mp_object == b.mp_object;
    }

private:
    T* Checked() const {
        if (!mp_object) throw int32_t(NUX_E_NULLOBJECT);
        return mp_object;
    }

    T* mp_object = nullptr;
};
