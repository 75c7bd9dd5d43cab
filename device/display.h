// The display service: owns the root of the job tree, runs its frame once per
// application frame, applies screen-mode changes and presents the frame in
// the main window. With it come the scene fader, which freezes the screen on
// a captured picture and runs a transition plug-in over it, and the interface
// those plug-ins implement.
#pragma once

#include <cstdint>

#include "kernel/rect.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKWindow;
struct IKBg;
struct IKDrawTarget;
class KLibRootJob;

// Presentation kinds of IKDisplay::Init.
inline constexpr std::int32_t kDisplayGdi = 0;
inline constexpr std::int32_t kDisplayDirect3D = 1;
inline constexpr std::int32_t kDisplayDirect3DKeepDesktop = 2;
inline constexpr std::int32_t kDisplayGdiKeepDesktop = 4;

// IKDisplay::GetMetric indices: the current mode's width and height; the
// window rectangle the current mode's size gives at the window's position
// (the client width and height it would give, its width, height, left and
// top); 1 while a screen-mode change is pending.
inline constexpr std::int32_t kDisplayMetricWidth = 0;
inline constexpr std::int32_t kDisplayMetricHeight = 1;
inline constexpr std::int32_t kDisplayMetricWindowClientWidth = 2;
inline constexpr std::int32_t kDisplayMetricWindowClientHeight = 3;
inline constexpr std::int32_t kDisplayMetricWindowWidth = 4;
inline constexpr std::int32_t kDisplayMetricWindowHeight = 5;
inline constexpr std::int32_t kDisplayMetricWindowLeft = 6;
inline constexpr std::int32_t kDisplayMetricWindowTop = 7;
inline constexpr std::int32_t kDisplayMetricModeChangePending = 8;

// A scene transition: draws the way from the old picture to the new scene
// over a total time. Times are milliseconds; pictures are borrowed for the
// call. The scene fader calls Begin once, in the first frame after the start;
// Restart with the same old picture in the third, then Step in the second
// frame and every frame from the third on with elapsed <= total; Draw for
// each dirty rectangle from the third frame on; End when the transition
// leaves the screen.
struct IKFaderPlugin : IUnknown {
    // Passed on as the effector plug-in's flags (bit 1 must be set for
    // anything to be drawn).
    virtual std::uint32_t GetKind() = 0;
    virtual void Begin(std::uint32_t total, IKBg* oldPicture) = 0;
    virtual void Restart(std::uint32_t total, IKBg* oldPicture, IKBg* surface) = 0;
    virtual void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) = 0;
    virtual void End() = 0;
    // Draws the current state into the target, limited to the rectangle.
    virtual void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) = 0;
};

// The display's scene transitions: Prepare freezes the screen on the picture
// drawn so far, the caller builds the new scene under it, Start runs a
// transition plug-in over it, and the caller runs frames while IsRunning.
struct IKSceneFader : IUnknown {
    // Nothing while a frozen screen or a transition is still in the tree.
    virtual void Prepare() = 0;
    // Nothing without a prepared screen. A null transition keeps the frozen
    // picture until Stop.
    virtual void Start(IKFaderPlugin* transition, std::uint32_t total) = 0;
    // The transition leaves the tree at its next update, whatever its state.
    virtual void Stop() = 0;
    virtual bool IsPrepared() = 0;
    // A transition (or a frozen screen waiting for one) is still in the tree.
    virtual bool IsRunning() = 0;
};

struct IKDisplay : IUnknown {
    // Sets the display up on the window: the screen mode (width, height, bits
    // per pixel, full screen), the frame the root job draws (frame width,
    // height, bits per pixel), the window's client size for window mode and
    // the presentation kind (kDisplay...). Runs one frame without jobs, which
    // makes the root job and the scene fader and applies the mode. Never
    // fails: a presentation that cannot start falls back to the window
    // surface. 0.
    virtual HRESULT Init(IKWindow* window, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                         bool fullScreen, std::int32_t frameWidth, std::int32_t frameHeight,
                         std::int32_t frameBitsPerPixel, std::int32_t windowWidth, std::int32_t windowHeight,
                         std::int32_t kind) = 0;
    // Back to window mode when in full screen; the presentation device is let
    // go. 0.
    virtual HRESULT Shutdown() = 0;
    // Requests a screen mode; the next Frame applies it. 0.
    virtual HRESULT SetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, bool fullScreen) = 0;
    // Requests a frame size; the next Frame applies it (a new draw target and
    // a new scene fader). 0.
    virtual HRESULT SetFrameSize(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) = 0;
    // The part of the frame that is presented; null: the whole requested
    // frame. 0.
    virtual HRESULT SetViewRect(const KLibRect* rect) = 0;
    virtual HRESULT GetViewRect(KLibRect* rect) = 0;
    // The requested mode; each out pointer may be null. 0.
    virtual HRESULT GetMode(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                            bool* fullScreen) = 0;
    // The frame size in force; each out pointer may be null. 0.
    virtual HRESULT GetFrameSize(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel) = 0;
    // Marks a rectangle of the presentation (null: everything) to be
    // presented by the next frame. 0.
    virtual HRESULT Invalidate(const KLibRect* rect) = 0;
    // The main window (borrowed).
    virtual IKWindow* GetWindow() = 0;
    // Copies the frame's surface into the picture. E_FAIL without one.
    virtual HRESULT CaptureFrame(IKBg* picture) = 0;
    // One display frame: the frame size, the root job's frame when runJobs is
    // set, a pending mode change, the view rectangle, presentation. 0.
    virtual HRESULT Frame(bool runJobs) = 0;
    // Borrowed; null before the first frame.
    virtual KLibRootJob* GetRootJob() = 0;
    // The root job's current draw target (borrowed); null without one.
    virtual IKDrawTarget* GetDrawTarget() = 0;
    // The display's scene fader (borrowed); replaced when the frame size
    // changes.
    virtual IKSceneFader* GetSceneFader() = 0;
    // kDisplayMetric... into *out: 0; E_FAIL for a null out pointer; 1 for an
    // unknown index (nothing written). The third argument is not used.
    virtual HRESULT GetMetric(std::int32_t index, std::int32_t* out, std::int32_t unused) = 0;
    // In window mode, gives the window the requested client size at the
    // requested place again. 0.
    virtual HRESULT RefitWindow() = 0;
};
