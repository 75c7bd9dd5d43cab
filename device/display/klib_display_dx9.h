// The display service. It owns the root of the job tree and the scene fader,
// runs the root job's frame once per application frame, applies requested
// changes of frame size, screen mode and view rectangle, and presents the
// frame the root job drew: through the GPU presenter when one exists and is
// ready, else through the window's surface presenter. The picture is scaled
// to the largest centred rectangle of the client area that keeps the frame's
// aspect ratio; the rest of the client area is black. Its hook on the window
// repaints, keeps the client's aspect ratio while the user drags the border
// and remembers the window's place and size for window mode.
//
// A renderer presenter that exists but is not ready (minimised, a reset
// pending) presents nothing: SDL cannot mix a window surface and a renderer
// on one window. One that never got a renderer is let go, and the surface
// presenter serves for the rest of the run.
#pragma once

#include <cstdint>
#include <memory>

#include "device/display.h"
#include "device/display/dirty_area.h"
#include "device/display/display_geometry.h"
#include "device/window.h"
#include "kernel/callback.h"
#include "kernel/ref_ptr.h"

class GD3D9;
class KLibSceneFader;
struct PresentPlan;

namespace platform {
class FrameSource;
struct DrawContext;
}

// A screen mode: the presentation size and depth, full screen or not, and
// for window mode the window's place and client size.
struct KLibDisplayModeInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    bool fullScreen = false;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
};

// The size of the frame the root job draws.
struct KLibDisplayFrameInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
};

class KLibDisplayDx9 : public KLibCounted<IKDisplay> {
public:
    // Pauses and attempts of the screen-mode switch.
    static constexpr std::uint32_t kWindowStepPauseMs = 100;
    static constexpr std::int32_t kToWindowAttempts = 5;
    static constexpr std::uint32_t kAfterResolutionChangeMs = 10;

    KLibDisplayDx9();
    ~KLibDisplayDx9() override;

    HRESULT Init(IKWindow* window, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                 bool fullScreen, std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t frameBitsPerPixel,
                 std::int32_t windowWidth, std::int32_t windowHeight, std::int32_t kind) override;
    HRESULT Shutdown() override;
    HRESULT SetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, bool fullScreen) override;
    HRESULT SetFrameSize(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) override;
    HRESULT SetViewRect(const KLibRect* rect) override;
    HRESULT GetViewRect(KLibRect* rect) override;
    HRESULT GetMode(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel, bool* fullScreen) override;
    HRESULT GetFrameSize(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel) override;
    HRESULT Invalidate(const KLibRect* rect) override;
    IKWindow* GetWindow() override;
    HRESULT CaptureFrame(IKBg* picture) override;
    HRESULT Frame(bool runJobs) override;
    KLibRootJob* GetRootJob() override;
    IKDrawTarget* GetDrawTarget() override;
    IKSceneFader* GetSceneFader() override;
    HRESULT GetMetric(std::int32_t index, std::int32_t* out, std::int32_t unused) override;
    HRESULT RefitWindow() override;

    // --- Screen modes and window placement ---
    // Turns the old mode into the new one: 0, or E_FAIL when an exclusive
    // full-screen switch or the final window set-up failed. A failed
    // exclusive switch puts the window back in its window form and makes the
    // requested record the current one again, so what is reported and saved
    // is what is in force.
    virtual HRESULT ChangeMode(const KLibDisplayModeInfo* newMode, const KLibDisplayModeInfo* oldMode);
    // The outer rectangle for a client of cw x ch at (x, y), kept on the
    // monitors.
    virtual void ComputeWindowRect(KLibRect* out, std::int32_t cw, std::int32_t ch, std::int32_t x, std::int32_t y);
    // Moves and sizes the window to that rectangle, then posts
    // WM_EXITSIZEMOVE so the hooks that act at the end of a move act now.
    virtual void PlaceWindow(std::int32_t cw, std::int32_t ch, std::int32_t x, std::int32_t y);

    // The hook on the main window.
    virtual std::intptr_t OnWindowMessage(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                          KLibWindowCallbackInfo& info);

    // For tests.
    const KLibDisplayModeInfo& CurrentMode() const { return m_current; }
    const KLibDisplayModeInfo& RequestedMode() const { return m_requested; }
    GD3D9* GetPresenter() const { return m_presenter.get(); }
    bool IsNoResolutionChange() const { return m_noResolutionChange; }
    const DisplayDirtyArea& DirtyArea() const { return m_dirty; }
    // Where the last frame placed the picture in the client area.
    const KLibRect& LastDestination() const { return m_destination; }

private:
    void* WindowHandle() const;
    void ApplyFrameSize();
    void ApplyMode();
    // Steps 5 to 10 of a frame: the menu offset, the view mapping, the
    // dirty area, presentation.
    void PresentFrame(bool runJobs);
    // Step 8's dirty area: the changes the root job reports for the frame
    // that the display has not taken yet.
    void InvalidateFrameChanges(IKDrawTarget* target, IKBg* surface);
    std::int32_t MenuOffset();
    void PresentThroughPresenter(IKBg* surface, std::int32_t cut);
    // The frame's surface as a source the presenter reads in place: the one
    // it reads already when that is the surface's.
    std::shared_ptr<platform::FrameSource> SourceOf(IKBg* surface);
    void PresentThroughWindow(IKBg* surface, bool runJobs, std::int32_t cut);
    void DrawPlan(const PresentPlan& plan, const platform::DrawContext& target, IKBg* surface);
    // Redraws only `clip` (client coordinates) of the plan's stretched copy,
    // each pixel as the whole stretch gives it.
    void DrawStretchedPart(const PresentPlan& plan, const platform::DrawContext& target, IKBg* surface,
                           const KLibRect& clip);

    // Screen-mode steps.
    void Pump();
    void PauseAndPump(std::uint32_t milliseconds);
    HRESULT EnterExclusive(const KLibDisplayModeInfo& mode);
    void RestoreWindowForm(bool wasFullScreen);
    HRESULT SetUpWindowForm(const KLibDisplayModeInfo& mode);
    void ReleasePresenterWithoutDevice();
    display_geometry::Monitors CurrentMonitors();
    void NonClientSize(std::int32_t& width, std::int32_t& height);
    KLibRect VirtualScreen();

    // Hook rows.
    void OnMove();
    void OnPaint();
    void OnSizing(std::uintptr_t edge, std::intptr_t lParam);
    bool OnNonClientDoubleClick(std::uintptr_t hitTest);
    KLibRect ClientToFrame(const KLibRect& client);

    KLibDisplayModeInfo m_current;
    KLibDisplayModeInfo m_requested;
    bool m_modeChangePending = false;
    KLibDisplayFrameInfo m_appliedFrame;
    KLibDisplayFrameInfo m_requestedFrame;
    KLibRect m_appliedView;
    KLibRect m_requestedView;
    ref_ptr<IKWindowHook> m_hook;
    ref_ptr<KLibRootJob> m_rootJob;
    ref_ptr<IKSceneFader> m_sceneFader;
    DisplayDirtyArea m_dirty;
    ref_ptr<IKWindow> m_window;
    DWORD m_savedExStyle = 0;
    DWORD m_savedStyle = 0;
    std::unique_ptr<GD3D9> m_presenter;
    bool m_noResolutionChange = false;
    KLibRect m_destination;
    // Where the window path last drew the whole stretched picture; while the
    // placement stays, the window keeps it and a frame redraws only what
    // changed.
    struct StretchedPlacement {
        KLibRect client;
        KLibRect destination;
        std::int32_t hiddenRows = 0;
        bool drawn = false;
    };
    StretchedPlacement m_stretched;
    // The source the presenter was last handed (it holds it while it reads
    // it) and its surface, valid while the source lives.
    std::weak_ptr<platform::FrameSource> m_shownSource;
    const IKBg* m_shownSurface = nullptr;
    // What the last frame took its changes from: the root job, how many
    // frames it had drawn, and whether its own target was the one presented.
    const KLibRootJob* m_takenRootJob = nullptr;
    std::uint64_t m_takenChangeFrames = 0;
    bool m_takenOwnTarget = false;
};
