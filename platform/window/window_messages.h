// Window messages as the engine knows them: our own message record carrying
// the Windows message numbers and parameters, so that every hook keeps its
// meaning, and the numbers the engine names.
#pragma once

#include <cstdint>

#include "platform/system/wintypes.h"

namespace platform {

// A native window, as the engine passes it around; null is no window.
using HWND = void*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// One queued message.
struct Message {
    HWND window = nullptr;  // null: a message to the thread
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t time = 0;       // milliseconds of the tick clock when it arrived
    std::uint32_t extraInfo = 0;  // pointer-device details, for touch recognition
};

// The record WM_COPYDATA points at.
struct COPYDATASTRUCT {
    std::uintptr_t dwData = 0;
    DWORD cbData = 0;
    const void* lpData = nullptr;
};

// Messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;  // lParam: client x, y as signed 16-bit
inline constexpr UINT WM_SIZE = 0x0005;  // wParam: SIZE_*; lParam: client width, height
inline constexpr UINT WM_ENABLE = 0x000A;  // wParam: 1 enabled, 0 disabled; sent when it changes
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
// The session ends (see IsSessionEnding); wParam 1.
inline constexpr UINT WM_ENDSESSION = 0x0016;
// wParam: the window; lParam: low word the hit-test code, high word the
// mouse message that caused it.
inline constexpr UINT WM_SETCURSOR = 0x0020;
// Asks for the window's size limits; the system's default limits stand.
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
// wParam: ICON_SMALL or ICON_BIG; lParam: the icon. The previous icon.
inline constexpr UINT WM_SETICON = 0x0080;
// Data another program sent the window (platform/desktop/copy_data_channel.h).
// wParam: 0; lParam: the COPYDATASTRUCT, valid until the dispatch returns.
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NCCREATE = 0x0081;
// A double click on the non-client area; wParam: the hit-test code. The
// window manager draws the borders, so only a posted one arrives.
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;  // wParam: the character typed with Alt
inline constexpr UINT WM_COMMAND = 0x0111;     // low word: the command; high word 1 from an accelerator
inline constexpr UINT WM_SYSCOMMAND = 0x0112;  // compare with the low four bits cleared
inline constexpr UINT WM_TIMER = 0x0113;       // wParam: the id; lParam: the procedure or 0
// Mouse messages: wParam MK_* bits; lParam the client x and y as signed
// 16-bit values.
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// High word of wParam: the signed delta, 120 a notch, positive away from the
// user; low word MK_* bits; lParam: the screen x and y.
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
// lParam: the window that takes the capture, or 0.
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
// Sent when the modal menu loop begins and ends; wParam 0.
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;

// Mouse message key bits.
inline constexpr WPARAM MK_LBUTTON = 0x01;
inline constexpr WPARAM MK_RBUTTON = 0x02;
inline constexpr WPARAM MK_SHIFT = 0x04;
inline constexpr WPARAM MK_CONTROL = 0x08;
inline constexpr WPARAM MK_MBUTTON = 0x10;

// One wheel notch.
inline constexpr int WHEEL_DELTA = 120;

// Hit-test codes.
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTMENU = 5;
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;

// The user resized the window (sent after the fact: the window system
// reports a size only once it is in force). wParam: the edge (WMSZ_*);
// lParam: a WindowRect* with the proposed window rectangle, which the hooks
// may change; a changed rectangle is applied. WM_SIZE and WM_EXITSIZEMOVE
// follow.
inline constexpr UINT WM_SIZING = 0x0214;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr WPARAM WMSZ_LEFT = 1;
inline constexpr WPARAM WMSZ_RIGHT = 2;
inline constexpr WPARAM WMSZ_TOP = 3;
inline constexpr WPARAM WMSZ_TOPLEFT = 4;
inline constexpr WPARAM WMSZ_TOPRIGHT = 5;
inline constexpr WPARAM WMSZ_BOTTOM = 6;
inline constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
inline constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

// WM_SIZE kinds.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND commands.
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_MOUSEMENU = 0xF090;  // with HTMENU: a press on the menu strip
inline constexpr WPARAM SC_KEYMENU = 0xF100;
inline constexpr WPARAM SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;
inline constexpr WPARAM SC_MONITORPOWER = 0xF170;

// WM_SETICON kinds.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Virtual keys the engine names; the full table lives in platform/window/virtual_keys.h.
inline constexpr std::uint8_t VK_LBUTTON = 0x01;
inline constexpr std::uint8_t VK_RBUTTON = 0x02;
inline constexpr std::uint8_t VK_MBUTTON = 0x04;
inline constexpr std::uint8_t VK_BACK = 0x08;
inline constexpr std::uint8_t VK_TAB = 0x09;
inline constexpr std::uint8_t VK_RETURN = 0x0D;
inline constexpr std::uint8_t VK_SHIFT = 0x10;
inline constexpr std::uint8_t VK_CONTROL = 0x11;
inline constexpr std::uint8_t VK_MENU = 0x12;  // Alt
inline constexpr std::uint8_t VK_ESCAPE = 0x1B;
inline constexpr std::uint8_t VK_SPACE = 0x20;
inline constexpr std::uint8_t VK_LEFT = 0x25;
inline constexpr std::uint8_t VK_UP = 0x26;
inline constexpr std::uint8_t VK_RIGHT = 0x27;
inline constexpr std::uint8_t VK_DOWN = 0x28;
inline constexpr std::uint8_t VK_F10 = 0x79;
inline constexpr std::uint8_t VK_F11 = 0x7A;

// Accelerator entry flags.
inline constexpr std::uint8_t FVIRTKEY = 0x01;
inline constexpr std::uint8_t FSHIFT = 0x04;
inline constexpr std::uint8_t FCONTROL = 0x08;
inline constexpr std::uint8_t FALT = 0x10;

// Wake mask of the message-aware wait: keys, mouse, raw input, posted
// messages, timers, paint and hot keys.
inline constexpr DWORD QS_ALLEVENTS = 0x04BF;

// Window styles the window honours.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// Window class styles: double clicks arrive as WM_xBUTTONDBLCLK.
inline constexpr UINT CS_DBLCLKS = 0x0008;

// Window longs.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_HINSTANCE = -6;  // the program's one instance value, of any window
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;

// SetWindowPos: where the window goes in the stacking order, and flags.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// GetSystemMetrics indices.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;

// Message box types and answers.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The extra information of mouse messages that come from a finger: the pen
// and touch signature with the touch bit.
inline constexpr std::uint32_t kPenSignatureMask = 0xFF515700;
inline constexpr std::uint32_t kTouchExtraInfo = 0xFF515780;

constexpr std::uint16_t LoWord(std::uintptr_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
constexpr std::uint16_t HiWord(std::uintptr_t value) { return static_cast<std::uint16_t>((value >> 16) & 0xFFFF); }
constexpr WPARAM MakeWParam(std::int32_t low, std::int32_t high) {
    return static_cast<WPARAM>((static_cast<std::uint32_t>(low) & 0xFFFF) |
                               ((static_cast<std::uint32_t>(high) & 0xFFFF) << 16));
}
constexpr std::int16_t SignedLoWord(std::uintptr_t value) { return static_cast<std::int16_t>(LoWord(value)); }
constexpr std::int16_t SignedHiWord(std::uintptr_t value) { return static_cast<std::int16_t>(HiWord(value)); }
constexpr LPARAM MakeLParam(std::int32_t low, std::int32_t high) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(low) & 0xFFFF) |
                               ((static_cast<std::uint32_t>(high) & 0xFFFF) << 16));
}

}  // namespace platform
