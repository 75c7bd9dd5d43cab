// The engine's smart pointer and the owning pointer that feeds it.
//
// A ref_ptr shares a holder (ref_object_base) with its copies; the holder
// counts strong and all references and destroys the object in its own way
// (Release for counted objects, delete, or array delete) when the last strong
// reference goes. A com_ref_object adds exactly one reference to the counted
// object however many ref_ptr copies share it.
//
// Objects that come out of the interface manager are always written as
// IUnknown* into a holder; a ref_ptr<T> turns that back into T* with a
// static downcast, so T must derive from IUnknown along a single path.
//
// The holder's counts are plain integers: copies of one ref_ptr belong to one
// thread. To share a counted object across threads, give each thread's
// pointer a holder of its own (ResetCom), whose AddRef is atomic.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kernel/unknown.h"

class ref_object_base {
public:
    ref_object_base() = default;
    explicit ref_object_base(void* object) : m_object(object) {}
    virtual ~ref_object_base() = default;

    // Destroys the held object in the holder kind's way and forgets it.
    virtual void DestroyObject() = 0;
    virtual void* GetObject() { return m_object; }

    void** ObjectAddress() { return &m_object; }

    std::int32_t strong = 0;
    std::int32_t total = 0;
    bool owns = false;

protected:
    void* m_object = nullptr;

    ref_object_base(const ref_object_base&) = delete;
    ref_object_base& operator=(const ref_object_base&) = delete;
};

// Holds a counted object (stored as IUnknown*); destroys it by Release.
class com_ref_object final : public ref_object_base {
public:
    explicit com_ref_object(IUnknown* object = nullptr) : ref_object_base(object) {}
    void DestroyObject() override {
        if (!m_object) return;
        IUnknown* object = static_cast<IUnknown*>(m_object);
        m_object = nullptr;
        object->Release();
    }
};

// Holds a plain object; destroys it with delete as a T.
template <class T>
class nonarray_ref_object final : public ref_object_base {
public:
    explicit nonarray_ref_object(T* object) : ref_object_base(object) {}
    void DestroyObject() override {
        if (!m_object) return;
        T* object = static_cast<T*>(m_object);
        m_object = nullptr;
        delete object;
    }
};

// Holds an array; destroys it with array delete.
template <class T>
class array_ref_object final : public ref_object_base {
public:
    explicit array_ref_object(T* object) : ref_object_base(object) {}
    void DestroyObject() override {
        if (!m_object) return;
        T* object = static_cast<T*>(m_object);
        m_object = nullptr;
        delete[] object;
    }
};

class ref_ptr_base {
public:
    virtual ~ref_ptr_base() = default;

    // Drops this reference: the object goes with the last strong reference
    // (when the holder owns it), then the holder with the last reference.
    void Reset() {
        // The pointer is emptied before the object goes: the object's
        // destructor may reach this very pointer (a static holder, a parent's
        // member) and must find it empty rather than half-released.
        ref_object_base* holder = m_holder;
        if (!holder) return;
        const bool weak = m_weak;
        m_holder = nullptr;
        m_weak = false;
        ClearRaw();

        if (!weak && holder->strong > 0) --holder->strong;
        --holder->total;
        if (holder->strong == 0 && holder->owns) {
            // A weak sharer reset from inside the object's destructor must not
            // free the holder under our feet.
            ++holder->total;
            holder->DestroyObject();
            --holder->total;
        }
        if (holder->total == 0) delete holder;
    }

    bool IsWeak() const { return m_weak; }
    ref_object_base* Holder() const { return m_holder; }

protected:
    // Tests make weak references, which the engine itself never does.
    friend struct RefPtrTestAccess;

    ref_ptr_base() = default;

    bool HolderHasObject() const {
        return m_holder && m_holder->total > 0 && m_holder->GetObject() != nullptr;
    }

    // Takes the holder with one fresh strong reference.
    void TakeHolder(ref_object_base* holder, bool owns) {
        m_holder = holder;
        m_holder->strong = 1;
        m_holder->total = 1;
        m_holder->owns = owns;
        m_weak = false;
    }

    // Shares the source's holder (the copy algorithm's second and third steps).
    void ShareHolder(ref_object_base* holder, bool weak) {
        m_holder = holder;
        m_weak = weak;
        if (m_holder) {
            if (!m_weak) ++m_holder->strong;
            ++m_holder->total;
        }
    }

    virtual void ClearRaw() = 0;

    ref_object_base* m_holder = nullptr;
    bool m_weak = false;
};

template <class T>
class ptr_holder;

template <class T>
class ref_ptr final : public ref_ptr_base {
    template <class U>
    friend class ref_ptr;

public:
    ref_ptr() = default;
    ~ref_ptr() override { Reset(); }

    ref_ptr(const ref_ptr& other) { CopyFrom(other); }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr(const ref_ptr<U>& other) {
        CopyFrom(other);
    }

    ref_ptr(ref_ptr&& other) noexcept { MoveFrom(other); }

    // Takes a fresh plain object from its maker.
    ref_ptr(ptr_holder<T> holder) { Attach(holder.release(), true, nullptr); }

    // Assignments take the new reference before dropping the old one: the
    // source may live inside the object this pointer releases
    // (p = p->parent).
    ref_ptr& operator=(const ref_ptr& other) {
        if (&other == this) return *this;
        ref_ptr copy(other);
        Reset();
        MoveFrom(copy);
        return *this;
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr& operator=(const ref_ptr<U>& other) {
        ref_ptr copy(other);
        Reset();
        MoveFrom(copy);
        return *this;
    }

    ref_ptr& operator=(ref_ptr&& other) noexcept {
        if (&other == this) return *this;
        ref_ptr taken(std::move(other));
        Reset();
        MoveFrom(taken);
        return *this;
    }

    // Builds a counted T, gives it its first reference and holds it.
    template <class... Args>
    static ref_ptr New(Args&&... args) {
        ref_ptr p;
        p.ResetCom(new T(std::forward<Args>(args)...));
        return p;
    }

    // Holds a plain object: with no holder given, a new nonarray_ref_object.
    void Attach(T* object, bool owns, ref_object_base* holder = nullptr) {
        static_assert(!std::is_base_of_v<IUnknown, T>, "counted objects are held by ResetCom or New");
        Reset();
        if (!holder) holder = new nonarray_ref_object<T>(object);
        TakeHolder(holder, owns);
        if (m_holder->total >= 1) m_raw = static_cast<T*>(Convert(m_holder->GetObject()));
    }

    // Holds a counted object: AddRef and a new com_ref_object, unless a holder
    // is given. A null object leaves the pointer empty.
    void ResetCom(T* object, ref_object_base* holder = nullptr) {
        // The new reference comes first, so re-seating the object this pointer
        // already holds cannot destroy it on the way.
        if (object && !holder) {
            object->AddRef();
            holder = new com_ref_object(static_cast<IUnknown*>(object));
        }
        Reset();
        if (!object) return;
        TakeHolder(holder, true);
        m_raw = object;
    }

    // Empties the pointer and gives the address a creation call writes an
    // already-referenced IUnknown* to.
    void** GetOutAddress() {
        Reset();
        TakeHolder(new com_ref_object(nullptr), true);
        return m_holder->ObjectAddress();
    }

    bool IsValid() const { return RawIsLive() || HolderHasObject(); }
    explicit operator bool() const { return IsValid(); }

    T* Get() const {
        if (RawIsLive()) return m_raw;
        if (HolderHasObject()) return Convert(m_holder->GetObject());
        return nullptr;
    }

    T* Resolve() const {
        m_raw = Get();
        return m_raw;
    }

    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    // Hands out a new reference to the object.
    HRESULT CopyTo(T** out) const {
        T* object = Resolve();
        if (!object) return E_FAIL;
        *out = object;
        object->AddRef();
        return S_OK;
    }

private:
    static T* Convert(void* stored) {
        if constexpr (std::is_base_of_v<IUnknown, T>) {
            return static_cast<T*>(static_cast<IUnknown*>(stored));
        } else {
            return static_cast<T*>(stored);
        }
    }

    void ClearRaw() override { m_raw = nullptr; }

    // A weak pointer's cached object may have died with the last strong
    // reference; only the holder knows.
    bool RawIsLive() const { return m_raw != nullptr && (!m_weak || HolderHasObject()); }

    template <class U>
    void CopyFrom(const ref_ptr<U>& other) {
        if (!other.RawIsLive() && !other.HolderHasObject()) return;  // an empty copy
        m_raw = other.m_raw;  // U* -> T*
        ShareHolder(other.m_holder, other.m_weak);
    }

    void MoveFrom(ref_ptr& other) {
        m_raw = other.m_raw;
        m_holder = other.m_holder;
        m_weak = other.m_weak;
        other.m_raw = nullptr;
        other.m_holder = nullptr;
        other.m_weak = false;
    }

    mutable T* m_raw = nullptr;
};

template <class T, class U>
bool operator==(const ref_ptr<T>& a, const ref_ptr<U>& b) {
    return a.Get() == b.Get();
}

// Owning pointer; holders of one object may be chained, and the last one
// left deletes the object.
template <class T>
class ptr_holder {
public:
    explicit ptr_holder(T* object = nullptr) : m_object(object) {}

    ptr_holder(ptr_holder& other) : m_object(other.m_object) { LinkAfter(other); }
    ptr_holder(ptr_holder&& other) : m_object(other.m_object) { LinkAfter(other); }
    ptr_holder& operator=(const ptr_holder&) = delete;

    ~ptr_holder() {
        if (!m_prev && !m_next) {
            delete m_object;
            return;
        }
        if (m_prev) m_prev->m_next = m_next;
        if (m_next) m_next->m_prev = m_prev;
    }

    // Lets go of the object in every holder of the chain and returns it.
    T* release() {
        for (ptr_holder* h = m_prev; h; h = h->m_prev) h->m_object = nullptr;
        for (ptr_holder* h = m_next; h; h = h->m_next) h->m_object = nullptr;
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }

private:
    void LinkAfter(ptr_holder& other) {
        m_prev = &other;
        m_next = other.m_next;
        if (m_next) m_next->m_prev = this;
        other.m_next = this;
    }

    T* m_object = nullptr;
    ptr_holder* m_prev = nullptr;
    ptr_holder* m_next = nullptr;
};
