#include "director/transitions/sf_wipe.h"

#include <algorithm>
#include <cstring>

#include "director/transitions/fade_math.h"
#include "director/transitions/wipe_rows.h"

namespace {

struct DirectionWord {
    const char* word;
    std::int32_t code;
};

constexpr DirectionWord kDirections[] = {
    {"up", SfWipe::kUp},        {"left", SfWipe::kLeft},     {"right", SfWipe::kRight},
    {"down", SfWipe::kDown},    {"both_h", SfWipe::kBothH},  {"both_v", SfWipe::kBothV},
    {"both_h2", SfWipe::kBothH2}, {"both_v2", SfWipe::kBothV2},
};

// The cosine ease-in-out level of a strip u ms into its window of n ms.
std::uint8_t LevelOf(std::int64_t u, std::int64_t n) {
    if (u >= n) return 255;
    if (u < 0) return 0;
    const float r = static_cast<float>(u) / static_cast<float>(n);
    const float angle = fade::kPi - r * fade::kPi;
    const float f = (fade::Cos(angle) + 1.0f) / 2.0f;
    return fade::TruncToOpacity(255.0f * f);
}

}  // namespace

SfWipe::SfWipe(std::int32_t width, const char* direction, std::int32_t blinds, std::int32_t alternation)
    : m_direction(DirectionOf(direction)),
      // A width below 1 would time the lines from 0 / 0 or negative spans: a
      // hard edge instead.
      m_width(std::max(width, 1)),
      m_blinds(blinds),
      m_alternation(alternation) {
    m_horizontal = m_direction == kLeft || m_direction == kRight;
}

SfWipe::~SfWipe() = default;

std::int32_t SfWipe::DirectionOf(const char* word) {
    if (!word) return kOther;
    for (const DirectionWord& entry : kDirections)
        if (std::strcmp(word, entry.word) == 0) return entry.code;
    return kOther;
}

void SfWipe::Begin(std::uint32_t, IKBg* oldPicture) { m_oldPicture.ResetCom(oldPicture); }

void SfWipe::Restart(std::uint32_t total, IKBg* oldPicture, IKBg*) {
    IKBg* sized = oldPicture ? oldPicture : m_oldPicture.Get();
    LayOutStrips(sized ? *sized->GetExtent() : KLibSize{}, total);
}

void SfWipe::Step(std::uint32_t, std::uint32_t elapsed, IKBg*) { StepStrips(elapsed); }

void SfWipe::End() { m_oldPicture.Reset(); }

void SfWipe::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) { DrawStrips(target, rect, surface); }

void SfWipe::LayOutStrips(const KLibSize& extent, std::uint32_t total) {
    m_strips.clear();
    const std::int32_t w = std::max(extent.width, 0);
    const std::int32_t h = std::max(extent.height, 0);
    switch (m_direction) {
        case kUp:
            AddStrips(0, h, w, false, false, total);
            break;
        case kLeft:
            AddStrips(0, w, h, false, true, total);
            break;
        case kRight:
            AddStrips(0, w, h, true, true, total);
            break;
        case kDown:
            AddStrips(0, h, w, true, false, total);
            break;
        case kBothH:
            AddStrips(0, w / 2, h, true, true, total);
            AddStrips(w / 2, w / 2, h, false, true, total);
            break;
        case kBothV:
            AddStrips(0, h / 2, w, true, false, total);
            AddStrips(h / 2, h / 2, w, false, false, total);
            break;
        case kBothH2:
            AddStrips(0, w / 2, h, false, true, total);
            AddStrips(w / 2, w / 2, h, true, true, total);
            break;
        case kBothV2:
            AddStrips(0, h / 2, w, false, false, total);
            AddStrips(h / 2, h / 2, w, true, false, total);
            break;
        default: {
            // A whole-picture strip that shows the new picture at the very
            // end, then the lines as for "left".
            WipeStrip whole;
            whole.start = whole.end = fade::TruncDouble(static_cast<double>(total));
            whole.source = {0, 0, w, h};
            m_strips.push_back(whole);
            AddStrips(0, w, h, false, true, total);
            break;
        }
    }
    IndexColumnStrips({w, h});
}

void SfWipe::AddStrips(std::int32_t start, std::int32_t count, std::int32_t length, bool reverse, bool horizontal,
                       std::uint32_t total) {
    if (count <= 0) return;
    const std::int32_t segment = m_alternation > 0 ? m_alternation : length;
    if (segment <= 0) return;
    const double width = static_cast<double>(m_width);
    // Every line's fade lasts d; line i starts at i x d / W.
    const double d = static_cast<double>(total * static_cast<std::uint32_t>(m_width)) / (width + count);
    const std::int64_t segments = length > 0 ? (static_cast<std::int64_t>(length) + segment - 1) / segment : 0;
    m_strips.reserve(m_strips.size() + static_cast<std::size_t>(count) * static_cast<std::size_t>(segments));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t lineStart = fade::TruncDouble(i * d / width);
        const std::int32_t lineEnd = fade::TruncDouble(lineStart + d);
        std::int32_t p = reverse ? i : count - 1 - i;
        if (m_blinds > 0) {
            // Reverse the lines inside each blind.
            const std::int32_t g = p / m_blinds * m_blinds;
            const std::int32_t n = static_cast<std::int32_t>(
                std::min<std::int64_t>(count, static_cast<std::int64_t>(g) + m_blinds) - g);
            p = g - 1 + n - p % n;
        }
        const std::int32_t line = AddClampedInt32(start, p);
        const std::int32_t mirrored = AddClampedInt32(start, count - 1 - p);
        std::int64_t k = 0;
        for (std::int64_t q64 = 0; q64 < length; q64 += segment, ++k) {
            const auto q = static_cast<std::int32_t>(q64);
            const std::int32_t at = (k % 2 == 0) ? line : mirrored;
            const std::int32_t qEnd = AddClampedInt32(q, segment);
            WipeStrip strip;
            strip.start = lineStart;
            strip.end = lineEnd;
            strip.source = horizontal ? KLibRect{at, q, AddClampedInt32(at, 1), qEnd}
                                      : KLibRect{q, at, qEnd, AddClampedInt32(at, 1)};
            strip.position = {strip.source.left, strip.source.top};
            strip.drawPosition = strip.position;
            m_strips.push_back(strip);
        }
    }
}

void SfWipe::IndexColumnStrips(const KLibSize& extent) {
    m_layoutExtent = extent;
    m_columnsMixable = false;
    m_leadingStrips = 0;
    m_columnStrip.clear();
    const std::int32_t band = m_alternation > 0 ? m_alternation : extent.height;
    if (band <= 0 || extent.width <= 0) return;
    // Strips that are not column segments may only come first.
    std::size_t first = 0;
    while (first < m_strips.size() && m_strips[first].source.right - m_strips[first].source.left != 1) ++first;
    if (first == m_strips.size()) return;  // no column strips
    const std::int64_t bands = (static_cast<std::int64_t>(extent.height) + band - 1) / band;
    m_columnStrip.assign(static_cast<std::size_t>(bands * extent.width), -1);
    for (std::size_t i = first; i < m_strips.size(); ++i) {
        const KLibRect& r = m_strips[i].source;
        const bool column = r.right - r.left == 1 && r.left >= 0 && r.left < extent.width && r.top >= 0 &&
                            r.top % band == 0 && r.bottom - r.top == band;
        if (!column) return m_columnStrip.clear();
        const std::int64_t k = r.top / band;
        if (k >= bands) continue;  // wholly below the picture: nothing to draw
        std::int32_t& slot = m_columnStrip[static_cast<std::size_t>(k * extent.width + r.left)];
        if (slot >= 0) return m_columnStrip.clear();
        slot = static_cast<std::int32_t>(i);
    }
    m_leadingStrips = first;
    m_bandHeight = band;
    m_columnsMixable = true;
    m_levelRow.assign(static_cast<std::size_t>(extent.width), 0);
}

void SfWipe::StepStrips(std::uint32_t elapsed) {
    const auto e = static_cast<std::int64_t>(elapsed);
    for (WipeStrip& strip : m_strips) {
        strip.level = LevelOf(e - strip.start, static_cast<std::int64_t>(strip.end) - strip.start);
        strip.drawPosition = strip.position;
    }
}

void SfWipe::DrawEachStrip(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    if (m_oldPicture) target->Blt(m_oldPicture.Get(), 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
    if (!surface) return;
    for (const WipeStrip& strip : m_strips) {
        if (strip.level == 0) continue;
        target->Blt(surface, strip.drawPosition.x, strip.drawPosition.y, strip.level, &strip.source, nullptr, rect,
                    kBltNormal);
    }
}

bool SfWipe::CanMixColumns(IKBg* target, IKBg* surface) {
    if (!m_columnsMixable || target->HasAlpha() || surface->HasAlpha()) return false;
    const KLibSize a = *target->GetExtent();
    const KLibSize b = *surface->GetExtent();
    return a.width == m_layoutExtent.width && a.height == m_layoutExtent.height && b.width == a.width &&
           b.height == a.height;
}

void SfWipe::MixColumns(IKBg* target, const KLibRect* rect, IKBg* surface) {
    KLibRect area = *target->GetRect();
    if (rect && !RectIntersect(area, area, *rect)) return;
    if (area.right <= area.left || area.bottom <= area.top) return;
    const std::int32_t width = m_layoutExtent.width;
    std::uint32_t* const* out = target->GetLines();
    const std::uint32_t* const* now = const_cast<const IKBg*>(surface)->GetLines();
    const std::int32_t count = area.right - area.left;
    for (std::int32_t top = area.top / m_bandHeight * m_bandHeight; top < area.bottom; top += m_bandHeight) {
        const std::int32_t* strips = m_columnStrip.data() + static_cast<std::size_t>(top / m_bandHeight) * width;
        for (std::int32_t x = area.left; x < area.right; ++x)
            m_levelRow[static_cast<std::size_t>(x)] =
                strips[x] >= 0 ? m_strips[static_cast<std::size_t>(strips[x])].level : 0;
        const std::int32_t from = std::max(top, area.top);
        const std::int32_t to = static_cast<std::int32_t>(
            std::min<std::int64_t>(area.bottom, static_cast<std::int64_t>(top) + m_bandHeight));
        for (std::int32_t y = from; y < to; ++y)
            wipe_rows::MixLevelRow(out[y] + area.left, now[y] + area.left, m_levelRow.data() + area.left, count);
    }
}

void SfWipe::DrawStrips(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    if (!surface || !CanMixColumns(target, surface)) return DrawEachStrip(target, rect, surface);
    if (m_oldPicture) target->Blt(m_oldPicture.Get(), 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
    for (std::size_t i = 0; i < m_leadingStrips; ++i) {
        const WipeStrip& strip = m_strips[i];
        if (strip.level == 0) continue;
        target->Blt(surface, strip.drawPosition.x, strip.drawPosition.y, strip.level, &strip.source, nullptr, rect,
                    kBltNormal);
    }
    MixColumns(target, rect, surface);
}
