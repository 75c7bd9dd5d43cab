// The display service: owns the root of the job tree, runs its frame once per
// application frame, applies screen-mode changes and presents the frame in
// the main window.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/wintypes.h"

struct IKWindow;
class KLibRootJob;

// Presentation kinds of IKDisplay::Init.
inline constexpr std::int32_t kDisplayGdi = 0;
inline constexpr std::int32_t kDisplayDirect3D = 1;
inline constexpr std::int32_t kDisplayDirect3DKeepDesktop = 2;
inline constexpr std::int32_t kDisplayGdiKeepDesktop = 4;

// IKDisplay::GetMetric index: 1 while a screen-mode change is pending.
inline constexpr std::int32_t kDisplayMetricModeChangePending = 8;

// The display's scene transitions: the old screen is frozen, the new scene
// built behind it, then a transition plug-in replaces one by the other.
struct IKSceneFader : IUnknown {
    // A transition (or a frozen screen waiting for one) is still in the tree.
    virtual bool IsRunning() = 0;
};

struct IKDisplay : IUnknown {
    // Sets the display up on the window: the screen mode (width, height, bits
    // per pixel, full screen), the frame the root job draws (frame width,
    // height, bits per pixel), the window's size and the presentation kind.
    // Negative when a Direct3D presentation cannot start.
    virtual HRESULT Init(IKWindow* window, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                         bool fullScreen, std::int32_t frameWidth, std::int32_t frameHeight,
                         std::int32_t frameBitsPerPixel, std::int32_t windowWidth, std::int32_t windowHeight,
                         std::int32_t kind) = 0;
    // Back to window mode; the presentation device is let go.
    virtual HRESULT Shutdown() = 0;
    // Requests a screen mode; a later Frame applies it.
    virtual HRESULT SetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, bool fullScreen) = 0;
    // The requested mode; each out pointer may be null.
    virtual HRESULT GetMode(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                            bool* fullScreen) = 0;
    // One display frame: the root job's frame when runJobs is set, a pending
    // mode change, presentation.
    virtual HRESULT Frame(bool runJobs) = 0;
    // Borrowed; null before the first frame.
    virtual KLibRootJob* GetRootJob() = 0;
    // 0, E_FAIL for a null out pointer, 1 for an unknown index. The third
    // argument is not used.
    virtual HRESULT GetMetric(std::int32_t index, std::int32_t* out, std::int32_t unused) = 0;
    // The display's scene fader (borrowed); replaced when the frame size
    // changes.
    virtual IKSceneFader* GetSceneFader() = 0;
    // In window mode, gives the window the size and place of the requested
    // mode again (the menu bar changes the client height); 0.
    virtual HRESULT RefitWindow() = 0;
};
