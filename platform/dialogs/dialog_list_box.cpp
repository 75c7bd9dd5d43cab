// The list box of a dialog: the platform's scrolling list drawn inside the
// dialog at the control's place, its messages, and the pointer and wheel
// routed to it. Its keys come through the dialog's common-control keys.
#include <algorithm>
#include <cstring>

#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_scroll_list.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_rect.h"

namespace platform::detail {

// The callbacks keep a raw pointer to the control. It stays good because each control is held by
// its own unique_ptr, so it does not move when m_controls grows. Both callbacks redraw before they
// notify, and the notice reaches the dialog procedure as a WM_COMMAND.
void DialogWindow::MakeListBox(DialogControl& control) {
    control.list = std::make_shared<UiScrollList>();
    DialogControl* owner = &control;
    control.list->SetListBox(
        [this, owner](int) {
            Repaint();
            Notify(*owner, LBN_SELCHANGE);
        },
        [this, owner](int) {
            Repaint();
            Notify(*owner, LBN_DBLCLK);
        });
}

// The list follows the dialog wherever it has been moved or laid out to.
UiScrollList* DialogWindow::PlacedList(DialogControl& control) {
    // Null tells the callers that the control has no list to draw, ask or send the pointer to.
    if (!control.list) return nullptr;
    const WindowRect client = ClientArea();
    // Control rectangles are relative to the client area and the list works in window coordinates:
    // a client left of 101 and a control left of 10 put the list's edge at 111.
    control.list->PlaceInside({client.left + control.rect.left, client.top + control.rect.top,
                               client.left + control.rect.right, client.top + control.rect.bottom});
    return control.list.get();
}

void DialogWindow::DrawListBox(UiCanvas& canvas, DialogControl& control) {
    UiScrollList* list = PlacedList(control);
    if (!list) return;
    const WindowRect area = list->Rect();
    list->Draw(canvas);
    // The focus frame goes on after the list, which would otherwise paint over it.
    if (m_focus == &control) canvas.Frame(area, ui_theme::kHighlightColour);
}

// Works on a copy of the rows and hands a changed copy back through SetRows. Changes break out of
// the switch to the shared Repaint, while queries and failures return at once. False means the
// message is not a list box's.
bool DialogWindow::ListBoxMessage(DialogControl& control, UINT message, WPARAM wParam, LPARAM lParam,
                                  LRESULT& result) {
    if (!PlacedList(control)) return false;
    UiScrollList& list = *control.list;
    std::vector<std::string> rows = list.Rows();
    const auto count = static_cast<std::intptr_t>(rows.size());
    const auto index = static_cast<std::intptr_t>(wParam);
    // The signed index lets a wParam of -1 fail the lower bound instead of passing for a huge row
    // number.
    const bool valid = index >= 0 && index < count;
    switch (message) {
    case LB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text) {
            result = LB_ERR;
            return true;
        }
        // Selection and first visible row are read before SetRows and put back after it, so adding
        // a row neither deselects nor scrolls.
        const int selection = list.Highlight();
        const int top = list.TopRow();
        rows.emplace_back(text);
        list.SetRows(std::move(rows));
        list.SetTopRow(top);
        if (selection >= 0) list.SetHighlight(selection);
        // The count was taken before the row went in, so it is the new row's index: with three
        // rows before, the answer is 3.
        result = count;
        break;
    }
    case LB_DELETESTRING: {
        if (!valid) {
            result = LB_ERR;
            return true;
        }
        const int selection = list.Highlight();
        rows.erase(rows.begin() + index);
        list.SetRows(std::move(rows));
        // With row 2 deleted, a selection of 2 becomes none, 4 becomes 3 and 1 stays 1.
        list.SetHighlight(selection == index ? -1 : selection > index ? selection - 1 : selection);
        result = count - 1;
        break;
    }
    case LB_RESETCONTENT:
        list.SetRows({});
        list.SetHighlight(-1);
        list.SetTopRow(0);
        result = 0;
        break;
    case LB_SETCURSEL:
        // An index outside the rows clears the selection and answers LB_ERR, so -1 is the way to
        // deselect.
        list.SetHighlight(valid ? static_cast<int>(index) : -1);
        result = valid ? index : LB_ERR;
        break;
    case LB_GETCURSEL: result = list.Highlight() < 0 ? LB_ERR : list.Highlight(); return true;
    case LB_GETCOUNT: result = count; return true;
    case LB_GETTOPINDEX: result = list.TopRow(); return true;
    case LB_GETTEXTLEN: result = valid ? static_cast<LRESULT>(rows[static_cast<std::size_t>(index)].size()) : LB_ERR; return true;
    case LB_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!valid || !buffer) {
            result = LB_ERR;
            return true;
        }
        const std::string& row = rows[static_cast<std::size_t>(index)];
        // The extra byte is the NUL. No size comes with the message, so the buffer needs room for
        // LB_GETTEXTLEN's answer plus one.
        std::memcpy(buffer, row.c_str(), row.size() + 1);
        result = static_cast<LRESULT>(row.size());
        return true;
    }
    default: return false;
    }
    Repaint();
    return true;
}

bool DialogWindow::ListBoxPointer(DialogControl* under, const UiPointerEvent& event) {
    // A press on a list box keeps the pointer until the button comes up, so
    // a drag selects and the scroll bar's thumb follows.
    DialogControl* target = m_pressed && m_pressed->kind == DialogControlKind::ListBox ? m_pressed : nullptr;
    if (!target && under && under->kind == DialogControlKind::ListBox) {
        // The wheel scrolls the list under the pointer without moving the focus or starting a
        // press.
        if (event.kind == UiPointerEvent::Kind::Wheel) target = under;
        if (event.kind == UiPointerEvent::Kind::Down && event.button == 0 && under->enabled) {
            SetFocusTo(under);
            m_pressed = under;
            target = under;
        }
    }
    // The list is placed before it gets the event, so the event is judged against where the dialog
    // is now.
    if (!target || !PlacedList(*target) || !target->enabled) return false;
    target->list->OnPointer(event);
    // Cleared only after the list has had the release, so the list sees the end of its own drag.
    if (event.kind == UiPointerEvent::Kind::Up && event.button == 0 && m_pressed == target) m_pressed = nullptr;
    Repaint();
    return true;
}

}  // namespace platform::detail
