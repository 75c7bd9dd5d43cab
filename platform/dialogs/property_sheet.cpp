// The modeless property sheet: its frame is a dialog with the three buttons,
// drawn with the tab row, the page's box and the close box around them; its
// pages are dialogs of their own, made on first display and placed in the
// page's box. The sheet moves the focus over the current page's tab stops
// and its buttons, switches pages and sends the pages its notifications.
#include "platform/dialogs/property_sheet.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/window/message_queue.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_rect.h"

namespace platform {

// Runs tabbed sheets whose frame and pages are separate dialogs. PropertySheetA takes over the
// page records, enters the new sheet in the Sheets() registry and opens it; from then on the
// registry keeps it alive. Messages to the frame come through SheetProcedure, queued input through
// SheetDialogMessage or PSM_ISDIALOGMESSAGE, and both end in the sheet's own methods. Select makes
// a page's dialog when it is first shown, so the other methods must expect empty slots. OK and
// Cancel only hide the sheet; it is removed when its window is destroyed.
struct PropertySheetPage {
    PROPSHEETPAGEA record;
    // Owns the text that record.pszTitle points to, so a record must not outlive its page.
    std::string title;
};

namespace detail {
namespace {

using namespace ui_theme;

constexpr std::uint8_t VK_PRIOR = 0x21;
constexpr std::uint8_t VK_NEXT = 0x22;
// Template sizes when no page's template is known.
constexpr std::int32_t kFallbackWidth = 212;
constexpr std::int32_t kFallbackHeight = 188;

// The high bit says that the key is down; the low bit is the toggle state and is ignored.
bool SheetKeyHeld(std::uint8_t key) { return (GetKeyState(key) & 0x8000) != 0; }

// Virtual key codes of letters and digits equal their ASCII capitals and digits, so they can be
// compared with characters.
bool IsSheetMnemonicKey(std::uint8_t key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

std::intptr_t SheetProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
class PropertySheet;
std::map<HWND, std::shared_ptr<PropertySheet>>& Sheets();

// The frame and the pages call back through DialogGroup for the focus, the drawing and the
// pointer. Shared ownership matters because a page's procedure may destroy the sheet while one of
// these methods is still running.
class PropertySheet final : public DialogGroup, public std::enable_shared_from_this<PropertySheet> {
public:
    PropertySheet(HWND handle, HWND owner, std::string caption, std::vector<std::unique_ptr<PropertySheetPage>> pages)
        : m_owner(owner), m_handle(handle), m_caption(std::move(caption)), m_pages(std::move(pages)) {
        // One slot for each page, so an index fits both vectors. The size does not change later,
        // which keeps references to slots valid.
        m_made.resize(m_pages.size());
    }

    // The sheet must already be in the registry, or SheetProcedure cannot find it. False means
    // that the start page could not be shown, and the caller then destroys the sheet.
    bool Open(int start) {
        DialogTemplate frame;
        frame.caption = m_caption;
        frame.style = WS_CAPTION;
        // The buttons have no position yet; Layout places them. Apply starts disabled until a page
        // sends PSM_CHANGED.
        frame.controls = {
            {DialogControlKind::DefaultPushButton, IDOK, "OK", 0, 0, 50, 14, WS_TABSTOP | WS_GROUP},
            {DialogControlKind::PushButton, IDCANCEL, "キャンセル", 0, 0, 50, 14, WS_TABSTOP},
            {DialogControlKind::PushButton, ID_APPLY_NOW, "適用(&A)", 0, 0, 50, 14, WS_TABSTOP | WS_DISABLED},
        };
        m_frame = std::make_shared<DialogWindow>(m_handle, m_owner, SheetProcedure);
        RegisterDialogWindow(m_handle, m_frame);
        m_frame->Build(frame);
        m_frame->SetGroup(this);
        Layout();
        // No input method window opens over the sheet: its controls take no text.
        SDL_StopTextInput();
        m_frame->Show(true);
        // Comes after Layout, because a new page is created with the page area and text size
        // computed there.
        return Select(start);
    }

    HWND Handle() const { return m_handle; }
    HWND Owner() const { return m_owner; }
    bool IsOpen() const { return m_open; }
    int Current() const { return m_open ? m_current : -1; }

    // Null once the sheet is closed, although its window still exists. The owner of a modeless
    // sheet polls this to learn when to destroy it.
    HWND CurrentPage() const {
        if (!m_open || m_current < 0 || !m_made[static_cast<std::size_t>(m_current)]) return nullptr;
        return m_made[static_cast<std::size_t>(m_current)]->Handle();
    }

    std::intptr_t Message(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case PSM_SETCURSEL: return Select(static_cast<int>(wParam)) ? 1 : 0;
        case PSM_CHANGED: SetApplyEnabled(true); return 1;
        case PSM_GETCURRENTPAGEHWND: return reinterpret_cast<std::intptr_t>(CurrentPage());
        case PSM_ISDIALOGMESSAGE: {
            const auto* queued = reinterpret_cast<const platform::Message*>(lParam);
            // The clock is served even when the message turns out to be for another window.
            Tick(TickMilliseconds());
            return queued && OnMessage(*queued) ? 1 : 0;
        }
        case WM_COMMAND:
            if (HiWord(wParam) != BN_CLICKED) return 0;
            switch (LoWord(wParam)) {
            case IDOK: Ok(); return 1;
            case IDCANCEL: Cancel(); return 1;
            case ID_APPLY_NOW: Apply(); return 1;
            default: return 0;
            }
        case WM_DESTROY: Destroyed(); return 0;
        default: return 0;
        }
    }

    bool Select(int index) {
        if (!m_open || index < 0 || index >= static_cast<int>(m_pages.size())) return false;
        // Choosing the current page again succeeds without hiding it or moving the focus.
        if (index == m_current) return true;
        if (m_current >= 0 && m_made[static_cast<std::size_t>(m_current)])
            m_made[static_cast<std::size_t>(m_current)]->Show(false);
        m_current = index;
        auto& page = m_made[static_cast<std::size_t>(index)];
        if (!page) {
            PropertySheetPage& record = *m_pages[static_cast<std::size_t>(index)];
            page = CreatePageDialog(record.record.templateId, m_owner, record.record.pfnDlgProc,
                                    reinterpret_cast<LPARAM>(&record.record), this, m_pageArea, m_textHeight);
            // The page's procedure runs during the creation and may close the sheet; the new page
            // is then left unshown.
            if (!m_open || !page) return page != nullptr;
        }
        page->Show(true);
        // Keeps the focus in one dialog: a page with a focused control takes it from the frame. If
        // neither has one, the frame moves to its next stop.
        if (page->Focus())
            m_frame->SetFocusTo(nullptr);
        else if (!m_frame->Focus())
            m_frame->FocusNext(false);
        // The tabs are drawn by the frame, so it must be redrawn to mark the new one.
        m_frame->Invalidate();
        return true;
    }

    // True without a veto.
    bool Apply() {
        for (std::size_t i = 0; i < m_made.size(); ++i) {
            // The copy keeps the page alive while its own procedure runs.
            std::shared_ptr<DialogWindow> page = m_made[i];
            if (!page || page->IsDestroyed()) continue;
            // A veto needs both a nonzero return, meaning that the notification was handled, and
            // the invalid result.
            if (Notify(*page, PSN_APPLY) != 0 && page->MessageResult() == PSNRET_INVALID) {
                // Brings up the page that refused, so the user sees what to correct. Apply stays
                // enabled.
                Select(static_cast<int>(i));
                return false;
            }
        }
        SetApplyEnabled(false);
        return true;
    }

    void Ok() {
        if (Apply()) Close();
    }

    // Only the current page may refuse. After that, the pages already made are told to reset, and
    // the sheet closes.
    void Cancel() {
        if (!m_open) return;
        if (std::shared_ptr<DialogWindow> page = m_current >= 0 ? m_made[static_cast<std::size_t>(m_current)] : nullptr)
            if (Notify(*page, PSN_QUERYCANCEL) != 0 && page->MessageResult() != 0) return;
        for (const auto& page : m_made)
            if (page && !page->IsDestroyed()) Notify(*page, PSN_RESET);
        Close();
    }

    // True means that the message is used up and must not be dispatched. After the sheet closes it
    // returns false, so input reaches the owner again.
    bool OnMessage(const platform::Message& message) {
        if (!m_open || !m_frame || m_frame->IsDestroyed()) return false;
        if (!Concerns(message.window)) return false;
        DialogWindow* focusOwner = FocusOwner();
        switch (message.message) {
        case WM_KEYDOWN: {
            const auto key = static_cast<std::uint8_t>(message.wParam);
            ForgetKeyPress(key);
            // Bit 29 of a key message's lParam tells whether Alt was held.
            const bool alt = (static_cast<std::uint32_t>(message.lParam) & (1u << 29)) != 0;
            OnKeyDown(key, SheetKeyHeld(VK_SHIFT), SheetKeyHeld(VK_CONTROL), alt);
            return true;
        }
        case WM_KEYUP:
            if (focusOwner) focusOwner->OnKeyUp(static_cast<std::uint8_t>(message.wParam));
            return true;
        // Characters are swallowed, since the sheet has no text fields and they would otherwise
        // reach the owner.
        case WM_CHAR: return true;
        case WM_SYSKEYDOWN: {
            const auto key = static_cast<std::uint8_t>(message.wParam);
            // Alt with an up or down arrow opens the focused drop-down list; when there is none,
            // the message goes on to its normal handling.
            if ((key == VK_DOWN || key == VK_UP) && focusOwner && focusOwner->OpenFocusedList()) {
                ForgetKeyPress(key);
                return true;
            }
            if (!IsSheetMnemonicKey(key)) return false;
            // Mnemonics are passed in lower case: key 'A' becomes 'a', while a digit stays as it
            // is.
            const char letter = static_cast<char>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
            DialogWindow* page = CurrentDialog();
            // The page comes first, so its mnemonic wins over a button's with the same letter. An
            // unused one returns false and is left to the caller.
            if ((page && page->OnMnemonic(letter)) || m_frame->OnMnemonic(letter)) {
                ForgetKeyPress(key);
                return true;
            }
            return false;
        }
        default: return false;
        }
    }

    // DialogGroup.
    HWND GroupHandle() const override { return m_handle; }

    // A control in the frame and one in a page must not both be focused. A page taking the focus
    // clears the frame, and the frame taking it clears the pages.
    void FocusTaken(DialogWindow& by) override {
        if (&by != m_frame.get()) {
            if (m_frame) m_frame->SetFocusTo(nullptr);
            return;
        }
        for (const auto& page : m_made)
            if (page) page->SetFocusTo(nullptr);
    }

    void DrawAround(DialogWindow& dialog, UiCanvas& canvas) override {
        // The pages belong to the same group, but the tabs, the box and the cross are drawn once,
        // with the frame.
        if (&dialog != m_frame.get()) return;
        canvas.Frame(m_pageBox, kBorderColour);
        for (std::size_t i = 0; i < m_tabs.size(); ++i) {
            const bool current = static_cast<int>(i) == m_current;
            WindowRect tab = m_tabs[i];
            // The current tab stands two pixels higher than the others.
            if (current) tab.top -= 2;
            canvas.Fill({tab.left, tab.top, tab.right, tab.bottom + (current ? 1 : 0)},
                        current ? kTabSelectedColour : kTabColour);
            canvas.Frame({tab.left, tab.top, tab.right, tab.bottom + 1}, kBorderColour);
            // Paints over the line between the current tab and the page box, leaving the side
            // borders, so that the tab looks joined to its page. Must follow both Frame calls,
            // which draw that line.
            if (current) canvas.Fill({tab.left + 1, tab.bottom, tab.right - 1, tab.bottom + 1}, kTabSelectedColour);
            const UiTextBlock& title = m_titles[i];
            // Clips the title to its tab.
            UiCanvas inside = canvas.Narrowed(tab);
            DrawUiText(inside, title, {tab.left + kTabPadding, tab.top + (tab.bottom - tab.top - title.lineHeight) / 2},
                       kTextColour);
        }
        const WindowRect box = CloseBox();
        const std::int32_t inset = 4;
        // The right and bottom edges are exclusive, so the last pixel is one before them.
        canvas.Line({box.left + inset, box.top + inset}, {box.right - 1 - inset, box.bottom - 1 - inset}, kTextColour);
        canvas.Line({box.right - 1 - inset, box.top + inset}, {box.left + inset, box.bottom - 1 - inset}, kTextColour);
    }

    bool PointerAround(DialogWindow& dialog, const UiPointerEvent& event) override {
        if (&dialog != m_frame.get()) return false;
        // A drag takes the events until the button goes up, even when the pointer has left the
        // caption.
        if (m_dragging) {
            if (event.kind == UiPointerEvent::Kind::Move) MoveBy(event.at.x - m_dragFrom.x, event.at.y - m_dragFrom.y);
            // Moved up after each step, so the next difference covers only the new movement.
            if (event.kind == UiPointerEvent::Kind::Move) m_dragFrom = event.at;
            if (event.kind == UiPointerEvent::Kind::Up) m_dragging = false;
            return true;
        }
        if (event.kind != UiPointerEvent::Kind::Down || event.button != 0) return false;
        // Tested before the caption, which contains the close box; otherwise a click on it would
        // start a drag.
        if (RectContains(CloseBox(), event.at)) {
            Cancel();
            return true;
        }
        for (std::size_t i = 0; i < m_tabs.size(); ++i)
            if (RectContains(m_tabs[i], event.at)) {
                Select(static_cast<int>(i));
                return true;
            }
        const WindowRect& placement = m_frame->Placement();
        if (event.at.y < placement.top + 1 + kCaptionHeight) {
            m_dragging = true;
            m_dragFrom = event.at;
            return true;
        }
        return false;
    }

    // Tooltips and held track bar presses of the pages look at the clock.
    void Tick(std::uint32_t now) {
        for (const auto& page : m_made)
            if (page) {
                page->CheckTooltips(now);
                page->CheckRepeat(now);
            }
    }

private:
    // Clears the page's result first, so an answer left from an earlier notification cannot count
    // as a veto. The header lives on the stack and is valid only during the call.
    LRESULT Notify(DialogWindow& page, UINT code) {
        page.SetMessageResult(0);
        NMHDR header{m_handle, 0, code};
        return page.Call(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }

    void SetApplyEnabled(bool enable) {
        if (!m_frame) return;
        if (DialogControl* apply = m_frame->ControlById(ID_APPLY_NOW)) m_frame->EnableControl(*apply, enable);
    }

    // Hides the dialogs but destroys nothing. Clearing m_open first makes Select and OnMessage
    // refuse further work, and the sheet stays registered until its window is destroyed.
    void Close() {
        if (!m_open) return;
        m_open = false;
        for (const auto& page : m_made)
            if (page) page->Show(false);
        if (m_frame) m_frame->Show(false);
    }

    void Destroyed();

    DialogWindow* CurrentDialog() const {
        if (m_current < 0) return nullptr;
        return m_made[static_cast<std::size_t>(m_current)].get();
    }

    // Falls back to the current page even when no control there has the focus; null if that page
    // was not made.
    DialogWindow* FocusOwner() const {
        if (m_frame && m_frame->Focus()) return m_frame.get();
        return CurrentDialog();
    }

    bool Concerns(HWND window) const {
        // The owner's own messages count too, because key input may be queued for the window the
        // sheet is drawn in.
        if (window == m_owner || window == m_handle || m_frame->ControlOf(window)) return true;
        for (const auto& page : m_made)
            if (page && (page->Handle() == window || page->ControlOf(window))) return true;
        return false;
    }

    void OnKeyDown(std::uint8_t key, bool shift, bool ctrl, bool alt) {
        const int count = static_cast<int>(m_pages.size());
        if (ctrl && (key == VK_TAB || key == VK_NEXT || key == VK_PRIOR)) {
            const bool back = key == VK_PRIOR || (key == VK_TAB && shift);
            // Adding count - 1 steps back without going negative: with three pages, back from 0
            // gives (0 + 2) % 3 = 2, and forward from 2 gives 0.
            Select((m_current + (back ? count - 1 : 1)) % count);
            return;
        }
        DialogWindow* owner = FocusOwner();
        DialogControl* focus = owner ? owner->Focus() : nullptr;
        switch (key) {
        case VK_TAB: MoveFocus(shift); return;
        case VK_ESCAPE: Cancel(); return;
        // Enter presses a focused button or follows a focused link; on other controls, or without
        // a focus, it acts as OK.
        case VK_RETURN:
            if (focus && focus->IsButton()) {
                owner->Click(*focus);
            } else if (focus && focus->kind == DialogControlKind::Link) {
                owner->NotifyLink(*focus, NM_RETURN);
            } else {
                Ok();
            }
            return;
        default:
            if (owner) owner->OnKeyDown(key, shift, ctrl, alt);
            return;
        }
    }

    // Joins the page's tab stops and the frame's buttons into one ring, the page first. With five
    // stops, going back from 0 gives (0 + 4) % 5 = 4. Without a focused stop it starts at the
    // first, or going back at the last.
    void MoveFocus(bool backwards) {
        std::vector<std::pair<DialogWindow*, DialogControl*>> stops;
        if (DialogWindow* page = CurrentDialog())
            for (DialogControl* control : page->TabStops()) stops.emplace_back(page, control);
        for (DialogControl* control : m_frame->TabStops()) stops.emplace_back(m_frame.get(), control);
        if (stops.empty()) return;
        DialogWindow* owner = FocusOwner();
        DialogControl* focus = owner ? owner->Focus() : nullptr;
        std::size_t index = backwards ? stops.size() - 1 : 0;
        for (std::size_t i = 0; i < stops.size(); ++i)
            if (stops[i].second == focus) {
                index = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
                break;
            }
        stops[index].first->SetFocusTo(stops[index].second);
    }

    // Derived from the frame's placement on each call, so it follows a move without being stored.
    WindowRect CloseBox() const {
        const WindowRect& placement = m_frame->Placement();
        const std::int32_t side = kCaptionHeight - 2;
        return {placement.right - 2 - side, placement.top + 2, placement.right - 2, placement.top + 2 + side};
    }

public:
    // Centred over the owner's client area at the UI's text size, or at the
    // largest smaller size (down to the smallest) at which it fits; beyond
    // that it is clipped.
    void Layout() {
        std::shared_ptr<WindowState> state = FindWindowState(m_owner);
        // Without a window state the room is zero, so the loop goes down to the smallest size.
        const std::int32_t roomWidth = state ? state->ClientWidth() : 0;
        const std::int32_t roomHeight = state ? state->ClientHeight() : 0;
        Metrics metrics;
        for (std::int32_t height = kTextHeight;; --height) {
            metrics = Measure(height);
            if ((metrics.width <= roomWidth && metrics.height <= roomHeight) || height <= kSmallestTextHeight) break;
        }
        // Zero stands for the normal text size; other values are heights.
        m_textHeight = metrics.textHeight == kTextHeight ? 0 : metrics.textHeight;
        // Holds to the end of the method, so the titles are measured at the size just chosen.
        UiTextSizeScope size(m_textHeight);
        m_titles.clear();
        for (const auto& page : m_pages) m_titles.push_back(LayoutUiText(PlainUiText(page->title), 0));
        m_frame->SetTextHeight(m_textHeight);

        const std::int32_t strip = state ? state->stripHeight : 0;
        const std::int32_t left = std::max(0, (roomWidth - metrics.width) / 2);
        // Client coordinates start below the strip. With a strip of 20, room for 480 and a sheet
        // 400 high, the top is 20 + 40 = 60. A sheet that is too large starts at the strip, so its
        // caption stays visible.
        const std::int32_t top = strip + std::max(0, (roomHeight - metrics.height) / 2);
        m_frame->SetPlacement({left, top, left + metrics.width, top + metrics.height});

        const WindowRect client = m_frame->ClientArea();
        m_pageBox = {client.left + metrics.marginX, client.top + metrics.marginY + metrics.tabHeight,
                     client.left + metrics.marginX + metrics.pageWidth + 2,
                     client.top + metrics.marginY + metrics.tabHeight + metrics.pageHeight + 2};
        // The box is one pixel larger on each side for its border, which a page must not cover.
        m_pageArea = {m_pageBox.left + 1, m_pageBox.top + 1, m_pageBox.right - 1, m_pageBox.bottom - 1};
        m_tabs.clear();
        std::int32_t x = m_pageBox.left;
        for (const UiTextBlock& title : m_titles) {
            const std::int32_t tabWidth = title.width + 2 * kTabPadding;
            m_tabs.push_back({x, m_pageBox.top - metrics.tabHeight, x + tabWidth, m_pageBox.top});
            x += tabWidth;
        }
        const int ids[] = {IDOK, IDCANCEL, ID_APPLY_NOW};
        // The right edge of OK, counted back from the page box so that Apply ends flush with it.
        // With margin 10, page width 300, buttons 80 and gap 10 it is 312 - 180 = 132, and the
        // other two end at 222 and 312.
        std::int32_t right = metrics.marginX + metrics.pageWidth + 2 - 2 * (metrics.buttonWidth + metrics.gap);
        for (int id : ids) {
            if (DialogControl* button = m_frame->ControlById(id)) {
                button->rect = {right - metrics.buttonWidth, metrics.buttonsTop, right,
                                metrics.buttonsTop + metrics.buttonHeight};
                m_frame->SetControlText(*button, button->text);
            }
            right += metrics.buttonWidth + metrics.gap;
        }
        // Pages not made yet get the same values when Select creates them.
        for (const auto& page : m_made)
            if (page) {
                page->SetTextHeight(m_textHeight);
                page->SetPlacement(m_pageArea);
            }
        m_frame->Invalidate();
    }

private:
    struct Metrics {
        std::int32_t textHeight = 0;
        std::int32_t pageWidth = 0;
        std::int32_t pageHeight = 0;
        std::int32_t marginX = 0;
        std::int32_t marginY = 0;
        std::int32_t tabHeight = 0;
        std::int32_t buttonWidth = 0;
        std::int32_t buttonHeight = 0;
        std::int32_t gap = 0;
        std::int32_t buttonsTop = 0;  // in the frame's client area
        std::int32_t width = 0;       // the whole sheet
        std::int32_t height = 0;
    };

    // The sheet's sizes at a text size: the largest page template, the
    // margins, the tab row and the button row in that size's dialog units.
    Metrics Measure(std::int32_t textHeight) const {
        UiTextSizeScope size(textHeight);
        std::int32_t widthUnits = 0;
        std::int32_t heightUnits = 0;
        for (const auto& page : m_pages) {
            std::int32_t width = 0;
            std::int32_t height = 0;
            // A page without a known template does not count towards the size.
            if (!TemplateSize(page->record.templateId, width, height)) continue;
            // Width and height are taken separately: pages of 200 by 100 and 150 by 180 units give
            // 200 by 180.
            widthUnits = std::max(widthUnits, width);
            heightUnits = std::max(heightUnits, height);
        }
        if (widthUnits == 0 || heightUnits == 0) {
            widthUnits = kFallbackWidth;
            heightUnits = kFallbackHeight;
        }
        Metrics metrics;
        metrics.textHeight = textHeight;
        metrics.pageWidth = DialogUnitsToX(widthUnits);
        metrics.pageHeight = DialogUnitsToY(heightUnits);
        metrics.marginX = DialogUnitsToX(7);
        metrics.marginY = DialogUnitsToY(7);
        metrics.tabHeight = UiTextFace().LineHeight() + 6;
        metrics.buttonWidth = DialogUnitsToX(50);
        metrics.buttonHeight = DialogUnitsToY(14);
        metrics.gap = DialogUnitsToX(7);
        // From the top: a margin, the tabs, the page with its two border pixels, and another
        // margin.
        metrics.buttonsTop = metrics.marginY + metrics.tabHeight + metrics.pageHeight + 2 + metrics.marginY;
        // One pair of pixels is the page box's border, the other the frame's.
        metrics.width = 2 * metrics.marginX + metrics.pageWidth + 2 + 2;
        metrics.height = metrics.buttonsTop + metrics.buttonHeight + metrics.marginY + 2 + kCaptionHeight;
        return metrics;
    }

    void MoveBy(std::int32_t dx, std::int32_t dy) {
        std::shared_ptr<WindowState> state = FindWindowState(m_owner);
        if (!state) return;
        const WindowRect placement = m_frame->Placement();
        const std::int32_t width = placement.right - placement.left;
        const std::int32_t height = placement.bottom - placement.top;
        // Kept inside the drawable area below the strip (as far as it fits).
        const std::int32_t left = std::clamp(placement.left + dx, 0, std::max(0, state->width - width));
        const std::int32_t top =
            std::clamp(placement.top + dy, state->stripHeight, std::max(state->stripHeight, state->height - height));
        // The distance left after clamping, applied to every stored rectangle so they stay
        // together. In a window 640 wide, a sheet 400 wide at 230 moved by 30 stops at 240, so mx
        // is 10.
        const std::int32_t mx = left - placement.left;
        const std::int32_t my = top - placement.top;
        if (mx == 0 && my == 0) return;
        // The buttons need no shift, as their rectangles are relative to the frame's client area.
        auto shift = [&](WindowRect& rect) { rect = {rect.left + mx, rect.top + my, rect.right + mx, rect.bottom + my}; };
        WindowRect moved = placement;
        shift(moved);
        m_frame->SetPlacement(moved);
        shift(m_pageBox);
        shift(m_pageArea);
        for (WindowRect& tab : m_tabs) shift(tab);
        for (const auto& page : m_made)
            if (page) page->SetPlacement(m_pageArea);
    }

    HWND m_owner;
    HWND m_handle;
    std::string m_caption;
    std::vector<std::unique_ptr<PropertySheetPage>> m_pages;
    std::vector<UiTextBlock> m_titles;
    std::vector<std::shared_ptr<DialogWindow>> m_made;
    std::shared_ptr<DialogWindow> m_frame;
    // The selected page, or -1 before the first selection. Its slot in m_made can still be empty
    // while the page is being created.
    int m_current = -1;
    // Does not become true again once cleared; a closed sheet cannot be reopened.
    bool m_open = true;
    std::int32_t m_textHeight = 0;
    WindowRect m_pageBox;
    WindowRect m_pageArea;
    std::vector<WindowRect> m_tabs;
    bool m_dragging = false;
    WindowPoint m_dragFrom;
};

// Holds the lasting reference to each sheet, from PropertySheetA until Destroyed.
std::map<HWND, std::shared_ptr<PropertySheet>>& Sheets() {
    static std::map<HWND, std::shared_ptr<PropertySheet>> sheets;
    return sheets;
}

std::shared_ptr<PropertySheet> FindSheet(HWND handle) {
    const auto found = Sheets().find(handle);
    return found == Sheets().end() ? nullptr : found->second;
}

std::intptr_t SheetProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The local reference keeps the sheet alive while the message is handled, even if that
    // destroys its window.
    std::shared_ptr<PropertySheet> sheet = FindSheet(window);
    return sheet ? sheet->Message(message, wParam, lParam) : 0;
}

void PropertySheet::Destroyed() {
    // Held to the end: the registry lets go of the sheet here.
    std::shared_ptr<PropertySheet> self = shared_from_this();
    m_open = false;
    // The pages are dialogs of their own and are destroyed here along with the frame.
    for (const auto& page : m_made)
        if (page) page->Destroy();
    Sheets().erase(m_handle);
}

}  // namespace

bool IsSheetHandle(HWND handle) { return FindSheet(handle) != nullptr; }

bool SheetDialogMessage(HWND sheet, const Message& message) {
    std::shared_ptr<PropertySheet> found = FindSheet(sheet);
    if (!found) return false;
    found->Tick(TickMilliseconds());
    return found->OnMessage(message);
}

void RelayoutSheetsOf(HWND owner) {
    // Collected first, so the loop that does the work does not walk the registry itself.
    std::vector<std::shared_ptr<PropertySheet>> sheets;
    for (const auto& [handle, sheet] : Sheets())
        if (sheet->Owner() == owner) sheets.push_back(sheet);
    for (const auto& sheet : sheets) sheet->Layout();
}

// True tells that an open sheet was found, even if a page then refused to close.
bool CancelSheetsOf(HWND owner) {
    // Cancel runs page procedures, which may destroy sheets and so change the registry; walking
    // the map directly could then use a lost iterator.
    std::vector<std::shared_ptr<PropertySheet>> open;
    for (const auto& [handle, sheet] : Sheets())
        if (sheet->Owner() == owner && sheet->IsOpen()) open.push_back(sheet);
    for (const auto& sheet : open) sheet->Cancel();
    return !open.empty();
}

}  // namespace detail

// The record and its title are copied, but what the other pointers refer to is not and must
// outlive the page. The caller owns the result until it is given to PropertySheetA.
HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* page) {
    if (!page || !page->pfnDlgProc || !page->pszTitle) return nullptr;
    auto made = new PropertySheetPage;
    made->record = *page;
    made->title = page->pszTitle;
    // Points the copied record at its own title, so the caller's string may go away.
    made->record.pszTitle = made->title.c_str();
    return made;
}

// For pages not given to a sheet; a sheet deletes its own.
bool DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    delete page;
    return page != nullptr;
}

HWND PropertySheetA(const PROPSHEETHEADERA* header) {
    if (!header || !header->phpage || header->nPages == 0) return nullptr;
    HWND owner = detail::TopLevelOf(header->hwndParent);
    // Up to here a failure leaves the pages with the caller.
    if (!detail::FindWindowState(owner)) return nullptr;
    std::vector<std::unique_ptr<PropertySheetPage>> pages;
    for (UINT i = 0; i < header->nPages; ++i)
        if (header->phpage[i]) pages.emplace_back(header->phpage[i]);
    if (pages.empty()) return nullptr;
    const HWND handle = detail::NewDialogHandle();
    auto sheet = std::make_shared<detail::PropertySheet>(handle, owner, header->pszCaption ? header->pszCaption : "",
                                                         std::move(pages));
    // Must come before Open, whose messages look the sheet up by its handle.
    detail::Sheets()[handle] = sheet;
    const int start = header->nStartPage < header->nPages ? static_cast<int>(header->nStartPage) : 0;
    if (!sheet->Open(start)) {
        // Destroying the window takes the sheet out of the registry again; the local pointer keeps
        // the object until the return.
        DestroyWindow(sheet->Handle());
        return nullptr;
    }
    return sheet->Handle();
}

// Gives -1 for an unknown handle as well as for a closed sheet.
int CurrentSheetPageForTesting(HWND sheet) {
    std::shared_ptr<detail::PropertySheet> found = detail::FindSheet(sheet);
    return found ? found->Current() : -1;
}

}  // namespace platform
