// The zooming transition: a virtual camera moves from the previous page's
// plane placement (position and zoom) to the current page's. Both plane
// pictures are drawn at the same interpolated position and size, the
// current one fading in over the previous one; when the previous view has no
// picture (both pages show the same one) it is a pure zoom and pan.
#pragma once

#include <cstdint>

#include "device/display.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"

class SfZoomFade final : public KLibCounted<IKFaderPlugin> {
public:
    // A plane's placement: offset from the centred position in pixels, scale
    // (1 = the picture's size), and its picture (may be empty).
    struct PlaneView {
        std::int32_t x = 0;
        std::int32_t y = 0;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        ref_ptr<IKBg> picture;
    };

    SfZoomFade(const PlaneView& from, const PlaneView& to);
    ~SfZoomFade() override;

    std::uint32_t GetKind() override { return 0x3001; }
    void Begin(std::uint32_t total, IKBg* oldPicture) override;
    void Restart(std::uint32_t, IKBg*, IKBg*) override {}
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    void End() override {}
    // Clears the target, then draws the planes centred on the application's
    // logical screen; the current picture gives only the size.
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // Where Draw puts the planes at a progress, for tests.
    struct Placement {
        std::int32_t x = 0;
        std::int32_t y = 0;
        KLibSize size;
        std::uint8_t toOpacity = 255;
    };
    Placement PlacementOf(float progress, const KLibSize& current, const KLibSize& screen) const;
    float GetProgress() const { return m_progress; }
    const PlaneView& GetFrom() const { return m_from; }
    const PlaneView& GetTo() const { return m_to; }

private:
    ref_ptr<IKBg> m_oldPicture;
    float m_progress = 0.0f;
    PlaneView m_from;
    PlaneView m_to;
};
