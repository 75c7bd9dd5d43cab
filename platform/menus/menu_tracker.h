// What the menu loop does with input, as plain state: which top-level item
// is highlighted, which drop-downs are open (each with its highlighted
// item), whether the keyboard drives the menu (mnemonics underlined), and,
// once the loop is over, the command chosen. The loop feeds it keys,
// pointer events in window coordinates and the time; drawing reads it.
//
// Keys: on the strip, Left and Right move (wrapping), Down or Enter opens, a
// mnemonic opens its menu; in a drop-down, Up and Down move (wrapping,
// skipping separators), Right opens a cascade or moves to the next top-level
// menu, Left closes a cascade or moves to the previous one, Enter chooses (or
// opens a submenu), a mnemonic shared by no other item chooses it and one
// shared by several moves the highlight among them; Esc closes one level (and
// on the strip ends the loop); Alt or F10 ends it.
//
// Pointer: a press on a top-level item opens its drop-down, or closes it and
// ends the loop when it is open; moving over another top-level item while a
// drop-down is open switches to it; resting kHoverOpenMs on a submenu item
// opens it (a press at once); releasing the button over an enabled command
// chooses it; a disabled item is never chosen and its submenu never opened;
// a press outside every menu and the strip ends the loop.
//
// Menus are read when they open (copies), so a menu destroyed meanwhile
// never reaches the loop.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/menus/menu.h"
#include "platform/menus/menu_layout.h"

namespace platform {

class MenuTracker {
public:
    static constexpr std::uint32_t kHoverOpenMs = 400;

    struct OpenMenu {
        HMENU menu = nullptr;
        MenuRecord record;
        DropDownLayout layout;
        WindowRect placement;  // window coordinates, cut to the area
        int hot = -1;          // the highlighted item
    };

    // bar: the bar's items; strip: their places; area: the drawable area the
    // drop-downs stay inside.
    MenuTracker(MenuRecord bar, StripLayout strip, WindowRect area, MenuTextWidth measure);

    // Entering the loop by a press on top-level item `top` (the button is
    // held), by the keyboard with nothing chosen yet (the first top-level
    // item highlighted), or by a mnemonic; false when no top-level item has
    // that mnemonic.
    void StartWithPointer(int top);
    void StartWithKeyboard();
    bool StartWithMnemonic(char mnemonic);

    void OnKeyDown(std::uint8_t virtualKey);
    void OnPointerMove(std::int32_t x, std::int32_t y, std::uint32_t now);
    void OnPointerDown(std::int32_t x, std::int32_t y, std::uint32_t now);
    void OnPointerUp(std::int32_t x, std::int32_t y);
    // Opens a submenu the pointer has rested on long enough.
    void OnTime(std::uint32_t now);
    // When OnTime has something to do next; none when it has not.
    std::optional<std::uint32_t> NextDeadline() const;

    // Ends the loop without a choice (EndMenu).
    void End();
    bool Ended() const { return m_ended; }
    std::optional<UINT> Chosen() const { return m_chosen; }

    int HotTop() const { return m_hotTop; }
    bool KeyboardMode() const { return m_keyboard; }
    const std::vector<OpenMenu>& Open() const { return m_open; }
    const MenuRecord& Bar() const { return m_bar; }
    const StripLayout& Strip() const { return m_strip; }
    // Counts every change of what is shown.
    std::uint64_t Revision() const { return m_revision; }

private:
    struct Hover {
        std::size_t level = 0;
        int item = -1;
        std::uint32_t since = 0;
    };
    struct PointerPlace {
        int top = -1;           // over a top-level item
        std::size_t level = 0;  // over an open drop-down (valid when item >= 0 or inMenu)
        int item = -1;          // over this item of it
        bool inMenu = false;    // over a drop-down, on an item or not
    };

    PointerPlace PlaceOf(std::int32_t x, std::int32_t y) const;
    bool CanOpen(const MenuItemRecord& item) const;
    void OpenTop(int top, bool highlightFirst);
    bool OpenCascade(std::size_t level, int item, bool highlightFirst);
    void CloseAbove(std::size_t levels);
    void MoveTop(int step, bool open);
    void MoveHot(int step);
    void Activate(std::size_t level, int item, bool byKey);
    void OnMnemonic(char mnemonic);
    void Choose(UINT id);
    int FirstSelectable(const MenuRecord& record) const;
    void Changed() { ++m_revision; }

    MenuRecord m_bar;
    StripLayout m_strip;
    WindowRect m_area;
    MenuTextWidth m_measure;
    std::vector<OpenMenu> m_open;
    int m_hotTop = -1;
    bool m_keyboard = false;
    bool m_ended = false;
    std::optional<UINT> m_chosen;
    std::optional<Hover> m_hover;
    std::uint64_t m_revision = 0;
};

}  // namespace platform
