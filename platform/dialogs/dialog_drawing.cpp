// A dialog's look (the UI base's theme) and its pointer input.
#include <SDL.h>

#include <algorithm>

#include "platform/system/clock.h"
#include "platform/text/cp932.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/window/message_queue.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_rect.h"

namespace platform::detail {
namespace {

using namespace ui_theme;

constexpr std::int32_t kRadioBox = 13;
constexpr std::int32_t kRadioGap = 4;
constexpr std::int32_t kEditInset = 3;

// An edit's text as placed glyphs: the text with the composition at the
// caret (underlined), and where each text offset lies.
struct EditLayout {
    UiTextBlock block;
    std::vector<std::int32_t> offsetX;  // x of each byte offset of the text (size + 1 entries)
    std::int32_t caretX = 0;            // after the composition
    std::int32_t width = 0;
};

// Joins a two-byte character with its lead byte on top: 0x82 0xA0 gives 0x82A0. The casts keep
// bytes from 0x80 up from becoming negative. A length of 2 needs a second byte in the text.
std::uint16_t CodeAt(std::string_view text, std::size_t pos, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (length == 1) return lead;
    return static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(text[pos + 1]));
}

std::int32_t AdvanceOf(std::uint16_t code) {
    UiGlyph glyph;
    UiGlyphSource& face = UiTextFace();
    // A character without a glyph takes the width of '?', and 0 if even that is missing.
    if (face.Glyph(code, glyph) || face.Glyph('?', glyph)) return glyph.advance;
    return 0;
}

// x is carried on from call to call, so several pieces of text join into one line.
void Place(UiTextLine& line, std::string_view text, bool composing, std::int32_t& x,
           std::vector<std::int32_t>* offsetX) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = CharacterLength(text, pos);
        const std::uint16_t code = CodeAt(text, pos, length);
        const std::int32_t advance = AdvanceOf(code);
        // Both bytes of a two-byte character get the same x, so the table can be indexed by byte
        // offset. A 6-pixel letter followed by a 12-pixel two-byte character gives 0, 6, 6.
        if (offsetX)
            for (std::size_t i = 0; i < length; ++i) offsetX->push_back(x);
        line.glyphs.push_back({code, x, advance, composing});
        x += advance;
        pos += length;
    }
}

EditLayout LayoutEdit(const EditText& edit) {
    EditLayout layout;
    UiGlyphSource& face = UiTextFace();
    layout.block.lineHeight = face.LineHeight();
    layout.block.ascent = face.Ascent();
    UiTextLine line;
    std::int32_t x = 0;
    const std::string_view text = edit.Text();
    // substr throws when it starts past the end, hence the limit.
    const std::size_t caret = std::min(edit.Caret(), text.size());
    Place(line, text.substr(0, caret), false, x, &layout.offsetX);
    // The composition is not part of the text and gets no offsets, but it pushes the rest to the
    // right. For "ab" with 6-pixel letters, the caret after "a" and a composition 10 wide, the
    // offsets are 0, 16, 22 and caretX is 16.
    Place(line, edit.Composition(), true, x, nullptr);
    layout.caretX = x;
    Place(line, text.substr(caret), false, x, &layout.offsetX);
    // The end of the text needs an entry too, for a selection that reaches it or a click behind
    // the last character.
    layout.offsetX.push_back(x);
    line.width = x;
    layout.width = x;
    layout.block.width = x;
    layout.block.height = layout.block.lineHeight;
    layout.block.lines.push_back(std::move(line));
    return layout;
}

WindowRect Inset(const WindowRect& rect, std::int32_t dx, std::int32_t dy) {
    return {rect.left + dx, rect.top + dy, rect.right - dx, rect.bottom - dy};
}

// Controls are placed by this full rectangle while the canvas is narrowed to ControlArea, so one
// that is partly cut off is not squeezed or shifted.
WindowRect UnclippedControlRect(const DialogWindow& dialog, const DialogControl& control) {
    const WindowRect client = dialog.ClientArea();
    return {client.left + control.rect.left, client.top + control.rect.top, client.left + control.rect.right,
            client.top + control.rect.bottom};
}

// Drawing, scrolling, the candidate window and clicks all measure from this area, which keeps the
// text seen and the text hit in the same place.
WindowRect EditInner(const DialogWindow& dialog, const DialogControl& control) {
    return Inset(UnclippedControlRect(dialog, control), kEditInset, 1);
}

}  // namespace

void DialogWindow::Draw(UiCanvas& canvas) {
    // OnPointer does the same with the same height, so a click in an edit is measured with the
    // glyph widths it was drawn with.
    UiTextSizeScope size(m_textHeight);
    const WindowRect& box = m_placement;
    canvas.Fill(box, m_borderless ? kPageColour : kBarColour);
    if (m_hasCaption) {
        const WindowRect bar{box.left, box.top, box.right, std::min(box.bottom, box.top + 1 + kCaptionHeight)};
        canvas.Fill(bar, kBoxColour);
        UiCanvas captionCanvas = canvas.Narrowed(Inset(bar, 1, 0));
        DrawUiText(captionCanvas, m_captionBlock,
                   {box.left + kCaptionTextIndent, box.top + 1 + (kCaptionHeight - m_captionBlock.lineHeight) / 2},
                   kTextColour);
    }
    // Comes after the fills, which would otherwise cover the border along the caption.
    if (!m_borderless) canvas.Frame(box, kBorderColour);
    // Later controls are painted over earlier ones; ControlAt searches from the end for that
    // reason.
    for (const auto& control : m_controls) {
        const WindowRect area = ControlArea(*control);
        if (IsEmptyRect(area)) continue;
        UiCanvas inside = canvas.Narrowed(area);
        DrawControl(inside, *control);
    }
    if (m_group) m_group->DrawAround(*this, canvas);
}

void DialogWindow::DrawControl(UiCanvas& canvas, DialogControl& control) {
    const WindowRect rect = UnclippedControlRect(*this, control);
    const std::uint32_t textColour = control.enabled ? kTextColour : kDisabledTextColour;
    const bool focused = m_focus == &control;
    switch (control.kind) {
    case DialogControlKind::Static: {
        AskColour(control);
        std::int32_t x = rect.left;
        const std::int32_t width = rect.right - rect.left;
        // Within a width of 100, a label 40 wide starts at 30 when centred, at 60 when set right
        // and otherwise at 0.
        if (control.style & SS_CENTER)
            x += (width - control.label.width) / 2;
        else if (control.style & SS_RIGHT)
            x += width - control.label.width;
        DrawUiText(canvas, control.label, {x, rect.top}, textColour);
        return;
    }
    case DialogControlKind::PushButton:
    case DialogControlKind::DefaultPushButton: {
        const bool pressed = m_pressed == &control && m_pressedInside;
        // While any button has the focus, that one carries the default look and the real default
        // button loses it. With the focus elsewhere, as in an edit, the default button shows it
        // again.
        const bool focusOnButton = m_focus && m_focus->IsButton();
        const bool isDefault =
            focusOnButton ? focused : control.kind == DialogControlKind::DefaultPushButton;
        canvas.Fill(rect, pressed ? kButtonPressedColour : kButtonColour);
        if (focused)
            canvas.Frame(rect, kHighlightColour, kFocusFrameWidth);
        else
            canvas.Frame(rect, isDefault ? kHighlightColour : kButtonFrameColour);
        const std::int32_t x = rect.left + (rect.right - rect.left - control.label.width) / 2;
        const std::int32_t y = rect.top + (rect.bottom - rect.top - control.label.height) / 2;
        DrawUiText(canvas, control.label, {x, y}, textColour);
        return;
    }
    case DialogControlKind::AutoRadioButton: {
        const std::int32_t top = rect.top + (rect.bottom - rect.top - kRadioBox) / 2;
        const WindowRect circle{rect.left, top, rect.left + kRadioBox, top + kRadioBox};
        // The outline is what remains of this larger disc once the smaller one is laid on top.
        canvas.Disc(circle, kBorderColour);
        canvas.Disc(Inset(circle, 1, 1), control.enabled ? kBoxColour : kBarColour);
        if (control.checked) canvas.RadioBullet(circle, textColour);
        const std::int32_t labelX = rect.left + kRadioBox + kRadioGap;
        DrawControlLabel(canvas, control, rect, labelX, textColour, focused);
        return;
    }
    case DialogControlKind::Edit: DrawEdit(canvas, control); return;
    default: DrawCommonControl(canvas, control); return;
    }
}

void DialogWindow::DrawEdit(UiCanvas& canvas, DialogControl& control) {
    const WindowRect rect = UnclippedControlRect(*this, control);
    const bool focused = m_focus == &control;
    canvas.Fill(rect, control.edit.IsReadOnly() || !control.enabled ? kBarColour : kBoxColour);
    canvas.Frame(rect, focused ? kHighlightColour : kBorderColour);
    const WindowRect inner = EditInner(*this, control);
    UiCanvas text = canvas.Narrowed(inner);
    const EditLayout layout = LayoutEdit(control.edit);
    // Scrolling moves the origin left of the inner area, and the narrowed canvas cuts off what
    // sticks out.
    const WindowPoint origin{inner.left - control.scroll,
                             inner.top + (inner.bottom - inner.top - layout.block.lineHeight) / 2};
    DrawUiText(text, layout.block, origin, control.enabled ? kTextColour : kDisabledTextColour);
    const EditText& edit = control.edit;
    // The whole text is drawn a second time in the highlight colour but clipped to the band, so
    // its glyphs fall exactly on those already there.
    if (focused && edit.HasSelection()) {
        const std::int32_t from = origin.x + layout.offsetX[edit.SelectionStart()];
        const std::int32_t to = origin.x + layout.offsetX[edit.SelectionEnd()];
        const WindowRect band{from, origin.y, to, origin.y + layout.block.lineHeight};
        text.Fill(band, kHighlightColour);
        UiCanvas selected = text.Narrowed(band);
        DrawUiText(selected, layout.block, origin, kHighlightTextColour);
    }
    if (focused) {
        // The caret stands behind the composition, not at the text's own caret offset.
        const std::int32_t x = origin.x + layout.caretX;
        text.Line({x, origin.y}, {x, origin.y + layout.block.lineHeight - 1}, kTextColour);
    }
}

void DialogWindow::KeepCaretVisible(DialogControl& control) {
    const WindowRect inner = EditInner(*this, control);
    const std::int32_t width = std::max(1, inner.right - inner.left);
    const EditLayout layout = LayoutEdit(control.edit);
    // With an inner width of 100 and the caret at 150, scroll becomes 51, which puts the caret in
    // the last visible column.
    if (layout.caretX - control.scroll > width - 1) control.scroll = layout.caretX - width + 1;
    if (layout.caretX < control.scroll) control.scroll = layout.caretX;
    // No empty room at the right while the text could fill it.
    control.scroll = std::max(0, std::min(control.scroll, std::max(0, layout.width + 1 - width)));
}

void DialogWindow::PlaceCandidateWindow(DialogControl& control) {
    if (m_focus != &control || !m_shown) return;
    const WindowRect inner = EditInner(*this, control);
    const EditLayout layout = LayoutEdit(control.edit);
    // SDL uses this rectangle to place the input method's window by the caret. It depends on the
    // scroll, so KeepCaretVisible has to run first.
    SDL_Rect caret{inner.left - control.scroll + layout.caretX, inner.top, 1, inner.bottom - inner.top};
    SDL_SetTextInputRect(&caret);
}

std::size_t DialogWindow::OffsetAt(const DialogControl& control, std::int32_t windowX) const {
    const WindowRect inner = EditInner(*this, control);
    EditText plain = control.edit;
    // Measured on a copy without the composition, which would otherwise shift the offsets behind
    // the caret.
    plain.SetComposition({});
    const EditLayout layout = LayoutEdit(plain);
    const std::int32_t x = windowX - inner.left + control.scroll;
    std::size_t best = 0;
    std::int32_t bestDistance = -1;
    const std::string& text = control.edit.Text();
    // Steps by whole characters, so the result never falls between the two bytes of one. With
    // boundaries at 0, 6 and 18, a click at 13 picks 18; at 12, a tie, the earlier one stays.
    for (std::size_t pos = 0;; pos += CharacterLength(text, pos)) {
        const std::int32_t distance = std::abs(layout.offsetX[pos] - x);
        if (bestDistance < 0 || distance < bestDistance) {
            best = pos;
            bestDistance = distance;
        }
        // Tested after measuring, so that the end of the text is a candidate too and an empty text
        // gives 0.
        if (pos >= text.size()) break;
    }
    return best;
}

DialogControl* DialogWindow::ControlAt(WindowPoint point) const {
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if (RectContains(ControlArea(**it), point)) return it->get();
    return nullptr;
}

bool DialogWindow::OnPointer(const UiPointerEvent& event) {
    // A destroyed or disabled dialog swallows the event instead of passing it on.
    if (m_destroyed || !m_enabled) return true;
    UiTextSizeScope size(m_textHeight);
    if (m_group && m_group->PointerAround(*this, event)) return true;
    DialogControl* under = ControlAt(event.at);
    const std::uint32_t now = TickMilliseconds();
    if (event.kind == UiPointerEvent::Kind::Move) {
        // Moving about within one control leaves its tooltip alone, but each move restarts the
        // hover time. Presses, releases and the wheel hide tooltips in any case.
        if (under != m_hover) {
            for (TooltipWindow* tooltip : m_tooltips) tooltip->Hide();
            m_hover = under;
        }
        m_hoverSince = now;
        m_hoverPoint = event.at;
    } else {
        for (TooltipWindow* tooltip : m_tooltips) tooltip->Hide();
        m_hoverSince = now;
    }
    // Has to come before the button test and the switch, since a dragged track bar needs the moves
    // and the release for itself.
    if (CommonControlPointer(under, event)) return true;
    if (event.button != 0) return true;
    switch (event.kind) {
    case UiPointerEvent::Kind::Down:
        if (!under || !under->enabled) return true;
        if (under->kind == DialogControlKind::Edit) {
            // Read before SetFocusTo, after which the edit would always have the focus. Shift
            // extends the selection only in an edit that had it already.
            const bool extend = m_focus == under && (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            SetFocusTo(under);
            // The offset is worked out with the scroll still on screen; only then may
            // KeepCaretVisible change it.
            under->edit.MoveTo(OffsetAt(*under, event.at.x), extend);
            m_selecting = true;
            KeepCaretVisible(*under);
            PlaceCandidateWindow(*under);
            Repaint();
        } else if (under->TakesFocus()) {
            m_pressed = under;
            m_pressedInside = true;
            SetFocusTo(under);
        }
        return true;
    case UiPointerEvent::Kind::Move:
        if (m_selecting && m_focus && m_focus->kind == DialogControlKind::Edit) {
            // Extends the selection from where the press began. A pointer beyond the edit gives
            // the first or last offset, and the view follows the caret.
            m_focus->edit.MoveTo(OffsetAt(*m_focus, event.at.x), true);
            KeepCaretVisible(*m_focus);
            Repaint();
        } else if (m_pressed) {
            const bool inside = under == m_pressed;
            // Repaints only when the pointer crosses the control's edge, when the pressed look
            // changes.
            if (inside != m_pressedInside) {
                m_pressedInside = inside;
                Repaint();
            }
        }
        return true;
    case UiPointerEvent::Kind::Up: {
        m_selecting = false;
        DialogControl* pressed = m_pressed;
        const bool inside = pressed && under == pressed;
        // The press is cleared before Click runs, so whatever the click sets off finds no button
        // held. Released outside the control, the press is cancelled.
        m_pressed = nullptr;
        m_pressedInside = false;
        Repaint();
        if (inside) Click(*pressed);
        return true;
    }
    case UiPointerEvent::Kind::Wheel: return true;
    }
    return true;
}

// The focus frame goes round the label and not the box or circle, with one spare pixel at each
// side of the text.
void DrawControlLabel(UiCanvas& canvas, const DialogControl& control, const WindowRect& rect, std::int32_t labelX,
                      std::uint32_t colour, bool focused) {
    const std::int32_t labelY = rect.top + (rect.bottom - rect.top - control.label.height) / 2;
    DrawUiText(canvas, control.label, {labelX, labelY}, colour);
    if (focused)
        canvas.Frame({labelX - 1, labelY, labelX + control.label.width + 1, labelY + control.label.height},
                     kHighlightColour);
}

}  // namespace platform::detail
