/*
 * Keeps the last picture of a window as 32-bit pixels, lays the UI overlay over it and sends the
 * outcome to the display. Pixels enter through PresentClient, which copies them in, or through
 * ClientSpan, which lets the caller write into the picture and then report the touched rectangles
 * to PresentClientRects. Both paths lead to Show, which picks the bare picture or a composed copy
 * and passes it to Output. The buffers are indexed with the size Fit last took from the window
 * state. While a RecomposesHeld lives, Recompose calls are noted and merged into one.
 */
#include "platform/present/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/menus/menu_bar_internal.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_rect.h"

namespace platform {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000;

}  // namespace

Presenter::Presenter(HWND window) : m_window(window) { Fit(); }

Presenter::~Presenter() = default;

// Takes over the window's current size, counting a missing window as 0 x 0. The old picture keeps
// its top-left part and new space is black: from 4 x 3 to 6 x 2, two rows of four pixels survive,
// the second moving from index 4 to index 6. The old m_width is the stride of the copied rows, so
// the size members change last.
void Presenter::Fit() {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
    const std::int32_t width = state ? state->width : 0;
    const std::int32_t height = state ? state->height : 0;
    if (width == m_width && height == m_height) return;
    // A picture not made yet is made at its final size when first drawn.
    if (!m_last.empty()) {
        std::vector<std::uint32_t> last(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kBlack);
        const std::int32_t keepWidth = std::min(width, m_width);
        const std::int32_t keepHeight = std::min(height, m_height);
        for (std::int32_t y = 0; y < keepHeight; ++y)
            std::memcpy(&last[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                        &m_last[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width)],
                        static_cast<std::size_t>(keepWidth) * sizeof(std::uint32_t));
        m_last = std::move(last);
    }
    // Remade, black, when something is composed.
    m_composed = {};
    // The whole new area counts as stale, because the composed buffer was just dropped and a later
    // partial Compose fills in no more than its own area.
    m_stale = true;
    m_staleArea = {0, 0, width, height};
    m_width = width;
    m_height = height;
}

// Compares pixel counts, not shapes: 4 x 3 and 6 x 2 both hold 12 pixels, so a change of shape is
// left to Fit. The reference and pointers into it last until the picture is next reallocated.
std::vector<std::uint32_t>& Presenter::LastPicture() {
    const std::size_t size = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    if (m_last.size() != size) m_last.assign(size, kBlack);
    return m_last;
}

// The picture goes below the strip at the window's top and is cut to what fits: with a window 100
// high and a strip of 20, at most 80 rows are copied. Pitch is in bytes and may exceed width * 4.
// True means the pixels were taken; showing them may still wait for a hold to end.
bool Presenter::PresentClient(const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                              std::int32_t height) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
    if (!state || !pixels || width <= 0 || height <= 0 || pitch < width * 4) return false;
    Fit();
    const std::int32_t top = std::min(state->stripHeight, m_height);
    const std::int32_t rows = std::min(height, m_height - top);
    const std::int32_t columns = std::min(width, m_width);
    for (std::int32_t y = 0; y < rows; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                                     static_cast<std::size_t>(y) * pitch);
        std::uint32_t* target = &LastPicture()[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(m_width)];
        // Forces alpha to opaque, whatever the caller left in the top byte.
        for (std::int32_t x = 0; x < columns; ++x) target[x] = source[x] | kBlack;
    }
    Recompose(nullptr);
    return true;
}

void Presenter::HoldRecomposes() { ++m_recomposesHeld; }

// Holds nest, so only the release that brings the count to 0 goes on, and then only if something
// was noted. The count is already 0 when Recompose runs, so that call is not noted again.
void Presenter::ReleaseRecomposes() {
    if (m_recomposesHeld == 0 || --m_recomposesHeld > 0 || !m_heldNoted) return;
    m_heldNoted = false;
    const WindowRect area = m_heldArea;
    Recompose(m_heldWhole ? nullptr : &area);
}

// Null stands for the whole window and wins over any rectangle noted before or after it; otherwise
// the rectangles are united. True tells Recompose to stop, since the release will do the work.
bool Presenter::NotedWhileHeld(const WindowRect* area) {
    if (m_recomposesHeld == 0) return false;
    if (!m_heldNoted) {
        m_heldWhole = !area;
        if (area) m_heldArea = *area;
    } else if (!area) {
        m_heldWhole = true;
    } else if (!m_heldWhole) {
        m_heldArea = UniteRects(m_heldArea, *area);
    }
    m_heldNoted = true;
    return true;
}

// Looks the presenter up without creating one; a window that has none yet gets no hold. The shared
// pointer keeps the presenter alive until the matching release, even if the window goes first.
RecomposesHeld::RecomposesHeld(HWND window) : m_window(window), m_presenter(FindPresenter(window)) {
    if (m_presenter) m_presenter->HoldRecomposes();
}

RecomposesHeld::~RecomposesHeld() {
    if (!m_presenter) return;
    // Done before the release, so a recompose asked for here joins the held ones instead of being
    // shown separately.
    if (IsWindow(m_window)) detail::RefitMenuStrip(m_window);
    m_presenter->ReleaseRecomposes();
}

void Presenter::Recompose(const WindowRect* area) {
    if (NotedWhileHeld(area)) return;
    if (!IsWindow(m_window)) return;
    Fit();
    const WindowRect whole{0, 0, m_width, m_height};
    const WindowRect shown = area ? IntersectRects(*area, whole) : whole;
    if (IsEmptyRect(shown)) return;
    Show(shown);
}

void Presenter::Show(const WindowRect& area) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
    UiLayer* ui = state && state->ui ? state->ui.get() : nullptr;
    if (ui) ui->Render();
    // An overlay whose size differs from the window's is left out, as its coordinates would not
    // match the picture's.
    const bool overlay = ui && !ui->IsEmpty() && ui->Width() == m_width && ui->Height() == m_height;
    // Outside the elements the overlay is transparent: the last picture is
    // shown as it is, and composed only when someone asks for it.
    const WindowRect content = overlay ? IntersectRects(ui->ContentBounds(), area) : WindowRect{};
    if (IsEmptyRect(content)) {
        // A buffer that is already stale keeps its older stale area and gains this one; an
        // up-to-date buffer is stale just here.
        m_staleArea = m_stale ? UniteRects(m_staleArea, area) : area;
        m_stale = true;
        Output(area, LastPicture().data());
        return;
    }
    Compose(area, content);
    Output(area, m_composed.data());
}

// Catches up on what Show skipped, composing no more than the stale area. That area is cut to the
// current size before it is used to index rows.
const std::vector<std::uint32_t>& Presenter::Composed() {
    if (m_stale) {
        m_stale = false;
        std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
        UiLayer* ui = state && state->ui ? state->ui.get() : nullptr;
        const bool overlay = ui && !ui->IsEmpty() && ui->Width() == m_width && ui->Height() == m_height;
        const WindowRect area = IntersectRects(m_staleArea, {0, 0, m_width, m_height});
        if (!IsEmptyRect(area))
            Compose(area, overlay ? IntersectRects(ui->ContentBounds(), area) : WindowRect{});
    }
    return m_composed;
}

// Refreshes `area` of the composed buffer from the last picture, then blends the overlay where
// `content` and the overlay's own area meet. Pixels outside `area` stay as they were.
void Presenter::Compose(const WindowRect& area, const WindowRect& content) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
    UiLayer* ui = state && state->ui ? state->ui.get() : nullptr;
    // The overlay is held over its own area only, in rows of that width.
    const WindowRect held = ui ? IntersectRects(content, ui->OverlayArea()) : WindowRect{};
    const bool blend = ui && !IsEmptyRect(held) && !ui->Overlay().empty();
    const auto heldWidth = ui ? static_cast<std::size_t>(ui->OverlayArea().right - ui->OverlayArea().left) : 0;
    const std::vector<std::uint32_t>& picture = LastPicture();
    if (m_composed.size() != picture.size()) m_composed.assign(picture.size(), kBlack);
    const auto width = static_cast<std::size_t>(area.right - area.left);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
        std::uint32_t* composed = &m_composed[row];
        const std::uint32_t* last = &picture[row];
        std::memcpy(composed + area.left, last + area.left, width * sizeof(std::uint32_t));
        if (!blend || y < held.top || y >= held.bottom) continue;
        // Overlay rows start at the overlay area's corner, not the window's. For an area of {10,
        // 20, 50, 40}, window pixel (12, 21) is entry (21 - 20) * 40 + (12 - 10) = 42.
        const std::uint32_t* cover =
            &ui->Overlay()[static_cast<std::size_t>(y - ui->OverlayArea().top) * heldWidth];
        // Blends from the last picture rather than the composed one, so composing the same area
        // twice does not apply the overlay twice.
        for (std::int32_t x = held.left; x < held.right; ++x)
            composed[x] = BlendOver(last[x], cover[x - ui->OverlayArea().left], 16);
    }
}

// Points straight into the last picture, below the strip, so what is drawn through it needs no
// copy but shows only after a present. The pointer dies when a resize replaces the picture. A
// missing window or no room below the strip gives a context with null pixels.
DrawContext Presenter::ClientSpan() {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
    if (!state) return {};
    Fit();
    const std::int32_t top = std::min(state->stripHeight, m_height);
    if (m_width <= 0 || m_height - top <= 0) return {};
    return {&LastPicture()[static_cast<std::size_t>(top) * static_cast<std::size_t>(m_width)], m_width * 4, m_width,
            m_height - top};
}

// Takes client coordinates and moves them down by the strip: with a strip of 20, {0, 0, 10, 10}
// becomes {0, 20, 10, 30}. It calls Show directly, so a hold does not delay it.
void Presenter::PresentClientRects(const std::vector<WindowRect>& rects) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(m_window);
    if (!state || rects.empty() || !IsWindow(m_window)) return;
    const std::int32_t top = std::min(state->stripHeight, m_height);
    const WindowRect client{0, top, m_width, m_height};
    // One update of the bounding rectangle: the rectangles of one frame are
    // few and mostly touch.
    WindowRect bounds{};
    for (const WindowRect& rect : rects)
        bounds = UniteNonEmptyRects(
            bounds, IntersectRects({rect.left, rect.top + top, rect.right, rect.bottom + top}, client));
    if (IsEmptyRect(bounds)) return;
    Show(bounds);
}

void SurfacePresenter::Output(const WindowRect& area, const std::uint32_t* pixels) {
    OutputToWindowSurface(area, pixels);
}

// `pixels` is the whole window's picture with rows of Width() pixels; `area` merely selects the
// part to send.
void Presenter::OutputToWindowSurface(const WindowRect& area, const std::uint32_t* pixels) {
    SDL_Window* window = detail::SdlWindowOf(Window());
    if (!window) return;
    // SDL fetches a new surface after a resize; an old one is never kept.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4) return;
    // The surface and the presenter can differ in size for a while, so the smaller of each side
    // bounds the copy.
    const WindowRect surfaceRect{0, 0, std::min(surface->w, Width()), std::min(surface->h, Height())};
    const WindowRect shown = IntersectRects(area, surfaceRect);
    if (IsEmptyRect(shown)) return;
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    // Our pixels are the surface's own layout on the common desktop formats.
    const bool sameLayout =
        surface->format->format == SDL_PIXELFORMAT_ARGB8888 || surface->format->format == SDL_PIXELFORMAT_RGB888;
    for (std::int32_t y = shown.top; y < shown.bottom; ++y) {
        auto* target = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                        static_cast<std::size_t>(y) * surface->pitch);
        const std::uint32_t* source = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width());
        if (sameLayout) {
            std::memcpy(target + shown.left, source + shown.left,
                        static_cast<std::size_t>(shown.right - shown.left) * sizeof(std::uint32_t));
            continue;
        }
        for (std::int32_t x = shown.left; x < shown.right; ++x) {
            const std::uint32_t pixel = source[x];
            // Any other 4-byte format is converted pixel by pixel: 0xFF102030 is passed as red
            // 0x10, green 0x20, blue 0x30, and alpha is dropped.
            target[x] = SDL_MapRGB(surface->format, static_cast<Uint8>(pixel >> 16), static_cast<Uint8>(pixel >> 8),
                                   static_cast<Uint8>(pixel));
        }
    }
    if (locked) SDL_UnlockSurface(surface);
    const SDL_Rect rect{shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top};
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

// Creates the presenter on first use, unlike FindPresenter. The window state owns it, so the raw
// pointer must not be deleted or outlive it.
Presenter* GetPresenter(HWND window) { return detail::PresenterOf(window).get(); }

std::shared_ptr<Presenter> FindPresenter(HWND window) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    return state ? state->presenter : nullptr;
}

// Works only before the window has a presenter: once PresenterOf has made the default one, this
// returns false and leaves it in place.
bool InstallPresenter(HWND window, std::shared_ptr<Presenter> presenter) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state || state->presenter || !presenter) return false;
    state->presenter = std::move(presenter);
    return true;
}

namespace detail {

std::shared_ptr<Presenter> PresenterOf(HWND window) {
    std::shared_ptr<WindowState> state = FindWindowState(window);
    if (!state) return nullptr;
    if (!state->presenter) {
        if (IsHeadlessVideo())
            state->presenter = std::make_shared<HeadlessPresenter>(window);
        else
            state->presenter = std::make_shared<SurfacePresenter>(window);
    }
    return state->presenter;
}

}  // namespace detail
}  // namespace platform
