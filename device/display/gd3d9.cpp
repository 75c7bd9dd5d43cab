/*
 * Drives a window's renderer presenter for the display: it lists the display modes, sets up the
 * device and a frame texture for window or full screen, and puts frames on the screen. Init comes
 * first, then ToWindow or ToFullscreen creates the device, and the state they record decides
 * whether Refresh repeats the window set-up. A frame then runs through IsReady, GetDC, ReleaseDC
 * and Present, with ShowFrameFrom able to replace the middle pair. Its pixels live in the
 * presenter or in a staging copy here, uploaded on release. Resets the presenter reports are
 * gathered and applied before a frame is shown.
 */
#include "device/display/gd3d9.h"

#include <algorithm>

#include "kernel/log_file.h"
#include "kernel/startup_tables.h"
#include "platform/window/display_modes.h"
#include "platform/window/native_window.h"
#include "platform/present/renderer_presenter.h"

namespace {

// 640 gives 1024, 512 stays 512, and zero or a negative size gives 1. The cap at 2^30 stops the
// doubling before it overflows the signed type.
std::int32_t PowerOfTwoAtLeast(std::int32_t size) {
    std::int32_t power = 1;
    while (power < size && power < (1 << 30)) power *= 2;
    return power;
}

}  // namespace

// Maps the frame's part of the texture onto the destination. A 640x480 frame in a 1024x512 texture
// ends at u 0.625 and v 0.9375; with 20 rows cut and 460 visible, the top edge starts at 20 / 480
// * 0.9375, about 0.039.
GD3D9Quad ComputePresentQuad(std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t textureWidth,
                             std::int32_t textureHeight, std::int32_t cut, std::int32_t visibleHeight,
                             const KLibRect* destination) {
    GD3D9Quad quad;
    if (destination) {
        quad.left = static_cast<float>(destination->left);
        quad.top = static_cast<float>(destination->top);
        quad.right = static_cast<float>(destination->right);
        quad.bottom = static_cast<float>(destination->bottom);
    } else {
        quad.right = static_cast<float>(frameWidth);
        quad.bottom = static_cast<float>(frameHeight);
    }
    if (frameWidth > 0) {
        // A whole-number ratio needs no blending between pixels: 1280 over 640 is 2 and picks
        // nearest, 960 over 640 is 1.5 and picks linear. The width alone decides.
        const float ratio = (quad.right - quad.left) / static_cast<float>(frameWidth);
        quad.nearest = ratio == static_cast<float>(static_cast<std::int64_t>(ratio));
    }
    if (textureWidth > 0 && textureHeight > 0) {
        quad.uRight = static_cast<float>(frameWidth) / static_cast<float>(textureWidth);
        quad.vBottom = static_cast<float>(frameHeight) / static_cast<float>(textureHeight);
    }
    // The rows behind a full-screen menu bar, as a share of the picture,
    // scaled to the texture like the bottom edge is.
    if (cut != 0 && cut + visibleHeight != 0)
        quad.vTop = static_cast<float>(cut) / static_cast<float>(cut + visibleHeight) * quad.vBottom;
    return quad;
}

GD3D9::GD3D9() = default;

GD3D9::~GD3D9() { Term(); }

bool GD3D9::HasDevice() const { return m_presenter && m_presenter->HasDevice(); }

// Creates no device; that waits for the first set-up. Term runs first, so a repeated Init drops
// the previous presenter and starts from state 0.
bool GD3D9::Init(void* window) {
    m_window = window;
    Term();
    m_state = 0;
    if (!platform::HasUsableRenderDriver()) {
        DeviceLog().Printf("・Direct3D9の初期化...失敗(2)");
        return false;
    }
    DeviceLog().Printf("・Direct3D9の初期化...完了");
    DeviceLog().Printf("・Direct3D9の画面列挙");
    BuildModeList();
    return true;
}

// Can be called repeatedly, as Init and the destructor do. The texture is released while its
// device still exists, and the reference to the presenter is dropped last.
void GD3D9::Term() {
    // The window keeps its presenter: the frame it may keep goes with the
    // device.
    if (m_presenter) m_presenter->ReleaseFrameTexture();
    if (m_presenter) m_presenter->DestroyDevice();
    m_presenter.reset();
    m_state = 0;
}

// Merges modes that differ only in refresh rate into one entry: 640x480x32 at 60 and at 75 Hz
// becomes a single mode with both rates. The depth flags set along the way steer the fallbacks in
// SetUpFullscreen.
void GD3D9::BuildModeList() {
    m_has15 = m_has16 = m_has32 = false;
    m_modes.clear();
    std::vector<KLibD3DModeInfo> modes;
    for (const platform::DisplayModeInfo& mode : platform::DisplayModes(0)) {
        if (mode.bitsPerPixel == 15) m_has15 = true;
        if (mode.bitsPerPixel == 16) m_has16 = true;
        if (mode.bitsPerPixel == 32) m_has32 = true;
        // Depths other than 15, 16 and 32 are left out, which is why a 24-bit full-screen request
        // is served as a 32-bit one.
        if (mode.bitsPerPixel != 15 && mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32) continue;
        auto same = std::find_if(modes.begin(), modes.end(), [&](const KLibD3DModeInfo& listed) {
            return listed.width == mode.width && listed.height == mode.height &&
                   listed.bitsPerPixel == mode.bitsPerPixel;
        });
        if (same != modes.end()) {
            same->refreshRates.push_back(mode.refreshRate);
        } else {
            modes.push_back({mode.width, mode.height, mode.bitsPerPixel, {mode.refreshRate}});
        }
    }
    // Sorted by depth, then by area, with the area computed in 64 bits so a large mode cannot
    // overflow. Modes equal in both keep the order they were listed in.
    std::stable_sort(modes.begin(), modes.end(), [](const KLibD3DModeInfo& a, const KLibD3DModeInfo& b) {
        if (a.bitsPerPixel != b.bitsPerPixel) return a.bitsPerPixel < b.bitsPerPixel;
        return std::int64_t{a.width} * a.height < std::int64_t{b.width} * b.height;
    });
    m_modes = std::move(modes);
}

std::vector<KLibD3DModeInfo> GD3D9::GetModes() { return m_modes; }

bool GD3D9::CreateDevice() {
    // The window keeps its first presenter for its life: one that presents
    // otherwise already leaves no room for a renderer.
    if (!m_presenter) m_presenter = platform::AttachRendererPresenter(m_window);
    if (!m_presenter) return false;
    if (!m_presenter->CreateDevice()) return false;
    // A new device makes resets still waiting for the old one pointless, so both flags are
    // dropped.
    m_resetTargets = m_resetDevice = false;
    return true;
}

bool GD3D9::ToFullscreen(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                         std::int32_t refreshRate) {
    m_setUpFailed = !SetUpFullscreen(width, height, bitsPerPixel, refreshRate);
    return !m_setUpFailed;
}

// When the requested depth is not listed, the method calls itself with a listed one: a 32-bit
// request on a display with 16-bit modes alone runs again as 16. The recursion ends there, because
// a fallback is tried only if its flag is set.
bool GD3D9::SetUpFullscreen(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                            std::int32_t refreshRate) {
    m_frameWidth = width;
    m_frameHeight = height;
    DeviceLog().Printf("・フルスクリーンモードへ変更(%d,%d %dbpp %dHz)", width, height, bitsPerPixel, refreshRate);
    switch (bitsPerPixel) {
        case 15:
            if (!m_has15) {
                if (m_has16) return SetUpFullscreen(width, height, 16, refreshRate);
                if (m_has32) return SetUpFullscreen(width, height, 32, refreshRate);
                return false;
            }
            break;
        case 16:
            if (!m_has16) {
                if (m_has15) return SetUpFullscreen(width, height, 15, refreshRate);
                if (m_has32) return SetUpFullscreen(width, height, 32, refreshRate);
                return false;
            }
            break;
        case 24:
        case 32:
            if (!m_has32) {
                if (m_has15) return SetUpFullscreen(width, height, 15, refreshRate);
                if (m_has16) return SetUpFullscreen(width, height, 16, refreshRate);
                return false;
            }
            break;
        default:
            return false;
    }
    // A missing device is created, while an existing one first takes its pending resets, so the
    // texture checks below see the state after them.
    if (!HasDevice()) {
        if (!CreateDevice()) {
            DeviceLog().Printf("×デバイス作成失敗(%08X)", kErrorCode);
            return false;
        }
    } else if (!ApplyResets()) {
        DeviceLog().Printf("×デバイス再構成失敗(%08X)", kErrorCode);
        return false;
    }
    // Full screen keeps drawing through the frame texture.
    if (!m_presenter->HasFrameTexture() || m_presenter->FrameTextureWidth() < width ||
        m_presenter->FrameTextureHeight() < height) {
        // Reached when there is no texture or it is too small. A larger one is kept, since the
        // quad's texture coordinates select just the frame's part of it.
        if (!CreateTexture(width, height)) return false;
    }
    // Sized to the frame, not to the texture, which may be larger.
    ResizeStaging(width, height);
    // Set only at the end, so a failed set-up leaves the previous state in place.
    m_state = 2;
    DeviceLog().Printf("・フルスクリーンモードへ変更完了");
    return true;
}

bool GD3D9::ToWindow(std::int32_t width, std::int32_t height, std::int32_t) {
    m_setUpFailed = !SetUpWindow(width, height);
    return !m_setUpFailed;
}

bool GD3D9::SetUpWindow(std::int32_t width, std::int32_t height) {
    m_frameWidth = width;
    m_frameHeight = height;
    // The renderer scales one frame-sized texture into whatever the client
    // is: a window set-up again at the same frame size (the start's second
    // set-up after the placement, a resize) keeps the texture and its
    // pixels instead of making and filling a new one.
    const bool keepTexture = m_state == 1 && m_presenter && m_presenter->HasFrameTexture() &&
                             m_textureWidth == width && m_textureHeight == height;
    if (!keepTexture) {
        if (m_presenter) m_presenter->ReleaseFrameTexture();
        // With the recorded size at zero, ApplyResets below does not recreate the old texture; the
        // new one is made further down.
        m_textureWidth = m_textureHeight = 0;
    }
    DeviceLog().Printf("・Windowモードへ変更");
    if (!HasDevice()) {
        if (!CreateDevice()) {
            DeviceLog().Printf("×デバイス作成失敗(0)(%08X)", kErrorCode);
            return false;
        }
    } else if (!ApplyResets()) {
        DeviceLog().Printf("×デバイス再構成失敗(1)(%08X)", kErrorCode);
        return false;
    }
    // Asked again because creating the device or applying resets may have left the presenter
    // without its texture.
    if (keepTexture && m_presenter->HasFrameTexture()) {
        // The texture the set-up stands for, as a new one would be logged.
        DeviceLog().Printf("○バックバッファ作成完了)[%d,%d]", m_textureWidth, m_textureHeight);
    } else {
        if (!CreateTexture(width, height)) return false;
        ResizeStaging(width, height);
        // A new texture starts from the staging pixels. When the presenter keeps the frame,
        // staging is empty and this does nothing.
        UploadStaging({0, 0, m_stagingWidth, m_stagingHeight});
    }
    m_state = 1;
    DeviceLog().Printf("・Windowモードへ変更完了");
    return true;
}

// Tries the exact size, then the next powers of two for renderers that refuse it: 640x480 is
// retried as 1024x512. The recorded size is zeroed first, so after a double failure ApplyResets
// has no texture to recreate.
bool GD3D9::CreateTexture(std::int32_t width, std::int32_t height) {
    m_textureWidth = m_textureHeight = 0;
    if (m_presenter->CreateFrameTexture(width, height)) {
        m_textureWidth = width;
        m_textureHeight = height;
        DeviceLog().Printf("○バックバッファ作成完了)[%d,%d]", width, height);
        return true;
    }
    DeviceLog().Printf("×バックバッファ作成失敗(0)[%d,%d](%08X)", width, height, kErrorCode);
    const std::int32_t wide = PowerOfTwoAtLeast(width);
    const std::int32_t high = PowerOfTwoAtLeast(height);
    if (m_presenter->CreateFrameTexture(wide, high)) {
        m_textureWidth = wide;
        m_textureHeight = high;
        DeviceLog().Printf("○バックバッファ作成完了)[%d,%d]", wide, high);
        return true;
    }
    DeviceLog().Printf("×バックバッファ作成失敗(1)[%d,%d](%08X)", wide, high, kErrorCode);
    return false;
}

// Does nothing in full screen or before a set-up. At the unchanged frame size the texture is
// normally kept, so a window resize mainly applies pending resets.
void GD3D9::Refresh() {
    if (m_state == 1) ToWindow(m_frameWidth, m_frameHeight, 32);
}

// Chooses between the two homes of the frame's pixels, and must be asked before touching
// m_staging, which is empty while the presenter keeps the frame.
bool GD3D9::KeepsFrame() const { return m_presenter && m_presenter->KeepsFramePixels(); }

void GD3D9::ResizeStaging(std::int32_t width, std::int32_t height) {
    if (KeepsFrame()) {
        // The presenter keeps the frame: drawn there, no copy of it here.
        m_staging = {};
        m_stagingWidth = m_stagingHeight = 0;
        return;
    }
    // An unchanged size keeps the pixels already drawn; any other size starts again in opaque
    // black.
    if (width == m_stagingWidth && height == m_stagingHeight) return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    m_staging.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
    m_stagingWidth = width;
    m_stagingHeight = height;
}

void GD3D9::UploadStaging(const KLibRect& rect) {
    if (!m_presenter || m_staging.empty()) return;
    const KLibRect clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, m_stagingWidth),
                           std::min(rect.bottom, m_stagingHeight)};
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return;
    // The pointer is to the first pixel of the whole picture, not to the rectangle's corner; the
    // rectangle and the row pitch locate the part to upload.
    m_presenter->UploadFrame({clipped.left, clipped.top, clipped.right, clipped.bottom}, m_staging.data(),
                             m_stagingWidth * 4);
}

bool GD3D9::ApplyResets() {
    if (!m_presenter) return false;
    const platform::RendererResets resets = m_presenter->TakeResets();
    // Added to what is still outstanding, so a reset that failed on an earlier call is tried again
    // even if the presenter reports nothing new.
    m_resetTargets = m_resetTargets || resets.targets;
    m_resetDevice = m_resetDevice || resets.device;
    if (!m_resetTargets && !m_resetDevice) return true;
    bool done = true;
    if (m_resetDevice) done = m_presenter->CreateDevice();
    // Either kind of reset remakes the texture, at the size recorded by CreateTexture, so a
    // power-of-two fallback is kept.
    if (done && m_textureWidth > 0) done = m_presenter->CreateFrameTexture(m_textureWidth, m_textureHeight);
    if (!done) return false;
    m_resetTargets = m_resetDevice = false;
    // The remade texture has lost its content, so the whole staging picture is sent again rather
    // than waiting for the next change.
    UploadStaging({0, 0, m_stagingWidth, m_stagingHeight});
    return true;
}

bool GD3D9::IsReady() {
    // A missing device is let through while a device reset is pending, because ApplyResets is what
    // brings it back.
    if (!HasDevice() && !m_resetDevice) return false;
    // A minimized window counts as not ready; the display then marks everything dirty and shows it
    // once the window is back.
    if (platform::IsIconic(m_window)) return false;
    if (!ApplyResets()) {
        SystemLog().Printf("DeviceResetError(%08X)", kErrorCode);
        return false;
    }
    return HasDevice();
}

platform::DrawContext* GD3D9::GetDC() {
    if (!m_presenter || !m_presenter->HasFrameTexture()) return nullptr;
    if (KeepsFrame()) {
        // The frame's size of the kept texture-sized frame.
        const platform::DrawContext kept = m_presenter->FramePixels();
        if (!kept.pixels) return nullptr;
        // A 640x480 frame in a kept 1024x512 texture gives a 640x480 context with the kept frame's
        // longer pitch, so drawing cannot run into the unused margin.
        m_context = {kept.pixels, kept.pitch, std::min(kept.width, m_frameWidth), std::min(kept.height, m_frameHeight)};
    } else {
        if (m_staging.empty()) return nullptr;
        m_context = {m_staging.data(), m_stagingWidth * 4, m_stagingWidth, m_stagingHeight};
    }
    // Pairs with ReleaseDC. The returned pointer is to a member that the next GetDC overwrites, so
    // it must not be held beyond the pair.
    m_contextOut = true;
    return &m_context;
}

// A call without a successful GetDC does nothing. A null rectangle reports the whole picture as
// changed; otherwise just the touched part is passed on.
void GD3D9::ReleaseDC(const KLibRect* touched) {
    if (!m_contextOut) return;
    m_contextOut = false;
    if (KeepsFrame()) {
        const KLibRect all{0, 0, m_context.width, m_context.height};
        const KLibRect& rect = touched ? *touched : all;
        m_presenter->FrameChanged({rect.left, rect.top, rect.right, rect.bottom});
        return;
    }
    UploadStaging(touched ? *touched : KLibRect{0, 0, m_stagingWidth, m_stagingHeight});
}

// The source is read in place of the kept frame, so the texture must match the frame exactly:
// 1024x512 for a 640x480 frame is refused. It is also refused while a context is out, as that
// frame is still being drawn.
bool GD3D9::CanShowFrameFrom() const {
    return KeepsFrame() && !m_contextOut && m_presenter->HasFrameTexture() &&
           m_presenter->FrameTextureWidth() == m_frameWidth && m_presenter->FrameTextureHeight() == m_frameHeight;
}

// On false the caller draws a copy through GetDC instead, so a refusal costs speed but not the
// frame.
bool GD3D9::ShowFrameFrom(std::shared_ptr<platform::FrameSource> source, const KLibRect& changed) {
    if (!CanShowFrameFrom()) return false;
    return m_presenter->ShowFrameFrom(std::move(source), {changed.left, changed.top, changed.right, changed.bottom});
}

// A false result makes the display invalidate everything, so the frame is drawn again later.
// Resets are applied before the quad is computed, because they can replace the texture whose size
// it uses.
bool GD3D9::Present(std::int32_t cut, std::int32_t visibleHeight, std::int32_t, const KLibRect* destination) {
    if (!HasDevice() && !m_resetDevice) return false;
    if (!ApplyResets()) {
        SystemLog().Printf("DeviceResetError(%08X)", kErrorCode);
        return false;
    }
    if (!m_presenter->HasFrameTexture()) return NotePresent(m_presenter->PresentEmpty());
    const GD3D9Quad quad =
        ComputePresentQuad(m_frameWidth, m_frameHeight, m_presenter->FrameTextureWidth(),
                           m_presenter->FrameTextureHeight(), cut, visibleHeight, destination);
    platform::TexturedQuad drawn;
    drawn.left = quad.left;
    drawn.top = quad.top;
    drawn.right = quad.right;
    drawn.bottom = quad.bottom;
    drawn.u0 = 0;
    drawn.v0 = quad.vTop;
    drawn.u1 = quad.uRight;
    drawn.v1 = quad.vBottom;
    return NotePresent(m_presenter->PresentFrame(
        drawn, quad.nearest ? platform::TextureScale::Nearest : platform::TextureScale::Linear));
}

bool GD3D9::NotePresent(bool presented) {
    // One line per run of failures: a renderer that keeps failing would
    // otherwise write a line every frame.
    if (!presented && !m_presentFailing) DeviceLog().Printf("×画面の表示失敗");
    // Cleared by a success, so the next failure is logged again: fail, fail, success, fail writes
    // two lines.
    m_presentFailing = !presented;
    return presented;
}
