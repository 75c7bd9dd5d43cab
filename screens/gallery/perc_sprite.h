// A gallery tab's completion percentage: up to three digits that count up
// from 0 to the tab's percentage when the gallery opens and, for a complete
// tab, two short mark animations: three rotating, growing copies of
// "comp_mark.png" that fade within 1.1 s, and three particles of the tab's
// cell of "comp_mark2.png" flying out from the mark's centre within 1.6 s.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/sprite.h"

class KLibSpriteBg;

inline constexpr const char kGalleryDigitPicture[] = "pic/parts/memory/digit.png";
inline constexpr const char kGalleryMarkPicture[] = "pic/parts/memory/comp_mark.png";
inline constexpr const char kGalleryMark2Picture[] = "pic/parts/memory/comp_mark2.png";

class PercSprite : public KLibSprite {
public:
    // The timers' states.
    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kRunning = 1;
    static constexpr std::int32_t kEnded = 2;

    explicit PercSprite(std::int32_t tab);
    ~PercSprite() override;

    void Exec() override;
    // Reach the digits only; the sprite's own flag and the marks stay.
    void SetVisible(bool visible) override;
    void SetOpacity(std::uint8_t opacity) override;
    virtual void SetArea(std::int32_t width, std::int32_t height);

    // The target, clamped to 0..100.
    void SetPercent(std::int32_t percent);
    // Kind 0 places the first marks; kind 1 sets the second mark's centre.
    void SetMarkOffset(std::int32_t x, std::int32_t y, std::int32_t kind);
    // Restarts the count-up, 0 to 100 in `durationMs`.
    void StartCount(std::int32_t durationMs);
    // Shows v (0..100) in the digits; places the value does not reach keep
    // what they showed.
    void ShowValue(std::int32_t value);

    std::int32_t GetTarget() const { return m_target; }
    // The value the digits show; -1 before the first.
    std::int32_t GetShownValue() const { return m_shown; }
    std::int32_t GetCountState() const { return m_countTimer.GetState(); }
    std::int32_t GetMarkState() const { return m_markTimer.GetState(); }
    std::int32_t GetMark2State() const { return m_mark2Timer.GetState(); }
    KLibSpriteBg* GetDigit(std::size_t place) const { return m_digits[place].Get(); }
    KLibSpriteBg* GetMark(std::size_t k) const { return m_marks[k].Get(); }
    KLibSpriteBg* GetMark2(std::size_t k) const { return m_marks2[k].Get(); }

private:
    void StepCount();
    void StepFirstMark();
    void StepSecondMark();

    std::int32_t m_target = 0;
    std::array<ref_ptr<KLibSpriteBg>, 3> m_digits;
    KLibTimeCounter m_countTimer;
    std::int32_t m_countDuration = 0;
    std::array<ref_ptr<KLibSpriteBg>, 3> m_marks;
    KLibTimeCounter m_markTimer;
    std::array<ref_ptr<KLibSpriteBg>, 3> m_marks2;
    KLibTimeCounter m_mark2Timer;
    std::int32_t m_mark2X = 0;
    std::int32_t m_mark2Y = 0;
    std::int32_t m_shown = -1;
};
