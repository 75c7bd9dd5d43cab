// A dialog's layout, focus, commands and keyboard; its drawing and pointer
// input are in dialog_drawing.cpp.
#include <SDL.h>

#include <algorithm>

#include "platform/system/clock.h"
#include "platform/dialogs/common_controls.h"
#include "platform/text/cp932.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/ui/ui_scroll_list.h"
#include "platform/window/message_queue.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_rect.h"

namespace platform::detail {
namespace {

// Above the menu strip's popups' parent layer and below the modal box.
constexpr int kDialogZOrder = 500;
constexpr std::uint8_t VK_END = 0x23;
constexpr std::uint8_t VK_HOME = 0x24;
constexpr std::uint8_t VK_DELETE = 0x2E;

// The UI face's base units: the average width of the letters and the
// line height.
struct BaseUnits {
    std::int32_t x = 1;
    std::int32_t y = 1;
};

// Measures the face at the text size in force, so a UiTextSizeScope has to be set up first. The 52
// letters' advances are summed, and their average is rounded: a sum of 364 gives 14, then 15 / 2 =
// 7. The lower limit of 1 keeps layouts from collapsing when the face has no glyphs.
BaseUnits DialogBaseUnits() {
    UiGlyphSource& face = UiTextFace();
    std::int32_t sum = 0;
    for (char c = 'A'; c <= 'Z'; ++c) {
        UiGlyph glyph;
        if (face.Glyph(static_cast<std::uint16_t>(c), glyph)) sum += glyph.advance;
        if (face.Glyph(static_cast<std::uint16_t>(c - 'A' + 'a'), glyph)) sum += glyph.advance;
    }
    BaseUnits units;
    units.x = std::max(1, (sum / 26 + 1) / 2);
    units.y = std::max(1, face.LineHeight());
    return units;
}

// Rounds to nearest, halves away from zero: 5 * 7 / 4 is 37 / 4 = 9, and -5 gives -9. The product
// is 64 bits wide so it can't overflow; the denominator must be positive.
std::int32_t MulDiv(std::int32_t value, std::int32_t numerator, std::int32_t denominator) {
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const std::int64_t half = denominator / 2;
    return static_cast<std::int32_t>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

bool IsLetterOrDigit(std::uint8_t key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

char LowerCase(std::uint8_t key) { return static_cast<char>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key); }

// The high bit of GetKeyState says the key is down; the low bit is only the toggle state.
bool KeyHeld(std::uint8_t key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// Four horizontal units make one base width and eight vertical ones a line: 50 units at a base of
// 7 are 352 / 4 = 88 pixels. Both functions use the caller's text size, where Build and
// PlaceControls set the dialog's own.
std::int32_t DialogUnitsToX(std::int32_t units) { return MulDiv(units, DialogBaseUnits().x, 4); }
std::int32_t DialogUnitsToY(std::int32_t units) { return MulDiv(units, DialogBaseUnits().y, 8); }

DialogWindow::DialogWindow(HWND handle, HWND owner, DLGPROC procedure)
    : m_handle(handle), m_owner(owner), m_procedure(procedure) {}

DialogWindow::~DialogWindow() = default;

void DialogWindow::Build(const DialogTemplate& dialogTemplate) {
    // Must be in force before the base units are measured, or the dialog would be laid out for
    // another text size.
    UiTextSizeScope size(m_textHeight);
    const BaseUnits units = DialogBaseUnits();
    auto toX = [&](std::int32_t du) { return MulDiv(du, units.x, 4); };
    auto toY = [&](std::int32_t du) { return MulDiv(du, units.y, 8); };
    // Copied before the controls are made, because their entry pointers lead into this copy.
    // Replacing or resizing m_template.controls later would leave them dangling.
    m_template = dialogTemplate;
    m_borderless = (dialogTemplate.style & WS_CHILD) != 0;
    // WS_CAPTION is made of two style bits, so the whole mask is compared; a plain border is no
    // caption.
    m_hasCaption = !m_borderless && (dialogTemplate.style & WS_CAPTION) == WS_CAPTION;
    SetCaption(dialogTemplate.caption);

    // One pixel on each side, which ClientArea takes off again.
    const std::int32_t frame = m_borderless ? 0 : 2;
    const std::int32_t width = std::max(0, toX(dialogTemplate.width)) + frame;
    const std::int32_t height =
        std::max(0, toY(dialogTemplate.height)) + frame + (m_hasCaption ? ui_theme::kCaptionHeight : 0);
    std::shared_ptr<WindowState> state = FindWindowState(m_owner);
    const std::int32_t strip = state ? state->stripHeight : 0;
    std::int32_t left = toX(dialogTemplate.x);
    // The placement is in window coordinates, so the strip at the top of the owner is added to the
    // template's position.
    std::int32_t top = strip + toY(dialogTemplate.y);
    // With a strip of 20, a client height of 600 and a dialog 200 high, the top is 20 + 200 = 220.
    if (state && (dialogTemplate.style & DS_CENTER)) {
        left = (state->ClientWidth() - width) / 2;
        top = strip + (state->ClientHeight() - height) / 2;
    }
    m_placement = {left, top, left + width, top + height};

    for (const DialogControlTemplate& entry : m_template.controls) {
        auto control = std::make_unique<DialogControl>();
        control->handle = NewDialogHandle();
        control->dialog = this;
        control->entry = &entry;
        control->kind = entry.kind;
        control->id = entry.id;
        control->style = entry.style;
        control->enabled = (entry.style & WS_DISABLED) == 0;
        control->text = entry.text;
        if (entry.kind == DialogControlKind::Edit) {
            // Set directly rather than through SetControlText, so the procedure gets no EN_CHANGE
            // while the dialog is being built.
            control->edit.SetText(entry.text);
            control->edit.SetReadOnly((entry.style & ES_READONLY) != 0);
        }
        if (entry.kind == DialogControlKind::ListBox) MakeListBox(*control);
        RegisterControlHandle(control->handle, this);
        m_controls.push_back(std::move(control));
    }
    PlaceControls();
    // Comes last, since showing also chooses a focus and needs the controls in place.
    if (dialogTemplate.style & WS_VISIBLE) Show(true);
}

// Control rectangles from the template's dialog units, and the labels laid
// out for them, at the dialog's text size.
void DialogWindow::PlaceControls() {
    UiTextSizeScope size(m_textHeight);
    const BaseUnits units = DialogBaseUnits();
    auto toX = [&](std::int32_t du) { return MulDiv(du, units.x, 4); };
    auto toY = [&](std::int32_t du) { return MulDiv(du, units.y, 8); };
    for (const auto& control : m_controls) {
        if (!control->entry) continue;
        const DialogControlTemplate& entry = *control->entry;
        const std::int32_t x = toX(entry.x);
        const std::int32_t y = toY(entry.y);
        // Computed from the template each time, not scaled from the last rectangle, so repeated
        // text size changes pile up no rounding errors. The size is rounded on its own, apart from
        // the position.
        control->rect = {x, y, x + toX(entry.width), y + toY(entry.height)};
        if (control->list) control->list->SetTextHeight(m_textHeight);
        if (entry.kind == DialogControlKind::DropDownList) {
            // The template's height is the open list's; the box is one row.
            control->height = control->rect.bottom - control->rect.top;
            // With a line height of 16 the closed box is 24 pixels high, while height keeps what
            // the template gave for the open list.
            control->rect.bottom = y + UiTextFace().LineHeight() + 8;
        }
        // Edits are left out because SetControlText would send EN_CHANGE and reset their scroll;
        // their text needs no label layout.
        if (entry.kind != DialogControlKind::Edit) SetControlText(*control, control->text);
    }
}

void DialogWindow::SetTextHeight(std::int32_t height) {
    if (height == m_textHeight) return;
    // An open list belongs to the former size, so it is closed before the size changes.
    CloseList();
    m_textHeight = height;
    // Nothing has been built yet, so the height is only kept for Build to use. Otherwise the
    // caption and controls are laid out again and the outer rectangle stays as it is.
    if (m_controls.empty() && m_caption.empty()) return;
    SetCaption(m_caption);
    PlaceControls();
    Repaint();
}

void DialogWindow::SetCaption(std::string caption) {
    UiTextSizeScope size(m_textHeight);
    m_caption = std::move(caption);
    std::string plain;
    // The text layout takes an ampersand as the mark of a mnemonic, which a caption has not.
    // Doubling shows it as itself: "A & B" is laid out from "A && B".
    for (char c : m_caption) {
        plain += c;
        if (c == '&') plain += '&';
    }
    m_captionBlock = LayoutUiText(plain, 0);
    Repaint();
}

DialogControl* DialogWindow::ControlOf(HWND handle) const {
    for (const auto& control : m_controls)
        if (control->handle == handle) return control.get();
    return nullptr;
}

// The first control in template order wins when several share an id, as labels with -1 may.
DialogControl* DialogWindow::ControlById(int id) const {
    for (const auto& control : m_controls)
        if (control->id == id) return control.get();
    return nullptr;
}

std::intptr_t DialogWindow::Call(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_procedure) return 0;
    return m_procedure(m_handle, message, wParam, lParam);
}

void DialogWindow::Command(int id, std::uint16_t code, HWND from) {
    // Nothing reaches the procedure as a command once destruction has begun, so a late notice from
    // a control is dropped here.
    if (m_destroyed) return;
    Call(WM_COMMAND, MakeWParam(id, code), reinterpret_cast<LPARAM>(from));
}

void DialogWindow::Notify(const DialogControl& control, std::uint16_t code) {
    Command(control.id, code, control.handle);
}

void DialogWindow::Initialise(LPARAM parameter) {
    DialogControl* first = nullptr;
    for (const auto& control : m_controls)
        if (control->TakesFocus()) {
            first = control.get();
            break;
        }
    // The procedure is told which control would get the focus. A nonzero answer accepts it; zero
    // means the procedure has seen to the focus itself.
    const std::intptr_t result = Call(WM_INITDIALOG, reinterpret_cast<WPARAM>(first ? first->handle : nullptr), parameter);
    // The procedure may have destroyed the dialog from inside WM_INITDIALOG.
    if (m_destroyed) return;
    if (result != 0 && first) {
        SetFocusTo(first);
        if (first->kind == DialogControlKind::Edit) first->edit.SelectAll();
    }
}

void DialogWindow::Show(bool show) {
    if (m_destroyed || show == m_shown) return;
    UiTextSizeScope size(m_textHeight);
    std::shared_ptr<UiLayer> layer = UiLayerOf(m_owner);
    // Without a layer the state stays as it was, so a later call can still show the dialog.
    if (!layer) return;
    m_shown = show;
    if (show) {
        // The layer gets the registry's shared pointer, so the dialog has to be registered before
        // it is shown, and before Build when the template has WS_VISIBLE.
        std::shared_ptr<DialogWindow> self = FindDialog(m_handle);
        if (self) layer->Add(self, m_placement, kDialogZOrder, false);
        // Activation gives a dialog without a focus its first control's.
        if (!m_focus) FocusNext(false);
        // A focus chosen before the dialog was shown does not pass through FocusNext above, so its
        // candidate window is placed here.
        if (m_focus && m_focus->kind == DialogControlKind::Edit) PlaceCandidateWindow(*m_focus);
    } else {
        CloseList();
        // Tips are elements of the layer in their own right and would stay behind if only the
        // dialog were removed.
        for (TooltipWindow* tooltip : m_tooltips) tooltip->Hide();
        layer->Remove(this);
    }
}

void DialogWindow::MoveTo(std::int32_t x, std::int32_t y) {
    const std::int32_t width = m_placement.right - m_placement.left;
    const std::int32_t height = m_placement.bottom - m_placement.top;
    m_placement = {x, y, x + width, y + height};
    // A hidden dialog is in no layer; only the stored rectangle changes, and Show uses it later.
    if (UiLayer* layer = Layer()) layer->MoveTo(this, m_placement);
}

void DialogWindow::SetPlacement(const WindowRect& placement) {
    const WindowRect before = m_placement;
    m_placement = placement;
    if (UiLayer* layer = Layer()) {
        layer->MoveTo(this, m_placement);
        // The former area is redrawn as well, since the new rectangle may no longer cover it.
        layer->Invalidate(before);
    }
}

void DialogWindow::Destroy() {
    if (m_destroyed) return;
    CloseList();
    // Set before WM_DESTROY goes out, so a procedure that destroys the dialog again returns at
    // once. The handles still resolve during that message, because they are forgotten only at the
    // end.
    m_destroyed = true;
    if (m_procedure) m_procedure(m_handle, WM_DESTROY, 0, 0);
    // Looped over as a copy, since destroying a tooltip window may call RemoveTooltip and change
    // m_tooltips during the loop.
    const std::vector<TooltipWindow*> tooltips = m_tooltips;
    for (TooltipWindow* tooltip : tooltips) DestroyDialogHandle(tooltip->Handle());
    m_tooltips.clear();
    if (UiLayer* layer = Layer()) layer->Remove(this);
    m_shown = false;
    for (const auto& control : m_controls) ForgetHandle(control->handle);
    // Last of all, as the registry's reference may be what keeps this object alive. The controls
    // themselves stay in m_controls until the destructor.
    ForgetHandle(m_handle);
}

// Takes off the frame pixel and the caption: an outer rectangle of 100,100 to 300,250 without a
// caption leaves 101,101 to 299,249. A borderless page is all client area.
WindowRect DialogWindow::ClientArea() const {
    if (m_borderless) return m_placement;
    const std::int32_t caption = m_hasCaption ? ui_theme::kCaptionHeight : 0;
    return {m_placement.left + 1, m_placement.top + 1 + caption, m_placement.right - 1, m_placement.bottom - 1};
}

WindowRect DialogWindow::ControlArea(const DialogControl& control) const {
    const WindowRect client = ClientArea();
    const WindowRect area{client.left + control.rect.left, client.top + control.rect.top,
                          client.left + control.rect.right, client.top + control.rect.bottom};
    return IntersectRects(area, client);
}

void DialogWindow::Repaint() {
    // Before the dialog is shown there is no layer, so changes made then need no redraw.
    if (Layer()) Invalidate();
}

// --- Focus and the controls' own state ---

void DialogWindow::SetFocusTo(DialogControl* control) {
    // Null clears the focus. A control that can't take it, such as a disabled one, leaves the
    // focus where it was.
    if (control && !control->TakesFocus()) return;
    UiTextSizeScope size(m_textHeight);
    m_focus = control;
    // Told after m_focus is set, so the group finds the new focus when it looks.
    if (control && m_group) m_group->FocusTaken(*this);
    if (control && control->kind == DialogControlKind::Edit) {
        KeepCaretVisible(*control);
        PlaceCandidateWindow(*control);
    }
    Repaint();
}

void DialogWindow::FocusNext(bool backwards) {
    const std::vector<DialogControl*> stops = TabStops();
    if (stops.empty()) return;
    const auto current = std::find(stops.begin(), stops.end(), m_focus);
    std::size_t index = 0;
    // A focus that is no tab stop, or none at all, starts from the end the movement comes from.
    if (current == stops.end())
        index = backwards ? stops.size() - 1 : 0;
    else {
        const auto at = static_cast<std::size_t>(current - stops.begin());
        // Adding the size before subtracting keeps the unsigned index from going below zero: from
        // stop 0 of 3, backwards is (0 + 2) % 3 = 2.
        index = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    }
    DialogControl* next = stops[index];
    SetFocusTo(next);
    if (next->kind == DialogControlKind::Edit) next->edit.SelectAll();
}

std::vector<DialogControl*> DialogWindow::TabStops() const {
    // Tab stops: every control that takes the focus, a radio group only at
    // its checked button (its first while none is).
    std::vector<DialogControl*> stops;
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        DialogControl* control = m_controls[i].get();
        if (!control->TakesFocus()) continue;
        if (control->kind == DialogControlKind::AutoRadioButton && !control->checked) {
            bool groupHasChecked = false;
            bool firstOfGroup = true;
            for (std::size_t j = i; j-- > 0;) {
                const DialogControl& before = *m_controls[j];
                if (before.kind != DialogControlKind::AutoRadioButton) break;
                firstOfGroup = false;
                if (before.checked) groupHasChecked = true;
                if (before.style & WS_GROUP) break;
            }
            if (control->style & WS_GROUP) firstOfGroup = true;
            // A button with WS_GROUP begins the next group, so the search ends before it.
            for (std::size_t j = i + 1; j < m_controls.size(); ++j) {
                const DialogControl& after = *m_controls[j];
                if (after.kind != DialogControlKind::AutoRadioButton || (after.style & WS_GROUP)) break;
                if (after.checked) groupHasChecked = true;
            }
            if (groupHasChecked || !firstOfGroup) continue;
        }
        stops.push_back(control);
    }
    return stops;
}

void DialogWindow::EnableControl(DialogControl& control, bool enable) {
    // A dialog that sets its buttons' state every frame while it waits
    // (its OK button follows the fields) changes nothing most of the time:
    // only a real change redraws it.
    if (control.enabled == enable) return;
    control.enabled = enable;
    // The control is already disabled and no longer a tab stop, so the focus goes to the first
    // stop rather than the following one. If no stop is left FocusNext does nothing, and the next
    // line clears the focus.
    if (!enable && m_focus == &control) FocusNext(false);
    if (!enable && m_focus == &control) m_focus = nullptr;
    Repaint();
}

void DialogWindow::SetControlText(DialogControl& control, std::string text) {
    UiTextSizeScope size(m_textHeight);
    if (control.kind == DialogControlKind::Edit) {
        control.edit.SetText(text);
        control.scroll = 0;
        Repaint();
        // Text set by the program notifies just as typing does, so a procedure that sets this
        // edit's text from its EN_CHANGE handler is called again within that call.
        Notify(control, EN_CHANGE);
        return;
    }
    control.text = std::move(text);
    if (control.kind == DialogControlKind::Link) {
        LayoutLink(control);
        Repaint();
        return;
    }
    std::int32_t width = control.rect.right - control.rect.left;
    if (control.kind == DialogControlKind::AutoRadioButton || control.kind == DialogControlKind::AutoCheckBox)
        width -= 17;
    // These labels are laid out without a wrapping width; statics, check boxes and radio buttons
    // wrap inside their rectangle.
    if (control.IsButton() || control.kind == DialogControlKind::GroupBox || control.kind == DialogControlKind::TrackBar ||
        control.kind == DialogControlKind::DropDownList || control.kind == DialogControlKind::ListBox)
        width = 0;
    // A check box 10 pixels wide would have 10 - 17 = -7 left for its label, which becomes 0.
    control.label = LayoutUiText(control.text, std::max<std::int32_t>(0, width));
    Repaint();
}

// Finds the group by walking back to a button with WS_GROUP or to the first of an unbroken run of
// radio buttons, then sets or clears each one forward to the group's end. With A and D marked
// WS_GROUP in A B C D, checking C clears A and B and leaves D alone.
void DialogWindow::CheckRadio(DialogControl& control) {
    const auto at = std::find_if(m_controls.begin(), m_controls.end(),
                                 [&](const auto& entry) { return entry.get() == &control; });
    if (at == m_controls.end()) return;
    auto start = at;
    while (start != m_controls.begin() && !((*start)->style & WS_GROUP) &&
           (*(start - 1))->kind == DialogControlKind::AutoRadioButton)
        --start;
    for (auto it = start; it != m_controls.end(); ++it) {
        if (it != start && ((*it)->style & WS_GROUP)) break;
        if ((*it)->kind != DialogControlKind::AutoRadioButton) break;
        (*it)->checked = it == at;
    }
    Repaint();
}

void DialogWindow::Click(DialogControl& control) {
    if (!control.enabled || m_destroyed) return;
    if (control.kind == DialogControlKind::AutoRadioButton) {
        SetFocusTo(&control);
        CheckRadio(control);
    }
    if (control.kind == DialogControlKind::AutoCheckBox) {
        control.checked = !control.checked;
        Repaint();
    }
    // Sent after the state has changed, so the procedure reads the new check mark when it asks.
    Notify(control, BN_CLICKED);
}

DialogControl* DialogWindow::DefaultButton() const {
    for (const auto& control : m_controls)
        if (control->kind == DialogControlKind::DefaultPushButton) return control.get();
    return nullptr;
}

// --- Keyboard ---

bool DialogWindow::OnMessage(const Message& message) {
    if (m_destroyed || !m_shown || !m_enabled) return false;
    UiTextSizeScope size(m_textHeight);
    // Keys of the owner window count as the dialog's, as do messages sent to the dialog or one of
    // its controls; those of other windows are left alone.
    if (message.window != m_owner && message.window != m_handle && !ControlOf(message.window)) return false;
    switch (message.message) {
    case WM_KEYDOWN: {
        const auto key = static_cast<std::uint8_t>(message.wParam);
        ForgetKeyPress(key);
        // Typing reaches an edit as the WM_CHAR made here. The other controls act on the key
        // itself and need no character.
        if (m_focus && m_focus->kind == DialogControlKind::Edit) TranslateMessage(message);
        // Bit 29 of a key message's lParam is set while Alt is held.
        const bool alt = (static_cast<std::uint32_t>(message.lParam) & (1u << 29)) != 0;
        OnKeyDown(key, KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), alt);
        return true;
    }
    case WM_KEYUP:
        OnKeyUp(static_cast<std::uint8_t>(message.wParam));
        return true;
    case WM_CHAR:
        // Ctrl shortcuts also produce control characters; EditKey has dealt with the shortcut, so
        // the character must not get into the text.
        if (m_focus && m_focus->kind == DialogControlKind::Edit && !KeyHeld(VK_CONTROL)) {
            DialogControl& edit = *m_focus;
            if (edit.edit.TypeByte(static_cast<unsigned char>(message.wParam))) EditChanged(edit);
        }
        return true;
    case WM_SYSKEYDOWN: {
        const auto key = static_cast<std::uint8_t>(message.wParam);
        if ((key == VK_DOWN || key == VK_UP) && OpenFocusedList()) {
            ForgetKeyPress(key);
            return true;
        }
        // A letter with Alt that no control claims is reported as unhandled, unlike a plain key
        // down, which the dialog keeps whatever it was.
        if (!IsLetterOrDigit(key) || !OnMnemonic(LowerCase(key))) return false;
        ForgetKeyPress(key);
        return true;
    }
    case WM_IME_COMPOSITION:
        // The composition is stored as UTF-8 under the owner window, while an edit holds CP932.
        OnComposition(Utf8ToCp932(CompositionOf(m_owner)));
        return true;
    default: return false;
    }
}

// Tab, Escape, Enter and Space are settled first, then the common controls, the edit, the radio
// group's arrows and last the bare mnemonics. A key taken by an earlier step never reaches a later
// one.
bool DialogWindow::OnKeyDown(std::uint8_t key, bool shift, bool ctrl, bool alt) {
    DialogControl* focus = m_focus;
    const bool inEdit = focus && focus->kind == DialogControlKind::Edit;
    switch (key) {
    case VK_TAB:
        if (!ctrl) FocusNext(shift);
        return true;
    case VK_ESCAPE: {
        const DialogControl* cancel = ControlById(IDCANCEL);
        // Sent even when the dialog has no cancel control; the procedure then gets a null control
        // handle.
        Command(IDCANCEL, BN_CLICKED, cancel ? cancel->handle : nullptr);
        return true;
    }
    case VK_RETURN: {
        // A list box with a selection confirms it; without one the default
        // button answers.
        if (focus && focus->kind == DialogControlKind::ListBox && CommonControlKey(*focus, key, shift)) return true;
        if (focus && focus->kind == DialogControlKind::Link) {
            NotifyLink(*focus, NM_RETURN);
            return true;
        }
        if (focus && focus->IsButton() && focus->enabled) {
            Notify(*focus, BN_CLICKED);
            return true;
        }
        const DialogControl* byDefault = DefaultButton();
        // A disabled default button swallows Enter. IDOK stands in only when the dialog has no
        // default button at all.
        if (byDefault && !byDefault->enabled) return true;
        const int id = byDefault ? byDefault->id : IDOK;
        Command(id, BN_CLICKED, byDefault ? byDefault->handle : nullptr);
        return true;
    }
    case VK_SPACE:
        if (focus && (focus->IsButton() || focus->kind == DialogControlKind::AutoRadioButton ||
                      focus->kind == DialogControlKind::AutoCheckBox))
            Click(*focus);
        return true;
    default: break;
    }
    if (focus && CommonControlKey(*focus, key, shift)) return true;
    if (inEdit) {
        EditKey(*focus, key, shift, ctrl);
        return true;
    }
    // The four arrow codes follow each other as left, up, right, down, so the range test covers
    // just them.
    if (focus && focus->kind == DialogControlKind::AutoRadioButton && key >= VK_LEFT && key <= VK_DOWN) {
        const bool forward = key == VK_RIGHT || key == VK_DOWN;
        auto at = std::find_if(m_controls.begin(), m_controls.end(),
                               [&](const auto& entry) { return entry.get() == focus; });
        while (true) {
            // Disabled buttons are stepped over, and the ends of the group stop the movement
            // without wrapping round. Forward, WS_GROUP is tested after the step, since it marks
            // the next group's first button. Backward it is tested before the step, since the
            // marked button still belongs to this group.
            if (forward) {
                ++at;
                if (at == m_controls.end() || (*at)->kind != DialogControlKind::AutoRadioButton ||
                    ((*at)->style & WS_GROUP))
                    return true;
            } else {
                if ((*at)->style & WS_GROUP || at == m_controls.begin()) return true;
                --at;
                if ((*at)->kind != DialogControlKind::AutoRadioButton) return true;
            }
            if ((*at)->enabled) break;
        }
        // Click moves the focus, checks the button and notifies, so an arrow key acts like a press
        // on the button.
        Click(**at);
        return true;
    }
    if (!ctrl && (alt || !inEdit) && IsLetterOrDigit(key)) OnMnemonic(LowerCase(key));
    return true;
}

// The letter must be lower case. Disabled controls are passed over, so a later control with the
// same letter can answer.
bool DialogWindow::OnMnemonic(char letter) {
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        DialogControl& control = *m_controls[i];
        if (control.kind == DialogControlKind::Edit || control.label.mnemonic != letter || !control.enabled) continue;
        if (control.kind == DialogControlKind::Static) {
            // A label's letter goes to the control after it.
            for (std::size_t j = i + 1; j < m_controls.size(); ++j)
                if (m_controls[j]->TakesFocus()) {
                    DialogControl* next = m_controls[j].get();
                    SetFocusTo(next);
                    if (next->kind == DialogControlKind::Edit) next->edit.SelectAll();
                    break;
                }
            // The letter counts as used even when no control after the label can take the focus.
            return true;
        }
        // Click gives the focus to radio buttons only, so a push button gets it here.
        if (control.IsButton()) SetFocusTo(&control);
        Click(control);
        return true;
    }
    return false;
}

void DialogWindow::EditKey(DialogControl& control, std::uint8_t key, bool shift, bool ctrl) {
    EditText& edit = control.edit;
    bool changed = false;
    if (ctrl) {
        switch (key) {
        case 'A': edit.SelectAll(); break;
        case 'C':
            if (edit.HasSelection()) SDL_SetClipboardText(Cp932ToUtf8(edit.Selected()).c_str());
            break;
        case 'X':
            if (edit.HasSelection() && !edit.IsReadOnly()) {
                SDL_SetClipboardText(Cp932ToUtf8(edit.Selected()).c_str());
                changed = edit.Cut();
            }
            break;
        case 'V': {
            char* clip = SDL_GetClipboardText();
            std::string text = clip ? clip : "";
            // The text has been copied by now; SDL's buffer belongs to the caller and has to go
            // back through SDL_free.
            SDL_free(clip);
            // One line: what follows a line break stays out.
            text = text.substr(0, text.find_first_of("\r\n"));
            changed = edit.Insert(Utf8ToCp932Dropping(text));
            break;
        }
        default: break;
        }
    } else {
        switch (key) {
        case VK_LEFT: edit.Left(shift); break;
        case VK_RIGHT: edit.Right(shift); break;
        case VK_HOME: edit.Home(shift); break;
        case VK_END: edit.End(shift); break;
        case VK_DELETE: changed = edit.Delete(); break;
        default: return;
        }
    }
    if (changed) {
        // Takes the same steps as the lines below and adds EN_CHANGE, so moving the caret or
        // selecting notifies nobody.
        EditChanged(control);
        return;
    }
    KeepCaretVisible(control);
    PlaceCandidateWindow(control);
    Repaint();
}

void DialogWindow::EditChanged(DialogControl& control) {
    KeepCaretVisible(control);
    PlaceCandidateWindow(control);
    Repaint();
    // Comes last, because the procedure may change the text or destroy the dialog in answer.
    Notify(control, EN_CHANGE);
}

void DialogWindow::OnComposition(const std::string& cp932) {
    // Only a writable edit shows a composition. Unlike a change of the text, it sends no
    // EN_CHANGE.
    if (!m_focus || m_focus->kind != DialogControlKind::Edit || m_focus->edit.IsReadOnly()) return;
    m_focus->edit.SetComposition(cp932);
    KeepCaretVisible(*m_focus);
    PlaceCandidateWindow(*m_focus);
    Repaint();
}

void DialogWindow::RemoveTooltip(TooltipWindow* tooltip) {
    m_tooltips.erase(std::remove(m_tooltips.begin(), m_tooltips.end(), tooltip), m_tooltips.end());
}

void DialogWindow::Enable(bool enable) {
    m_enabled = enable;
    if (enable) return;
    for (TooltipWindow* tooltip : m_tooltips) tooltip->Hide();
    // With the hover forgotten, enabling the dialog does not bring the old tip back by itself.
    m_hover = nullptr;
}

void DialogWindow::CheckTooltips(std::uint32_t now) {
    if (m_destroyed || !m_shown || !m_enabled || !m_hover) return;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512
    // milliseconds, which is long enough.
    if (now - m_hoverSince < 500) return;
    for (TooltipWindow* tooltip : m_tooltips)
        if (!tooltip->IsShown() && tooltip->ToolOf(m_hover->handle)) tooltip->Show(m_hover->handle, m_hoverPoint);
}

}  // namespace platform::detail
