// The presentation seam of a window: what shows pictures in its drawable
// area. A presenter keeps what it last showed (the client area's picture,
// black at first) and composes the window's UI overlay over it (alpha over)
// whenever it presents; Recompose shows the last picture again with the
// current overlay, limited to an area. Each window has at most one presenter
// for its life (SDL cannot use a window surface and a renderer on one
// window): the first one asked for or installed stays.
//
// This layer has three: the headless presenter, which keeps a window-sized
// image that tests read, the window-surface presenter (SDL's window surface)
// and the renderer presenter (platform/present/renderer_presenter.h, driven by the
// display's GPU presenter). The display's window-surface path draws the
// frame straight into the client span of the last picture and hands back the
// rectangles it touched. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/present/draw_context.h"
#include "platform/window/native_window.h"

namespace platform {

class Presenter {
public:
    explicit Presenter(HWND window);
    virtual ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    HWND Window() const { return m_window; }

    // Shows a picture of the client area (rows of width pixels, pitch bytes
    // apart; 0xAARRGGBB, its alpha not used) at the client's top-left, cut to
    // the client area, with the overlay over it, and keeps it as the last
    // picture. False for no window or no pixels.
    bool PresentClient(const std::uint32_t* pixels, std::int32_t pitch, std::int32_t width, std::int32_t height);
    // Shows the last picture again with the current overlay, limited to the
    // area (window coordinates); null for the whole window.
    virtual void Recompose(const WindowRect* area);
    // The window system resized or exposed the drawable: what it held may be
    // gone.
    virtual void DrawableLost() {}
    // While held (counted), a Recompose shows nothing and only notes its
    // area; the last release shows what was noted, once. Steps that change
    // the window twice in a row (a menu strip shown, then the window sized
    // to fit it) show only the end, in one window buffer of the final size.
    void HoldRecomposes();
    void ReleaseRecomposes();

    // The display's frame path: the client part of the last picture (below
    // the strip), which the display draws into (its alpha is not used) ...
    DrawContext ClientSpan();
    // ... and then shows, limited to the rectangles it touched (client
    // coordinates), with the overlay over them.
    void PresentClientRects(const std::vector<WindowRect>& rects);

    // What was shown last, window-sized (the strip at the top), composed
    // with the overlay (composed now where it was shown without one).
    const std::vector<std::uint32_t>& Composed();
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }

protected:
    // True when the recompose was only noted, the recomposes being held.
    bool NotedWhileHeld(const WindowRect* area);

    // Puts the pixels of the area (inside the window) on the screen: rows of
    // Width() pixels, the picture with the overlay over it (where the overlay
    // is transparent, simply the last picture).
    virtual void Output(const WindowRect& area, const std::uint32_t* pixels) = 0;
    // What the window-surface presenter's output does: the pixels of the
    // area into SDL's window surface, which is then updated there.
    void OutputToWindowSurface(const WindowRect& area, const std::uint32_t* pixels);

private:
    // Follows the drawable size: new parts of the last picture are black.
    void Fit();
    // The last picture, made black at the drawable size on first use: a
    // presenter that never draws it (a renderer's) never holds one.
    std::vector<std::uint32_t>& LastPicture();
    // Composes where the overlay has content and outputs the area.
    void Show(const WindowRect& area);
    void Compose(const WindowRect& area, const WindowRect& content);

    HWND m_window;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<std::uint32_t> m_last;  // window-sized; the picture sits below the strip
    std::vector<std::uint32_t> m_composed;
    // Shown without composing (no overlay there): composed when asked for.
    bool m_stale = false;
    WindowRect m_staleArea;
    int m_recomposesHeld = 0;
    bool m_heldNoted = false;
    bool m_heldWhole = false;
    WindowRect m_heldArea;
};

// Holds the recomposes of the window's presenter, if it has one, for the
// scope. At its end the menu strip first follows the window's width (known
// at once after a resize; the window system's size event comes later), so
// the strip is shown at the final width.
class RecomposesHeld {
public:
    explicit RecomposesHeld(HWND window);
    ~RecomposesHeld();
    RecomposesHeld(const RecomposesHeld&) = delete;
    RecomposesHeld& operator=(const RecomposesHeld&) = delete;

private:
    HWND m_window;
    std::shared_ptr<Presenter> m_presenter;
};

// Keeps only the composed image (tests read it with Composed()).
class HeadlessPresenter final : public Presenter {
public:
    using Presenter::Presenter;

protected:
    void Output(const WindowRect&, const std::uint32_t*) override {}
};

// Copies the composed pixels into SDL's window surface and updates the
// rectangles shown; the surface is fetched again after a resize.
class SurfacePresenter final : public Presenter {
public:
    using Presenter::Presenter;

protected:
    void Output(const WindowRect& area, const std::uint32_t* pixels) override;
};

// The window's presenter: the one installed, else made on first use (the
// headless one under SDL's dummy driver, else the window-surface one). Null
// for no window.
Presenter* GetPresenter(HWND window);
// Installs the window's presenter; false when the window has one already
// (or does not exist).
bool InstallPresenter(HWND window, std::shared_ptr<Presenter> presenter);
// The window's presenter when one was made or installed; null otherwise
// (never makes one).
std::shared_ptr<Presenter> FindPresenter(HWND window);

}  // namespace platform
