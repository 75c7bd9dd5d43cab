/*
 * Decides what a running menu loop highlights, opens and chooses, as a state machine that neither
 * draws nor sends messages. A start method sets the first highlight; key, pointer and time events
 * then change m_hotTop and m_open, the stack of drop-downs whose entry 0 hangs from the strip and
 * whose later entries are cascades of the one before. Each drop-down is read and laid out once,
 * when it opens. Choose and End finish the run, after which further events are ignored. The caller
 * has to keep calling OnTime, since a resting pointer sends no event that could open its submenu.
 */
#include "platform/menus/menu_tracker.h"

#include <utility>

namespace platform {
namespace {

constexpr std::uint8_t kKeyEnter = 0x0D;
constexpr std::uint8_t kKeyAlt = 0x12;
constexpr std::uint8_t kKeyEscape = 0x1B;
constexpr std::uint8_t kKeyLeft = 0x25;
constexpr std::uint8_t kKeyUp = 0x26;
constexpr std::uint8_t kKeyRight = 0x27;
constexpr std::uint8_t kKeyDown = 0x28;
constexpr std::uint8_t kKeyF10 = 0x79;

// The mnemonic a key types: its lower-case letter or its digit; 0 for none.
char MnemonicOfKey(std::uint8_t virtualKey) {
    // Virtual-key codes of letters and digits equal their ASCII capitals and digits. Numeric
    // keypad digits start at 0x60, outside both ranges, and give 0.
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<char>(virtualKey - 'A' + 'a');
    if (virtualKey >= '0' && virtualKey <= '9') return static_cast<char>(virtualKey);
    return 0;
}

char MnemonicOf(const MenuItemRecord& item) {
    // Only the label is searched, so an "&" in the accelerator text names nothing.
    return item.IsSeparator() ? 0 : MenuMnemonic(SplitMenuItemText(item.text).label);
}

WindowRect ShiftedRect(const WindowRect& rect, std::int32_t dx, std::int32_t dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

bool Contains(const WindowRect& rect, std::int32_t x, std::int32_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// A command: an item that opens nothing, as opposed to a separator or the
// opener of a drop-down (even one that no longer exists).
bool IsCommand(const MenuItemRecord& item) { return !item.IsSeparator() && !item.submenu; }

}  // namespace

// The strip must hold one rectangle per item of the bar, because a single index is used for both.
// Strip and area share one coordinate system, the one pointer events arrive in.
MenuTracker::MenuTracker(MenuRecord bar, StripLayout strip, WindowRect area, MenuTextWidth measure)
    : m_bar(std::move(bar)), m_strip(std::move(strip)), m_area(area), m_measure(std::move(measure)) {}

void MenuTracker::StartWithPointer(int top) {
    m_keyboard = false;
    if (top < 0 || static_cast<std::size_t>(top) >= m_bar.items.size()) return;
    // An item that cannot open is only highlighted; if it is a command, releasing the button over
    // it chooses it.
    if (CanOpen(m_bar.items[static_cast<std::size_t>(top)]))
        OpenTop(top, false);
    else
        m_hotTop = top;
    Changed();
}

void MenuTracker::StartWithKeyboard() {
    m_keyboard = true;
    if (m_bar.items.empty()) {
        End();
        return;
    }
    m_hotTop = 0;
    Changed();
}

// The first match wins, and a command is highlighted rather than chosen. Do not pass 0: items
// without a mnemonic also yield 0 and would match. On false nothing has changed, and the caller
// does not run the loop.
bool MenuTracker::StartWithMnemonic(char mnemonic) {
    for (std::size_t i = 0; i < m_bar.items.size(); ++i) {
        if (MnemonicOf(m_bar.items[i]) != mnemonic) continue;
        m_keyboard = true;
        const int top = static_cast<int>(i);
        if (CanOpen(m_bar.items[i]))
            OpenTop(top, true);
        else
            m_hotTop = top;
        Changed();
        return true;
    }
    return false;
}

bool MenuTracker::CanOpen(const MenuItemRecord& item) const {
    // The records are copies taken earlier, so the handle is tested again each time: messages
    // dispatched during the loop may have destroyed the menu.
    return !item.IsSeparator() && !item.IsDisabled() && item.submenu && IsMenu(item.submenu);
}

// Disabled items count as selectable and can be highlighted; Activate is what refuses them. An
// empty menu gives -1.
int MenuTracker::FirstSelectable(const MenuRecord& record) const {
    for (std::size_t i = 0; i < record.items.size(); ++i)
        if (!record.items[i].IsSeparator()) return static_cast<int>(i);
    return -1;
}

// The top-level item is highlighted before the checks, so one that cannot open still takes the
// highlight, with no drop-down below it. The index must be valid.
void MenuTracker::OpenTop(int top, bool highlightFirst) {
    CloseAbove(0);
    m_hotTop = top;
    Changed();
    const MenuItemRecord& item = m_bar.items[static_cast<std::size_t>(top)];
    if (!CanOpen(item)) return;
    OpenMenu open;
    open.menu = item.submenu;
    if (!ReadMenu(open.menu, open.record)) return;
    open.layout = LayoutDropDown(open.record, m_measure);
    open.placement = PlaceDropDown(open.layout.width, open.layout.height, m_strip.items[static_cast<std::size_t>(top)],
                                   false, m_area);
    open.hot = highlightFirst ? FirstSelectable(open.record) : -1;
    m_open.push_back(std::move(open));
}

// Every check comes before the first change, so on false the open drop-downs are as they were;
// OnKeyDown relies on this to move to the next top-level menu instead.
bool MenuTracker::OpenCascade(std::size_t level, int item, bool highlightFirst) {
    if (level >= m_open.size()) return false;
    const OpenMenu& parent = m_open[level];
    const MenuItemRecord& opener = parent.record.items[static_cast<std::size_t>(item)];
    if (!CanOpen(opener)) return false;
    OpenMenu open;
    open.menu = opener.submenu;
    if (!ReadMenu(open.menu, open.record)) return false;
    // Item rectangles are relative to their drop-down: an item at (3, 23) in one placed at (100,
    // 20) gives an anchor at (103, 43).
    const WindowRect anchor =
        ShiftedRect(parent.layout.items[static_cast<std::size_t>(item)], parent.placement.left, parent.placement.top);
    CloseAbove(level + 1);
    m_open[level].hot = item;
    open.layout = LayoutDropDown(open.record, m_measure);
    open.placement = PlaceDropDown(open.layout.width, open.layout.height, anchor, true, m_area);
    open.hot = highlightFirst ? FirstSelectable(open.record) : -1;
    // Adding to the vector may move its elements, so parent and opener must not be used from here
    // on.
    m_open.push_back(std::move(open));
    Changed();
    return true;
}

// The argument is how many drop-downs stay: 0 closes all, the deepest level's index closes just
// that one. A pending hover in a closed level goes too, as its indices would point at nothing.
// m_hotTop is kept.
void MenuTracker::CloseAbove(std::size_t levels) {
    if (m_hover && m_hover->level >= levels) m_hover.reset();
    if (m_open.size() <= levels) return;
    m_open.resize(levels);
    Changed();
}

void MenuTracker::MoveTop(int step, bool open) {
    const auto count = static_cast<int>(m_bar.items.size());
    if (count == 0) return;
    // Adding count keeps the remainder from going negative: with 4 items, a step of -1 from 0
    // gives 3. With no highlight, a step enters at the near end.
    int top = m_hotTop < 0 ? (step > 0 ? 0 : count - 1) : (m_hotTop + step + count) % count;
    if (open) {
        OpenTop(top, true);
        return;
    }
    CloseAbove(0);
    m_hotTop = top;
    Changed();
}

void MenuTracker::MoveHot(int step) {
    OpenMenu& menu = m_open.back();
    const auto count = static_cast<int>(menu.record.items.size());
    if (count == 0) return;
    int hot = menu.hot;
    // Starts one step outside the wanted end: with 5 items, down goes from 4 to 0 and up from 0 to
    // 4. At least one drop-down must be open.
    if (hot < 0) hot = step > 0 ? count - 1 : 0;
    // The bound ends the search in a menu of nothing but separators, leaving the highlight alone.
    for (int tries = 0; tries < count; ++tries) {
        hot = (hot + step + count) % count;
        if (menu.record.items[static_cast<std::size_t>(hot)].IsSeparator()) continue;
        if (hot != menu.hot) {
            menu.hot = hot;
            Changed();
        }
        return;
    }
}

void MenuTracker::Activate(std::size_t level, int item, bool byKey) {
    const MenuItemRecord& record = m_open[level].record.items[static_cast<std::size_t>(item)];
    if (record.IsSeparator() || record.IsDisabled()) return;
    if (IsCommand(record)) {
        Choose(record.id);
        return;
    }
    // An opener whose submenu no longer exists also arrives here and fails to open, so its
    // identifier is never chosen as a command.
    OpenCascade(level, item, byKey);
}

// The identifier is passed by value because End clears m_open, which may hold the record it came
// from.
void MenuTracker::Choose(UINT id) {
    m_chosen = id;
    End();
}

// Safe to repeat: MenuLoop::Run calls it again after its loop, and m_chosen is left untouched.
void MenuTracker::End() {
    if (m_ended) return;
    m_ended = true;
    m_open.clear();
    m_hover.reset();
    m_hotTop = -1;
    Changed();
}

void MenuTracker::OnMnemonic(char mnemonic) {
    if (m_open.empty()) {
        for (std::size_t i = 0; i < m_bar.items.size(); ++i) {
            if (MnemonicOf(m_bar.items[i]) != mnemonic) continue;
            const MenuItemRecord& item = m_bar.items[i];
            if (CanOpen(item))
                OpenTop(static_cast<int>(i), true);
            else if (IsCommand(item) && !item.IsDisabled())
                Choose(item.id);
            else
                m_hotTop = static_cast<int>(i);
            Changed();
            return;
        }
        return;
    }
    // Only the deepest drop-down is searched. A single match is activated at once, while several
    // matches only move the highlight, so that repeated presses step through them.
    const std::size_t level = m_open.size() - 1;
    OpenMenu& menu = m_open.back();
    std::vector<int> matches;
    for (std::size_t i = 0; i < menu.record.items.size(); ++i)
        if (MnemonicOf(menu.record.items[i]) == mnemonic) matches.push_back(static_cast<int>(i));
    if (matches.empty()) return;
    if (matches.size() == 1) {
        menu.hot = matches.front();
        Changed();
        Activate(level, matches.front(), true);
        return;
    }
    // With matches 1, 4 and 6, a highlight on 4 moves to 6, and one on 6 finds nothing later and
    // returns to 1.
    int next = matches.front();
    for (int match : matches)
        if (match > menu.hot) {
            next = match;
            break;
        }
    menu.hot = next;
    Changed();
}

void MenuTracker::OnKeyDown(std::uint8_t virtualKey) {
    if (m_ended) return;
    if (!m_keyboard) {
        m_keyboard = true;
        Changed();
    }
    if (virtualKey == kKeyAlt || virtualKey == kKeyF10) {
        End();
        return;
    }
    // Escape closes one level at a time. Closing the last drop-down keeps the top-level highlight
    // and leads to this branch, where the next Escape ends the loop.
    if (m_open.empty()) {
        switch (virtualKey) {
        case kKeyLeft: MoveTop(-1, false); return;
        case kKeyRight: MoveTop(1, false); return;
        case kKeyEscape: End(); return;
        case kKeyDown:
        case kKeyEnter: {
            if (m_hotTop < 0) return;
            const MenuItemRecord& item = m_bar.items[static_cast<std::size_t>(m_hotTop)];
            if (CanOpen(item))
                OpenTop(m_hotTop, true);
            else if (virtualKey == kKeyEnter && IsCommand(item) && !item.IsDisabled())
                Choose(item.id);
            return;
        }
        default: break;
        }
    } else {
        const std::size_t level = m_open.size() - 1;
        const int hot = m_open.back().hot;
        switch (virtualKey) {
        case kKeyUp: MoveHot(-1); return;
        case kKeyDown: MoveHot(1); return;
        case kKeyRight:
            // If the highlighted item opens no cascade, Right goes on to the next top-level menu,
            // even from inside a cascade.
            if (hot < 0 || !OpenCascade(level, hot, true)) MoveTop(1, true);
            return;
        case kKeyLeft:
            if (m_open.size() > 1)
                CloseAbove(level);
            else
                MoveTop(-1, true);
            return;
        case kKeyEnter:
            if (hot >= 0) Activate(level, hot, true);
            return;
        case kKeyEscape: CloseAbove(level); return;
        default: break;
        }
    }
    if (const char mnemonic = MnemonicOfKey(virtualKey)) OnMnemonic(mnemonic);
}

MenuTracker::PointerPlace MenuTracker::PlaceOf(std::int32_t x, std::int32_t y) const {
    PointerPlace place;
    // Deepest first, because cascades are shown above their parents. A drop-down covers whatever
    // lies below it even at its frame, where no item is found.
    for (std::size_t level = m_open.size(); level-- > 0;) {
        const OpenMenu& menu = m_open[level];
        if (!Contains(menu.placement, x, y)) continue;
        place.inMenu = true;
        place.level = level;
        place.item = MenuItemAt(menu.layout.items, x - menu.placement.left, y - menu.placement.top);
        return place;
    }
    place.top = MenuItemAt(m_strip.items, x, y);
    return place;
}

void MenuTracker::OnPointerMove(std::int32_t x, std::int32_t y, std::uint32_t now) {
    if (m_ended) return;
    const PointerPlace place = PlaceOf(x, y);
    if (place.inMenu && place.item >= 0 &&
        !m_open[place.level].record.items[static_cast<std::size_t>(place.item)].IsSeparator()) {
        OpenMenu& menu = m_open[place.level];
        const MenuItemRecord& item = menu.record.items[static_cast<std::size_t>(place.item)];
        // Being over the opener of the next level keeps that cascade; any other item closes
        // everything deeper than its own drop-down.
        const bool itsCascadeOpen = m_open.size() > place.level + 1 && m_open[place.level + 1].menu == item.submenu;
        if (!itsCascadeOpen) CloseAbove(place.level + 1);
        if (menu.hot != place.item) {
            menu.hot = place.item;
            Changed();
        }
        // Moves within the same item keep the original start time; restarting it would put off the
        // submenu for as long as the pointer trembles.
        const bool waits = m_hover && m_hover->level == place.level && m_hover->item == place.item;
        if (itsCascadeOpen || !CanOpen(item))
            m_hover.reset();
        else if (!waits)
            m_hover = Hover{place.level, place.item, now};
        return;
    }
    m_hover.reset();
    if (place.top >= 0) {
        if (place.top == m_hotTop) return;
        // Once a drop-down is open, sliding to another top-level item opens that one at once. An
        // item that cannot open leaves the current drop-down and highlight in place.
        if (!m_open.empty() && CanOpen(m_bar.items[static_cast<std::size_t>(place.top)])) {
            OpenTop(place.top, false);
            return;
        }
        if (m_open.empty()) {
            m_hotTop = place.top;
            Changed();
        }
        return;
    }
    // Off every item: the deepest drop-down shows no highlight.
    const std::size_t level = place.inMenu ? place.level : m_open.size() - 1;
    // The emptiness test must come first: with nothing open, level has wrapped around. Parents
    // keep their highlight, which marks the opener of the cascade.
    if (m_open.empty() || level + 1 != m_open.size() || m_open.back().hot < 0) return;
    m_open.back().hot = -1;
    Changed();
}

void MenuTracker::OnPointerDown(std::int32_t x, std::int32_t y, std::uint32_t now) {
    if (m_ended) return;
    if (m_keyboard) {
        m_keyboard = false;
        Changed();
    }
    const PointerPlace place = PlaceOf(x, y);
    if (place.inMenu) {
        if (place.item < 0) return;
        // Moves the highlight and closes unrelated cascades first. Levels up to place.level
        // survive this, so the index used next stays valid. A press opens submenus without the
        // delay, but commands wait for the release.
        OnPointerMove(x, y, now);
        const MenuItemRecord& item = m_open[place.level].record.items[static_cast<std::size_t>(place.item)];
        if (CanOpen(item)) OpenCascade(place.level, place.item, false);
        m_hover.reset();
        return;
    }
    if (place.top < 0) {
        End();
        return;
    }
    // A press on the top-level item whose drop-down is open closes the menus instead of opening it
    // again.
    if (!m_open.empty() && place.top == m_hotTop) {
        End();
        return;
    }
    if (CanOpen(m_bar.items[static_cast<std::size_t>(place.top)])) {
        OpenTop(place.top, false);
        return;
    }
    CloseAbove(0);
    m_hotTop = place.top;
    Changed();
}

void MenuTracker::OnPointerUp(std::int32_t x, std::int32_t y) {
    if (m_ended) return;
    const PointerPlace place = PlaceOf(x, y);
    if (place.inMenu && place.item >= 0) {
        const MenuItemRecord& item = m_open[place.level].record.items[static_cast<std::size_t>(place.item)];
        if (IsCommand(item) && !item.IsDisabled()) Choose(item.id);
        return;
    }
    // The item must also be the highlighted one, so dragging from an open drop-down to a command
    // on the strip chooses nothing.
    if (place.top >= 0 && place.top == m_hotTop) {
        const MenuItemRecord& item = m_bar.items[static_cast<std::size_t>(place.top)];
        if (IsCommand(item) && !item.IsDisabled()) Choose(item.id);
    }
}

void MenuTracker::OnTime(std::uint32_t now) {
    // Unsigned subtraction survives the wrap of the millisecond counter: since 0xFFFFFFF0 and now
    // 0x10 give 32.
    if (m_ended || !m_hover || now - m_hover->since < kHoverOpenMs) return;
    const Hover hover = *m_hover;
    m_hover.reset();
    // The highlight may have left the item since the wait began, for instance by an arrow key; the
    // submenu then stays closed.
    if (hover.level < m_open.size() && m_open[hover.level].hot == hover.item)
        OpenCascade(hover.level, hover.item, false);
}

std::optional<std::uint32_t> MenuTracker::NextDeadline() const {
    if (m_ended || !m_hover) return std::nullopt;
    // The sum may wrap, so compare it by signed difference, as MenuLoop::WaitTime does.
    return m_hover->since + kHoverOpenMs;
}

}  // namespace platform
