#include "platform/ui/ui_layer.h"

#include <algorithm>

#include "platform/present/presenter.h"
#include "platform/ui/ui_canvas.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_paint.h"
#include "platform/window/window_rect.h"

namespace platform {
bool UiElement::HitTest(WindowPoint point) const { return RectContains(m_rect, point); }

void UiElement::Invalidate() {
    if (m_layer) m_layer->Invalidate(m_rect);
}

UiLayer::UiLayer(HWND window) : m_window(window) { FitToWindow(); }

UiLayer::~UiLayer() {
    for (Entry& entry : m_elements) entry.element->m_layer = nullptr;
}

void UiLayer::FitToWindow() {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
    m_width = state ? state->width : 0;
    m_height = state ? state->height : 0;
    // Outside its elements the overlay is transparent: it is held over
    // their bounds only (none without elements, most of a game's life),
    // and drawn again whole when they change.
    const WindowRect area = ContentBounds();
    if (area.left == m_area.left && area.top == m_area.top && area.right == m_area.right &&
        area.bottom == m_area.bottom)
        return;
    m_area = area;
    if (IsEmptyRect(area)) {
        m_area = {};
        m_overlay = {};
        return;
    }
    m_overlay.assign(static_cast<std::size_t>(area.right - area.left) * static_cast<std::size_t>(area.bottom - area.top),
                     0);
    AddDirty(area);
}

std::uint32_t UiLayer::OverlayPixel(WindowPoint point) const {
    if (!RectContains(m_area, point) || m_overlay.empty()) return 0;
    return m_overlay[static_cast<std::size_t>(point.y - m_area.top) * static_cast<std::size_t>(m_area.right - m_area.left) +
                     static_cast<std::size_t>(point.x - m_area.left)];
}

void UiLayer::Sort() {
    std::stable_sort(m_elements.begin(), m_elements.end(), [](const Entry& a, const Entry& b) {
        if (a.element->m_zOrder != b.element->m_zOrder) return a.element->m_zOrder < b.element->m_zOrder;
        return a.order < b.order;
    });
}

void UiLayer::Add(const std::shared_ptr<UiElement>& element, const WindowRect& rect, int zOrder, bool modal) {
    if (!element) return;
    Remove(element.get());
    element->m_layer = this;
    element->m_rect = rect;
    element->m_zOrder = zOrder;
    element->m_modal = modal;
    m_elements.push_back({element, m_nextOrder++});
    Sort();
    if (modal) m_focus = element.get();
    Invalidate(rect);
}

void UiLayer::Remove(UiElement* element) {
    const auto found = std::find_if(m_elements.begin(), m_elements.end(),
                                    [element](const Entry& entry) { return entry.element.get() == element; });
    if (found == m_elements.end()) return;
    // Held until the end of this call: the element may be removing itself.
    const std::shared_ptr<UiElement> held = found->element;
    const WindowRect area = held->m_rect;
    m_elements.erase(found);
    held->m_layer = nullptr;
    if (m_pointerOwner == element) m_pointerOwner = nullptr;
    if (m_focus == element) {
        // The focus goes back to the modal element below, if any.
        m_focus = TopModal();
    }
    Invalidate(area);
}

void UiLayer::MoveTo(UiElement* element, const WindowRect& rect) {
    if (!element || element->m_layer != this) return;
    const WindowRect before = element->m_rect;
    element->m_rect = rect;
    Invalidate(UniteRects(before, rect));
}

void UiLayer::SetFocus(UiElement* element) {
    if (element && element->m_layer != this) return;
    m_focus = element;
}

WindowRect UiLayer::ContentBounds() const {
    WindowRect bounds{};
    for (const Entry& entry : m_elements) bounds = UniteNonEmptyRects(bounds, entry.element->Rect());
    return IsEmptyRect(bounds) ? WindowRect{} : IntersectRects(bounds, {0, 0, m_width, m_height});
}

UiElement* UiLayer::TopModal() const {
    for (auto entry = m_elements.rbegin(); entry != m_elements.rend(); ++entry)
        if (entry->element->m_modal) return entry->element.get();
    return nullptr;
}

void UiLayer::AddDirty(const WindowRect& area) {
    if (IsEmptyRect(area)) return;
    m_dirty = m_hasDirty ? UniteRects(m_dirty, area) : area;
    m_hasDirty = true;
}

void UiLayer::Invalidate(const WindowRect& area) {
    FitToWindow();
    const WindowRect inside = IntersectRects(area, {0, 0, m_width, m_height});
    if (IsEmptyRect(inside)) return;
    AddDirty(inside);
    SpreadInvalidation(inside);
}

// The client part is repainted with the next frame, as a window a popup
// uncovered; the strip is not the game's, so the UI shows it at once.
void UiLayer::SpreadInvalidation(const WindowRect& area) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
    if (!state) return;
    const std::int32_t strip = state->stripHeight;
    const WindowRect client = IntersectRects(area, {0, strip, m_width, m_height});
    if (!IsEmptyRect(client)) {
        const WindowRect inClient{client.left, client.top - strip, client.right, client.bottom - strip};
        InvalidateRect(m_window, &inClient, false);
    }
    const WindowRect stripPart = IntersectRects(area, {0, 0, m_width, strip});
    if (!IsEmptyRect(stripPart))
        if (Presenter* presenter = GetPresenter(m_window)) presenter->Recompose(&stripPart);
}

WindowRect UiLayer::Render() {
    FitToWindow();
    if (!m_hasDirty) return {};
    const WindowRect area = IntersectRects(m_dirty, m_area);
    m_hasDirty = false;
    if (IsEmptyRect(area)) return {};
    Repaint(area);
    return area;
}

void UiLayer::Repaint(const WindowRect& area) {
    if (m_overlay.empty()) return;
    UiCanvas canvas(m_overlay.data(), m_area, area);
    canvas.Fill(area, 0);
    // A copy: drawing must not see the list change under it.
    const std::vector<Entry> elements = m_elements;
    for (const Entry& entry : elements) {
        const WindowRect& rect = entry.element->m_rect;
        if (IsEmptyRect(IntersectRects(rect, area))) continue;
        UiCanvas clipped = canvas.Narrowed(rect);
        entry.element->Draw(clipped);
    }
}

bool UiLayer::RouteKey(const UiKeyEvent& event) {
    // A copy keeps every element alive while it handles the event.
    const std::vector<Entry> elements = m_elements;
    if (UiElement* modal = TopModal()) {
        UiElement* target = m_focus ? m_focus : modal;
        target->OnKey(event);
        return true;
    }
    return m_focus ? m_focus->OnKey(event) : false;
}

bool UiLayer::RoutePointer(const UiPointerEvent& event) {
    // A copy keeps every element alive while it handles the event.
    const std::vector<Entry> elements = m_elements;
    if (UiElement* modal = TopModal()) {
        // The modal element takes the press that an element below began (a
        // drop-down list opened by it): that element no longer owns the
        // pointer, so the click after the modal one reaches what it is on.
        m_pointerOwner = nullptr;
        modal->OnPointer(event);
        return true;
    }
    if (m_pointerOwner) {
        UiElement* owner = m_pointerOwner;
        if (event.kind == UiPointerEvent::Kind::Up) m_pointerOwner = nullptr;
        owner->OnPointer(event);
        return true;
    }
    for (auto entry = elements.rbegin(); entry != elements.rend(); ++entry) {
        UiElement* element = entry->element.get();
        if (!element->HitTest(event.at)) continue;
        if (!element->OnPointer(event)) continue;
        // A press that opened a modal element leaves the rest to it.
        if (event.kind == UiPointerEvent::Kind::Down && !TopModal()) m_pointerOwner = element;
        return true;
    }
    return false;
}

UiLayer* GetUiLayer(HWND window) { return detail::UiLayerOf(window).get(); }

namespace detail {

std::shared_ptr<UiLayer> UiLayerOf(HWND window) {
    std::shared_ptr<WindowState> state = FindWindowState(window);
    if (!state) return nullptr;
    if (!state->ui) state->ui = std::make_shared<UiLayer>(window);
    return state->ui;
}

}  // namespace detail
}  // namespace platform
