#pragma once

// AObject: the base of the engine's objects. An engine object ends its life
// through Dispose, never through delete from outside.
//
// AObjSmartPtr: holds one engine object and disposes of it when released or
// destroyed. Its Release is the module's own (it logs, and never passes on,
// an error of the disposal), so only module code holds AObjSmartPtrs.
// AObjPtr<T> is the same for an object of a known type; reaching through an
// empty one raises the XError "AOBJSMARTPTR_POINTEE_NULL".

class AObject {
public:
    AObject();
    AObject(const AObject&) = delete;
    AObject& operator=(const AObject&) = delete;

    // Ends the object's life; may raise.
    virtual void Dispose() { delete this; }

protected:
    virtual ~AObject();
};

class AObjSmartPtr {
public:
    AObjSmartPtr() noexcept = default;
    explicit AObjSmartPtr(AObject* object) noexcept : mp_object(object) {}
    AObjSmartPtr(const AObjSmartPtr&) = delete;
    AObjSmartPtr& operator=(const AObjSmartPtr&) = delete;
    AObjSmartPtr(AObjSmartPtr&& other) noexcept : mp_object(other.Detach()) {}
    AObjSmartPtr& operator=(AObjSmartPtr&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    ~AObjSmartPtr() { Release(); }

    AObject* Get() const noexcept { return mp_object; }
    explicit operator bool() const noexcept { return mp_object != nullptr; }

    // Disposes of the object held before and holds object.
    void Reset(AObject* object) noexcept {
        Release();
        mp_object = object;
    }
    AObject* Detach() noexcept {
        AObject* object = mp_object;
        mp_object = nullptr;
        return object;
    }

    // Empties the pointer, then disposes of the object it held (nothing when
    // empty). An error of the disposal is logged and not passed on.
    void Release() noexcept;

    // Raises the XError "AOBJSMARTPTR_POINTEE_NULL".
    [[noreturn]] static void RaisePointeeNull();

protected:
    AObject* mp_object = nullptr;
};

template <class T>
class AObjPtr : public AObjSmartPtr {
public:
    AObjPtr() noexcept = default;
    explicit AObjPtr(T* object) noexcept : AObjSmartPtr(object) {}

    T* Get() const noexcept { return static_cast<T*>(mp_object); }
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }

    void Reset(T* object) noexcept { AObjSmartPtr::Reset(object); }
    T* Detach() noexcept { return static_cast<T*>(AObjSmartPtr::Detach()); }

private:
    T* Checked() const {
        if (mp_object == nullptr) RaisePointeeNull();
        return Get();
    }
};
