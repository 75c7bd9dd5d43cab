// Native windows on SDL2, driven as the engine expects of a Windows window:
// one window procedure per window, window classes with their procedure and
// one pointer-sized extra slot, window longs, a default procedure, and the
// window's own record of where it is and whether it is minimised, maximised
// or in front, kept up to date from SDL's window events as they are pumped.
//
// The SDL window's drawable area holds, from the top, a strip for the menu
// bar (height 0 while no menu is installed) and the client area: the strip is
// not client area, as a Windows menu bar is not.
//
// Main thread only (the thread that pumps messages).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window/window_messages.h"

namespace platform {

using LONG_PTR = std::intptr_t;
using ATOM = std::uint16_t;
using HICON = struct IconObject*;
using HCURSOR = struct CursorObject*;

// A window procedure as a plain function: what classes register and what
// GWL_WNDPROC gives and takes.
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The class-less form's procedure, which may carry state.
using WindowProcedure = std::function<LRESULT(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;

struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct WindowPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Creates a top-level window of no class. The title is CP932; x, y, width and
// height are the outer rectangle, as Windows means them. WS_VISIBLE shows the
// window, WS_CAPTION gives it a frame and caption (WS_POPUP none),
// WS_THICKFRAME makes it resizable. Null when no window can be made (SDL has
// no video).
HWND CreateNativeWindow(const std::string& title, DWORD style, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, WindowProcedure procedure);

// A window class: its name, style (CS_DBLCLKS), procedure and the size of the
// window extra bytes, which hold pointer-sized values at offsets 0, 8, ...
struct WNDCLASSEXA {
    UINT cbSize = 0;
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    void* hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    void* hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
    HICON hIconSm = nullptr;
};

// Records the class. Registering a name twice keeps the first (the second
// answers 0); a record without a name or procedure answers 0.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);

// Makes the window of a registered class (the name compares without regard
// to letter case): the SDL window, then WM_NCCREATE (FALSE refuses the window)
// and WM_CREATE (-1 refuses it) through the class's procedure. WS_EX_TOPMOST
// keeps it above other windows. Null when the class is unknown or no window
// can be made.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, std::int32_t x,
                     std::int32_t y, std::int32_t width, std::int32_t height, HWND parent, void* menu,
                     void* instance, void* parameter);

// Sends WM_DESTROY to the window's procedure, then closes the window and
// kills its timers. False for a window that does not exist.
bool DestroyWindow(HWND window);

bool IsWindow(HWND window);

// Calls the window's current procedure at once (re-entrant); 0 for a window
// that does not exist.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Calls a procedure that GWL_WNDPROC gave; DefWindowProc for none.
LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// GWL_STYLE, GWL_EXSTYLE, GWL_USERDATA, GWL_WNDPROC (setting it answers the
// old procedure; the new one gets every later message), or an offset of the
// class's extra bytes. GWL_HINSTANCE of any window answers ProgramInstance();
// a dialog (or property sheet page) has DWLP_MSGRESULT (0), its procedure's
// answer to a notification. Setting answers the former value; 0 for a window that
// does not exist or an index it does not have. A style set here takes effect
// on the native window at SetWindowPos with SWP_FRAMECHANGED.
LONG_PTR GetWindowLongPtr(HWND window, int index);
// The program's one instance value (as Windows' image base would be).
void* ProgramInstance();
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);

// What a window does with a message nobody handled: WM_CLOSE destroys the
// window; WM_SYSCOMMAND SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE and SC_CLOSE
// act; WM_NCCREATE answers TRUE; WM_SETCURSOR FALSE (the cursor stays as it
// is); WM_SETICON shows the icon and answers the previous one; WM_PAINT
// validates the invalid area; WM_ERASEBKGND answers 1; everything else 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool IsIconic(HWND window);  // minimised
bool IsZoomed(HWND window);  // maximised

// The outer rectangle: the drawable area widened by the frame (no frame where
// the window system does not tell it, as under the dummy driver).
bool GetWindowRect(HWND window, WindowRect* rect);

// Our window while it has the keyboard focus. Without a display a new window
// counts as in front until it is told it lost the focus. A window under an
// open modal box counts as not in front.
HWND GetForegroundWindow();

// Raises the window and asks for the focus; false for no window. Handing
// the foreground to another program's window cannot be done under X11 or
// Wayland: any other window is left as it is.
bool SetForegroundWindow(HWND window);

// The first window made that still exists; null when none.
HWND GetMainWindow();

// The system ends the program: a termination signal came (SIGTERM, SIGINT or
// SIGHUP: a logout, a shutdown, a service stop, Ctrl+C, a closed terminal).
// The pump that takes one cancels the main window's sheets and posts it
// WM_ENDSESSION (wParam 1), or WM_QUIT when there is no main window; the
// application saves what a quit saves and ends, asking nothing. From then on
// every modal loop of the platform (a message box, the folder picker, the
// menu loop) ends at once as if cancelled, however many it nests and
// whenever it opens: nobody is left to answer it.
bool IsSessionEnding();
// How many termination signals the pumps have taken so far.
unsigned SessionEndRequests();
void ResetSessionEndForTesting();

}  // namespace platform
