// The brightness transitions: instead of blending one picture into the
// other they add pictures onto the screen, so that the picture saturates
// toward white on the way. The white-out goes from the old screen to a
// saturated screen with the new scene added; the white-in is its mirror in
// time, from a saturated screen back to the plain new scene. The complex
// form also brightens a picture by adding it onto itself.
#pragma once

#include <cstdint>

#include "device/display.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"

class SfSaturationWO : public KLibCounted<IKFaderPlugin> {
public:
    enum Form : std::int32_t { kNormal = 0, kComplex = 1 };

    // The form is complex for exactly "complex" (letter case counts),
    // normal otherwise.
    explicit SfSaturationWO(const char* form);
    ~SfSaturationWO() override;

    std::uint32_t GetKind() override { return 0x3001; }
    void Begin(std::uint32_t total, IKBg* oldPicture) override;
    void Restart(std::uint32_t, IKBg*, IKBg*) override {}
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    void End() override;
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // For tests.
    std::int32_t GetForm() const { return m_form; }
    std::uint8_t GetMainLevel() const { return m_mainLevel; }
    std::uint8_t GetPhaseLevel() const { return m_phaseLevel; }

protected:
    // The second phase's length: two fifths of the total, in unsigned 32-bit
    // arithmetic.
    static std::uint32_t PhaseLength(std::uint32_t total) { return (2 * total) / 5; }
    // The cosine ease-in-out 0 to 1 at t of T.
    static float EaseInOut(std::int32_t t, std::int32_t total);

    std::int32_t m_form;
    ref_ptr<IKBg> m_oldPicture;
    std::uint8_t m_mainLevel = 0;
    std::uint8_t m_phaseLevel = 0;
};

class SfSaturationWI final : public SfSaturationWO {
public:
    explicit SfSaturationWI(const char* form);

    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;
};
