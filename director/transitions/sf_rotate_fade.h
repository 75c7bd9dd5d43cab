// The rotating transition: the new scene fades in over the old one while
// either picture may spin about the screen centre and change size. The old
// picture turns away while growing to twice its size; the new one turns into
// place while shrinking from twice its size to normal. A flag word chooses
// which picture spins, which only zooms, and the direction.
#pragma once

#include <cstdint>

#include "device/display.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"

class SfRotateFade final : public KLibCounted<IKFaderPlugin> {
public:
    // The flag word.
    static constexpr std::int32_t kSpinNew = 0x1;
    static constexpr std::int32_t kSpinOld = 0x2;
    static constexpr std::int32_t kReverse = 0x4;
    static constexpr std::int32_t kZoomNew = 0x10;
    static constexpr std::int32_t kZoomOld = 0x20;
    static constexpr std::int32_t kInterpolate = 0x40;  // accepted, not drawn differently

    // turns: the largest angle in whole turns (1 = 360 degrees).
    SfRotateFade(std::int32_t flags, float turns);
    ~SfRotateFade() override;

    std::uint32_t GetKind() override { return 0x3001; }
    void Begin(std::uint32_t total, IKBg* oldPicture) override;
    void Restart(std::uint32_t, IKBg*, IKBg*) override {}
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    // The old picture stays until the plug-in goes.
    void End() override {}
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // What Draw uses for a progress, for tests: angles, scales and the new
    // picture's opacity.
    struct Pose {
        float oldAngle = 0.0f;
        float newAngle = 0.0f;
        float oldScale = 1.0f;
        float newScale = 1.0f;
        std::uint8_t newOpacity = 0;
    };
    Pose PoseOf(float progress) const;
    float GetProgress() const { return m_progress; }
    std::int32_t GetFlags() const { return m_flags; }
    float GetTurns() const { return m_turns; }

private:
    ref_ptr<IKBg> m_oldPicture;
    float m_progress = 0.0f;
    std::int32_t m_flags;
    float m_turns;
};
