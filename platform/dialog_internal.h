// Between the dialog host's files and the window functions that serve
// dialogs, controls and tooltip windows as windows; not for engine code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_edit.h"
#include "platform/ui_element.h"
#include "platform/ui_text.h"

namespace platform::detail {

class DialogWindow;

struct DialogControl {
    HWND handle = nullptr;
    DialogWindow* dialog = nullptr;
    DialogControlKind kind = DialogControlKind::Static;
    int id = -1;
    DWORD style = 0;
    std::string text;    // CP932; an edit's text lives in edit
    WindowRect rect;     // pixels, relative to the dialog's client area
    bool enabled = true;
    bool checked = false;
    EditText edit;
    std::int32_t scroll = 0;  // an edit's horizontal scroll, pixels
    UiTextBlock label;

    bool IsButton() const {
        return kind == DialogControlKind::PushButton || kind == DialogControlKind::DefaultPushButton;
    }
    bool TakesFocus() const { return enabled && kind != DialogControlKind::Static; }
};

// A tooltip window: its tools and the tip shown now.
class TooltipWindow {
public:
    struct Tool {
        UINT flags = 0;
        HWND window = nullptr;
        std::uintptr_t id = 0;
        std::string text;
    };

    TooltipWindow(HWND handle, HWND owner) : m_handle(handle), m_owner(owner) {}
    ~TooltipWindow();

    HWND Handle() const { return m_handle; }
    HWND Owner() const { return m_owner; }
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    // The tool of a control (TTF_IDISHWND), or null.
    const Tool* ToolOf(HWND control) const;
    // Shows the tip of the control under the window point; hides it for null.
    void Show(HWND control, WindowPoint below);
    void Hide();
    bool IsShown() const { return m_shown != nullptr; }
    const std::string& ShownText() const;

private:
    HWND m_handle;
    HWND m_owner;
    std::vector<Tool> m_tools;
    std::int32_t m_maxWidth = -1;
    std::shared_ptr<UiElement> m_shown;
    std::string m_shownText;
};

class DialogWindow final : public UiElement {
public:
    DialogWindow(HWND handle, HWND owner, DLGPROC procedure);
    ~DialogWindow() override;

    HWND Handle() const { return m_handle; }
    HWND Owner() const { return m_owner; }
    bool IsDestroyed() const { return m_destroyed; }
    bool IsShown() const { return m_shown; }
    bool IsEnabled() const { return m_enabled; }

    // Lays the template out (pixels from dialog units) over the owner.
    void Build(const DialogTemplate& dialogTemplate);
    std::vector<std::unique_ptr<DialogControl>>& Controls() { return m_controls; }
    DialogControl* ControlOf(HWND handle) const;
    DialogControl* ControlById(int id) const;
    DialogControl* Focus() const { return m_focus; }
    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string caption);

    // The procedure's answer.
    std::intptr_t Call(UINT message, WPARAM wParam, LPARAM lParam);
    void Notify(const DialogControl& control, std::uint16_t code);
    // Runs the procedure's WM_INITDIALOG and sets the first focus.
    void Initialise(LPARAM parameter);

    void Show(bool show);
    void Enable(bool enable) { m_enabled = enable; }
    // Outer rectangle in window coordinates; moves keep the size.
    const WindowRect& Placement() const { return m_placement; }
    void MoveTo(std::int32_t x, std::int32_t y);
    // Takes the dialog off the screen and out of the registry's reach.
    void Destroy();

    // Focus and the controls' own changes.
    void SetFocusTo(DialogControl* control);
    void FocusNext(bool backwards);
    void EnableControl(DialogControl& control, bool enable);
    void SetControlText(DialogControl& control, std::string text);
    void Click(DialogControl& control);

    // Keyboard input of the owner window.
    bool OnMessage(const Message& message);
    void OnComposition(const std::string& cp932);

    // Tooltips: the tooltip windows owned, and the rest check.
    void AddTooltip(TooltipWindow* tooltip) { m_tooltips.push_back(tooltip); }
    void RemoveTooltip(TooltipWindow* tooltip);
    void CheckTooltips(std::uint32_t now);

    // UiElement.
    void Draw(UiCanvas& canvas) override;
    bool OnPointer(const UiPointerEvent& event) override;

    WindowRect ClientArea() const;  // window coordinates
    WindowRect ControlArea(const DialogControl& control) const;  // window coordinates, clipped

private:
    bool OnKeyDown(std::uint8_t key, bool shift, bool control, bool alt);
    bool OnMnemonic(char letter);
    void Command(int id, std::uint16_t code, HWND from);
    void CheckRadio(DialogControl& control);
    DialogControl* ControlAt(WindowPoint point) const;
    DialogControl* DefaultButton() const;
    void EditKey(DialogControl& control, std::uint8_t key, bool shift, bool ctrl);
    void EditChanged(DialogControl& control);
    void PlaceCandidateWindow(DialogControl& control);
    void KeepCaretVisible(DialogControl& control);
    std::size_t OffsetAt(const DialogControl& control, std::int32_t windowX) const;
    void DrawControl(UiCanvas& canvas, DialogControl& control);
    void DrawEdit(UiCanvas& canvas, DialogControl& control);
    void Repaint();

    HWND m_handle;
    HWND m_owner;
    DLGPROC m_procedure;
    std::string m_caption;
    UiTextBlock m_captionBlock;
    bool m_hasCaption = false;
    bool m_shown = false;
    bool m_enabled = true;
    bool m_destroyed = false;
    WindowRect m_placement;
    std::vector<std::unique_ptr<DialogControl>> m_controls;
    DialogControl* m_focus = nullptr;
    DialogControl* m_pressed = nullptr;  // the control the left button went down on
    bool m_pressedInside = false;
    bool m_selecting = false;            // dragging a selection in an edit
    DialogControl* m_hover = nullptr;
    std::uint32_t m_hoverSince = 0;
    WindowPoint m_hoverPoint;
    std::vector<TooltipWindow*> m_tooltips;
};

// Handles of dialogs, their controls and tooltip windows.
bool IsDialogHandle(HWND handle);
std::shared_ptr<DialogWindow> FindDialog(HWND handle);
// The dialog of a control handle (and the control), or null.
std::shared_ptr<DialogWindow> FindDialogOfControl(HWND handle, DialogControl** control);
TooltipWindow* FindTooltip(HWND handle);
HWND NewDialogHandle();
void RegisterControlHandle(HWND handle, DialogWindow* dialog);
void ForgetHandle(HWND handle);
// Whether the window owns a dialog that is shown; the newest such one.
std::shared_ptr<DialogWindow> ShownDialogOf(HWND owner);
// Destroys every dialog the window owns (the window is going).
void DestroyDialogsOf(HWND owner);
// The top-level window behind a dialog or control handle; the handle itself
// otherwise.
HWND TopLevelOf(HWND handle);

// The window functions for dialog handles (IsDialogHandle true).
bool DestroyDialogHandle(HWND handle);
LRESULT SendDialogMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
bool GetDialogHandleRect(HWND handle, WindowRect* rect);
bool SetDialogHandlePos(HWND handle, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        UINT flags);
bool ShowDialogHandle(HWND handle, int command);
bool IsDialogHandleVisible(HWND handle);
int GetDialogHandleText(HWND handle, char* buffer, int size);
bool SetDialogHandleText(HWND handle, const char* text);
HWND CreateTooltipWindow(HWND owner);

// The input method's composition of a window (UTF-8, as SDL gives it),
// kept while the window shows a dialog.
void SetComposition(HWND window, const std::string& utf8);
std::string CompositionOf(HWND window);

// GetWindowTextA's copy: at most size - 1 bytes and a NUL, whole characters.
int CopyWholeCharacters(const std::string& text, char* buffer, int size);

}  // namespace platform::detail
