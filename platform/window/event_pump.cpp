// SDL's events become window messages here: window events, quit requests,
// keys and their text, pointer moves, buttons and the wheel. Input goes to
// the window's UI first; what the UI takes makes no message.
#include <SDL.h>

#include <cmath>
#include <string>

#include "platform/text/cp932.h"
#include "platform/window/cursor.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/menus/menu_bar_internal.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/virtual_keys.h"
#include "platform/present/renderer_backend.h"
#include "platform/window/window_internal.h"

namespace platform::detail {
namespace {

// The UI layer of a window when it has elements; null otherwise.
UiLayer* ActiveUi(HWND window) {
    std::shared_ptr<WindowState> state = FindWindowState(window);
    if (!state || !state->ui || state->ui->IsEmpty()) return nullptr;
    return state->ui.get();
}

// Whether keys (and so the text they type) go to the window's UI: a modal
// element or one with the keyboard focus is up. A menu strip alone takes no
// keys.
bool UiTakesKeys(HWND window) {
    UiLayer* ui = ActiveUi(window);
    return ui && (ui->TopModal() || ui->Focus());
}

// Alt went down and no other key or button since: its release is a lone
// Alt, which asks for the menu. Decided here, in the order the events came,
// and carried on the release's message.
bool& LoneAltPending() {
    static bool pending = false;
    return pending;
}

// The release of a lone Alt; notes every other key's press.
bool NoteLoneAlt(std::uint8_t messageKey, bool down, bool repeat) {
    bool& pending = LoneAltPending();
    if (messageKey != VK_MENU) {
        if (down) pending = false;
        return false;
    }
    if (down) {
        if (!repeat) pending = true;
        return false;
    }
    const bool lone = pending;
    pending = false;
    return lone;
}

HWND TargetWindow(std::uint32_t sdlWindowId) {
    HWND window = WindowOfSdlId(sdlWindowId);
    return window ? window : GetMainWindow();
}

std::uint32_t ExtraInfoOf(std::uint32_t which) { return which == SDL_TOUCH_MOUSEID ? kTouchExtraInfo : 0; }

WPARAM MouseKeyBits() {
    WPARAM bits = 0;
    if (IsAsyncKeyDown(VK_LBUTTON)) bits |= MK_LBUTTON;
    if (IsAsyncKeyDown(VK_RBUTTON)) bits |= MK_RBUTTON;
    if (IsAsyncKeyDown(VK_MBUTTON)) bits |= MK_MBUTTON;
    if (IsAsyncKeyDown(VK_SHIFT)) bits |= MK_SHIFT;
    if (IsAsyncKeyDown(VK_CONTROL)) bits |= MK_CONTROL;
    return bits;
}

bool RouteKeyToUi(HWND window, const SDL_KeyboardEvent& event, std::uint8_t messageKey) {
    UiLayer* ui = ActiveUi(window);
    if (!ui) return false;
    UiKeyEvent key;
    key.virtualKey = messageKey;
    key.down = event.type == SDL_KEYDOWN;
    key.shift = (event.keysym.mod & KMOD_SHIFT) != 0;
    key.control = (event.keysym.mod & KMOD_CTRL) != 0;
    key.alt = (event.keysym.mod & KMOD_ALT) != 0;
    return ui->RouteKey(key);
}

void HandleKey(const SDL_KeyboardEvent& event) {
    const bool numLock = (event.keysym.mod & KMOD_NUM) != 0;
    const std::uint8_t key = VirtualKeyFromScancode(event.keysym.scancode, numLock);
    if (key == 0) return;
    HWND window = TargetWindow(event.windowID);
    if (!window) return;
    const std::uint8_t generic = GenericModifierKey(key);
    const std::uint8_t messageKey = generic ? generic : key;
    const bool down = event.type == SDL_KEYDOWN;
    const bool loneAlt = NoteLoneAlt(messageKey, down, event.repeat != 0);

    if (RouteKeyToUi(window, event, messageKey)) {
        // Taken by the UI: no message, no press; a release still lets go,
        // in what GetKeyState reads too.
        if (!down) ReleaseKeyWithoutMessage(key);
        return;
    }
    const bool enabled = IsTopLevelWindowEnabled(window);
    if (!enabled) {
        // A disabled window's keys go to the dialog it shows, and latch no
        // press for the game; without one they go nowhere.
        window = KeyTargetOf(window);
        if (!window) {
            if (!down) ReleaseKeyWithoutMessage(key);
            return;
        }
    }
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
    // Alt without Ctrl makes a system key, and so does F10 on its own.
    const bool system = (alt && !ctrl) || messageKey == VK_F10;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    std::uint32_t lParam = 1 | ((static_cast<std::uint32_t>(event.keysym.scancode) & 0xFF) << 16);
    if (alt) lParam |= 1u << 29;
    if (IsAsyncKeyDown(messageKey)) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    if (loneAlt) lParam |= kLoneAltReleaseBit;
    QueueKeyMessage(window, message, messageKey, static_cast<LPARAM>(lParam), key, down);
    if (!enabled && down) {
        ForgetKeyPress(key);
        ForgetKeyPress(messageKey);
    }
}

void HandleText(const SDL_TextInputEvent& event) {
    HWND window = TargetWindow(event.windowID);
    if (!window || UiTakesKeys(window)) return;
    const std::string typed = Utf8ToCp932Dropping(event.text);
    if (ShownDialogOf(window)) {
        // A commit of the input method ends its composition; text that no
        // key typed (the input method's) comes as characters of its own.
        SetComposition(window, {});
        QueueInputMessage(window, WM_IME_COMPOSITION, 0, 0);
        // A disabled window's keys went to its dialog: so does their text.
        if (typed.empty() || AttachTypedText(window, typed) || AttachTypedText(KeyTargetOf(window), typed)) return;
        for (char byte : typed) QueueInputMessage(window, WM_CHAR, static_cast<unsigned char>(byte), 1);
        return;
    }
    if (!typed.empty()) AttachTypedText(window, typed);
}

// The input method's composition, for the window's dialogs.
void HandleEditing(const SDL_TextEditingEvent& event) {
    HWND window = TargetWindow(event.windowID);
    if (!window || UiTakesKeys(window) || !ShownDialogOf(window)) return;
    SetComposition(window, event.text);
    QueueInputMessage(window, WM_IME_COMPOSITION, 0, 0);
}

// Where the pointer is, from a window-relative SDL position.
struct PointerPlace {
    HWND window = nullptr;
    std::shared_ptr<WindowState> state;
    WindowPoint inWindow;  // drawable-area coordinates
    WindowPoint inClient;
    bool overClient = false;
    bool overStrip = false;
};

PointerPlace Place(std::uint32_t sdlWindowId, std::int32_t x, std::int32_t y) {
    PointerPlace place;
    place.window = WindowOfSdlId(sdlWindowId);
    if (!place.window) place.window = GetCapture();
    place.state = FindWindowState(place.window);
    if (!place.state) return place;
    place.inWindow = {x, y};
    place.inClient = {x, y - place.state->stripHeight};
    place.overStrip = x >= 0 && x < place.state->width && y >= 0 && y < place.state->stripHeight;
    place.overClient = place.inClient.x >= 0 && place.inClient.x < place.state->ClientWidth() &&
                       place.inClient.y >= 0 && place.inClient.y < place.state->ClientHeight();
    return place;
}

WindowPoint ScreenPoint(const PointerPlace& place) {
    return {place.state->x + place.inWindow.x, place.state->y + place.inWindow.y};
}

// The UI takes pointer events over the strip, over its elements, and all of
// them while a modal element is up.
bool RoutePointerToUi(const PointerPlace& place, UiPointerEvent event) {
    UiLayer* ui = ActiveUi(place.window);
    if (!ui) return false;
    event.at = place.inWindow;
    return ui->RoutePointer(event) || place.overStrip;
}

// Client messages go to the window the pointer is over, or to the window
// holding the capture wherever the pointer is.
bool ReachesClient(const PointerPlace& place) { return place.overClient || GetCapture() == place.window; }

void HandleMotion(const SDL_MouseMotionEvent& event) {
    const PointerPlace place = Place(event.windowID, event.x, event.y);
    if (!place.state) return;
    UiPointerEvent ui;
    ui.kind = UiPointerEvent::Kind::Move;
    const bool toUi = RoutePointerToUi(place, ui) || place.overStrip;
    NotePointer(ScreenPoint(place), place.overClient && !toUi);
    if (toUi || !ReachesClient(place) || !place.state->enabled) return;
    const std::uint32_t extra = ExtraInfoOf(event.which);
    const LPARAM position = MakeLParam(place.inClient.x, place.inClient.y);
    if (place.overClient)
        QueueInputMessage(place.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(place.window),
                          MakeLParam(HTCLIENT, WM_MOUSEMOVE), extra);
    QueueInputMessage(place.window, WM_MOUSEMOVE, MouseKeyBits(), position, extra);
}

struct ButtonFacts {
    std::uint8_t virtualKey;
    UINT down;
    UINT up;
    UINT doubleClick;
    int index;
};

bool ButtonOf(std::uint8_t sdlButton, ButtonFacts& facts) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: facts = {VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, 0}; return true;
    case SDL_BUTTON_RIGHT: facts = {VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, 1}; return true;
    case SDL_BUTTON_MIDDLE: facts = {VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, 2}; return true;
    default: return false;
    }
}

void HandleButton(const SDL_MouseButtonEvent& event) {
    ButtonFacts facts{};
    if (!ButtonOf(event.button, facts)) return;
    const PointerPlace place = Place(event.windowID, event.x, event.y);
    if (!place.state) return;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    if (down) LoneAltPending() = false;
    UiPointerEvent ui;
    ui.kind = down ? UiPointerEvent::Kind::Down : UiPointerEvent::Kind::Up;
    ui.button = facts.index;
    ui.clicks = event.clicks;
    const bool toUi = RoutePointerToUi(place, ui);
    NotePointer(ScreenPoint(place), place.overClient && !toUi);
    if (toUi || !ReachesClient(place) || !place.state->enabled) {
        // Taken by the UI (or outside, or the window is disabled): no
        // message, no press; a release still lets go.
        if (!down) SetAsyncKey(facts.virtualKey, false);
        return;
    }
    SetAsyncKey(facts.virtualKey, down);
    UINT message = down ? facts.down : facts.up;
    const bool doubleClicks = (place.state->classStyle & CS_DBLCLKS) != 0;
    if (down && doubleClicks && event.clicks >= 2 && event.clicks % 2 == 0) message = facts.doubleClick;
    QueueInputMessage(place.window, message, MouseKeyBits(), MakeLParam(place.inClient.x, place.inClient.y),
                      ExtraInfoOf(event.which));
}

// Whole notches of 120; SDL's precise value where it has one.
std::int32_t WheelDelta(const SDL_MouseWheelEvent& event) {
    float notches = event.preciseY != 0.0f ? event.preciseY : static_cast<float>(event.y);
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    return static_cast<std::int32_t>(std::lround(notches)) * WHEEL_DELTA;
}

void HandleWheel(const SDL_MouseWheelEvent& event) {
    const std::int32_t delta = WheelDelta(event);
    if (delta == 0) return;
    const PointerPlace place = Place(event.windowID, event.mouseX, event.mouseY);
    if (!place.state) return;
    UiPointerEvent ui;
    ui.kind = UiPointerEvent::Kind::Wheel;
    ui.wheelNotches = delta / WHEEL_DELTA;
    const bool toUi = RoutePointerToUi(place, ui);
    const WindowPoint screen = ScreenPoint(place);
    NotePointer(screen, place.overClient && !toUi);
    if (toUi || !place.state->enabled) return;
    QueueInputMessage(place.window, WM_MOUSEWHEEL, MakeWParam(static_cast<std::int32_t>(MouseKeyBits()), delta),
                      MakeLParam(screen.x, screen.y), ExtraInfoOf(event.which));
}

}  // namespace

void PumpSdlEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
        case SDL_QUIT: HandleQuitRequest(); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: HandleKey(event.key); break;
        case SDL_TEXTINPUT: HandleText(event.text); break;
        case SDL_TEXTEDITING: HandleEditing(event.edit); break;
        case SDL_MOUSEMOTION: HandleMotion(event.motion); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: HandleButton(event.button); break;
        case SDL_MOUSEWHEEL: HandleWheel(event.wheel); break;
        case SDL_RENDER_TARGETS_RESET: NoteRendererReset(false); break;
        case SDL_RENDER_DEVICE_RESET: NoteRendererReset(true); break;
        default: break;  // wake-ups; fingers come as SDL's own mouse events
        }
    }
}

}  // namespace platform::detail
