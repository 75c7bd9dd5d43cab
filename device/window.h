// The main window service: the engine's one top-level window, its message
// hooks, its cursor and its menu bar. Everything that happens to the window
// is done by hooks that other services add; the window itself only attaches
// itself on creation, forgets its handle on destruction and sets the cursor
// over its client area.
#pragma once

#include <cstdint>

#include "kernel/callback.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

class KLibWindow;
class KLibMenubar;
class KLibMenubarMng;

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
    // Creates the window (CreateEx with extended style 0). Parent, menu and
    // instance have no meaning here.
    virtual HRESULT Create(const char* title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, void* parent, void* menu, void* instance,
                           const char* className) = 0;
    // Registers the window class (the first time only) and creates the
    // window; E_FAIL when no window could be made.
    virtual HRESULT CreateEx(DWORD exStyle, const char* title, DWORD style, std::int32_t x, std::int32_t y,
                             std::int32_t width, std::int32_t height, void* parent, void* menu, void* instance,
                             const char* className) = 0;
    // Sets the style and applies it to the frame.
    virtual HRESULT SetStyle(DWORD style) = 0;
    virtual HRESULT SetExStyle(DWORD exStyle, DWORD style) = 0;
    // Drives an existing window: its messages come through this object's
    // hooks, then to its own procedure; Destroy gives the procedure back.
    virtual HRESULT SetWindowProc(void* window) = 0;
    // Lets every hook go, then destroys the created window or gives an
    // adopted one its procedure back.
    virtual HRESULT Destroy() = 0;
    // The native window, or null when there is none; what message boxes are
    // made modal to.
    virtual void* GetHandle() = 0;
    // The outer rectangle's position and size.
    virtual HRESULT SetPos(std::int32_t x, std::int32_t y) = 0;
    virtual HRESULT SetSize(std::int32_t width, std::int32_t height) = 0;
    // Sizes the window so that its client area has this size.
    virtual HRESULT SetClientSize(std::int32_t width, std::int32_t height) = 0;
    virtual HRESULT SetTopmost(bool topmost) = 0;
    virtual HRESULT GetPos(std::int32_t* x, std::int32_t* y) = 0;
    virtual HRESULT GetSize(std::int32_t* width, std::int32_t* height) = 0;
    virtual HRESULT GetClientSize(std::int32_t* width, std::int32_t* height) = 0;
    // The title (CP932); E_FAIL for a null buffer or when nothing was copied.
    virtual HRESULT GetText(char* buffer, std::int32_t size) = 0;
    virtual HRESULT SetText(const char* text) = 0;
    // The big icon and the small one (the big one again when null).
    virtual HRESULT SetIcon(void* bigIcon, void* smallIcon) = 0;
    // Nothing when the window is already as asked.
    virtual HRESULT Show(bool show) = 0;
    virtual bool IsVisible() = 0;
    // The cursor shown over the client area, and whether it shows.
    virtual HRESULT SetCursor(void* cursor) = 0;
    virtual HRESULT SetCursorVisible(bool visible) = 0;
    // style = (style & ~remove) | add; nothing when that changes nothing;
    // with position flags, the frame is applied with them.
    virtual HRESULT ModifyStyle(DWORD remove, DWORD add, UINT positionFlags) = 0;
    // The menu bar and its manager (null lets the held menu bar go).
    virtual HRESULT SetMenubar(const ref_ptr<KLibMenubar>& menubar, KLibMenubarMng* manager) = 0;
    // The window's menu bar (borrowed), or null.
    virtual KLibMenubar* GetMenubar() = 0;
    // Puts the hook first in the list (removing an earlier entry of it). The
    // newest hook is asked first, the window's own cursor hook last.
    virtual HRESULT AddHook(IKWindowHook* hook) = 0;
    // Removes every entry of the hook; the list lets go of it.
    virtual HRESULT RemoveHook(IKWindowHook* hook) = 0;
};
