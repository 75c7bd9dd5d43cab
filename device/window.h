// The main window service.
#pragma once

#include <cstdint>

#include "kernel/callback.h"
#include "kernel/unknown.h"
#include "platform/wintypes.h"

class KLibWindow;
class KLibMenubar;

// Handed by reference to every message hook. A hook that sets handled stops
// the message there, and its result becomes the window procedure's result.
struct KLibWindowCallbackInfo {
    bool handled = false;
    KLibWindow* window = nullptr;
};

// A message hook: (native window, message, first parameter, second
// parameter, record) -> result.
using IKWindowHook =
    IKCallbackProc_r5<std::intptr_t, void*, UINT, std::uintptr_t, std::intptr_t, KLibWindowCallbackInfo&>;

struct IKWindow : IUnknown {
    // Creates the main window (parent, menu and instance are passed as null).
    virtual HRESULT Create(const char* title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, void* parent, void* menu, void* instance,
                           const char* className) = 0;
    // The native window, or null when there is none; what message boxes are
    // made modal to.
    virtual void* GetHandle() = 0;
    // Puts the hook first in the list (removing an earlier entry of it).
    virtual HRESULT AddHook(IKWindowHook* hook) = 0;
    // Removes every entry of the hook; the list lets go of it.
    virtual HRESULT RemoveHook(IKWindowHook* hook) = 0;
    // The window's menu bar (borrowed), or null.
    virtual KLibMenubar* GetMenubar() = 0;
};
