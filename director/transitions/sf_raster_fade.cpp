#include "director/transitions/sf_raster_fade.h"

#include <algorithm>
#include <optional>

#include "director/transitions/fade_math.h"
#include "image/blt_geometry.h"
#include "image/blt_rows.h"
#include "image/klib_bg.h"
#include "image/quad_pixels.h"
#include "kernel/rect.h"

namespace {

constexpr std::int32_t kFullProgress = 255000;

// Shifts row r of the picture by `shift` pixels, drawn at `opacity`.
void DrawRow(IKBg* target, IKBg* source, std::int32_t width, std::int32_t r, std::int32_t shift,
             std::uint8_t opacity, const KLibRect* clip) {
    const KLibRect row{0, r, width, r + 1};
    target->Blt(source, shift, r, opacity, &row, nullptr, clip, kBltNormal);
}

// The part of the row a shift uncovers, opaque black.
void FillGap(IKBg* target, std::int32_t width, std::int32_t r, std::int32_t shift, const KLibRect* clip) {
    if (shift == 0) return;
    const KLibRect gap = shift > 0 ? KLibRect{0, r, shift, r + 1} : KLibRect{AddClampedInt32(width, shift), r, width, r + 1};
    target->ColorBlt(0x000000u, 255, &gap, clip, kBltNormal);
}

// The additive white flash over target rows top to bottom (exclusive).
void FlashRows(IKBg* target, std::int32_t top, std::int32_t bottom, std::uint8_t flash, const KLibRect* clip) {
    if (top >= bottom) return;
    const KLibRect rows{0, top, target->GetExtent()->width, bottom};
    target->ColorBlt(0xFFFFFFu, flash, &rows, clip, kBltAdditive);
}

bool PlainPicture(IKBg* picture) { return picture && dynamic_cast<KLibBg*>(picture) && !picture->HasAlpha(); }

// The new picture's rows and the flash drawn straight into the target, what
// the opacity blit and the additive fill would draw, in one pass over each
// row: the mix and the flash's constant (computed once) added in registers.
// Only for a target and a new picture of plain pixels (no alpha) at an
// opacity below 255, where those blits take the mixing row and the byte add.
class MixedRows {
public:
    MixedRows(IKBg& target, IKBg& surface, std::uint8_t flash, const KLibRect* clip)
        : m_target(SurfaceOf(target)),
          m_surface(SurfaceOf(surface)),
          m_rows(ChosenMixAddRows()),
          m_added(flash == 0 ? 0u : quad::AddColour(0, 0xFFFFFFu, flash) & 0x00FFFFFFu),
          m_clip(clip) {
        m_flashes = flash != 0 && (clip ? RectIntersect(m_flashArea, *target.GetRect(), *clip)
                                        : RectIntersect(m_flashArea, *target.GetRect(), *target.GetRect()));
    }

    // Row r of the new picture shifted by `shift` at the opacity, then the
    // flash over the target's row r.
    void Draw(std::int32_t width, std::int32_t r, std::int32_t shift, std::uint8_t opacity) const {
        const bool flashed = m_flashes && r >= m_flashArea.top && r < m_flashArea.bottom;
        const KLibRect row{0, r, width, r + 1};
        BltGeometry g;
        if (!m_target.SetupGeometry(g, m_surface, shift, r, &row, nullptr, m_clip)) {
            if (flashed) Add(r, m_flashArea.left, m_flashArea.right);
            return;
        }
        std::uint32_t* d = m_target.Row(g.destination.top) + g.destination.left;
        const std::uint32_t* s = m_surface.Row(g.source.top) + g.source.left;
        m_rows.mixAdd(d, s, g.destination.right - g.destination.left, opacity, flashed ? m_added : 0u);
        // The blit stays inside the clip and the picture, where the flash is.
        if (flashed) {
            Add(r, m_flashArea.left, g.destination.left);
            Add(r, g.destination.right, m_flashArea.right);
        }
    }

private:
    void Add(std::int32_t r, std::int32_t left, std::int32_t right) const {
        if (left < right && m_added != 0) m_rows.add(m_target.Row(r) + left, right - left, m_added);
    }

    SurfaceBase m_target;
    SurfaceBase m_surface;
    const MixAddRows& m_rows;
    std::uint32_t m_added;
    const KLibRect* m_clip;
    KLibRect m_flashArea{};
    bool m_flashes = false;
};

}  // namespace

SfRasterFade::SfRasterFade(std::int32_t period, std::int32_t wavelength, std::int32_t oldAmplitude,
                           std::int32_t newAmplitude)
    : m_period(static_cast<float>(period)),
      m_wavelength(static_cast<float>(wavelength)),
      m_oldAmplitude(oldAmplitude),
      m_newAmplitude(newAmplitude) {}

SfRasterFade::~SfRasterFade() = default;

void SfRasterFade::Begin(std::uint32_t, IKBg* oldPicture) { m_oldPicture.ResetCom(oldPicture); }

void SfRasterFade::Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) {
    const auto e = static_cast<std::int32_t>(elapsed);
    const auto t = static_cast<std::int32_t>(total);
    if (e >= t)
        m_level = 255.0f;
    else if (e < 0)
        m_level = 0.0f;
    else
        m_level = static_cast<float>(e) / static_cast<float>(t) * 255.0f;
    m_phase = m_period == 0.0f ? 0.0f : static_cast<float>(elapsed) / m_period * (fade::kPi * 2.0f);
}

void SfRasterFade::End() { m_oldPicture.Reset(); }

float SfRasterFade::WaveOf(std::int32_t k) const {
    if (m_period == 0.0f || m_wavelength == 0.0f) return 0.0f;
    const float odd = (k & 1) ? fade::kPi : 0.0f;
    return fade::Sin(static_cast<float>(k) / m_wavelength * fade::kPi * 2.0f + m_phase + odd);
}

std::uint8_t SfRasterFade::Flash() const {
    if (m_flashPeak == 0) return 0;
    const float peak = static_cast<float>(m_flashPeak);
    if (m_level < 128.0f) {
        const float g = static_cast<float>(std::min(TruncToInt32(m_level * 1000.0f), 128000)) / 128000.0f;
        return fade::TruncToOpacity(peak * (1.0f - fade::Cos(g * fade::kPi * 0.5f)));
    }
    const std::int32_t h = TruncToInt32((m_level - 128.0f) * 2000.0f);
    if (h >= 128000) return 0;
    return fade::TruncToOpacity(peak * fade::Cos(static_cast<float>(h) / 128000.0f * fade::kPi * 0.5f));
}

void SfRasterFade::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target || !m_oldPicture) return;
    const KLibSize extent = *m_oldPicture->GetExtent();
    const std::int32_t width = extent.width;
    const std::int32_t height = extent.height;
    const std::int32_t progress = std::clamp(TruncToInt32(m_level * 1000.0f), 0, kFullProgress);
    const bool done = progress >= kFullProgress;
    const float c = static_cast<float>(progress) / static_cast<float>(kFullProgress);
    const float quarter = c * fade::kPi * 0.5f;

    const std::int32_t oldAmplitude =
        done ? m_oldAmplitude : TruncToInt32(static_cast<float>(m_oldAmplitude) * (1.0f - fade::Cos(quarter)));
    const std::int32_t newAmplitude =
        done ? 0 : TruncToInt32(static_cast<float>(m_newAmplitude) * (1.0f - fade::Sin(quarter)));
    const std::uint8_t opacity =
        done ? 255 : fade::TruncToOpacity((fade::Cos(fade::kPi - c * fade::kPi) + 1.0f) * 0.5f * 255.0f);
    const float rows = static_cast<float>(height);

    // Rows are counted from the bottom: k = 0 is the last row. Each row is
    // drawn whole (old picture, gap, new picture, flash) before the next, so
    // the frame is read and written once; every pass touches only its row,
    // so the rows may go in any order.
    const bool drawNew = surface && opacity != 0;
    const std::uint8_t flash = Flash();
    const bool mixInPlace =
        drawNew && opacity != 255 && surface != target && PlainPicture(target) && PlainPicture(surface);
    std::optional<MixedRows> mixed;
    if (mixInPlace) mixed.emplace(*target, *surface, flash, rect);
    // Top to bottom, so the reads run forward through memory.
    for (std::int32_t r = 0; r < height; ++r) {
        const std::int32_t k = height - 1 - r;
        const float share = static_cast<float>(k) / rows;
        const float rowFactor = (1.0f - share) * 0.1f + share;
        const float wave = WaveOf(k);
        const std::int32_t shift = TruncToInt32(static_cast<float>(oldAmplitude) * wave * rowFactor);
        DrawRow(target, m_oldPicture.Get(), width, r, shift, 255, rect);
        FillGap(target, width, r, shift, rect);
        if (mixInPlace) {
            mixed->Draw(width, r, TruncToInt32(static_cast<float>(newAmplitude) * wave * rowFactor), opacity);
            continue;
        }
        if (drawNew) {
            const std::int32_t newShift = TruncToInt32(static_cast<float>(newAmplitude) * wave * rowFactor);
            DrawRow(target, surface, width, r, newShift, opacity, rect);
        }
        if (flash != 0) FlashRows(target, r, r + 1, flash, rect);
    }
    // Target rows below the old picture take the flash alone.
    if (flash != 0) FlashRows(target, height, target->GetExtent()->height, flash, rect);
}
