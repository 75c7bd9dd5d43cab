#include "director/transitions/sf_zoom_fade.h"

#include <algorithm>

#include "director/transitions/fade_math.h"
#include "director/transitions/row_bands.h"
#include "kernel/logical_screen.h"

namespace {

constexpr std::int32_t kWhole = 10000;

// The shortest band of a zoomed frame: the filter's set-up per band stays
// small beside a band's rows.
constexpr std::int32_t kLeastZoomBandRows = 16;

// The rows of a band drawn through every pass at once: a full-width strip of
// them, in the target and in the two planes' rows mixed across, fits the
// second-level cache.
constexpr std::int32_t kZoomStripRows = 32;

// From `from` to `to` at q, single precision; equal ends give `from`.
float Between(float from, float to, std::int32_t p, float q) {
    if (from == to || p < 0) return from;
    if (p >= kWhole) return to;
    return (1.0f - q) * from + q * to;
}

std::int32_t Between(std::int32_t from, std::int32_t to, std::int32_t p, float q) {
    if (from == to || p < 0) return from;
    if (p >= kWhole) return to;
    return TruncToInt32((1.0f - q) * static_cast<float>(from) + q * static_cast<float>(to));
}

}  // namespace

SfZoomFade::SfZoomFade(const PlaneView& from, const PlaneView& to) : m_from(from), m_to(to) {}

SfZoomFade::~SfZoomFade() = default;

void SfZoomFade::Begin(std::uint32_t, IKBg* oldPicture) { m_oldPicture.ResetCom(oldPicture); }

void SfZoomFade::Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) {
    const auto e = static_cast<std::int32_t>(elapsed);
    const auto t = static_cast<std::int32_t>(total);
    if (e >= t) {
        m_progress = 1.0f;
    } else if (e < 0) {
        m_progress = 0.0f;
    } else {
        const float p = static_cast<float>(e) / static_cast<float>(t);
        m_progress = (fade::Cos(fade::kPi - p * fade::kPi) + 1.0f) * 0.5f;
    }
}

SfZoomFade::Placement SfZoomFade::PlacementOf(float progress, const KLibSize& current, const KLibSize& screen) const {
    const std::int32_t p = TruncToInt32(progress * static_cast<float>(kWhole));
    const float q = static_cast<float>(p) / static_cast<float>(kWhole);
    Placement placement;
    const float scaleX = Between(m_from.scaleX, m_to.scaleX, p, q);
    const float scaleY = Between(m_from.scaleY, m_to.scaleY, p, q);
    placement.size = {TruncToInt32(static_cast<float>(current.width) * scaleX),
                      TruncToInt32(static_cast<float>(current.height) * scaleY)};
    placement.x = AddClampedInt32(screen.width / 2 - placement.size.width / 2, Between(m_from.x, m_to.x, p, q));
    placement.y = AddClampedInt32(screen.height / 2 - placement.size.height / 2, Between(m_from.y, m_to.y, p, q));
    if (m_from.picture) placement.toOpacity = p >= kWhole ? 255 : fade::TruncToOpacity(q * 255.0f);
    return placement;
}

void SfZoomFade::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    if (!surface) {
        target->Fill(0, nullptr);
        return;
    }
    const Placement placement = PlacementOf(m_progress, *surface->GetExtent(), GetLogicalScreenSize());
    // A plane scaled to nothing (or mirrored) shows nothing.
    const bool shown = placement.size.width > 0 && placement.size.height > 0;
    // Every destination pixel is filtered from the plane on its own, so bands
    // of rows drawn side by side give the pixels of one pass.
    // Each band goes in strips of a few rows, every pass over a strip before
    // the next: the strip's rows stay in the cache from the fill to the last
    // plane instead of going out to memory and back between the passes.
    row_bands::DrawInBands(*target->GetRect(), kLeastZoomBandRows, [&](const KLibRect& band) {
        for (std::int32_t top = band.top; top < band.bottom; top += kZoomStripRows) {
            const KLibRect strip{band.left, top, band.right, std::min(top + kZoomStripRows, band.bottom)};
            target->Fill(0, &strip);
            KLibRect clip = strip;
            if (!shown || (rect && !RectIntersect(clip, strip, *rect))) continue;
            if (IKBg* from = m_from.picture.Get())
                target->Blt(from, placement.x, placement.y, 255, nullptr, &placement.size, &clip, kBltFiltered);
            if (IKBg* to = m_to.picture.Get())
                target->Blt(to, placement.x, placement.y, placement.toOpacity, nullptr, &placement.size, &clip,
                            kBltFiltered);
        }
    });
}
