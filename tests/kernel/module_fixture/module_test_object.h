// The class the test module registers a factory for.
#pragma once

#include "kernel/guid.h"
#include "kernel/unknown.h"

struct IKModuleTestObject : IUnknown {
    virtual int Answer() = 0;
};

inline constexpr CLSID CLSID_ModuleTestObject = ParseGuid("{5E7A1C0D-3B2F-4A61-9C8E-0F4D2B6A7E19}");
inline constexpr int kModuleTestAnswer = 4649;
