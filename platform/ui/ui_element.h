// The platform's own UI: a small retained tree of elements drawn in the
// game window, outside the game's frame surface, as an overlay that the
// presenter composes over the last picture. Elements are rectangles in
// window coordinates (the drawable area: the menu strip at the top, the
// client area below), stacked by z-order; a modal element takes all input of
// its window. Main thread only.
#pragma once

#include <cstdint>

#include "platform/window/native_window.h"

namespace platform {

class UiCanvas;
class UiLayer;

struct UiKeyEvent {
    std::uint8_t virtualKey = 0;
    bool down = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

struct UiPointerEvent {
    enum class Kind { Move, Down, Up, Wheel };
    Kind kind = Kind::Move;
    int button = 0;  // 0 left, 1 right, 2 middle
    int clicks = 1;
    int wheelNotches = 0;  // positive: away from the user
    WindowPoint at;        // window coordinates
};

class UiElement {
public:
    UiElement() = default;
    virtual ~UiElement() = default;
    UiElement(const UiElement&) = delete;
    UiElement& operator=(const UiElement&) = delete;

    const WindowRect& Rect() const { return m_rect; }
    int ZOrder() const { return m_zOrder; }
    bool IsModal() const { return m_modal; }
    UiLayer* Layer() const { return m_layer; }

    // Draws the element; the canvas is clipped to the element and to what is
    // being redrawn.
    virtual void Draw(UiCanvas& canvas) = 0;
    // Input routed to the element; true when it took it.
    virtual bool OnKey(const UiKeyEvent&) { return false; }
    virtual bool OnPointer(const UiPointerEvent&) { return false; }
    // Whether a pointer event at the point is the element's.
    virtual bool HitTest(WindowPoint point) const;

    // Redraws the element's area at the next composition.
    void Invalidate();

protected:
    // An element drawn by another element rather than by a layer: its
    // rectangle is set by that owner.
    void SetRectOutsideLayer(const WindowRect& rect) {
        if (!m_layer) m_rect = rect;
    }

private:
    friend class UiLayer;
    UiLayer* m_layer = nullptr;
    WindowRect m_rect;
    int m_zOrder = 0;
    bool m_modal = false;
};

}  // namespace platform
