// The menus as UI elements of their window: the strip (the window's
// non-client strip, the top-level items left to right in rows), a drop-down
// or cascade of the running menu loop, and the loop's input sink, a modal
// element without area that takes every key and pointer event of the window
// while the loop runs.
//
// Look: the strip on the theme's bar colour, a drop-down on the box colour
// in a one-pixel frame; the highlighted item on the highlight colour; a mark
// column (a check mark, or a round bullet for a radio item), the text, the
// accelerator label right-aligned in its own column, an arrow for a submenu;
// a separator a line, a new column a vertical line; disabled items grey;
// "&x" underlined only while the keyboard drives the menu.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/menus/menu_tracker.h"
#include "platform/ui/ui_element.h"

namespace platform {

class MenuStripElement final : public UiElement {
public:
    explicit MenuStripElement(HWND window) : m_window(window) {}

    void Draw(UiCanvas& canvas) override;
    // A press of the left button on an item asks for the menu loop
    // (WM_SYSCOMMAND with SC_MOUSEMENU); the strip never keeps the pointer.
    bool OnPointer(const UiPointerEvent& event) override;

private:
    HWND m_window;
};

class DropDownElement final : public UiElement {
public:
    DropDownElement(const MenuTracker& tracker, std::size_t level) : m_tracker(tracker), m_level(level) {}

    void Draw(UiCanvas& canvas) override;
    // Input comes through the loop's sink, never here.
    bool HitTest(WindowPoint) const override { return false; }

private:
    const MenuTracker& m_tracker;
    std::size_t m_level;
};

class MenuLoopSink final : public UiElement {
public:
    using KeyHandler = std::function<void(const UiKeyEvent&)>;
    using PointerHandler = std::function<void(const UiPointerEvent&)>;
    MenuLoopSink(KeyHandler key, PointerHandler pointer) : m_key(std::move(key)), m_pointer(std::move(pointer)) {}

    void Draw(UiCanvas&) override {}
    bool OnKey(const UiKeyEvent& event) override {
        m_key(event);
        return true;
    }
    bool OnPointer(const UiPointerEvent& event) override {
        m_pointer(event);
        return true;
    }
    bool HitTest(WindowPoint) const override { return true; }

private:
    KeyHandler m_key;
    PointerHandler m_pointer;
};

// The strip of a bar with its layout, as the strip element draws it.
void DrawMenuStrip(UiCanvas& canvas, const WindowRect& area, const MenuRecord& bar, const StripLayout& layout,
                   int hotTop, bool keyboard);
// An open drop-down, as its element draws it.
void DrawDropDown(UiCanvas& canvas, const MenuTracker::OpenMenu& menu, bool keyboard);

}  // namespace platform
