// Between the dialog host's files and the window functions that serve
// dialogs, controls and tooltip windows as windows; not for engine code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_edit.h"
#include "platform/ui/ui_element.h"
#include "platform/ui/ui_text.h"

namespace platform {
class UiScrollList;
}

namespace platform::detail {

class DialogWindow;

// A track bar's range, sizes, position and tick marks.
struct TrackBarState {
    std::int32_t minimum = 0;
    std::int32_t maximum = 100;
    std::int32_t position = 0;
    std::int32_t lineSize = 1;
    std::int32_t pageSize = 20;
    std::vector<std::int32_t> ticks;  // TBM_SETTIC positions
};

// A link's text split around its "<a>" … "</a>".
struct LinkText {
    std::string before;
    std::string link;
    std::string after;
};
LinkText ParseLinkMarkup(const std::string& text);

// The sheet a page lives in: told when the page takes the focus.
class DialogGroup {
public:
    virtual ~DialogGroup() = default;
    virtual HWND GroupHandle() const = 0;
    virtual void FocusTaken(DialogWindow& by) = 0;
    // Drawing and pointer input of the group around its dialogs' controls
    // (the sheet's tabs, caption and close box); true when it took the event.
    virtual void DrawAround(DialogWindow& dialog, UiCanvas& canvas) = 0;
    virtual bool PointerAround(DialogWindow& dialog, const UiPointerEvent& event) = 0;
};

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
    TrackBarState track;
    std::vector<std::string> items;  // a drop-down list's rows (CP932)
    int selection = -1;
    UiTextBlock linkBefore, linkText, linkAfter;
    std::int32_t height = 0;  // a drop-down list's open height, pixels (rect keeps the box)
    std::shared_ptr<UiScrollList> list;  // a list box's rows, selection and scrolling
    const DialogControlTemplate* entry = nullptr;  // in the dialog's own copy of its template

    bool IsButton() const {
        return kind == DialogControlKind::PushButton || kind == DialogControlKind::DefaultPushButton;
    }
    bool TakesFocus() const {
        return enabled && kind != DialogControlKind::Static && kind != DialogControlKind::GroupBox;
    }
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

// The label of a check box or radio button, vertically centred at labelX
// beside its box, with the focus frame around it when focused.
void DrawControlLabel(UiCanvas& canvas, const DialogControl& control, const WindowRect& rect, std::int32_t labelX,
                      std::uint32_t colour, bool focused);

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
    // A disabled dialog (one under a modal picker or box) hears no pointer
    // that would take its tip away: its tips go with the disabling and stay
    // away until it is enabled again.
    void Enable(bool enable);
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
    bool OnKeyDown(std::uint8_t key, bool shift, bool control, bool alt);
    void OnKeyUp(std::uint8_t key);
    bool OnMnemonic(char letter);
    // Alt+Down, Alt+Up, F4: opens the focused drop-down list.
    bool OpenFocusedList();
    // The controls Tab stops at, in order.
    std::vector<DialogControl*> TabStops() const;
    DialogControl* DefaultButton() const;

    // The text size of the dialog's controls (0: the UI's own); a built
    // dialog is laid out again, its controls' state kept.
    void SetTextHeight(std::int32_t height);
    std::int32_t TextHeight() const { return m_textHeight; }
    // A page of a sheet: no frame, no caption; the group hears of the focus.
    void SetGroup(DialogGroup* group) { m_group = group; }
    DialogGroup* Group() const { return m_group; }
    void SetPlacement(const WindowRect& placement);
    LONG_PTR MessageResult() const { return m_messageResult; }
    void SetMessageResult(LONG_PTR value) { m_messageResult = value; }
    // Sends WM_HSCROLL, WM_NOTIFY and WM_CTLCOLORSTATIC for a control.
    void Scrolled(const DialogControl& control, std::uint16_t code);
    void NotifyLink(const DialogControl& control, UINT code);
    // The common controls' messages; true when the message was one of them.
    bool CommonControlMessage(DialogControl& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Pressing beside a track bar's thumb repeats while held.
    void CheckRepeat(std::uint32_t now);
    bool IsListOpen() const { return m_openList != nullptr; }
    // Closes an open drop-down list without a choice.
    void CloseList();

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
    void Command(int id, std::uint16_t code, HWND from);
    void CheckRadio(DialogControl& control);
    DialogControl* ControlAt(WindowPoint point) const;
    // The common controls' own drawing and input (dialog_controls.cpp).
    void DrawCommonControl(UiCanvas& canvas, DialogControl& control);
    void AskColour(const DialogControl& control);
    bool CommonControlKey(DialogControl& control, std::uint8_t key, bool shift);
    bool CommonControlPointer(DialogControl* under, const UiPointerEvent& event);
    void TrackTo(DialogControl& control, std::int32_t position, std::uint16_t code);
    std::int32_t TrackPositionAt(const DialogControl& control, std::int32_t x) const;
    WindowRect ThumbArea(const DialogControl& control) const;
    void PageToward(DialogControl& control);
    void ChooseItem(DialogControl& control, int index);
    // List boxes (dialog_list_box.cpp).
    void MakeListBox(DialogControl& control);
    UiScrollList* PlacedList(DialogControl& control);
    void DrawListBox(UiCanvas& canvas, DialogControl& control);
    bool ListBoxMessage(DialogControl& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool ListBoxPointer(DialogControl* under, const UiPointerEvent& event);
    void OpenList(DialogControl& control);
    void LayoutLink(DialogControl& control);
    WindowRect LinkArea(const DialogControl& control) const;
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
    DialogGroup* m_group = nullptr;
    bool m_borderless = false;
    std::int32_t m_textHeight = 0;
    DialogTemplate m_template;  // what Build laid out, for another text size
    void PlaceControls();
    LONG_PTR m_messageResult = 0;
    // A track bar being dragged by its thumb, or paged toward the pointer.
    enum class TrackPress { None, Thumb, Paging };
    TrackPress m_trackPress = TrackPress::None;
    std::int32_t m_thumbGrab = 0;
    int m_pageDirection = 0;  // -1 toward the minimum, 1 toward the maximum
    WindowPoint m_pointer;
    std::uint32_t m_nextRepeat = 0;
    // A track bar key held: its release ends the movement.
    std::uint8_t m_trackKey = 0;
    // The open drop-down list and its control.
    std::shared_ptr<UiScrollList> m_openList;
    DialogControl* m_listOwner = nullptr;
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
// Puts a dialog made outside CreateDialogParamA into the registry.
void RegisterDialogWindow(HWND handle, const std::shared_ptr<DialogWindow>& dialog);
// The owner's timer for tooltips and held track bar presses.
void StartDialogTimer(HWND owner);
// A page of a sheet: the template's dialog without frame or caption, placed
// in the area (window coordinates) and grouped; WM_INITDIALOG gets the
// parameter. An unknown template makes an empty page without a procedure.
std::shared_ptr<DialogWindow> CreatePageDialog(int templateId, HWND host, DLGPROC procedure, LPARAM parameter,
                                               DialogGroup* group, const WindowRect& area, std::int32_t textHeight);
// The size of a registered template in pixels; false when unknown.
bool TemplateSize(int templateId, std::int32_t& width, std::int32_t& height);
// Dialog units in pixels, with the UI face's base units.
std::int32_t DialogUnitsToX(std::int32_t units);
std::int32_t DialogUnitsToY(std::int32_t units);
// A dialog shown over the window that keys go to while it is disabled (a
// sheet rather than its page); null when none is shown.
HWND KeyTargetOf(HWND owner);
// Property sheets (property_sheet.cpp): whether the handle is a sheet's,
// its IsDialogMessageA, and a close request of a disabled owner window,
// which cancels its open sheets; true when one was open.
bool IsSheetHandle(HWND handle);
bool SheetDialogMessage(HWND sheet, const Message& message);
bool CancelSheetsOf(HWND owner);
// The owner's drawable area changed size: its sheets are laid out again.
void RelayoutSheetsOf(HWND owner);
// A dialog's window longs: DWLP_MSGRESULT.
LONG_PTR DialogWindowLong(HWND handle, int index, const LONG_PTR* value);

// The input method's composition of a window (UTF-8, as SDL gives it),
// kept while the window shows a dialog.
void SetComposition(HWND window, const std::string& utf8);
std::string CompositionOf(HWND window);

// GetWindowTextA's copy: at most size - 1 bytes and a NUL, whole characters.
int CopyWholeCharacters(const std::string& text, char* buffer, int size);

}  // namespace platform::detail
