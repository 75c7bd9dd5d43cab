// Dialog boxes on the platform's UI: templates registered by integer
// resource id, made modeless over their owner window with CreateDialogParamA,
// drawn in the owner's UI overlay and served through IsDialogMessageA, as the
// engine's dialogs expect of Windows. The controls are static texts, push
// buttons (one may be the default), auto radio buttons and single-line edit
// controls with the input method's composition; a tooltip window shows a tip
// over its control once the pointer has rested on it for 500 ms.
//
// Dialogs, their controls and tooltip windows are windows to IsWindow,
// DestroyWindow, SendMessage, GetWindowRect, SetWindowPos, ShowWindow,
// IsWindowVisible, GetWindowTextA and SetWindowTextA. Their positions are
// screen coordinates as for every window; a dialog lives inside its owner's
// drawable area and is clipped to it.
//
// Keys reach a dialog only through IsDialogMessageA (the application's pump
// offers it each message first); pointer events over a shown dialog go to it
// at once and never become messages of the owner. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/native_window.h"

namespace platform {

// A dialog procedure: TRUE when it handled the message (WM_INITDIALOG: TRUE
// lets the dialog give the focus to its first control).
using DLGPROC = std::intptr_t (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT WM_SETTEXT = 0x000C;      // lParam: CP932 text
inline constexpr UINT WM_GETTEXT = 0x000D;      // wParam: buffer size; lParam: buffer
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;  // the composition changed (see ImmGetCompositionText)
inline constexpr UINT WM_INITDIALOG = 0x0110;       // wParam: the control to get the focus; lParam: the parameter
inline constexpr UINT WM_USER = 0x0400;

// Edit control messages and notifications.
inline constexpr UINT EM_GETSEL = 0x00B0;        // answers start | end << 16
inline constexpr UINT EM_SETSEL = 0x00B1;        // wParam start, lParam end; -1 start: none, -1 end: the end
inline constexpr UINT EM_LIMITTEXT = 0x00C5;     // wParam: bytes (CP932), 0 for the largest
inline constexpr UINT EM_SETREADONLY = 0x00CF;   // wParam: TRUE or FALSE
inline constexpr std::uint16_t EN_CHANGE = 0x0300;
// Button messages and notifications.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr std::uint16_t BN_CLICKED = 0;

// Tooltip window class and messages.
inline constexpr const char* TOOLTIPS_CLASSA = "tooltips_class32";
inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr UINT TTM_ADDTOOLA = WM_USER + 4;       // lParam: TOOLINFOA*; TRUE when added
inline constexpr UINT TTM_DELTOOLA = WM_USER + 5;       // lParam: TOOLINFOA* (window and id)
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
inline constexpr UINT TTM_ENUMTOOLSA = WM_USER + 14;    // wParam: index; lParam: TOOLINFOA*; TRUE when there
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;  // lParam: pixels (-1 none); answers the former
inline constexpr std::int32_t CW_USEDEFAULT = static_cast<std::int32_t>(0x80000000u);

struct TOOLINFOA {
    UINT cbSize = sizeof(TOOLINFOA);
    UINT uFlags = 0;
    HWND hwnd = nullptr;       // the window that holds the tool
    std::uintptr_t uId = 0;    // with TTF_IDISHWND the control's window
    WindowRect rect;
    void* hinst = nullptr;
    char* lpszText = nullptr;  // CP932; TTM_ENUMTOOLSA copies the text where this points (80 bytes)
    LPARAM lParam = 0;
    void* lpReserved = nullptr;
};

// Styles of templates and controls.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;

// The common controls' kinds and messages are in platform/dialogs/common_controls.h:
// GroupBox ("BUTTON", BS_GROUPBOX), AutoCheckBox ("BUTTON", BS_AUTOCHECKBOX),
// TrackBar ("msctls_trackbar32"), DropDownList ("COMBOBOX",
// CBS_DROPDOWNLIST; the template's height is the open list's) and Link
// ("SysLink", the text between "<a>" and "</a>" is the link) and ListBox
// ("LISTBOX": a scrolling single-selection list of rows).
enum class DialogControlKind {
    Static,
    PushButton,
    DefaultPushButton,
    AutoRadioButton,
    Edit,
    GroupBox,
    AutoCheckBox,
    TrackBar,
    DropDownList,
    Link,
    ListBox
};

// One control of a template; position and size in dialog units.
struct DialogControlTemplate {
    DialogControlKind kind = DialogControlKind::Static;
    int id = -1;
    std::string text;  // CP932; "&x" marks a mnemonic (not in edits)
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    DWORD style = 0;   // WS_TABSTOP, WS_GROUP, WS_DISABLED, SS_*, ES_*
};

// A dialog: its caption (shown in a caption bar when the style has
// WS_CAPTION), client position and size in dialog units (relative to the
// owner's client area, or centred over it with DS_CENTER) and controls in
// tab order. The font is the UI's face: dialog units are a quarter of its
// average character width across, an eighth of its line height down.
struct DialogTemplate {
    std::string caption;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    DWORD style = 0;   // WS_CAPTION, WS_VISIBLE, DS_CENTER
    std::vector<DialogControlTemplate> controls;
};

// Registers (or replaces) the template of a resource id; the ids' owners
// register their templates before making the dialogs.
void RegisterDialogTemplate(int resourceId, DialogTemplate dialogTemplate);
void UnregisterDialogTemplate(int resourceId);

// An integer resource name, as MAKEINTRESOURCEA makes it.
inline const char* MakeIntResource(int id) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(static_cast<std::uint16_t>(id)));
}

// Makes the dialog of the template (an integer resource name) over the owner
// window: WM_INITDIALOG goes to the procedure with the parameter; the dialog
// shows at once only with WS_VISIBLE. Null for an unknown template, an owner
// that is not a window, or no procedure.
HWND CreateDialogParamA(void* instance, const char* templateName, HWND owner, DLGPROC procedure, LPARAM parameter);

// Serves the message when it is keyboard input (or the input method's) of
// the dialog's owner window: moves the focus (Tab, Shift+Tab), answers
// commands (Enter, Esc as IDCANCEL, mnemonics, Space) and types into the
// focused edit control. True when the dialog took it; the key then never
// reads as pressed for the game.
bool IsDialogMessageA(HWND dialog, const Message& message);

// The control of the id; null when the dialog has none.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// Whether the window was disabled before. A disabled top-level window gets
// no keyboard, mouse or wheel message and its menu strip does not open; its
// keys go to the dialog (or sheet) it shows instead. A close request while
// it is disabled cancels the sheets it owns and reaches it as WM_CLOSE once
// it is enabled again.
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
// Gives a dialog control the keyboard focus; the control that had it.
HWND SetFocus(HWND control);
// The control with the focus in the dialog; null when none.
HWND GetDialogFocus(HWND dialog);

inline LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(window, message, wParam, lParam);
}

// Opens or closes the input method for the window: SDL's text input starts
// or stops. The input method's own conversion mode stays the user's (X and
// Wayland input methods take no open request from a program).
bool ImmSetOpenStatus(HWND window, bool open);
bool ImmGetOpenStatus(HWND window);

// Tests: the text of the tip a tooltip window shows now (empty when none).
std::string ShownTipForTesting(HWND tooltip);

}  // namespace platform
