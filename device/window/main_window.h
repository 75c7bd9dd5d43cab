// KLibWindow: the engine's one top-level window behind IKWindow. It owns the
// window class, the handle and the list of message hooks; every message goes
// to the hooks, newest first (the window's own cursor hook, added at
// creation, last), until one marks it handled, then to the default procedure
// (or, for an adopted window, to its own procedure).
//
// Hooks may be added and removed while a message is dispatched, a hook may
// remove itself: during any dispatch a removed entry is only emptied, the
// walk skips and (outermost) unlinks it, and it holds its own reference to
// the hook it calls. A hook added during a dispatch is first asked by the
// next message.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "device/window.h"
#include "kernel/ref_ptr.h"
#include "platform/window/native_window.h"

class KLibWindow : public KLibCounted<IKWindow> {
public:
    KLibWindow();
    ~KLibWindow() override;

    HRESULT Create(const char* title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, void* parent, void* menu, void* instance, const char* className) override;
    HRESULT CreateEx(DWORD exStyle, const char* title, DWORD style, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height, void* parent, void* menu, void* instance,
                     const char* className) override;
    HRESULT SetStyle(DWORD style) override;
    HRESULT SetExStyle(DWORD exStyle, DWORD style) override;
    HRESULT SetWindowProc(void* window) override;
    HRESULT Destroy() override;
    void* GetHandle() override { return m_handle; }
    HRESULT SetPos(std::int32_t x, std::int32_t y) override;
    HRESULT SetSize(std::int32_t width, std::int32_t height) override;
    HRESULT SetClientSize(std::int32_t width, std::int32_t height) override;
    HRESULT SetTopmost(bool topmost) override;
    HRESULT GetPos(std::int32_t* x, std::int32_t* y) override;
    HRESULT GetSize(std::int32_t* width, std::int32_t* height) override;
    HRESULT GetClientSize(std::int32_t* width, std::int32_t* height) override;
    HRESULT GetText(char* buffer, std::int32_t size) override;
    HRESULT SetText(const char* text) override;
    HRESULT SetIcon(void* bigIcon, void* smallIcon) override;
    HRESULT Show(bool show) override;
    bool IsVisible() override;
    HRESULT SetCursor(void* cursor) override;
    HRESULT SetCursorVisible(bool visible) override;
    HRESULT ModifyStyle(DWORD remove, DWORD add, UINT positionFlags) override;
    HRESULT SetMenubar(const ref_ptr<KLibMenubar>& menubar, KLibMenubarMng* manager) override;
    KLibMenubar* GetMenubar() override;
    HRESULT AddHook(IKWindowHook* hook) override;
    HRESULT RemoveHook(IKWindowHook* hook) override;

    // The dispatch: the hooks, newest first, then the default procedure.
    virtual platform::LRESULT WindowProc(UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
    // Called just before the class is registered; a derived window may change
    // the record. The extra size is set back to one pointer afterwards.
    virtual bool PreRegisterClass(platform::WNDCLASSEXA* windowClass);

    // The class name the first creation chose ("GW" and sixteen hexadecimal
    // digits when none was given).
    const std::string& ClassName() const { return m_className; }

private:
    class DispatchScope;

    // The window extra slot that holds the object.
    static constexpr int kClassObjectSlot = 0;

    static platform::LRESULT ClassProcedure(platform::HWND window, UINT message, platform::WPARAM wParam,
                                            platform::LPARAM lParam);
    static platform::LRESULT AdoptionProcedure(platform::HWND window, UINT message, platform::WPARAM wParam,
                                               platform::LPARAM lParam);

    std::intptr_t OnCursorMessage(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                  KLibWindowCallbackInfo& info);
    void RegisterClassOnce(const char* className);
    void ForgetHooks();
    void UnlinkEmptyHooks();
    HRESULT PlaceWindow(platform::HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, UINT flags);

    ref_ptr<IKWindowHook> m_cursorHook;
    bool m_adopted = false;
    platform::WNDPROC m_previousProcedure = nullptr;
    platform::HWND m_handle = nullptr;
    std::string m_className;
    platform::HCURSOR m_cursor = nullptr;
    bool m_cursorVisible = true;
    std::list<ref_ptr<IKWindowHook>> m_hooks;
    int m_dispatchDepth = 0;
    ref_ptr<KLibMenubar> m_menubar;

    // The window being created: the class procedure finds its object here
    // until WM_CREATE stores it in the window.
    static inline KLibWindow* s_creating = nullptr;
};
