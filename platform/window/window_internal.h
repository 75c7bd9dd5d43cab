// Between the platform's window, message queue, input, UI and message box
// files; not for engine code.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/native_window.h"
#include "platform/window/window_messages.h"

namespace platform {
class Presenter;
class UiLayer;
}  // namespace platform

namespace platform::detail {

struct MenuBarState;

// What the platform keeps of one window. Main thread, except that other
// threads may look a handle up.
struct WindowState {
    SDL_Window* sdl = nullptr;
    std::uint32_t sdlId = 0;
    // The class-less form's procedure; the current procedure calls it
    // through a trampoline until GWL_WNDPROC replaces it.
    WindowProcedure function;
    WNDPROC procedure = nullptr;
    std::string className;  // empty for a class-less window
    UINT classStyle = 0;
    std::vector<std::uint8_t> extraBytes;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;  // CP932, as given
    // The drawable area in screen coordinates: the menu strip at its top,
    // the client area below.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stripHeight = 0;
    bool minimised = false;
    bool maximised = false;
    // EnableWindow: a disabled window gets no input messages; a close request
    // meanwhile waits for it to be enabled.
    bool enabled = true;
    bool closeWhenEnabled = false;
    bool destroying = false;
    // Painting: the bounding rectangle of what is to be repainted, in
    // client coordinates.
    bool hasInvalid = false;
    WindowRect invalid;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // Full screen (SDL's, or the tests' stand-in for it): placement requests
    // made meanwhile wait here until the window leaves it.
    bool fullScreen = false;
    bool hasPendingSize = false;
    bool hasPendingPosition = false;
    WindowRect pendingPlacement;  // outer rectangle
    // Until this tick a size change is the platform's own, never the user's.
    std::uint32_t sizeChangesOwnUntil = 0;
    // Made on first use; each lives as long as the window.
    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<UiLayer> ui;
    // The installed menu bar and its strip; made on first use.
    std::shared_ptr<MenuBarState> menuBar;

    std::int32_t ClientWidth() const { return width; }
    std::int32_t ClientHeight() const { return height > stripHeight ? height - stripHeight : 0; }
};

// A registered window class.
struct ClassRecord {
    std::string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int extraBytes = 0;
};

// Makes and registers the window of a class; no message is sent yet.
HWND CreateClassWindow(const ClassRecord& windowClass, DWORD exStyle, const std::string& title, DWORD style,
                       std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// Shows the icon's pixels as the SDL window's icon.
void ShowIconOn(SDL_Window* window, HICON icon);

std::shared_ptr<WindowState> FindWindowState(HWND window);
// Every live window, oldest first.
std::vector<HWND> AllWindows();
// The oldest live window whose state passes the test, or null; no list is
// copied (the message wait asks at every look).
HWND FindWindowWhere(bool (*test)(const WindowState& state));

// The SDL window behind a handle; null when there is none.
SDL_Window* SdlWindowOf(HWND window);
// The handle of an SDL window id; null when it is not ours.
HWND WindowOfSdlId(std::uint32_t windowId);

// True under SDL's dummy and offscreen video drivers (or without video).
bool IsHeadlessVideo();
// Without a window system nothing reports what a maximise, minimise or
// restore did, so the window tells itself, through the same event a window
// system sends. Does nothing under a real video driver.
void ReportHeadlessStateChange(const WindowState& state, SDL_WindowEventID change);

// Applies an SDL window event to the window's own record and queues the
// messages it means. Main thread, while pumping.
void HandleWindowEvent(const SDL_WindowEvent& event);
// SDL's request to close the program: WM_CLOSE to
// the main window, or WM_QUIT when there is none. Kept while a modal box is
// open, and delivered once the outermost box has closed.
void HandleQuitRequest();
void HandleCloseRequest(HWND window);
// Termination signals the pump took (see IsSessionEnding): the session ends
// from now on, and the main window gets WM_ENDSESSION (WM_QUIT without one).
void HandleSessionEnd(unsigned signals);
// Delivers the close request kept while boxes were open (at most one).
void DeliverPendingClose();
// Takes the kept close request when it is the window's: true then, and it is
// no longer kept.
bool TakePendingCloseOf(HWND window);
// EnableWindow and IsWindowEnabled of a top-level window.
bool EnableTopLevelWindow(HWND window, bool enable);
bool IsTopLevelWindowEnabled(HWND window);

// Turns SDL's waiting events into messages. Main thread.
void PumpSdlEvents();

// Queues an input message in arrival order (main thread).
void QueueInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::uint32_t extraInfo = 0);
// Queues a key message; its key (sidedKey: the left or right modifier
// itself) goes down or up in the asynchronous key state now and in the
// state GetKeyState reads once the message is taken.
void QueueKeyMessage(HWND window, UINT message, WPARAM virtualKey, LPARAM lParam, std::uint8_t sidedKey, bool down);
// Gives the text a key typed to the window's last key-down message still
// waiting; false when there is none.
bool AttachTypedText(HWND window, const std::string& cp932);
// The asynchronous state of a key or mouse button: down sets the down bit
// and the press latch, up clears the down bit. A generic modifier follows
// its sided keys.
void SetAsyncKey(std::uint8_t sidedKey, bool down);
bool IsAsyncKeyDown(std::uint8_t virtualKey);
// A key's release that makes no message (the platform's UI, or nothing,
// took it): the key reads as up in both the asynchronous state and the one
// GetKeyState reads, and its messages still waiting no longer change the
// latter, so that no later accelerator sees a modifier long let go.
void ReleaseKeyWithoutMessage(std::uint8_t sidedKey);
// The key reads as neither down nor pressed (the platform's UI took it).
void ForgetKeyPress(std::uint8_t virtualKey);
// Drops a destroyed window's timers.
void KillWindowTimers(HWND window);
// Every key and mouse button reads as up (the keyboard focus went away).
void ReleaseAllKeys();

// Applies the style bits to the SDL window: frame, resizing, stacking.
void ApplyStyles(WindowState& state);
// The frame SDL puts around the drawable area; zeros where unknown.
WindowRect FrameOf(SDL_Window* window);
// Outer size and position as SetWindowPos gives them (no flags looked at).
void ResizeWindow(WindowState& state, std::int32_t width, std::int32_t height);
void MoveWindow(WindowState& state, std::int32_t x, std::int32_t y);

// Whether the display modes are the tests' (full screen is then only noted).
bool AreDisplayModesInjected();

// Painting: true when some window has an invalid area; that window.
HWND NextWindowToPaint();
void InvalidateWholeClient(HWND window);

// Capture: what losing the focus (or the window) does to it.
void ReleaseCaptureOnFocusLoss(HWND window);
// The pointer moved to the screen point; whether it is over a client area
// (where the window's cursor shows) rather than over the UI or the strip.
void NotePointer(WindowPoint screen, bool overClient);

// Modal boxes: how many are open (on any window), and whether the window has
// one.
int OpenModalBoxes();
bool HasModalBox(HWND window);

// The window's UI layer and presenter, made on first use; null for a window
// that does not exist.
std::shared_ptr<UiLayer> UiLayerOf(HWND window);
std::shared_ptr<Presenter> PresenterOf(HWND window);

}  // namespace platform::detail
