// The presentation seam of a window: what shows pictures in its drawable
// area. A presenter keeps what it last showed (the client area's picture,
// black at first) and composes the window's UI overlay over it (alpha over)
// whenever it presents; Recompose shows the last picture again with the
// current overlay, limited to an area. Each window has at most one presenter
// for its life (SDL cannot use a window surface and a renderer on one
// window): the first one asked for or installed stays.
//
// This layer has two: the headless presenter, which keeps a window-sized
// image that tests read, and the window-surface presenter (SDL's window
// surface). The display adds its frame paths and a renderer presenter.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/native_window.h"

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
    void Recompose(const WindowRect* area);

    // What was shown last, window-sized (the strip at the top), composed.
    const std::vector<std::uint32_t>& Composed() const { return m_composed; }
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }

protected:
    // Puts the composed pixels of the area (inside the window) on the screen.
    virtual void Output(const WindowRect& area) = 0;

private:
    // Follows the drawable size: new parts of the last picture are black.
    void Fit();
    void Compose(const WindowRect& area);

    HWND m_window;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<std::uint32_t> m_last;  // window-sized; the picture sits below the strip
    std::vector<std::uint32_t> m_composed;
};

// Keeps only the composed image (tests read it with Composed()).
class HeadlessPresenter final : public Presenter {
public:
    using Presenter::Presenter;

protected:
    void Output(const WindowRect&) override {}
};

// Copies the composed pixels into SDL's window surface and updates the
// rectangles shown; the surface is fetched again after a resize.
class SurfacePresenter final : public Presenter {
public:
    using Presenter::Presenter;

protected:
    void Output(const WindowRect& area) override;
};

// The window's presenter: the one installed, else made on first use (the
// headless one under SDL's dummy driver, else the window-surface one). Null
// for no window.
Presenter* GetPresenter(HWND window);
// Installs the window's presenter; false when the window has one already
// (or does not exist).
bool InstallPresenter(HWND window, std::shared_ptr<Presenter> presenter);

}  // namespace platform
