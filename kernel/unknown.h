// The engine's object model: counted interface objects and plain objects.
//
// Every object that several parts of the engine share implements an interface
// derived from IUnknown. Interfaces are never obtained by querying: objects are
// created by class identifier and services are looked up by interface
// identifier through the interface manager, so QueryInterface always fails.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/system/wintypes.h"

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Base of the engine's plain, uncounted objects.
class KLibObject {
public:
    virtual ~KLibObject() = default;
};

// A 32-bit signed reference count changed by atomic increment and decrement.
// A freshly constructed object has count 0: its first holder takes the first
// reference.
class KLibRefCount {
public:
    std::int32_t Increment() { return m_value.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::int32_t Decrement() { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    std::int32_t Value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> m_value{0};
};

// Implements the three IUnknown operations for a class that implements the
// interface I (itself derived from IUnknown):
//   class KLibFoo : public KLibCounted<IKFoo> { ... };
// Release destroys the object through its virtual destructor when the count
// reaches 0.
template <class I>
class KLibCounted : public I {
public:
    HRESULT QueryInterface(const IID&, void**) override { return E_FAIL; }
    ULONG AddRef() override { return static_cast<ULONG>(m_refCount.Increment()); }
    ULONG Release() override {
        const std::int32_t remaining = m_refCount.Decrement();
        if (remaining == 0) delete this;
        return static_cast<ULONG>(remaining);
    }

    // For tests and diagnostics only.
    std::int32_t RefCountForTesting() const { return m_refCount.Value(); }

protected:
    KLibCounted() = default;
    ~KLibCounted() override = default;
    KLibCounted(const KLibCounted&) = delete;
    KLibCounted& operator=(const KLibCounted&) = delete;

private:
    KLibRefCount m_refCount;
};
