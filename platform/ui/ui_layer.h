// One window's UI elements and the overlay they are drawn into: a buffer
// over the elements' bounds in 0xAARRGGBB (transparent where no element is;
// outside the bounds the overlay is transparent and holds no memory), with
// the area still to be redrawn. Input of the window comes here
// first: a modal element takes every key and pointer event; otherwise
// pointer events go to the topmost element that takes them, and keys to the
// element with the keyboard focus.
//
// When an element changes, the part of its area over the client area is
// invalidated (WM_PAINT: the picture there is presented again with the
// overlay at the next frame) and the part over the menu strip is presented
// again at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window/native_window.h"
#include "platform/ui/ui_element.h"

namespace platform {

class UiLayer {
public:
    explicit UiLayer(HWND window);
    ~UiLayer();
    UiLayer(const UiLayer&) = delete;
    UiLayer& operator=(const UiLayer&) = delete;

    HWND Window() const { return m_window; }

    // Puts the element on top of the elements of its z-order or below. A
    // modal element also takes the keyboard focus.
    void Add(const std::shared_ptr<UiElement>& element, const WindowRect& rect, int zOrder, bool modal);
    void Remove(UiElement* element);
    void MoveTo(UiElement* element, const WindowRect& rect);
    void SetFocus(UiElement* element);
    UiElement* Focus() const { return m_focus; }
    bool IsEmpty() const { return m_elements.empty(); }
    // The bounding rectangle of the elements (inside the window): outside
    // it the overlay is transparent. Empty without elements.
    WindowRect ContentBounds() const;
    // The topmost modal element, or null.
    UiElement* TopModal() const;

    // Redraws the area (window coordinates) at the next composition.
    void Invalidate(const WindowRect& area);

    // Input; true when the UI took the event (it then makes no window
    // message).
    bool RouteKey(const UiKeyEvent& event);
    bool RoutePointer(const UiPointerEvent& event);

    // Brings the overlay up to date; the area redrawn since the last call
    // (empty when nothing was).
    WindowRect Render();
    // The overlay over OverlayArea() (window coordinates, the elements'
    // bounds as of the last Render): its rows top to bottom; empty without
    // elements.
    const std::vector<std::uint32_t>& Overlay() const { return m_overlay; }
    const WindowRect& OverlayArea() const { return m_area; }
    // A pixel of the overlay (window coordinates); transparent outside it.
    std::uint32_t OverlayPixel(WindowPoint point) const;
    // The window's drawable size the layer was last fitted to.
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }

private:
    struct Entry {
        std::shared_ptr<UiElement> element;
        std::uint64_t order;  // insertion, to keep equal z-orders stable
    };

    void FitToWindow();
    void AddDirty(const WindowRect& area);
    void Repaint(const WindowRect& area);
    void SpreadInvalidation(const WindowRect& area);
    void Sort();

    HWND m_window;
    std::vector<Entry> m_elements;  // bottom first
    std::uint64_t m_nextOrder = 0;
    UiElement* m_focus = nullptr;
    UiElement* m_pointerOwner = nullptr;  // took a button down; gets the rest
    std::vector<std::uint32_t> m_overlay;
    WindowRect m_area{};
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    bool m_hasDirty = false;
    WindowRect m_dirty;
};

// The window's UI layer, made on first use; null for no window.
UiLayer* GetUiLayer(HWND window);

}  // namespace platform
