/*
 * Makes a native window, or adopts one made elsewhere, and wraps its position, size, text, icon,
 * style and cursor. CreateEx registers the class on first use, publishes the object in s_creating
 * while the window is made, then adds the cursor hook. Adoption instead swaps the window's
 * procedure and keeps the old one. Both ways end in Destroy, which drops the hooks before it lets
 * go of the window. The geometry and style calls work on m_handle, and nearly all of their changes
 * pass through PlaceWindow.
 */
#include "device/window/main_window.h"

#include <cstdio>

#include "device/menubar.h"
#include "device/window/menubar_handover.h"
#include "kernel/callback.h"
#include "platform/system/clock.h"
#include "platform/window/cursor.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_paint.h"

namespace {

// The object pointer lives in the window's one pointer-sized extra slot.
constexpr int kObjectSlotSize = static_cast<int>(sizeof(void*));
constexpr UINT kClassRecordSize = 48;

// An object at 0x0012FF40 and a tick count of 0xABCD give "GW0012FF400000ABCD".
std::string GeneratedClassName(const void* object) {
    // The low 32 bits of the address, then the tick count.
    const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
    // Two letters and two times eight digits make 18 characters, 19 with the terminator.
    char name[24];
    std::snprintf(name, sizeof name, "GW%08X%08X", address, platform::TickMilliseconds());
    return name;
}

}  // namespace

KLibWindow::KLibWindow() : m_cursor(platform::LoadCursor(nullptr, platform::IDC_ARROW)) {}

// An adopted window is left out of the slot clearing because its extra bytes belong to its own
// class; Destroy unhooks it through the user data instead. For a created window, an empty slot
// sends the last messages to the default procedure, not into a half-destroyed object.
KLibWindow::~KLibWindow() {
    // The window must not find this object any more while it goes.
    if (m_handle && !m_adopted) platform::SetWindowLongPtr(m_handle, kClassObjectSlot, 0);
    Destroy();
    m_menubar.Reset();
}

HRESULT KLibWindow::Create(const char* title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, void* parent, void* menu, void* instance, const char* className) {
    return CreateEx(0, title, style, x, y, width, height, parent, menu, instance, className);
}

// The first name chosen stays for the object's life, so a className passed to a later creation is
// ignored and the registered class is used again.
void KLibWindow::RegisterClassOnce(const char* className) {
    if (!m_className.empty()) return;
    m_className = className && *className ? className : GeneratedClassName(this);
    platform::WNDCLASSEXA windowClass;
    windowClass.cbSize = kClassRecordSize;
    windowClass.style = platform::CS_DBLCLKS;
    windowClass.lpfnWndProc = &KLibWindow::ClassProcedure;
    windowClass.cbWndExtra = kObjectSlotSize;
    windowClass.lpszClassName = m_className.c_str();
    PreRegisterClass(&windowClass);
    // Set again because PreRegisterClass may have changed it: ClassProcedure stores the object
    // pointer in these bytes, and without them no message would find the object.
    windowClass.cbWndExtra = kObjectSlotSize;
    // Registering a name twice keeps the first: the result says nothing new.
    platform::RegisterClassExA(&windowClass);
}

HRESULT KLibWindow::CreateEx(DWORD exStyle, const char* title, DWORD style, std::int32_t x, std::int32_t y,
                             std::int32_t width, std::int32_t height, void* parent, void* menu, void* instance,
                             const char* className) {
    RegisterClassOnce(className);
    // CreateWindowExA sends WM_CREATE before it returns, and ClassProcedure takes the object from
    // here at that moment. Messages sent earlier find an empty slot and get the default handling.
    s_creating = this;
    platform::HWND created = platform::CreateWindowExA(exStyle, m_className.c_str(), title ? title : "", style, x,
                                                       y, width, height, parent, menu, instance, nullptr);
    m_handle = created;
    if (created) platform::UpdateWindow(created);
    s_creating = nullptr;
    // One cursor hook, also when a window is made again without Destroy.
    if (m_cursorHook.IsValid()) RemoveHook(m_cursorHook.Get());
    m_cursorHook = MakeCallback(this, &KLibWindow::OnCursorMessage);
    // AddHook puts the hook in front, so hooks added later are asked about the cursor first and
    // can replace its shape.
    AddHook(m_cursorHook.Get());
    // A window that could not be made is a failure, never reported as success.
    return created ? S_OK : E_FAIL;
}

HRESULT KLibWindow::PlaceWindow(platform::HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height, UINT flags) {
    return platform::SetWindowPos(m_handle, insertAfter, x, y, width, height, flags) ? S_OK : E_FAIL;
}

// Windows keeps cached frame data, so a new style shows its borders only after SetWindowPos with
// SWP_FRAMECHANGED. The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
HRESULT KLibWindow::SetStyle(DWORD style) {
    platform::SetWindowLongPtr(m_handle, platform::GWL_STYLE, static_cast<platform::LONG_PTR>(style));
    return PlaceWindow(platform::HWND_TOP, 0, 0, 0, 0,
                       platform::SWP_NOSIZE | platform::SWP_NOMOVE | platform::SWP_FRAMECHANGED |
                           platform::SWP_NOOWNERZORDER);
}

// The extended style is written first so that the one frame change in SetStyle applies both.
HRESULT KLibWindow::SetExStyle(DWORD exStyle, DWORD style) {
    platform::SetWindowLongPtr(m_handle, platform::GWL_EXSTYLE, static_cast<platform::LONG_PTR>(exStyle));
    return SetStyle(style);
}

// The old procedure and the user data must be in place before the procedure is swapped, since
// AdoptionProcedure needs both from its first message. The window's user data is taken over for
// this.
HRESULT KLibWindow::SetWindowProc(void* window) {
    m_handle = window;
    m_previousProcedure =
        reinterpret_cast<platform::WNDPROC>(platform::GetWindowLongPtr(window, platform::GWL_WNDPROC));
    platform::SetWindowLongPtr(window, platform::GWL_USERDATA, reinterpret_cast<platform::LONG_PTR>(this));
    platform::SetWindowLongPtr(window, platform::GWL_WNDPROC,
                               reinterpret_cast<platform::LONG_PTR>(&KLibWindow::AdoptionProcedure));
    m_adopted = true;
    return S_OK;
}

// Hooks go first, so they do not see the WM_DESTROY that DestroyWindow sends. An adopted window is
// not destroyed: it gets its procedure back and lives on. A second call finds no handle and no
// adoption and changes nothing. The class name is kept for a later creation.
HRESULT KLibWindow::Destroy() {
    m_cursorHook.Reset();
    ForgetHooks();
    platform::HWND window = m_handle;
    if (m_adopted) {
        platform::SetWindowLongPtr(window, platform::GWL_WNDPROC,
                                   reinterpret_cast<platform::LONG_PTR>(m_previousProcedure));
        // Cleared only while it still holds this object, as other code may have stored its own
        // value there since.
        if (platform::GetWindowLongPtr(window, platform::GWL_USERDATA) == reinterpret_cast<platform::LONG_PTR>(this))
            platform::SetWindowLongPtr(window, platform::GWL_USERDATA, 0);
    } else if (window) {
        platform::DestroyWindow(window);
    }
    m_adopted = false;
    m_previousProcedure = nullptr;
    m_handle = nullptr;
    return S_OK;
}

// SWP_NOZORDER is not passed, so moving the window also raises it to the top of its z-order;
// SetSize does the same.
HRESULT KLibWindow::SetPos(std::int32_t x, std::int32_t y) {
    return PlaceWindow(platform::HWND_TOP, x, y, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOOWNERZORDER);
}

HRESULT KLibWindow::SetSize(std::int32_t width, std::int32_t height) {
    return PlaceWindow(platform::HWND_TOP, 0, 0, width, height, platform::SWP_NOMOVE | platform::SWP_NOOWNERZORDER);
}

// Adds what frame, caption and menu take at present. With an outer size of 816 by 639 around a
// client area of 800 by 600, the extra is 16 and 39, so a request for 1024 by 768 sets 1040 by
// 807.
HRESULT KLibWindow::SetClientSize(std::int32_t width, std::int32_t height) {
    platform::WindowRect outer;
    platform::WindowRect client;
    if (!platform::GetWindowRect(m_handle, &outer) || !platform::GetClientRect(m_handle, &client)) return E_FAIL;
    const std::int32_t extraWidth = (outer.right - outer.left) - (client.right - client.left);
    const std::int32_t extraHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    return SetSize(width + extraWidth, height + extraHeight);
}

HRESULT KLibWindow::SetTopmost(bool topmost) {
    return PlaceWindow(topmost ? platform::HWND_TOPMOST : platform::HWND_NOTOPMOST, 0, 0, 0, 0,
                       platform::SWP_NOSIZE | platform::SWP_NOMOVE);
}

// Either pointer may be null. On failure the outputs are set to 0, not left as they were; GetSize
// and GetClientSize follow the same rule.
HRESULT KLibWindow::GetPos(std::int32_t* x, std::int32_t* y) {
    platform::WindowRect outer;
    const bool known = platform::GetWindowRect(m_handle, &outer);
    if (x) *x = known ? outer.left : 0;
    if (y) *y = known ? outer.top : 0;
    return known ? S_OK : E_FAIL;
}

HRESULT KLibWindow::GetSize(std::int32_t* width, std::int32_t* height) {
    platform::WindowRect outer;
    const bool known = platform::GetWindowRect(m_handle, &outer);
    if (width) *width = known ? outer.right - outer.left : 0;
    if (height) *height = known ? outer.bottom - outer.top : 0;
    return known ? S_OK : E_FAIL;
}

HRESULT KLibWindow::GetClientSize(std::int32_t* width, std::int32_t* height) {
    platform::WindowRect client;
    const bool known = platform::GetClientRect(m_handle, &client);
    if (width) *width = known ? client.right - client.left : 0;
    if (height) *height = known ? client.bottom - client.top : 0;
    return known ? S_OK : E_FAIL;
}

// GetWindowTextA returns 0 for an empty title as well as for an error, so an empty title also
// gives E_FAIL. The size counts the terminator, and longer text is cut.
HRESULT KLibWindow::GetText(char* buffer, std::int32_t size) {
    if (!buffer) return E_FAIL;
    return platform::GetWindowTextA(m_handle, buffer, size) > 0 ? S_OK : E_FAIL;
}

HRESULT KLibWindow::SetText(const char* text) { return platform::SetWindowTextA(m_handle, text) ? S_OK : E_FAIL; }

HRESULT KLibWindow::SetIcon(void* bigIcon, void* smallIcon) {
    platform::SendMessage(m_handle, platform::WM_SETICON, platform::ICON_BIG,
                          reinterpret_cast<platform::LPARAM>(bigIcon));
    platform::SendMessage(m_handle, platform::WM_SETICON, platform::ICON_SMALL,
                          reinterpret_cast<platform::LPARAM>(smallIcon ? smallIcon : bigIcon));
    return S_OK;
}

HRESULT KLibWindow::Show(bool show) {
    if (IsVisible() == show) return S_OK;
    platform::ShowWindow(m_handle, show ? platform::SW_SHOW : platform::SW_HIDE);
    return S_OK;
}

bool KLibWindow::IsVisible() { return platform::IsWindowVisible(m_handle); }

// Only stored here: the new shape appears when the next WM_SETCURSOR reaches OnCursorMessage.
HRESULT KLibWindow::SetCursor(void* cursor) {
    m_cursor = static_cast<platform::HCURSOR>(cursor);
    return S_OK;
}

HRESULT KLibWindow::SetCursorVisible(bool visible) {
    m_cursorVisible = visible;
    return S_OK;
}

// Bits are removed before others are added, so a bit in both sets ends up set. Removing 0x00040000
// from 0x00CF0000 leaves 0x00CB0000.
HRESULT KLibWindow::ModifyStyle(DWORD remove, DWORD add, UINT positionFlags) {
    const auto before = static_cast<DWORD>(platform::GetWindowLongPtr(m_handle, platform::GWL_STYLE));
    const DWORD after = (before & ~remove) | add;
    if (after == before) return S_OK;
    platform::SetWindowLongPtr(m_handle, platform::GWL_STYLE, static_cast<platform::LONG_PTR>(after));
    // With no flags the style is only written; a caller that wants the frame redrawn passes
    // SWP_FRAMECHANGED.
    if (positionFlags == 0) return S_OK;
    return PlaceWindow(nullptr, 0, 0, 0, 0,
                       positionFlags | platform::SWP_NOSIZE | platform::SWP_NOMOVE | platform::SWP_NOZORDER |
                           platform::SWP_NOACTIVATE);
}

HRESULT KLibWindow::SetMenubar(const ref_ptr<KLibMenubar>& menubar, KLibMenubarMng* manager) {
    return HandMenubarOver(m_menubar, menubar, manager);
}

KLibMenubar* KLibWindow::GetMenubar() { return m_menubar.Get(); }

bool KLibWindow::PreRegisterClass(platform::WNDCLASSEXA*) { return true; }

// The low word of lParam is the hit-test code. Outside the client area the message is left alone,
// so the borders keep their resize arrows. A null cursor hides the pointer.
std::intptr_t KLibWindow::OnCursorMessage(void*, UINT message, std::uintptr_t, std::intptr_t lParam,
                                          KLibWindowCallbackInfo& info) {
    const auto hitTest = platform::LoWord(static_cast<std::uintptr_t>(lParam));
    if (message != platform::WM_SETCURSOR || hitTest != platform::HTCLIENT) return 0;
    platform::SetCursor(m_cursorVisible ? m_cursor : nullptr);
    info.handled = true;
    return 1;
}
