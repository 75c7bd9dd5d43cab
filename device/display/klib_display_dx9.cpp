/*
 * Records what callers ask of the display and applies it once per frame. The setters only fill the
 * requested records; Frame compares them with the applied ones, resizes the root job, runs it,
 * switches the screen mode and then presents, in that order. Init sets up the window, presenter
 * and hook and ends with a first Frame that runs no jobs. Getters differ in which side they read:
 * GetMode and GetViewRect give the request, GetFrameSize and the size metrics what is in force.
 */
#include "device/display/klib_display_dx9.h"

#include "device/display/gd3d9.h"
#include "device/display/scene_fader.h"
#include "device/draw_target.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/window/native_window.h"
#include "platform/window/window_geometry.h"

namespace {

// The window a display makes when it is given none.
constexpr DWORD kOwnWindowStyle = platform::WS_VISIBLE | platform::WS_CLIPCHILDREN | platform::WS_CAPTION |
                                  platform::WS_SYSMENU | platform::WS_MINIMIZEBOX | platform::WS_MAXIMIZEBOX;

bool SameRect(const KLibRect& a, const KLibRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

KLibDisplayDx9::KLibDisplayDx9() = default;

KLibDisplayDx9::~KLibDisplayDx9() {
    // A window that outlives the display (held by the mouse or the menu
    // bar) must not call into it any more.
    if (m_window && m_hook) m_window->RemoveHook(m_hook.Get());
    // The presenter was given this window's handle in Init, so it goes before the reference to the
    // window does.
    m_presenter.reset();
    m_window.Reset();
    m_sceneFader.Reset();
    m_rootJob.Reset();
    m_hook.Reset();
}

// Null while there is no window, which happens when Init was given none and could not create one.
void* KLibDisplayDx9::WindowHandle() const { return m_window ? m_window->GetHandle() : nullptr; }

HRESULT KLibDisplayDx9::Init(IKWindow* window, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                             bool fullScreen, std::int32_t frameWidth, std::int32_t frameHeight,
                             std::int32_t frameBitsPerPixel, std::int32_t windowWidth, std::int32_t windowHeight,
                             std::int32_t kind) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    // A window passed in keeps its place, which becomes the recorded window position; a window
    // made here starts at 0, 0.
    if (window) {
        m_window.ResetCom(window);
        window->GetPos(&x, &y);
    } else {
        IKInterfaceMng* mng = GetInterfaceMng();
        ref_ptr<IKWindow> own;
        if (mng && SUCCEEDED(mng->CreateInstance(CLSID_KLibWindow, own.GetOutAddress())) && own) {
            own->Create("", kOwnWindowStyle, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
            m_window = own;
        }
    }
    m_current.windowX = m_requested.windowX = x;
    m_current.windowY = m_requested.windowY = y;

    auto handle = WindowHandle();
    // Any other kind leaves the presenter null, and frames then go through the window surface.
    if (kind == kDisplayDirect3D || kind == kDisplayDirect3DKeepDesktop) {
        m_presenter = std::make_unique<GD3D9>();
        // Without a usable renderer the window surface presents everything.
        if (!m_presenter->Init(handle)) m_presenter.reset();
    }
    m_noResolutionChange = kind == kDisplayDirect3DKeepDesktop || kind == kDisplayGdiKeepDesktop;

    if (m_window) {
        m_savedExStyle = static_cast<DWORD>(platform::GetWindowLongPtr(handle, platform::GWL_EXSTYLE));
        // The sizing border is added to the saved style too, so the stored value has it even when
        // the window came without it.
        m_savedStyle = static_cast<DWORD>(platform::GetWindowLongPtr(handle, platform::GWL_STYLE)) |
                       platform::WS_THICKFRAME;
        m_window->SetExStyle(m_savedExStyle, m_savedStyle);
        // The display keeps its own reference to the hook because the destructor needs the same
        // object to remove it. It is installed before the first Frame, so window messages during
        // the first mode switch already reach OnWindowMessage.
        m_hook = MakeCallback(this, &KLibDisplayDx9::OnWindowMessage);
        m_window->AddHook(m_hook.Get());
    }

    m_requested = {width, height, bitsPerPixel, fullScreen, x, y, windowWidth, windowHeight};
    // The first frame always applies the requested mode.
    m_current.fullScreen = !fullScreen;
    m_requestedFrame = {frameWidth, frameHeight, frameBitsPerPixel};
    m_requestedView = {0, 0, width, height};

    Invalidate(nullptr);
    return Frame(false);
}

HRESULT KLibDisplayDx9::Shutdown() {
    // Only full screen needs undoing. The window's present corner is written into the window-mode
    // record first, so the switch back leaves it where it is now.
    if (m_current.fullScreen) {
        KLibDisplayModeInfo window = m_current;
        window.fullScreen = false;
        platform::WindowRect rect;
        if (platform::GetWindowRect(WindowHandle(), &rect)) {
            window.windowX = rect.left;
            window.windowY = rect.top;
        }
        // The old mode is passed as a copy, since the hook may alter the member records while
        // ChangeMode runs.
        const KLibDisplayModeInfo old = m_current;
        m_modeChangePending = true;
        ChangeMode(&window, &old);
        m_modeChangePending = false;
        m_current = m_requested = window;
    }
    // Released only after the switch back to window mode; the window, root job and fader stay
    // until the destructor.
    m_presenter.reset();
    return S_OK;
}

// Records the request and leaves the switch to the next Frame. The pending flag goes up at once,
// so GetMetric reports the change before it happens. The window's place and client size in the
// record are left as they were.
HRESULT KLibDisplayDx9::SetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, bool fullScreen) {
    m_requested.width = width;
    m_requested.height = height;
    m_requested.bitsPerPixel = bitsPerPixel;
    m_requested.fullScreen = fullScreen;
    if (width != m_current.width || height != m_current.height || bitsPerPixel != m_current.bitsPerPixel ||
        fullScreen != m_current.fullScreen)
        m_modeChangePending = true;
    return S_OK;
}

HRESULT KLibDisplayDx9::SetFrameSize(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
    m_requestedFrame = {width, height, bitsPerPixel};
    return S_OK;
}

HRESULT KLibDisplayDx9::SetViewRect(const KLibRect* rect) {
    // Null means the whole requested frame as it is at this moment. When both change, call
    // SetFrameSize first: a later frame size does not adjust the view.
    m_requestedView = rect ? *rect : KLibRect{0, 0, m_requestedFrame.width, m_requestedFrame.height};
    return S_OK;
}

HRESULT KLibDisplayDx9::GetViewRect(KLibRect* rect) {
    if (rect) *rect = m_requestedView;
    return S_OK;
}

HRESULT KLibDisplayDx9::GetMode(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                                bool* fullScreen) {
    if (width) *width = m_requested.width;
    if (height) *height = m_requested.height;
    if (bitsPerPixel) *bitsPerPixel = m_requested.bitsPerPixel;
    if (fullScreen) *fullScreen = m_requested.fullScreen;
    return S_OK;
}

HRESULT KLibDisplayDx9::GetFrameSize(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel) {
    if (width) *width = m_appliedFrame.width;
    if (height) *height = m_appliedFrame.height;
    if (bitsPerPixel) *bitsPerPixel = m_appliedFrame.bitsPerPixel;
    return S_OK;
}

HRESULT KLibDisplayDx9::Invalidate(const KLibRect* rect) {
    m_dirty.Invalidate(rect);
    return S_OK;
}

IKWindow* KLibDisplayDx9::GetWindow() { return m_window.Get(); }

// Fails without a picture to fill, and also until a root job exists whose current draw target has
// a surface.
HRESULT KLibDisplayDx9::CaptureFrame(IKBg* picture) {
    IKDrawTarget* target = GetDrawTarget();
    IKBg* surface = target ? target->GetSurface() : nullptr;
    if (!picture || !surface) return E_FAIL;
    return picture->CopyFrom(surface);
}

KLibRootJob* KLibDisplayDx9::GetRootJob() { return m_rootJob.Get(); }

IKDrawTarget* KLibDisplayDx9::GetDrawTarget() { return m_rootJob ? m_rootJob->GetCurrentDrawTarget() : nullptr; }

IKSceneFader* KLibDisplayDx9::GetSceneFader() { return m_sceneFader.Get(); }

HRESULT KLibDisplayDx9::GetMetric(std::int32_t index, std::int32_t* out, std::int32_t) {
    if (!out) return E_FAIL;
    switch (index) {
        case kDisplayMetricWidth:
            *out = m_current.width;
            return S_OK;
        case kDisplayMetricHeight:
            *out = m_current.height;
            return S_OK;
        case kDisplayMetricModeChangePending:
            *out = m_modeChangePending ? 1 : 0;
            return S_OK;
        default:
            break;
    }
    // The window metrics must stay consecutive in the enumeration for this range test and the
    // switch below. An unknown index returns 1, which SUCCEEDED accepts, and leaves the output
    // untouched.
    if (index < kDisplayMetricWindowClientWidth || index > kDisplayMetricWindowTop) return 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (m_window) m_window->GetPos(&x, &y);
    KLibRect rect;
    // The rectangle is computed for the mode's size at the window's position, not read from the
    // window. With left 100, right 916 and 16 columns of border, the window width is 816 and the
    // client width 800.
    ComputeWindowRect(&rect, m_current.width, m_current.height, x, y);
    std::int32_t nonClientWidth = 0;
    std::int32_t nonClientHeight = 0;
    NonClientSize(nonClientWidth, nonClientHeight);
    switch (index) {
        case kDisplayMetricWindowClientWidth: *out = rect.right - rect.left - nonClientWidth; break;
        case kDisplayMetricWindowClientHeight: *out = rect.bottom - rect.top - nonClientHeight; break;
        case kDisplayMetricWindowWidth: *out = rect.right - rect.left; break;
        case kDisplayMetricWindowHeight: *out = rect.bottom - rect.top; break;
        case kDisplayMetricWindowLeft: *out = rect.left; break;
        default: *out = rect.top; break;
    }
    return S_OK;
}

// Uses the requested window record, and does nothing when full screen is requested.
HRESULT KLibDisplayDx9::RefitWindow() {
    if (!m_requested.fullScreen)
        PlaceWindow(m_requested.windowWidth, m_requested.windowHeight, m_requested.windowX, m_requested.windowY);
    return S_OK;
}

// The applied size starts at zero, so the first non-zero request also creates the root job. A
// change of depth alone counts as a change and replaces the scene fader as well.
void KLibDisplayDx9::ApplyFrameSize() {
    if (m_requestedFrame.width == m_appliedFrame.width && m_requestedFrame.height == m_appliedFrame.height &&
        m_requestedFrame.bitsPerPixel == m_appliedFrame.bitsPerPixel)
        return;
    m_appliedFrame = m_requestedFrame;
    if (!m_rootJob) {
        IKInterfaceMng* mng = GetInterfaceMng();
        if (mng) mng->CreateInstance(CLSID_KLibRootJob, m_rootJob.GetOutAddress());
        if (!m_rootJob) m_rootJob.Reset();
    }
    if (m_rootJob) {
        const KLibSize size{m_appliedFrame.width, m_appliedFrame.height};
        m_rootJob->SetFrameSize(&size);
    }
    // A transition in progress is not carried over to the new size.
    m_sceneFader = ref_ptr<KLibSceneFader>::New(this);
}

void KLibDisplayDx9::ApplyMode() {
    // Window place and size are not compared: a difference there alone starts no mode switch.
    if (m_requested.width == m_current.width && m_requested.height == m_current.height &&
        m_requested.bitsPerPixel == m_current.bitsPerPixel && m_requested.fullScreen == m_current.fullScreen) {
        // A request taken back before it was applied leaves nothing pending.
        m_modeChangePending = false;
        return;
    }
    m_modeChangePending = true;
    // Copies: the records may change under the switch (the hook's moves, a
    // failed switch taking the requested record back).
    const KLibDisplayModeInfo requested = m_requested;
    const KLibDisplayModeInfo current = m_current;
    ChangeMode(&requested, &current);
    m_modeChangePending = false;
    // Taken from the member, not from the copy above, so that window moves recorded during the
    // switch, or a request taken back after a failure, end up in the current mode.
    m_current = m_requested;
}

// The frame size comes first so that the jobs draw at the new size. The mode follows the jobs, so
// a mode requested by a job is in force before this frame is presented. A changed view moves the
// picture, so everything is marked for redrawing, not just what the jobs touched.
HRESULT KLibDisplayDx9::Frame(bool runJobs) {
    ApplyFrameSize();
    if (runJobs && m_rootJob) m_rootJob->RunFrame();
    ApplyMode();
    if (!SameRect(m_requestedView, m_appliedView)) Invalidate(nullptr);
    m_appliedView = m_requestedView;
    PresentFrame(runJobs);
    return S_OK;
}
