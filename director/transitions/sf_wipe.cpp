/*
 * Wipes from the old picture to the new one with strips one pixel thick, each fading in during its
 * own time window. Restart lays out the strips and their windows and indexes them by pixel
 * position, Step turns the elapsed time into a level per strip, and Draw puts the new picture over
 * the old one at those levels. Draw mixes whole pixel rows through the index where the pictures
 * allow it and otherwise blits strip by strip; both ways must give each pixel the same strip.
 * Begin supplies the old picture that Draw uses, and a new layout is needed whenever the size or
 * total changes.
 */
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
    {"up", SfWipe::kUp},        {"left", SfWipe::kLeft},    {"right", SfWipe::kRight},    {"down", SfWipe::kDown},
    {"both_h", SfWipe::kBothH}, {"both_v", SfWipe::kBothV}, {"both_h2", SfWipe::kBothH2}, {"both_v2", SfWipe::kBothV2},
};

// The cosine ease-in-out level of a strip u ms into its window of n ms.
std::uint8_t LevelOf(std::int64_t u, std::int64_t n) {
    // Testing the end first also settles a window of no length: it jumps from 0 to 255 at its
    // start and never reaches the division.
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

// The match is exact, letter case included. A null or unknown word is no error: it gets the layout
// of the default case in LayOutStrips.
std::int32_t SfWipe::DirectionOf(const char* word) {
    if (!word) return kOther;
    for (const DirectionWord& entry : kDirections)
        if (std::strcmp(word, entry.word) == 0) return entry.code;
    return kOther;
}

void SfWipe::Begin(std::uint32_t, IKBg* oldPicture) { m_oldPicture.ResetCom(oldPicture); }

// The picture passed here only gives the size; drawing uses the one kept by Begin. The total
// matters now, because the strip windows are fixed here and Step ignores its own total.
void SfWipe::Restart(std::uint32_t total, IKBg* oldPicture, IKBg*) {
    IKBg* sized = oldPicture ? oldPicture : m_oldPicture.Get();
    LayOutStrips(sized ? *sized->GetExtent() : KLibSize{}, total);
}

void SfWipe::Step(std::uint32_t, std::uint32_t elapsed, IKBg*) { StepStrips(elapsed); }

void SfWipe::End() { m_oldPicture.Reset(); }

void SfWipe::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) { DrawStrips(target, rect, surface); }

// The first flag of AddStrips makes the lines start at the low coordinate, the second makes them
// columns. So "both_h" closes in from the left and right edges, while "both_h2" opens from the
// middle; the "both_v" pair does the same with rows.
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
            // Equal start and end make LevelOf switch this strip from 0 to 255 in one step. It has
            // to stay first in the list: IndexStrips leaves out exactly one leading strip for this
            // direction.
            whole.start = whole.end = fade::TruncDouble(static_cast<double>(total));
            whole.source = {0, 0, w, h};
            m_strips.push_back(whole);
            AddStrips(0, w, h, false, true, total);
            break;
        }
    }
    IndexStrips({w, h});
}

// Adds count lines beginning at coordinate start, each cut along its length into segments of
// m_alternation pixels, or left in one piece when that is not positive. A later i means a later
// window; reverse, the blinds and the mirroring only decide which line gets it.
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
            // The last blind may be shorter than the others, so n is cut at count. The sum is made
            // in 64 bits because a huge blind size could overflow 32.
            const std::int32_t n =
                static_cast<std::int32_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(g) + m_blinds) - g);
            // Blinds of 4 turn 4, 5, 6, 7 into 7, 6, 5, 4. The n neighbouring values have n
            // different remainders, so each line of a blind is still taken once, which the index
            // relies on.
            p = g - 1 + n - p % n;
        }
        const std::int32_t line = AddClampedInt32(start, p);
        // Odd segments take the line at the same distance from the other end, so neighbouring
        // bands wipe in opposite directions: of 400 lines, 399 pairs with 0.
        const std::int32_t mirrored = AddClampedInt32(start, count - 1 - p);
        std::int64_t k = 0;
        // Counting in 64 bits keeps the last step past the length from overflowing.
        for (std::int64_t q64 = 0; q64 < length; q64 += segment, ++k) {
            const auto q = static_cast<std::int32_t>(q64);
            const std::int32_t at = (k % 2 == 0) ? line : mirrored;
            // The last segment may reach past the length: 100 over 480 ends at 500. Leave it
            // uncut, as IndexColumnStrips accepts only strips of the full band height and would
            // otherwise fall back to blits.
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

// Chooses how Draw finds a pixel's strip and must run after the list is complete, since the tables
// hold positions in m_strips. It starts from kByBlits, so an early return leaves the
// strip-by-strip drawing in force.
void SfWipe::IndexStrips(const KLibSize& extent) {
    m_layoutExtent = extent;
    m_lines = kByBlits;
    m_leadingStrips = 0;
    m_columnStrip.clear();
    m_rowStart.clear();
    m_rowStrip.clear();
    if (extent.width <= 0 || extent.height <= 0 || m_strips.empty()) return;
    // Only the whole-picture strip of an unknown direction comes first.
    const std::size_t first = m_direction == kOther ? 1 : 0;
    if (first >= m_strips.size()) return;
    const bool columns = m_direction == kOther || m_direction == kLeft || m_direction == kRight ||
                         m_direction == kBothH || m_direction == kBothH2;
    const bool indexed = columns ? IndexColumnStrips(extent, first) : IndexRowStrips(extent, first);
    // A builder that gives up may have filled its tables in part, so they are emptied.
    if (!indexed) {
        m_columnStrip.clear();
        m_rowStart.clear();
        m_rowStrip.clear();
        return;
    }
    m_leadingStrips = first;
    m_lines = columns ? kColumnLines : kRowLines;
    m_levelRow.assign(static_cast<std::size_t>(extent.width), 0);
}

// Builds a table with one row per band and one slot per column, holding a strip's position or -1
// for none. A height of 480 with bands of 100 gives 5 rows. Returns false when a strip does not
// fill exactly one slot.
bool SfWipe::IndexColumnStrips(const KLibSize& extent, std::size_t first) {
    const std::int32_t band = m_alternation > 0 ? m_alternation : extent.height;
    const std::int64_t bands = (static_cast<std::int64_t>(extent.height) + band - 1) / band;
    m_columnStrip.assign(static_cast<std::size_t>(bands * extent.width), -1);
    for (std::size_t i = first; i < m_strips.size(); ++i) {
        const KLibRect& r = m_strips[i].source;
        const bool column = r.right - r.left == 1 && r.left >= 0 && r.left < extent.width && r.top >= 0 &&
                            r.top % band == 0 && r.bottom - r.top == band;
        if (!column) return false;
        const std::int64_t k = r.top / band;
        if (k >= bands) continue;  // wholly below the picture: nothing to draw
        std::int32_t& slot = m_columnStrip[static_cast<std::size_t>(k * extent.width + r.left)];
        if (slot >= 0) return false;  // two strips on one pixel: blits, in order
        slot = static_cast<std::int32_t>(i);
    }
    // Set only on success. MixRows checks for row lines before it divides by this, so row layouts
    // may leave it alone.
    m_bandHeight = band;
    return true;
}

// Groups the strips by pixel row with a counting sort, then orders each row from left to right.
// Returns false for a strip that is not one pixel high, lies outside the rows or overlaps another.
bool SfWipe::IndexRowStrips(const KLibSize& extent, std::size_t first) {
    std::vector<std::int32_t> counts(static_cast<std::size_t>(extent.height) + 1, 0);
    for (std::size_t i = first; i < m_strips.size(); ++i) {
        const KLibRect& r = m_strips[i].source;
        if (r.bottom - r.top != 1 || r.top < 0 || r.top >= extent.height || r.left < 0 || r.right <= r.left)
            return false;
        ++counts[static_cast<std::size_t>(r.top) + 1];
    }
    // Counts stored one place up become starting offsets: rows with 2, 1 and 3 strips give 0, 2,
    // 3, 6, so row y owns the places from entry y up to entry y + 1.
    for (std::size_t y = 1; y < counts.size(); ++y) counts[y] += counts[y - 1];
    // The offsets are copied first because the placing loop below advances counts.
    m_rowStart = counts;
    m_rowStrip.assign(static_cast<std::size_t>(counts.back()), -1);
    for (std::size_t i = first; i < m_strips.size(); ++i)
        m_rowStrip[static_cast<std::size_t>(counts[static_cast<std::size_t>(m_strips[i].source.top)]++)] =
            static_cast<std::int32_t>(i);
    // The segments of a row must not overlap: each pixel has one level.
    for (std::int32_t y = 0; y < extent.height; ++y) {
        auto from = m_rowStrip.begin() + m_rowStart[static_cast<std::size_t>(y)];
        auto to = m_rowStrip.begin() + m_rowStart[static_cast<std::size_t>(y) + 1];
        std::sort(from, to, [this](std::int32_t a, std::int32_t b) {
            return m_strips[static_cast<std::size_t>(a)].source.left <
                   m_strips[static_cast<std::size_t>(b)].source.left;
        });
        // In left order and with no empty strip, comparing neighbours is enough to find any
        // overlap.
        for (auto it = from; it != to && it + 1 != to; ++it)
            if (m_strips[static_cast<std::size_t>(*it)].source.right >
                m_strips[static_cast<std::size_t>(*(it + 1))].source.left)
                return false;
    }
    return true;
}

void SfWipe::StepStrips(std::uint32_t elapsed) {
    const auto e = static_cast<std::int64_t>(elapsed);
    for (WipeStrip& strip : m_strips) {
        strip.level = LevelOf(e - strip.start, static_cast<std::int64_t>(strip.end) - strip.start);
        // Row mixing takes each strip at its source place, so it agrees with the blits only while
        // drawPosition equals position.
        strip.drawPosition = strip.position;
    }
}

// Draws in list order, so a later strip lies over an earlier one. Without a new picture the old
// one is still drawn.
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

// The tables are laid out for m_layoutExtent, so both pictures must have exactly that size.
// Pictures with alpha are left to the blits. Neither pointer may be null.
bool SfWipe::CanMixRows(IKBg* target, IKBg* surface) {
    if (m_lines == kByBlits || target->HasAlpha() || surface->HasAlpha()) return false;
    const KLibSize a = *target->GetExtent();
    const KLibSize b = *surface->GetExtent();
    return a.width == m_layoutExtent.width && a.height == m_layoutExtent.height && b.width == a.width &&
           b.height == a.height;
}

// Writes one level per pixel for left <= x < right of row y; the range must lie inside the layout.
// A pixel without a strip gets 0.
void SfWipe::FillRowLevels(std::int32_t y, std::int32_t left, std::int32_t right) {
    std::uint8_t* levels = m_levelRow.data();
    if (m_lines == kColumnLines) {
        const std::int32_t* strips =
            m_columnStrip.data() + static_cast<std::size_t>(y / m_bandHeight) * m_layoutExtent.width;
        for (std::int32_t x = left; x < right; ++x)
            levels[x] = strips[x] >= 0 ? m_strips[static_cast<std::size_t>(strips[x])].level : 0;
        return;
    }
    // Row strips may leave gaps, so the range is cleared before their levels are written.
    std::memset(levels + left, 0, static_cast<std::size_t>(right - left));
    const std::int32_t from = m_rowStart[static_cast<std::size_t>(y)];
    const std::int32_t to = m_rowStart[static_cast<std::size_t>(y) + 1];
    for (std::int32_t i = from; i < to; ++i) {
        const WipeStrip& strip = m_strips[static_cast<std::size_t>(m_rowStrip[static_cast<std::size_t>(i)])];
        // Strips are trimmed to the range: one from 100 to 200 in an area from 50 to 150 fills
        // only 100 to 150.
        const std::int32_t a = std::max(strip.source.left, left);
        const std::int32_t b = std::min(strip.source.right, right);
        if (a < b) std::memset(levels + a, strip.level, static_cast<std::size_t>(b - a));
    }
}

void SfWipe::MixRows(IKBg* target, const KLibRect* rect, IKBg* surface, bool fromOldPicture) {
    KLibRect area = *target->GetRect();
    if (rect && !RectIntersect(area, area, *rect)) return;
    if (area.right <= area.left || area.bottom <= area.top) return;
    std::uint32_t* const* out = target->GetLines();
    const std::uint32_t* const* now = const_cast<const IKBg*>(surface)->GetLines();
    // Without fromOldPicture the target itself is the base, so it must already hold everything
    // that lies under the lines.
    const std::uint32_t* const* base = fromOldPicture ? const_cast<const IKBg*>(m_oldPicture.Get())->GetLines() : out;
    const std::int32_t count = area.right - area.left;
    // The first row needs its levels even when the clip begins inside a band: with bands of 100
    // and a top of 150, column levels are filled at 150, 200, 300 and so on.
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        // Column levels change only from band to band.
        if (m_lines == kRowLines || y == area.top || y % m_bandHeight == 0) FillRowLevels(y, area.left, area.right);
        wipe_rows::MixLevelRow(out[y] + area.left, base[y] + area.left, now[y] + area.left,
                               m_levelRow.data() + area.left, count);
    }
}

void SfWipe::DrawStrips(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    if (!surface || !CanMixRows(target, surface)) return DrawEachStrip(target, rect, surface);
    // Mixed straight from the old picture when nothing else comes between:
    // its opaque copy is what the strips would be drawn onto.
    IKBg* old = m_oldPicture.Get();
    // An old picture with alpha has to be blended onto the target first, and one of another size
    // would not supply every row and column that is read.
    const bool fromOld = old && m_leadingStrips == 0 && !old->HasAlpha() &&
                         old->GetExtent()->width == m_layoutExtent.width &&
                         old->GetExtent()->height == m_layoutExtent.height;
    if (!fromOld) {
        if (old) target->Blt(old, 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
        // Leading strips are not in the index, so they are blitted here, before the lines that lie
        // over them.
        for (std::size_t i = 0; i < m_leadingStrips; ++i) {
            const WipeStrip& strip = m_strips[i];
            if (strip.level == 0) continue;
            target->Blt(surface, strip.drawPosition.x, strip.drawPosition.y, strip.level, &strip.source, nullptr, rect,
                        kBltNormal);
        }
    }
    MixRows(target, rect, surface, fromOld);
}
