/*
 * Shows a completion figure that counts up from 0 and, when it reaches 100, sets off two
 * animations of mark sprites. Three timers carry the state: the count timer starts the two mark
 * timers, and each mark timer moves from running to ended, after which its sprites are hidden.
 * Setting a percentage only stores the target; the digits move once StartCount has been called and
 * Exec runs each frame.
 */
#include "screens/gallery/perc_sprite.h"

#include <algorithm>
#include <cmath>

#include "image/bg_helpers.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_matrix.h"
#include "ui/easing.h"

namespace {

constexpr std::int32_t kPercLoadOption = 5;
constexpr double kPi = 3.141592;
constexpr std::int32_t kMarkMs = 1100;
constexpr std::int32_t kMark2Ms = 1600;
// The digits' places: units, tens, hundreds.
constexpr std::int32_t kDigitX[3] = {50, 25, 0};

// Reads the unsigned timer value as signed, so a time before the start is negative (0xFFFFFFFF
// becomes -1) and the t < 0 cases can catch it.
std::int32_t Signed(std::uint32_t time) { return static_cast<std::int32_t>(time); }

// Starts from a new matrix on each call, so callers pass the full rotation and scale for the
// moment, not a change since the last frame.
void Transform(KLibSpriteBg& sprite, float rotation, float scale, bool secondScale) {
    KLibSpriteMatrix matrix;
    matrix.SetRotation(rotation, 0.0f, 0.0f);
    if (secondScale) {
        matrix.SetScale2(scale, scale);
    } else {
        matrix.SetScale(scale, scale);
    }
    matrix.Apply(&sprite);
}

}  // namespace

// A sprite that cannot be created leaves its slot null, and the other methods test each slot
// before using it. The tab selects the pattern of the second marks.
PercSprite::PercSprite(std::int32_t tab) {
    for (std::size_t i = 0; i < m_digits.size(); ++i) {
        if (FAILED(CreateSpriteBg(m_digits[i])) || !m_digits[i]) continue;
        m_digits[i]->SetPositionXYZ(kDigitX[i], 0, 0);
        AddChild(m_digits[i].Get(), 0);
    }
    const ref_ptr<IKBg> mark = LoadBg(kGalleryMarkPicture, kPercLoadOption);
    for (ref_ptr<KLibSpriteBg>& sprite : m_marks) {
        if (FAILED(CreateSpriteBg(sprite)) || !sprite) continue;
        sprite->SetVisible(false);
        sprite->SetBg(mark.Get());
        AddChild(sprite.Get(), 0);
    }
    const ref_ptr<IKBg> mark2 = LoadBg(kGalleryMark2Picture, kPercLoadOption);
    for (ref_ptr<KLibSpriteBg>& sprite : m_marks2) {
        if (FAILED(CreateSpriteBg(sprite)) || !sprite) continue;
        sprite->SetVisible(false);
        sprite->SetBg(mark2.Get());
        sprite->SetPattern(tab);
        sprite->SetBltMode(1);
        AddChild(sprite.Get(), 0);
    }
    // All three timers start idle, so nothing is animated before StartCount.
    m_countTimer.Reset(0, kIdle);
    m_markTimer.Reset(0, kIdle);
    m_mark2Timer.Reset(0, kIdle);
}

PercSprite::~PercSprite() = default;

// Touches the digits only; the marks are shown and hidden by their own steps.
void PercSprite::SetVisible(bool visible) {
    for (const ref_ptr<KLibSpriteBg>& digit : m_digits)
        if (digit) digit->SetVisible(visible);
}

void PercSprite::SetOpacity(std::uint8_t opacity) {
    for (const ref_ptr<KLibSpriteBg>& digit : m_digits)
        if (digit) digit->SetOpacity(opacity);
}

void PercSprite::SetArea(std::int32_t width, std::int32_t height) { SetSize(width, height); }

// Once a count has finished, a new target is not drawn until StartCount runs again.
void PercSprite::SetPercent(std::int32_t percent) { m_target = std::clamp(percent, 0, 100); }

// Kind 0 moves the first marks right away. Kind 1 is only stored, because StepSecondMark works out
// a new position around that point every frame. Other kinds are ignored.
void PercSprite::SetMarkOffset(std::int32_t x, std::int32_t y, std::int32_t kind) {
    if (kind == 0) {
        for (const ref_ptr<KLibSpriteBg>& sprite : m_marks)
            if (sprite) sprite->SetPositionXYZ(x, y, 0);
    } else if (kind == 1) {
        m_mark2X = x;
        m_mark2Y = y;
    }
}

// Counts from 0 again on every call. A duration of 0 is allowed: StepCount then takes the t >= d
// branch and never divides by it.
void PercSprite::StartCount(std::int32_t durationMs) {
    m_countDuration = durationMs;
    m_countTimer.Reset(0, kRunning);
}

void PercSprite::ShowValue(std::int32_t value) {
    value = std::clamp(value, 0, 100);
    const ref_ptr<IKBg> digits = LoadBg(kGalleryDigitPicture, kPercLoadOption);
    const auto show = [&](std::size_t place, std::int32_t cell) {
        if (!m_digits[place]) return;
        m_digits[place]->SetBg(digits.Get());
        m_digits[place]->SetPattern(cell);
    };
    // Picks the picture cell for each place: 47 writes cell 7 to the units and cell 4 to the tens
    // and leaves the hundreds untouched.
    show(0, value % 10);
    if (value >= 10) show(1, (value / 10) % 10);
    if (value >= 100) show(2, value / 100);
    m_shown = value;
}

void PercSprite::Exec() {
    KLibSprite::Exec();
    StepCount();
    StepFirstMark();
    StepSecondMark();
}

// The running value always heads for 100 and is cut off at the target. With 500 ms and a target of
// 50, the figure gets there at 250 ms and then rests.
void PercSprite::StepCount() {
    if (m_countTimer.GetState() != kRunning) return;
    const std::int32_t t = Signed(m_countTimer.GetTime());
    const std::int32_t d = m_countDuration;
    std::int32_t value = 0;
    if (t >= d) {
        value = 100;
    } else if (t >= 0) {
        value = static_cast<std::int32_t>(static_cast<double>(t) / d * 100.0);
    }
    // Strictly later than d, so a frame landing exactly on d shows the final value and the timer
    // ends on a following one.
    if (t > d) {
        m_countTimer.Reset(0, kIdle);
        if (m_target >= 100) {
            m_markTimer.Reset(0, kRunning);
            m_mark2Timer.Reset(0, kRunning);
        }
    }
    ShowValue(std::min(value, m_target));
}

void PercSprite::StepFirstMark() {
    const std::int32_t state = m_markTimer.GetState();
    // Reached on the step after the animation ended; the sprites are kept hidden until the timer
    // is started again.
    if (state == kEnded) {
        for (const ref_ptr<KLibSpriteBg>& sprite : m_marks)
            if (sprite) sprite->SetVisible(false);
        return;
    }
    if (state != kRunning) return;
    const std::int32_t t = Signed(m_markTimer.GetTime());
    for (std::size_t k = 0; k < m_marks.size(); ++k) {
        if (!m_marks[k]) continue;
        const auto kk = static_cast<double>(k);
        // Later sprites are shorter and fainter: sprite 0 runs 1100 ms from opacity 200, sprite 1
        // runs 900 ms from 120.
        const std::int32_t T = kMarkMs - 200 * static_cast<std::int32_t>(k);
        const std::int32_t A = 200 - 80 * static_cast<std::int32_t>(k);
        std::int32_t opacity = 0;
        double rotation = 1.0;
        double scale = 1.0;
        if (t < kMarkMs) {
            const double u = static_cast<double>(t) / T;
            const double turn = 1.0 + 0.4 * kk;
            const double grown = 1.6 + 0.3 * kk;
            if (t < 0) {
                opacity = A;
                rotation = 1.7 * kk;
                scale = 0.9;
            } else if (t < T) {
                // Fades along a cosine while growing along a sine. Sprite 0 at 550 ms has opacity
                // 141 and a scale of about 1.4 on its way from 0.9 to 1.6.
                opacity = static_cast<std::int32_t>(A * std::cos(u * kPi / 2));
                rotation = 1.7 * kk + turn * u;
                const double s = std::sin(u * kPi / 2);
                scale = (1 - s) * 0.9 + s * grown;
            } else {
                // A sprite past its own time waits fully transparent until the longest one has
                // finished.
                opacity = 0;
                rotation = 1.7 * kk + turn;
                scale = grown;
            }
        }
        m_marks[k]->SetVisible(true);
        m_marks[k]->SetOpacity(static_cast<std::uint8_t>(std::clamp(opacity, 0, 255)));
        Transform(*m_marks[k], static_cast<float>(rotation), static_cast<float>(scale), false);
    }
    if (t > kMarkMs) m_markTimer.Reset(0, kEnded);
}

void PercSprite::StepSecondMark() {
    const std::int32_t state = m_mark2Timer.GetState();
    if (state == kEnded) {
        for (const ref_ptr<KLibSpriteBg>& sprite : m_marks2)
            if (sprite) sprite->SetVisible(false);
        return;
    }
    if (state != kRunning) return;
    const std::int32_t t = Signed(m_mark2Timer.GetTime());
    for (std::size_t k = 0; k < m_marks2.size(); ++k) {
        if (!m_marks2[k]) continue;
        const auto kk = static_cast<double>(k);
        // Spreads the sprites around the centre, 2 radians apart and each 16 farther out. Sprite 0
        // heads for (110, 0) and sprite 1 for (-52, 114).
        const double radius = 110 + 16 * kk;
        const auto dx0 = static_cast<std::int32_t>(std::cos(2 * kk) * radius);
        const auto dy0 = static_cast<std::int32_t>(std::sin(2 * kk) * radius);
        std::int32_t w = 0, h = 0;
        m_marks2[k]->GetSize(w, h);
        // The stored point is the centre of the marks, so half the sprite's size is taken off.
        std::int32_t x = m_mark2X - w / 2;
        std::int32_t y = m_mark2Y - h / 2;
        std::int32_t opacity = 0;
        float rotation = 1.0f;
        float scale = 1.0f;
        if (t < kMark2Ms) {
            double f = 0.0;
            if (t >= 0) {
                // r runs from -1 to 0, so f rises from 0 to 1, fast at first: at 800 ms it is
                // already 0.75.
                const double r = static_cast<double>(t - kMark2Ms) / kMark2Ms;
                f = 1.0 - r * r;
            }
            x += static_cast<std::int32_t>(dx0 * f);
            // Adds a slight drop, from 0 to 15, on top of the outward movement.
            y += EaseInt(kEaseCosineIn, kMark2Ms, t, 0, 15) + static_cast<std::int32_t>(dy0 * f);
            opacity = EaseInt(kEaseCosineIn, kMark2Ms, t, 255, 0);
            rotation = EaseFloat(kEaseLinear, kMark2Ms, t, 0.0f, 6.56f);
            scale = static_cast<float>(0.4 + 0.3 * kk);
        }
        m_marks2[k]->SetVisible(true);
        m_marks2[k]->SetOpacity(static_cast<std::uint8_t>(std::clamp(opacity, 0, 255)));
        Transform(*m_marks2[k], rotation, scale, true);
        m_marks2[k]->SetPositionXYZ(x, y, 0);
    }
    if (t > kMark2Ms) m_mark2Timer.Reset(0, kEnded);
}
