// The "shadeoff" transition: the old screen dissolves through progressively
// blurred copies of itself (mode 0), the new screen comes into focus from
// blurred copies (mode 1), or three mixtures lead from one to the other
// (mode 2). The copies are built once, when the host hands over both screens;
// any other mode draws nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "device/display.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"

class SfShadingOffFade : public KLibCounted<IKFaderPlugin> {
public:
    static constexpr std::uint32_t kKind = 0x3001;
    // Work pictures hold the screen with this margin left and top, one more
    // right and bottom, while they are blurred; the finished copies keep the
    // content alone and are drawn at the origin.
    static constexpr std::int32_t kMargin = 5;
    static constexpr std::int32_t kExtra = 11;
    // The shortest band a blur pass cuts beyond one per worker.
    static constexpr std::int32_t kLeastBlurBandRows = 128;

    SfShadingOffFade(std::int32_t mode, bool flush);
    ~SfShadingOffFade() override;

    std::uint32_t GetKind() override { return kKind; }
    void Begin(std::uint32_t, IKBg*) override {}
    // Keeps the old picture and builds the blurred copies.
    void Restart(std::uint32_t total, IKBg* oldPicture, IKBg* surface) override;
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    void End() override;
    // Draws the whole target, whatever the rectangle.
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // A work picture for a content of width x height; empty when it cannot be
    // made.
    static ref_ptr<IKBg> CreateWorkPicture(std::int32_t width, std::int32_t height);
    // Fills the margin of a work picture from the content's border pixels.
    static void ExtendEdges(IKBg* picture);
    // One 11 x 11 box pass over the content (blue, green, red; the sum times
    // 541 / 65536), alpha 0; the margin of the destination is not written.
    // Both are work pictures of one size, or one picture blurred in place.
    static void BoxBlur11(IKBg* destination, IKBg* source);

    // For tests.
    std::int32_t GetMode() const { return m_mode; }
    // Kept for the callers that pass it; nothing depends on it.
    bool IsFlush() const { return m_flush; }
    std::uint32_t GetStage() const { return m_stage; }
    std::uint8_t GetFraction() const { return m_fraction; }
    std::uint8_t GetAlpha() const { return m_alpha; }
    const std::vector<ref_ptr<IKBg>>& GetBlurList() const { return m_blurList; }

private:
    bool IsKnownMode() const { return m_mode >= 0 && m_mode <= 2; }
    // The picture blurred by 3, 11 and 19 passes.
    void BuildBlurList(IKBg* picture);
    // Three mixtures from the old picture to the new one.
    void BuildCrossBlur(IKBg* surface, IKBg* oldPicture);
    // Edges extended, then one pass in place, `passes` times.
    static void BlurPasses(IKBg* picture, std::int32_t passes);
    // A work picture holding a finished copy's content; empty when it cannot
    // be made.
    static ref_ptr<IKBg> WorkPictureOf(IKBg* copy);
    void DrawMode0(IKBg* target, IKBg* surface);
    void DrawMode1(IKBg* target, IKBg* surface);
    void DrawMode2(IKBg* target, IKBg* surface);

    ref_ptr<IKBg> m_oldPicture;
    std::vector<ref_ptr<IKBg>> m_blurList;
    bool m_flush;
    std::int32_t m_mode;
    std::uint32_t m_stage = 0;
    std::uint8_t m_fraction = 0;
    std::uint8_t m_alpha = 0;
};
