// The common controls of a dialog: group boxes, auto check boxes, track
// bars, drop-down lists and links; their look, keys, pointer input and
// messages. The dialog base's own controls are in dialog_window.cpp and
// dialog_drawing.cpp.
#include <algorithm>
#include <cstring>

#include "platform/system/clock.h"
#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/window/message_queue.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_scroll_list.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_rect.h"

namespace platform::detail {
namespace {

using namespace ui_theme;

// Above dialogs, below tooltips.
constexpr int kDropListZOrder = 550;
// A held press beside the thumb pages at once, again no sooner than 400 ms later, and then no
// sooner than every 100 ms; CheckRepeat does the later ones.
constexpr std::uint32_t kFirstRepeatMs = 400;
constexpr std::uint32_t kRepeatMs = 100;
constexpr std::int32_t kCheckGap = 4;
constexpr std::int32_t kGroupCaptionIndent = 8;
// Measured from the box's outer left edge, which is why the drawing code takes off the 2 pixels
// its field is already inset.
constexpr std::int32_t kBoxTextIndent = 3;
constexpr std::uint8_t VK_PRIOR = 0x21;
constexpr std::uint8_t VK_NEXT = 0x22;
constexpr std::uint8_t VK_END = 0x23;
constexpr std::uint8_t VK_HOME = 0x24;
constexpr std::uint8_t VK_F4 = 0x73;

// Only the capitals of the text are folded, so "what" must be given in lower case. A text too
// short for the whole of "what" is a mismatch, so a tag cut off at the end is never read past.
bool StartsWith(std::string_view text, std::size_t at, std::string_view what) {
    if (at + what.size() > text.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != what[i]) return false;
    }
    return true;
}

// The end of an opening tag "<a>" or "<a ...>" at the position, or npos.
std::size_t OpeningTagEnd(std::string_view text, std::size_t at) {
    if (StartsWith(text, at, "<a>")) return at + 3;
    if (!StartsWith(text, at, "<a ")) return std::string_view::npos;
    // Attributes are skipped up to the first '>'. With no '>' the result is npos, and the caller
    // treats this '<' as plain text and searches on.
    const std::size_t close = text.find('>', at + 3);
    return close == std::string_view::npos ? close : close + 1;
}

// Must name the same keys as the switch in CommonControlKey: a key listed here is remembered for
// OnKeyUp and counts as taken, even if no case there acts on it.
bool IsTrackKey(std::uint8_t key) {
    return key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN || key == VK_PRIOR ||
           key == VK_NEXT || key == VK_HOME || key == VK_END;
}

// Moves a control's rectangle, kept relative to the client area, into the coordinates of
// ClientArea(). With the client at left 10, a control from 5 to 50 lies from 15 to 60.
WindowRect Unclipped(const DialogWindow& dialog, const DialogControl& control) {
    const WindowRect client = dialog.ClientArea();
    return {client.left + control.rect.left, client.top + control.rect.top, client.left + control.rect.right,
            client.top + control.rect.bottom};
}

bool HasTicks(const DialogControl& control) { return (control.style & TBS_NOTICKS) == 0; }

// The thumb's box height and top inside a track bar.
std::int32_t ThumbHeight(const DialogControl& control) {
    const std::int32_t height = control.rect.bottom - control.rect.top;
    // With ticks on, their length and one empty row are kept free below the thumb. The drawing
    // code starts the ticks at that same distance, so the two must change together.
    const std::int32_t room = height - (HasTicks(control) ? kTickLength + 1 : 0);
    // A very low control would leave no room or a negative height; 4 pixels keep a thumb that can
    // still be seen and grabbed.
    return std::max<std::int32_t>(4, std::min(kThumbHeight, room));
}

// The channel starts half a thumb in from the edge, so that a thumb centred on the lowest position
// still lies inside the control.
std::int32_t ChannelLeft(const WindowRect& rect) { return rect.left + kThumbWidth / 2; }
std::int32_t ChannelSpan(const WindowRect& rect) {
    // This is the distance the thumb's centre can travel. It is at least 1 because TrackPositionAt
    // divides by it.
    return std::max<std::int32_t>(1, rect.right - rect.left - kThumbWidth);
}

std::int32_t PositionX(const DialogControl& control, const WindowRect& rect, std::int32_t position) {
    const TrackBarState& track = control.track;
    // A range with equal ends counts as 1, which avoids a division by zero and puts the thumb at
    // the channel's left end. The 64-bit type keeps the product below from overflowing on wide
    // ranges.
    const std::int64_t range = std::max(1, track.maximum - track.minimum);
    return ChannelLeft(rect) +
           static_cast<std::int32_t>(static_cast<std::int64_t>(position - track.minimum) * ChannelSpan(rect) / range);
}

}  // namespace

// Splits the text at the first opening tag and the first "</a>" after it, dropping both tags with
// their attributes. "Go <a href=x>here</a> now" gives "Go ", "here" and " now"; a second link
// stays in the last part as plain text with its tags.
LinkText ParseLinkMarkup(const std::string& text) {
    LinkText parts;
    std::size_t open = std::string::npos;
    std::size_t start = 0;
    // A '<' that opens no link is passed over and stays in the leading text: "a < b <a>c</a>"
    // gives "a < b " before the link.
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const std::size_t end = OpeningTagEnd(text, at);
        if (end != std::string::npos) {
            open = at;
            start = end;
            break;
        }
    }
    // Without a link the whole text becomes the leading part, so it is still drawn but offers
    // nothing to click.
    if (open == std::string::npos) {
        parts.before = text;
        return parts;
    }
    parts.before = text.substr(0, open);
    std::size_t close = std::string::npos;
    for (std::size_t at = text.find('<', start); at != std::string::npos; at = text.find('<', at + 1))
        if (StartsWith(text, at, "</a>")) {
            close = at;
            break;
        }
    // An unclosed link runs to the end of the text.
    if (close == std::string::npos) {
        parts.link = text.substr(start);
        return parts;
    }
    parts.link = text.substr(start, close - start);
    // 4 is the length of "</a>"; the tag may be in capitals, but its length is the same.
    parts.after = text.substr(close + 4);
    return parts;
}

// The parts are laid out apart so that the link can have its own colour and its width can be
// measured alone. LinkArea and the drawing read these stored blocks, so this must run again
// whenever the control's text changes.
void DialogWindow::LayoutLink(DialogControl& control) {
    const LinkText parts = ParseLinkMarkup(control.text);
    control.linkBefore = LayoutUiText(PlainUiText(parts.before), 0);
    control.linkText = LayoutUiText(PlainUiText(parts.link), 0);
    control.linkAfter = LayoutUiText(PlainUiText(parts.after), 0);
}

WindowRect DialogWindow::LinkArea(const DialogControl& control) const {
    const WindowRect rect = Unclipped(*this, control);
    // The clickable area begins where the leading text ends, so clicks on the words around the
    // link do not count.
    const std::int32_t left = rect.left + control.linkBefore.width;
    const std::int32_t height = std::max(control.linkText.height, UiTextFace().LineHeight());
    // At least one text line high, then cut to the control's area, so that a part of the link
    // outside that area cannot be hit.
    return IntersectRects({left, rect.top, left + control.linkText.width, rect.top + height}, ControlArea(control));
}

// --- Messages ---

void DialogWindow::Scrolled(const DialogControl& control, std::uint16_t code) {
    // Only the two thumb codes carry the position in the high word, as in Windows. For the others
    // it is 0, and a handler has to ask with TBM_GETPOS.
    const bool withPosition = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    Call(WM_HSCROLL, MakeWParam(code, withPosition ? control.track.position : 0),
         reinterpret_cast<LPARAM>(control.handle));
}

// The structure lives in this stack frame, so the pointer in lParam is good only until Call
// returns; a handler must copy what it wants to keep. Only the header is filled in here.
void DialogWindow::NotifyLink(const DialogControl& control, UINT code) {
    NMLINK link;
    link.hdr.hwndFrom = control.handle;
    link.hdr.idFrom = static_cast<std::uintptr_t>(control.id);
    link.hdr.code = code;
    Call(WM_NOTIFY, static_cast<WPARAM>(control.id), reinterpret_cast<LPARAM>(&link));
}

// wParam, where Windows passes a device context, is 0, so a handler has nothing to draw or set
// colours on.
void DialogWindow::AskColour(const DialogControl& control) {
    // No brushes exist here: the answer is heard and the theme's colours kept.
    Call(WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(control.handle));
}

// The return value tells whether the message was handled, and the answer travels in result,
// because 0 is also a valid answer. On false the caller has to deal with the message itself.
bool DialogWindow::CommonControlMessage(DialogControl& control, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    TrackBarState& track = control.track;
    const bool isTrack = control.kind == DialogControlKind::TrackBar;
    const bool isList = control.kind == DialogControlKind::DropDownList;
    result = 0;
    if (control.kind == DialogControlKind::ListBox) return ListBoxMessage(control, message, wParam, lParam, result);
    if (isTrack) {
        switch (message) {
        case TBM_GETPOS: result = track.position; return true;
        case TBM_SETPOS:
            // A position set by the program is clamped and repainted but sends no WM_HSCROLL; only
            // TrackTo, which serves user input, does. A handler may therefore set the position
            // without calling itself again.
            track.position = std::clamp(static_cast<std::int32_t>(lParam), track.minimum, track.maximum);
            Repaint();
            return true;
        case TBM_SETRANGE:
            // The range comes packed as two signed 16-bit words, the minimum in the low one:
            // 0x000A0000 means 0 to 10.
            track.minimum = SignedLoWord(static_cast<std::uintptr_t>(lParam));
            // A maximum below the minimum is raised to it, since std::clamp needs its bounds in
            // order, here and at each later change of position.
            track.maximum = std::max<std::int32_t>(track.minimum, SignedHiWord(static_cast<std::uintptr_t>(lParam)));
            track.position = std::clamp(track.position, track.minimum, track.maximum);
            // Ticks left outside the new range would be drawn beyond the ends of the channel, so
            // they are dropped for good; widening the range later does not bring them back.
            std::erase_if(track.ticks,
                          [&](std::int32_t tick) { return tick < track.minimum || tick > track.maximum; });
            Repaint();
            return true;
        case TBM_SETPAGESIZE:
            // The answer is the size being replaced, so it has to be read before the new one is
            // stored.
            result = track.pageSize;
            track.pageSize = static_cast<std::int32_t>(lParam);
            return true;
        case TBM_SETLINESIZE:
            result = track.lineSize;
            track.lineSize = static_cast<std::int32_t>(lParam);
            return true;
        case TBM_SETTIC: {
            const auto tick = static_cast<std::int32_t>(lParam);
            // A tick outside the range is refused, and the answer stays 0. The message still
            // counts as handled.
            if (tick < track.minimum || tick > track.maximum) return true;
            // A repeated tick is not stored twice but still answers 1.
            if (std::find(track.ticks.begin(), track.ticks.end(), tick) == track.ticks.end())
                track.ticks.push_back(tick);
            Repaint();
            result = 1;
            return true;
        }
        default: return false;
        }
    }
    if (isList) {
        const auto count = static_cast<std::intptr_t>(control.items.size());
        switch (message) {
        case CB_GETCOUNT: result = count; return true;
        // With nothing selected this is -1, the same value as CB_ERR.
        case CB_GETCURSEL: result = control.selection; return true;
        case CB_INSERTSTRING: {
            const auto index = static_cast<std::intptr_t>(wParam);
            const char* text = reinterpret_cast<const char*>(lParam);
            // An index equal to the count is allowed and appends, just as -1 does. Anything beyond
            // would put the insert iterator outside the vector.
            if (!text || index < -1 || index > count) {
                result = CB_ERR;
                return true;
            }
            const std::intptr_t at = index == -1 ? count : index;
            control.items.insert(control.items.begin() + at, text);
            // The selection stays with its item, not its number. With item 2 selected, inserting
            // at 1 makes it 3, while inserting at 3 leaves it at 2. No selection (-1) is below
            // every valid place and stays as it is.
            if (control.selection >= at) ++control.selection;
            Repaint();
            result = at;
            return true;
        }
        case CB_SETCURSEL: {
            const auto index = static_cast<std::intptr_t>(wParam);
            const bool valid = index >= 0 && index < count;
            // An index outside the list, -1 included, clears the selection and answers CB_ERR. No
            // CBN_SELCHANGE is sent from here; that is left to ChooseItem.
            control.selection = valid ? static_cast<int>(index) : -1;
            Repaint();
            result = valid ? index : CB_ERR;
            return true;
        }
        default: return false;
        }
    }
    return false;
}

// --- Drawing ---

void DialogWindow::DrawCommonControl(UiCanvas& canvas, DialogControl& control) {
    const WindowRect rect = Unclipped(*this, control);
    const std::uint32_t textColour = control.enabled ? kTextColour : kDisabledTextColour;
    const bool focused = m_focus == &control;
    // The same choice Draw makes when it fills the dialog, so that the patch behind a group box's
    // caption does not show.
    const std::uint32_t background = m_borderless ? kPageColour : kBarColour;
    if (control.kind == DialogControlKind::ListBox) {
        DrawListBox(canvas, control);
        return;
    }
    if (control.kind != DialogControlKind::DropDownList) AskColour(control);
    switch (control.kind) {
    case DialogControlKind::GroupBox: {
        // The frame's top edge runs through the middle of the caption. The order matters: the
        // frame first, then a fill that opens a gap 2 pixels wider than the caption on each side,
        // then the text.
        const std::int32_t middle = rect.top + control.label.height / 2;
        canvas.Frame({rect.left, middle, rect.right, rect.bottom}, kChannelFrameColour);
        const std::int32_t x = rect.left + kGroupCaptionIndent;
        if (control.label.width > 0)
            canvas.Fill({x - 2, rect.top, x + control.label.width + 2, rect.top + control.label.height}, background);
        DrawUiText(canvas, control.label, {x, rect.top}, textColour);
        return;
    }
    case DialogControlKind::AutoCheckBox: {
        const std::int32_t top = rect.top + (rect.bottom - rect.top - kCheckBoxSize) / 2;
        const WindowRect box{rect.left, top, rect.left + kCheckBoxSize, top + kCheckBoxSize};
        canvas.Fill(box, control.enabled ? kBoxColour : kBarColour);
        canvas.Frame(box, control.enabled ? kCheckBoxFrameColour : kBorderColour);
        // The box looks pressed only while the pointer is still over it, which shows whether
        // letting go would count as a click.
        const bool pressed = m_pressed == &control && m_pressedInside;
        if (pressed) canvas.Fill({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, kButtonPressedColour);
        // Drawn after the pressed fill, which would otherwise cover the mark.
        if (control.checked) canvas.CheckMark({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, textColour);
        const std::int32_t labelX = rect.left + kCheckBoxSize + kCheckGap;
        DrawControlLabel(canvas, control, rect, labelX, textColour, focused);
        return;
    }
    case DialogControlKind::TrackBar: {
        const TrackBarState& track = control.track;
        const std::int32_t thumbHeight = ThumbHeight(control);
        // With ticks the thumb sits at the top and leaves the space below to them; without, it is
        // centred. ThumbArea uses the same rule, and the two must agree or the thumb leaves its
        // channel.
        const std::int32_t thumbTop =
            HasTicks(control) ? rect.top : rect.top + (rect.bottom - rect.top - thumbHeight) / 2;
        const std::int32_t middle = thumbTop + thumbHeight / 2;
        // Right edges are exclusive, so the extra 1 makes the channel cover the column where
        // PositionX puts the maximum.
        const WindowRect channel{ChannelLeft(rect), middle - kChannelHeight / 2,
                                 ChannelLeft(rect) + ChannelSpan(rect) + 1, middle - kChannelHeight / 2 + kChannelHeight};
        canvas.Fill(channel, kChannelColour);
        canvas.Frame(channel, kChannelFrameColour);
        if (HasTicks(control)) {
            const std::int32_t tickTop = thumbTop + thumbHeight + 1;
            auto tick = [&](std::int32_t position) {
                const std::int32_t x = PositionX(control, rect, position);
                canvas.Line({x, tickTop}, {x, tickTop + kTickLength - 1}, kTickColour);
            };
            // Both ends are marked whether or not the program set ticks there, so track.ticks need
            // not hold them.
            tick(track.minimum);
            tick(track.maximum);
            for (std::int32_t position : track.ticks) tick(position);
        }
        // Drawn after the channel so that it covers it, and taken from ThumbArea so that what is
        // seen is what a press hits.
        const WindowRect thumb = ThumbArea(control);
        canvas.Fill(thumb, control.enabled ? kThumbColour : kThumbDisabledColour);
        if (focused) canvas.Frame(rect, kHighlightColour);
        return;
    }
    case DialogControlKind::DropDownList: {
        canvas.Fill(rect, control.enabled ? kBoxColour : kBarColour);
        canvas.Frame(rect, focused || m_listOwner == &control ? kHighlightColour : kBorderColour);
        const WindowRect button{rect.right - 1 - kDropButtonWidth, rect.top + 1, rect.right - 1, rect.bottom - 1};
        canvas.Fill(button, kDropButtonColour);
        canvas.Arrow(button, UiArrow::Down, textColour);
        // With no valid selection the field stays empty; the test also protects the index used
        // next.
        if (control.selection < 0 || control.selection >= static_cast<int>(control.items.size())) return;
        const UiTextBlock text = LayoutUiText(PlainUiText(control.items[static_cast<std::size_t>(control.selection)]), 0);
        const WindowRect field{rect.left + 2, rect.top + 2, button.left - 1, rect.bottom - 2};
        UiCanvas inside = canvas.Narrowed(field);
        std::uint32_t colour = textColour;
        // While its own list is open the box keeps only the highlighted frame, and the field goes
        // back to plain colours.
        if (focused && m_listOwner != &control) {
            inside.Fill(field, kHighlightColour);
            colour = kHighlightTextColour;
        }
        DrawUiText(inside, text,
                   {field.left + kBoxTextIndent - 2, rect.top + (rect.bottom - rect.top - text.lineHeight) / 2},
                   colour);
        return;
    }
    case DialogControlKind::Link: {
        // x moves on by the width of each part, so the three blocks read as one line.
        std::int32_t x = rect.left;
        DrawUiText(canvas, control.linkBefore, {x, rect.top}, textColour);
        x += control.linkBefore.width;
        const std::uint32_t linkColour = control.enabled ? kLinkColour : kDisabledTextColour;
        DrawUiText(canvas, control.linkText, {x, rect.top}, linkColour);
        // An empty link would give a line whose end lies left of its start.
        if (control.linkText.width > 0) {
            const std::int32_t underline = rect.top + control.linkText.ascent + 1;
            canvas.Line({x, underline}, {x + control.linkText.width - 1, underline}, linkColour);
        }
        if (focused)
            canvas.Frame({x - 1, rect.top, x + control.linkText.width + 1, rect.top + control.linkText.height + 2},
                         kHighlightColour);
        x += control.linkText.width;
        DrawUiText(canvas, control.linkAfter, {x, rect.top}, textColour);
        return;
    }
    default: return;
    }
}

// --- Track bars ---

WindowRect DialogWindow::ThumbArea(const DialogControl& control) const {
    const WindowRect rect = Unclipped(*this, control);
    const std::int32_t thumbHeight = ThumbHeight(control);
    const std::int32_t top = HasTicks(control) ? rect.top : rect.top + (rect.bottom - rect.top - thumbHeight) / 2;
    const std::int32_t x = PositionX(control, rect, control.track.position);
    // The thumb is centred on its position. Adding the full width to the left edge, rather than
    // half to each side, keeps an odd width whole: 11 would run from x - 5 to x + 6.
    return {x - kThumbWidth / 2, top, x - kThumbWidth / 2 + kThumbWidth, top + thumbHeight};
}

// The reverse of PositionX, rounded to the nearest position; a pointer past either end gives that
// end. With a range of 0 to 10 over 200 pixels, offset 94 gives (940 + 100) / 200 = 5, and offset
// 89 gives 990 / 200 = 4.
std::int32_t DialogWindow::TrackPositionAt(const DialogControl& control, std::int32_t x) const {
    const WindowRect rect = Unclipped(*this, control);
    const TrackBarState& track = control.track;
    const std::int64_t range = track.maximum - track.minimum;
    const std::int64_t offset = std::clamp<std::int64_t>(x - ChannelLeft(rect), 0, ChannelSpan(rect));
    const std::int64_t span = ChannelSpan(rect);
    return track.minimum + static_cast<std::int32_t>((offset * range + span / 2) / span);
}

// Keys, paging and dragging all change the position through here. It is stored before the message
// goes out, so a handler that asks for it gets the new value. The message is sent even when
// clamping leaves the position as it was, as with End at the maximum.
void DialogWindow::TrackTo(DialogControl& control, std::int32_t position, std::uint16_t code) {
    control.track.position = std::clamp(position, control.track.minimum, control.track.maximum);
    Repaint();
    Scrolled(control, code);
}

void DialogWindow::PageToward(DialogControl& control) {
    // Only in the direction the press chose: once the thumb has reached (or
    // passed) the pointer, holding the button pages no more.
    const WindowRect thumb = ThumbArea(control);
    // Direction 0 means the press has not chosen yet, and the first page fixes it. If a page to
    // the right carries the thumb past the pointer, the direction is 1 and this branch is closed;
    // without that the thumb would jump to and fro. A pointer level with the thumb pages neither
    // way.
    if (m_pointer.x < thumb.left && m_pageDirection <= 0) {
        m_pageDirection = -1;
        TrackTo(control, control.track.position - control.track.pageSize, TB_PAGEUP);
    } else if (m_pointer.x >= thumb.right && m_pageDirection >= 0) {
        m_pageDirection = 1;
        TrackTo(control, control.track.position + control.track.pageSize, TB_PAGEDOWN);
    }
}

void DialogWindow::CheckRepeat(std::uint32_t now) {
    if (m_destroyed || m_trackPress != TrackPress::Paging || !m_pressed) return;
    // The signed difference stays right when the 32-bit clock wraps: with the repeat due at
    // 0xFFFFFFF0 and now at 5, it is 21, so the repeat is due.
    if (static_cast<std::int32_t>(now - m_nextRepeat) < 0) return;
    // Counted from now and not from the time that was due, so a late call makes one page rather
    // than a burst to catch up.
    m_nextRepeat = now + kRepeatMs;
    PageToward(*m_pressed);
}

// --- Drop-down lists ---

void DialogWindow::ChooseItem(DialogControl& control, int index) {
    // Indexes outside the list and the item already selected are ignored without a message.
    // Callers rely on this: the arrow keys simply pass one less or one more at the ends of the
    // list.
    if (index < 0 || index >= static_cast<int>(control.items.size()) || index == control.selection) return;
    control.selection = index;
    Repaint();
    // Sent after the selection is stored, so a handler that asks with CB_GETCURSEL gets the new
    // item.
    Notify(control, CBN_SELCHANGE);
}

void DialogWindow::OpenList(DialogControl& control) {
    std::shared_ptr<UiLayer> layer = UiLayerOf(m_owner);
    // A dialog has at most one list open, and a list without items does not open.
    if (!layer || m_openList || control.items.empty()) return;
    std::shared_ptr<WindowState> state = FindWindowState(m_owner);
    const std::int32_t windowHeight = state ? state->height : 0;
    const std::int32_t top = state ? state->stripHeight : 0;
    const WindowRect box = Unclipped(*this, control);
    auto list = std::make_shared<UiScrollList>();
    list->SetTextHeight(m_textHeight);
    const std::int32_t row = list->RowHeight();
    const std::int32_t frame = 2 * UiScrollList::kInset;
    const int wanted = std::min<int>(kDropListRows, static_cast<int>(control.items.size()));
    const std::int32_t below = windowHeight - box.bottom;
    const std::int32_t above = box.top - top;
    // Example with a window 480 high, a box from 440 to 460, 5 rows of 16 and a frame of 2: 82
    // pixels are needed, only 20 are below but 440 above, so the list goes from 358 to 440.
    const std::int32_t need = wanted * row + frame;
    // Below the box, else above it; when neither side has room, as many rows
    // as the window holds, moved up until the list ends at its bottom.
    const int rows = std::max(1, std::min<int>(wanted, (windowHeight - top - frame) / row));
    const std::int32_t height = rows * row + frame;
    WindowRect area{box.left, box.bottom, box.right, box.bottom + height};
    if (below < need && above >= need)
        area = {box.left, box.top - height, box.right, box.top};
    else if (below < height)
        area = {box.left, std::max(top, windowHeight - height), box.right, std::max(top, windowHeight - height) + height};
    // These two belong together: they are set here and both cleared in CloseList and in the popup
    // callback. The owner decides how the box is drawn while its list is open.
    m_openList = list;
    m_listOwner = &control;
    layer->Add(list, area, kDropListZOrder, true);
    list->SetRows(control.items);
    list->SetHighlight(control.selection);
    // The callbacks hold plain pointers to the dialog and the control, so neither may go away
    // while the list can still call them.
    DialogControl* owner = &control;
    list->OnChoose([this, owner](int index) { ChooseItem(*owner, index); });
    list->SetPopup([this] {
        m_openList.reset();
        m_listOwner = nullptr;
        Repaint();
    });
    Repaint();
}

void DialogWindow::CloseList() {
    // The member is emptied first, so whatever runs during the removal already finds no open list,
    // while the local pointer keeps the list alive until the end.
    std::shared_ptr<UiScrollList> list = std::move(m_openList);
    m_listOwner = nullptr;
    if (!list) return;
    if (UiLayer* layer = list->Layer()) layer->Remove(list.get());
    Repaint();
}

bool DialogWindow::OpenFocusedList() {
    // True means that the focus is on an enabled drop-down list, not that a list opened: OpenList
    // may still decline, for instance when there are no items.
    if (!m_focus || m_focus->kind != DialogControlKind::DropDownList || !m_focus->enabled) return false;
    if (m_openList)
        CloseList();
    else
        OpenList(*m_focus);
    return true;
}

// --- Keys and the pointer ---

bool DialogWindow::CommonControlKey(DialogControl& control, std::uint8_t key, bool shift) {
    (void)shift;
    if (control.kind == DialogControlKind::TrackBar && IsTrackKey(key)) {
        const TrackBarState& track = control.track;
        // Kept until the key is released, when OnKeyUp ends the tracking. Holding a key down
        // therefore sends many line or page messages but one TB_ENDTRACK.
        m_trackKey = key;
        switch (key) {
        case VK_LEFT:
        case VK_UP: TrackTo(control, track.position - track.lineSize, TB_LINEUP); break;
        case VK_RIGHT:
        case VK_DOWN: TrackTo(control, track.position + track.lineSize, TB_LINEDOWN); break;
        case VK_PRIOR: TrackTo(control, track.position - track.pageSize, TB_PAGEUP); break;
        case VK_NEXT: TrackTo(control, track.position + track.pageSize, TB_PAGEDOWN); break;
        case VK_HOME: TrackTo(control, track.minimum, TB_TOP); break;
        case VK_END: TrackTo(control, track.maximum, TB_BOTTOM); break;
        default: break;
        }
        return true;
    }
    if (control.kind == DialogControlKind::ListBox) {
        UiKeyEvent event;
        event.virtualKey = key;
        event.down = true;
        event.shift = shift;
        // Without a placed list the key is not taken and stays free for the caller.
        UiScrollList* list = PlacedList(control);
        const bool taken = list && list->OnKey(event);
        if (taken) Repaint();
        return taken;
    }
    if (control.kind != DialogControlKind::DropDownList) return false;
    const int count = static_cast<int>(control.items.size());
    switch (key) {
    case VK_F4: OpenFocusedList(); return true;
    case VK_UP:
    // With nothing selected, the arrows of both directions choose the first item. At either end
    // ChooseItem refuses the step, yet the key still counts as taken.
    case VK_LEFT: ChooseItem(control, control.selection < 0 ? 0 : control.selection - 1); return true;
    case VK_DOWN:
    case VK_RIGHT: ChooseItem(control, control.selection < 0 ? 0 : control.selection + 1); return true;
    case VK_HOME: ChooseItem(control, 0); return true;
    case VK_END: ChooseItem(control, count - 1); return true;
    default: break;
    }
    // Virtual-key codes of letters and digits equal their ASCII capitals and digits, so the key
    // can be compared with the label directly.
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (!letter || count == 0) return false;
    // The next item after the selection whose label starts with the letter.
    for (int step = 1; step <= count; ++step) {
        // Starts behind the selection and wraps round: with 4 items and item 2 selected, the order
        // is 3, 0, 1, 2. The selected item comes last, where ChooseItem ignores it. With no
        // selection the search starts at item 0.
        const int index = ((control.selection < 0 ? -1 : control.selection) + step + count) % count;
        const std::string& label = control.items[static_cast<std::size_t>(index)];
        if (label.empty()) continue;
        char first = label[0];
        if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
        if (first == static_cast<char>(key)) {
            ChooseItem(control, index);
            break;
        }
    }
    return true;
}

void DialogWindow::OnKeyUp(std::uint8_t key) {
    // Only the last track key pressed ends the tracking. With Right held and then Down pressed,
    // releasing Right does nothing and releasing Down sends TB_ENDTRACK.
    if (m_trackKey == 0 || key != m_trackKey) return;
    m_trackKey = 0;
    if (m_focus && m_focus->kind == DialogControlKind::TrackBar) Scrolled(*m_focus, TB_ENDTRACK);
}

bool DialogWindow::CommonControlPointer(DialogControl* under, const UiPointerEvent& event) {
    // Stored for each event because PageToward also runs from CheckRepeat, where there is no event
    // to take the place from.
    m_pointer = event.at;
    if (ListBoxPointer(under, event)) return true;
    // While a track bar is pressed it takes every event that gets here, wherever the pointer is,
    // so a drag goes on outside the control.
    if (m_trackPress != TrackPress::None && m_pressed) {
        DialogControl& track = *m_pressed;
        if (event.kind == UiPointerEvent::Kind::Move && m_trackPress == TrackPress::Thumb) {
            const std::int32_t position = TrackPositionAt(track, event.at.x - m_thumbGrab);
            // Moves too small to reach another position send nothing.
            if (position != track.track.position) TrackTo(track, position, TB_THUMBTRACK);
        } else if (event.kind == UiPointerEvent::Kind::Up && event.button == 0) {
            const bool dragged = m_trackPress == TrackPress::Thumb;
            // The press is cleared before the messages go out, so code run by their handlers finds
            // no press under way. A drag ends with its final position and then TB_ENDTRACK, paging
            // with TB_ENDTRACK alone.
            m_trackPress = TrackPress::None;
            m_pressed = nullptr;
            if (dragged) Scrolled(track, TB_THUMBPOSITION);
            Scrolled(track, TB_ENDTRACK);
        }
        return true;
    }
    if (event.kind != UiPointerEvent::Kind::Down || event.button != 0 || !under || !under->enabled) {
        if (event.kind == UiPointerEvent::Kind::Up && event.button == 0 && m_pressed &&
            m_pressed->kind == DialogControlKind::Link) {
            DialogControl* link = m_pressed;
            m_pressed = nullptr;
            // A click needs both the press and the release on the link's words; released
            // elsewhere, the press is simply forgotten.
            if (RectContains(LinkArea(*link), event.at)) NotifyLink(*link, NM_CLICK);
            return true;
        }
        return false;
    }
    switch (under->kind) {
    case DialogControlKind::TrackBar: {
        SetFocusTo(under);
        m_pressed = under;
        const WindowRect thumb = ThumbArea(*under);
        if (RectContains(thumb, event.at)) {
            m_trackPress = TrackPress::Thumb;
            // How far from the thumb's centre it was grabbed. With the centre at 100 and a press
            // at 103 this is 3, so a pointer at 113 asks for the position at 110 and the thumb
            // does not jump at the first move.
            m_thumbGrab = event.at.x - (thumb.left + kThumbWidth / 2);
        } else {
            m_trackPress = TrackPress::Paging;
            m_pageDirection = 0;
            // The first page comes at once. The clock is read only afterwards, so time spent in
            // the handler does not shorten the first delay.
            PageToward(*under);
            m_nextRepeat = TickMilliseconds() + kFirstRepeatMs;
            StartDialogTimer(m_owner);
        }
        return true;
    }
    case DialogControlKind::DropDownList:
        SetFocusTo(under);
        OpenList(*under);
        return true;
    case DialogControlKind::Link:
        // A press beside the link's words is taken but moves no focus and starts no click.
        if (!RectContains(LinkArea(*under), event.at)) return true;
        SetFocusTo(under);
        m_pressed = under;
        return true;
    // Other kinds, such as check boxes, go back to OnPointer, which handles their press and
    // release like a button's.
    default: return false;
    }
}

}  // namespace platform::detail
