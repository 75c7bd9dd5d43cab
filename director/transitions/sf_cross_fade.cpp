/*
 * Blends an old picture into a new one, either evenly or with a gray rule map that decides when
 * each pixel changes. SetRule must come before Begin, which turns the given map into m_rule at the
 * old picture's size; without a usable rule the fade is even. Step reduces the elapsed time to one
 * level and, with a rule, to a table of weights indexed by rule value. Draw only reads that state,
 * clips to what the pictures share and blends band by band, until End lets go of the old picture.
 */
#include "director/transitions/sf_cross_fade.h"

#include <algorithm>
#include <cstring>

#include "director/transitions/cross_fade_rows.h"
#include "director/transitions/row_bands.h"
#include "ui/easing.h"

namespace {

// Equals 255 x 128, the weight DrawRows reaches at level 255, so the rule table and the even fade
// share one scale.
constexpr std::uint16_t kWholeOld = 32640;  // 0x7F80

bool IsEmpty(IKAlphaMap* map) {
    if (!map) return true;
    const KLibSize* extent = map->GetExtent();
    return extent->width <= 0 || extent->height <= 0 || !map->GetPixels();
}

// A non-negative remainder.
std::int32_t Wrap(std::int32_t value, std::int32_t size) {
    // The % operator keeps the sign of the value: -3 in a size of 10 leaves -3, which becomes 7.
    // The size must be above 0, which FitRule makes sure of through IsEmpty.
    const std::int32_t rest = value % size;
    return rest < 0 ? rest + size : rest;
}

// Fitting a map to its own size without an offset sends each pixel to its own place. The map must
// not be null.
ref_ptr<IKAlphaMap> CopyOf(IKAlphaMap* map) {
    const KLibSize extent = *map->GetExtent();
    return SfCrossFade::FitRule(map, extent.width, extent.height, KLibPoint{});
}

void Invert(IKAlphaMap* map) {
    const KLibSize extent = *map->GetExtent();
    std::uint8_t* bytes = map->GetPixels();
    const std::size_t count = static_cast<std::size_t>(extent.width) * static_cast<std::size_t>(extent.height);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(255 - bytes[i]);
}

}  // namespace

SfCrossFade::SfCrossFade(std::int32_t easing) : m_easing(easing) {}

SfCrossFade::SfCrossFade(IKAlphaMap* rule, std::uint8_t softness, bool reverse, const KLibPoint* offset,
                         std::int32_t easing)
    : m_easing(easing) {
    SetRule(rule, softness, reverse, offset);
}

SfCrossFade::SfCrossFade(IKBg* rulePicture, std::uint8_t softness, bool reverse, const KLibPoint* offset,
                         std::int32_t easing)
    : m_easing(easing) {
    // A picture that is missing or cannot be converted leaves a null rule, and so an even fade.
    ref_ptr<IKAlphaMap> map = ref_ptr<KLibAlphaMap>::New();
    if (!rulePicture || FAILED(map->CreateFromBg(rulePicture))) map.Reset();
    SetRule(map.Get(), softness, reverse, offset);
}

SfCrossFade::~SfCrossFade() = default;

void SfCrossFade::SetRule(IKAlphaMap* rule, std::uint8_t softness, bool reverse, const KLibPoint* offset) {
    m_givenRule.ResetCom(rule);
    // The softness is the number of rule values being mixed at once, and BuildTable divides by it,
    // so 0 becomes the hardest edge, 1.
    m_softness = softness == 0 ? 1 : softness;
    m_reverse = reverse ? 1 : 0;
    // A null offset keeps the one set before.
    if (offset) m_offset = *offset;
}

// Level and table are cleared together because Step skips a level equal to m_level: the table for
// level 0 is all zeros at any softness, so the two agree.
void SfCrossFade::ResetParameters() {
    m_easing = 4;
    m_offset = KLibPoint{};
    m_table.fill(0);
    m_level = 0;
    m_softness = 16;
    m_reverse = 0;
}

// Repeats the rule as tiles instead of scaling it: with a source 100 wide and an offset of 30,
// column 80 reads (30 + 80) % 100 = 10. An empty rule or a failed allocation gives null.
ref_ptr<IKAlphaMap> SfCrossFade::FitRule(IKAlphaMap* rule, std::int32_t width, std::int32_t height, KLibPoint offset) {
    if (IsEmpty(rule)) return {};
    ref_ptr<IKAlphaMap> fitted = ref_ptr<KLibAlphaMap>::New();
    if (FAILED(fitted->Create(width, height)) || IsEmpty(fitted.Get())) return {};
    const KLibSize source = *rule->GetExtent();
    const std::int32_t sourcePitch = rule->GetPitch();
    const std::int32_t ox = Wrap(offset.x, source.width);
    const std::int32_t oy = Wrap(offset.y, source.height);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = rule->GetPixels() + static_cast<std::size_t>((oy + y) % source.height) * sourcePitch;
        std::uint8_t* to = fitted->GetPixels() + static_cast<std::size_t>(y) * fitted->GetPitch();
        for (std::int32_t x = 0; x < width; ++x) to[x] = from[(ox + x) % source.width];
    }
    return fitted;
}

void SfCrossFade::Begin(std::uint32_t, IKBg* oldPicture) {
    m_oldPicture.ResetCom(oldPicture);
    if (!IsEmpty(m_givenRule.Get()) && oldPicture) {
        const KLibSize screen = *oldPicture->GetExtent();
        const KLibSize given = *m_givenRule->GetExtent();
        const bool sameSize = screen.width == given.width && screen.height == given.height;
        // The offset counts only when the sizes differ; a rule of the screen's size is taken
        // unshifted.
        if (!sameSize)
            m_rule = FitRule(m_givenRule.Get(), screen.width, screen.height, m_offset);
        else if (m_reverse)
            m_rule = CopyOf(m_givenRule.Get());  // the caller's map stays as it was
        else
            m_rule = m_givenRule;
        // Both ways of getting here with m_reverse set have made a new map, so inverting in place
        // does not touch the caller's.
        if (m_reverse && m_rule.IsValid()) Invert(m_rule.Get());
    }
    m_givenRule.Reset();
}

void SfCrossFade::Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) {
    const std::int32_t eased =
        EaseInt(m_easing, static_cast<std::int32_t>(total), static_cast<std::int32_t>(elapsed), 255, 0);
    // Clamped before narrowing, as an eased value of 256 would otherwise wrap to 0 and -1 to 255.
    const auto level = static_cast<std::uint8_t>(std::clamp(eased, 0, 255));
    if (level == m_level) return;
    m_level = level;
    if (m_rule.IsValid()) BuildTable(level);
}

// Fills the table in three parts: whole old below start, a falling ramp of `width` entries, then
// 0. As the level falls the ramp moves down, so pixels with high rule values change first, or
// those with low ones when the rule is inverted.
void SfCrossFade::BuildTable(std::uint8_t level) {
    const std::int32_t width = m_softness == 0 ? 1 : m_softness;
    const std::int32_t step = 65280 / width;
    // Spreads the 256 levels over width + 255 positions so the ramp can leave the table at the low
    // end. With width 16, level 127 gives 128 x 271 / 256 - 16 = 119, a ramp over entries 119 to
    // 134; level 0 gives -15.
    std::int32_t start = (level + 1) * (width + 255) / 256 - width;
    std::int32_t end = start + width;
    std::int32_t acc = 65280;
    if (start < 0) {
        // Takes off the steps of the entries cut away below 0, so the ramp keeps its slope: at
        // width 16 and level 10, start is -5, acc begins at 44880 and entry 0 gets 159 x 128.
        acc = 65280 + step * start;
        start = 0;
    }
    end = std::min(end, 256);
    std::int32_t i = 0;
    for (; i < start; ++i) m_table[i] = kWholeOld;
    for (; i < end; ++i) {
        acc -= step;
        // The step is subtracted first, so the ramp's last entry is 0; what the division in `step`
        // drops is below 256 and vanishes in the shift.
        m_table[i] = static_cast<std::uint16_t>((acc >> 8) * 128);
    }
    for (; i < 256; ++i) m_table[i] = 0;
}

void SfCrossFade::End() { m_oldPicture.Reset(); }

std::vector<std::pair<std::int32_t, std::int32_t>> SfCrossFade::SplitBands(std::int32_t top, std::int32_t bottom,
                                                                           std::uint32_t bandCount) {
    std::vector<std::pair<std::int32_t, std::int32_t>> bands;
    const std::int32_t rows = bottom - top;
    if (rows <= 0) return bands;
    // No more bands than rows, so each has at least one row.
    const auto count = static_cast<std::int32_t>(std::min<std::uint32_t>(std::max(bandCount, 1u),
                                                                         static_cast<std::uint32_t>(rows)));
    const std::int32_t height = rows / count;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t first = top + i * height;
        // Pairs of first row and height; the last band takes the remainder, so 10 rows in 3 bands
        // give 3, 3 and 4.
        bands.emplace_back(first, i + 1 == count ? bottom - first : height);
    }
    return bands;
}

std::uint32_t SfCrossFade::BandCount(std::uint32_t workers, std::int32_t rows, std::int32_t leastRows) {
    if (workers < 2 || rows <= 0) return 1;
    // Bands of at least leastRows rows that fit: 300 rows at 64 each allow 4. Too few rows still
    // give one band.
    const std::int64_t fitting = std::max<std::int64_t>(rows / std::max(leastRows, 1), 1);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{workers} * kBandsPerWorker, fitting));
}

// The row loops index every picture and the rule with the same coordinates and no checks of their
// own, so the area must lie inside all of them. Draw has ruled out null pictures before this call;
// false means nothing is left to draw.
bool SfCrossFade::ClipToPictures(IKBg* target, IKBg* surface, KLibRect& rect) {
    KLibSize common = *target->GetExtent();
    for (IKBg* picture : {surface, m_oldPicture.Get()}) {
        const KLibSize extent = *picture->GetExtent();
        common.width = std::min(common.width, extent.width);
        common.height = std::min(common.height, extent.height);
    }
    if (m_rule.IsValid()) {
        const KLibSize extent = *m_rule->GetExtent();
        common.width = std::min(common.width, extent.width);
        common.height = std::min(common.height, extent.height);
    }
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, common.width);
    rect.bottom = std::min(rect.bottom, common.height);
    return rect.left < rect.right && rect.top < rect.bottom;
}

void SfCrossFade::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target || !surface || !m_oldPicture.IsValid()) return;
    KLibRect area = rect ? *rect : *target->GetRect();
    if (!ClipToPictures(target, surface, area)) return;
    const bool useRule = m_rule.IsValid();
    // Each band writes just its own rows of the target and only reads the level, table and rule.
    row_bands::DrawInBands(area, kLeastDrawBandRows, [&](const KLibRect& band) {
        if (useRule)
            DrawRuleRows(target, band, surface);
        else
            DrawRows(target, band, surface);
    });
}

void SfCrossFade::DrawRows(IKBg* target, const KLibRect& rect, IKBg* surface) {
    const std::uint16_t weight = static_cast<std::uint16_t>(m_level * 128);
    const std::int32_t count = rect.right - rect.left;
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
        cross_fade::BlendRow(m_oldPicture->GetLines()[y] + rect.left, surface->GetLines()[y] + rect.left,
                             target->GetLines()[y] + rect.left, count, weight);
}

void SfCrossFade::DrawRuleRows(IKBg* target, const KLibRect& rect, IKBg* surface) {
    const std::int32_t count = rect.right - rect.left;
    const std::int32_t pitch = m_rule->GetPitch();
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        // Rule rows are found by pitch, which may differ from the width; the map already has the
        // screen's size, so the picture's coordinates apply unchanged.
        const std::uint8_t* rule = m_rule->GetPixels() + static_cast<std::size_t>(y) * pitch + rect.left;
        cross_fade::BlendRuleRow(m_oldPicture->GetLines()[y] + rect.left, surface->GetLines()[y] + rect.left, rule,
                                 m_table.data(), target->GetLines()[y] + rect.left, count);
    }
}
