// Class factories: what the interface manager makes objects with.
#pragma once

#include <new>

#include "kernel/unknown.h"

struct IKFactory : IUnknown {
    // A new object with count 0, or null.
    virtual IUnknown* Create() = 0;
    // A second entry that does exactly what Create does.
    virtual IUnknown* CreateAgain() = 0;
};

// Makes a T with its default constructor. T implements an interface derived
// from IUnknown along a single path. A failed allocation gives null, which the
// manager reports; it does not throw.
template <class T>
class KLibFactory final : public KLibCounted<IKFactory> {
public:
    IUnknown* Create() override {
        T* object = new (std::nothrow) T();
        return object ? static_cast<IUnknown*>(object) : nullptr;
    }
    IUnknown* CreateAgain() override { return Create(); }
};
