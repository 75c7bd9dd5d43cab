// The display's GPU presenter. It keeps the operations, states, calling order
// and log lines of a Direct3D 9 presenter, over the window's renderer
// presenter: Init checks for a usable render driver and lists the display's
// modes; ToWindow and ToFullscreen make the renderer the first time and the
// frame texture each time; GetDC hands out a frame-sized staging picture that
// ReleaseDC uploads from; Present draws the texture's used part, less the
// rows a full-screen menu bar covers, into a destination rectangle of the
// client area. A reset SDL reports (render targets or the whole device) is
// carried out in IsReady or Present; the staging picture, which always holds
// the whole frame, fills the new texture. On a renderer that scales on the
// CPU the renderer presenter keeps the frame itself: GetDC hands out that,
// ReleaseDC tells it what changed, and there is no staging picture; or,
// when the display's frame is shown as it is, the presenter reads the
// display's own picture (ShowFrameFrom) and keeps no copy at all.
//
// States: 0 no device, 1 window mode, 2 full screen; the frame texture exists
// in both 1 and 2 (the resolution change is the screen-mode code's).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/rect.h"
#include "kernel/unknown.h"
#include "platform/present/draw_context.h"
#include "platform/system/wintypes.h"

namespace platform {
class FrameSource;
class RendererPresenter;
}

// One size and depth of the display's modes, with its refresh rates in the
// order the display listed them.
struct KLibD3DModeInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;  // 15, 16 or 32
    std::vector<std::int32_t> refreshRates;
};

// What Present does, worked out from its arguments: the filtering and the
// texture's part drawn (fractions of the texture).
struct GD3D9Quad {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool nearest = false;  // point filtering: the horizontal scale is whole
    float uRight = 1;
    float vTop = 0;
    float vBottom = 1;
};
GD3D9Quad ComputePresentQuad(std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t textureWidth,
                             std::int32_t textureHeight, std::int32_t cut, std::int32_t visibleHeight,
                             const KLibRect* destination);

class GD3D9 : public KLibObject {
public:
    // Error code in log lines where SDL gives none (E_FAIL).
    static constexpr std::uint32_t kErrorCode = 0x80004005u;

    GD3D9();
    ~GD3D9() override;

    // Stores the window and lists the display's modes; false (and the
    // presenter is not to be used) without a usable render driver.
    virtual bool Init(void* window);
    // Lets the renderer go.
    virtual void Term();
    virtual std::vector<KLibD3DModeInfo> GetModes();
    // Device and texture for full screen at the frame size; the requested
    // depth falls back along the availability of the listed depths.
    virtual bool ToFullscreen(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                              std::int32_t refreshRate);
    virtual bool ToWindow(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel);
    // In window mode, the window set-up again for the frame size.
    virtual void Refresh();
    // Draws the frame into the destination rectangle (client coordinates;
    // null: the frame's size at the origin) without the top `cut` rows of a
    // picture `visibleHeight` rows high there. False when nothing was
    // presented.
    virtual bool Present(std::int32_t cut, std::int32_t visibleHeight, std::int32_t unused,
                         const KLibRect* destination);
    // False without a device, while the window is minimised, and while a
    // reset cannot be carried out.
    virtual bool IsReady();
    // The staging picture of the frame's size; null without a texture.
    virtual platform::DrawContext* GetDC();
    // Uploads the rectangle of the staging picture the display touched
    // (null: all of it) into the texture.
    virtual void ReleaseDC(const KLibRect* touched = nullptr);
    // On a renderer that scales on the CPU, the frame is read straight from
    // the source (pixels of the frame's size, drawn as the frame) instead of
    // being drawn into the kept frame, which goes; `changed` as ReleaseDC's
    // rectangle. False, with nothing changed, when it cannot be: the frame
    // is then drawn through GetDC, which keeps a frame again.
    virtual bool ShowFrameFrom(std::shared_ptr<platform::FrameSource> source, const KLibRect& changed);
    // ShowFrameFrom can take a source of the frame's size now.
    bool CanShowFrameFrom() const;

    std::int32_t GetState() const { return m_state; }
    bool HasDevice() const;
    // The last ToWindow or ToFullscreen failed: the presenter is left
    // without a usable set-up.
    bool LastSetUpFailed() const { return m_setUpFailed; }
    // The window's renderer presenter; null before the device was made.
    platform::RendererPresenter* GetPresenter() const { return m_presenter.get(); }
    // Tests: the pixels of the staging picture held.
    std::size_t StagingPixelsForTesting() const { return m_staging.size(); }

private:
    void BuildModeList();
    bool SetUpFullscreen(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                         std::int32_t refreshRate);
    bool SetUpWindow(std::int32_t width, std::int32_t height);
    bool CreateDevice();
    // The frame texture at the frame size, else at the power-of-two size,
    // with their log lines.
    bool CreateTexture(std::int32_t width, std::int32_t height);
    // The presenter keeps the frame in memory (a renderer that scales on
    // the CPU): the display draws into it, and no staging picture lives.
    bool KeepsFrame() const;
    void ResizeStaging(std::int32_t width, std::int32_t height);
    void UploadStaging(const KLibRect& rect);
    // A reset SDL reported, carried out; false (logged) when it failed.
    bool ApplyResets();
    // The present's result, its failure logged once per run of failures.
    bool NotePresent(bool presented);

    std::int32_t m_state = 0;
    bool m_has15 = false;
    bool m_has16 = false;
    bool m_has32 = false;
    void* m_window = nullptr;
    std::int32_t m_frameWidth = 0;
    std::int32_t m_frameHeight = 0;
    std::shared_ptr<platform::RendererPresenter> m_presenter;
    std::vector<KLibD3DModeInfo> m_modes;
    // The staging picture: the frame as the texture should hold it.
    std::vector<std::uint32_t> m_staging;
    std::int32_t m_stagingWidth = 0;
    std::int32_t m_stagingHeight = 0;
    platform::DrawContext m_context;
    bool m_contextOut = false;
    bool m_resetTargets = false;
    bool m_resetDevice = false;
    bool m_setUpFailed = false;
    // The last present failed: the next failures are not logged again.
    bool m_presentFailing = false;
    // The frame texture's size, kept across a reset that lost it.
    std::int32_t m_textureWidth = 0;
    std::int32_t m_textureHeight = 0;
};
