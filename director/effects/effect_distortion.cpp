#include "director/effects/effect_distortion.h"

#include <algorithm>
#include <cmath>

#include "image/bg.h"
#include "kernel/numeric.h"
#include "platform/system/random15.h"

namespace {

// One random value of a grid point: -50 to 49.
float RandomOffset() { return static_cast<float>(platform::Random15() % 100 - 50); }

// A sine rounded to single precision.
float SineOf(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
float CosineOf(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }

// Grid lines along one side: the places 0, step, 2 step ... and the side's
// end, counted in 64 bits so that huge steps or sides cannot overflow.
std::int32_t LineCount(std::int32_t extent, std::int32_t step) {
    const std::int64_t count = (static_cast<std::int64_t>(extent) - 1 + step) / step + 1;
    return static_cast<std::int32_t>(std::max<std::int64_t>(count, 1));
}

std::int32_t LinePlace(std::int32_t index, std::int32_t step, std::int32_t extent) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(extent, static_cast<std::int64_t>(step) * index));
}

}  // namespace

KLibEffectDistortion::KLibEffectDistortion(std::int32_t stepX, std::int32_t stepY, float rate, float pulseScale) {
    m_distortion = ref_ptr<DistortionPulugin>::New(stepX, stepY, rate, pulseScale);
    SetPlugin(m_distortion.Get());
}

KLibEffectDistortion::~KLibEffectDistortion() = default;

using DistortionPulugin = KLibEffectDistortion::DistortionPulugin;

DistortionPulugin::DistortionPulugin(std::int32_t stepX, std::int32_t stepY, float rate, float pulseScale)
    : m_stepX(std::max(stepX, 1)), m_stepY(std::max(stepY, 1)), m_rate(rate), m_pulseScale(pulseScale) {}

DistortionPulugin::~DistortionPulugin() = default;

void DistortionPulugin::Begin(KLibSpriteEffector* effector) {
    m_effector = effector;
    if (m_effector) m_effector->SetEnable(true);
    m_timer.Reset(0, 0);
}

void DistortionPulugin::End() {
    if (m_effector) m_effector->SetEnable(false);
    m_effector = nullptr;
}

bool DistortionPulugin::Update(IKBg* picture) {
    if (m_grid.empty() && picture) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        picture->GetSize(&width, &height);
        BuildGrid(std::max(width, 0), std::max(height, 0));
    }
    MoveGrid(m_timer.GetTime());
    return true;
}

void DistortionPulugin::BuildGrid(std::int32_t width, std::int32_t height) {
    m_columns = LineCount(width, m_stepX);
    m_rows = LineCount(height, m_stepY);
    m_grid.clear();
    m_grid.reserve(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows));
    for (std::int32_t row = 0; row < m_rows; ++row)
        for (std::int32_t column = 0; column < m_columns; ++column)
            m_grid.push_back(MakePoint(column, row, width, height));
}

DistortionPulugin::GridPoint DistortionPulugin::MakePoint(std::int32_t column, std::int32_t row, std::int32_t width,
                                                          std::int32_t height) const {
    GridPoint point;
    point.fixedX = (column == 0 || column == m_columns - 1) ? 1 : 0;
    point.fixedY = (row == 0 || row == m_rows - 1) ? 1 : 0;
    point.x = LinePlace(column, m_stepX, width);
    point.y = LinePlace(row, m_stepY, height);
    point.displacedX = point.x;
    point.displacedY = point.y;
    // The draws in this order: phase, speed, pulse. 0.00020943934 is about
    // 2 pi / 30000, 0.000020943935 about 2 pi / 300000.
    point.phase = RandomOffset() / 10.0f * m_rate;
    point.speed = RandomOffset() * 0.00020943934f / 10.0f * m_rate;
    point.pulse = RandomOffset() * 0.000020943935f / 10.0f * m_pulseScale;
    return point;
}

void DistortionPulugin::MoveGrid(std::uint32_t timeMs) {
    const float t = static_cast<float>(timeMs);
    const float quarterStep = static_cast<float>(m_stepX / 4);
    for (GridPoint& point : m_grid) {
        point.radius = (SineOf(t * point.pulse) + 1.0f) * quarterStep;
        const float angle = t * point.speed + point.phase;
        if (!point.fixedX) point.displacedX = TruncToInt32(point.radius * SineOf(angle) + static_cast<float>(point.x));
        if (!point.fixedY) point.displacedY = TruncToInt32(point.radius * CosineOf(angle) + static_cast<float>(point.y));
    }
}

void DistortionPulugin::DrawCell(IKBg* destination, const KLibRect* area, IKBg* source, std::size_t topLeft) const {
    const std::size_t below = topLeft + static_cast<std::size_t>(m_columns);
    const GridPoint* corners[4] = {&m_grid[topLeft], &m_grid[topLeft + 1], &m_grid[below], &m_grid[below + 1]};
    KLibPoint from[4];
    KLibPoint to[4];
    for (int i = 0; i < 4; ++i) {
        // The quad mapping steps one row down before its first row and
        // reaches the right edge's coordinate at its last pixel: source
        // corners one row up, and the right ones one column left, make an
        // undisplaced cell a pixel-for-pixel copy that fills the cell.
        const bool right = i == 1 || i == 3;
        from[i] = KLibPoint{AddClampedInt32(corners[i]->displacedX, right ? -1 : 0),
                            AddClampedInt32(corners[i]->displacedY, -1)};
        to[i] = KLibPoint{corners[i]->x, corners[i]->y};
    }
    destination->QuadBlt(source, from, to, 255, area, false, kBltNormal);
}

void DistortionPulugin::Draw(IKBg* destination, const KLibRect* area, IKBg* source) {
    if (!destination || !source) return;
    const std::uint8_t opacity = m_effector ? m_effector->GetOpacity() : 255;
    // Below full strength the plain picture goes over the cells. A cell
    // fills the rows from its top corners' row down to (not into) its bottom
    // corners' row, so once a row of cells is drawn no later cell reaches
    // above the next grid line: the rows above it take the plain picture at
    // once, while they are still in the cache. Every pixel is blended as a
    // single blit over the whole area would blend it. (When the picture is
    // its own source, the cells must read it unblended: all at the end.)
    //
    // A cell leaves unwritten the pixels whose texels fall outside the
    // source: a first row whose step down is under a pixel reads above the
    // picture, and points swinging past a narrow last column or row reach
    // beyond it. So each row of cells goes over the plain picture, copied
    // just before (still in the cache when the cells overwrite it), and such
    // pixels show the picture instead of whatever was below. A picture that
    // is its own source already holds the plain picture there.
    const KLibRect whole = area ? *area : *destination->GetRect();
    const bool banded = source != destination;
    std::int32_t overlaid = whole.top;  // rows above are done
    auto overlayAbove = [&](std::int32_t bottom) {
        if (opacity == 255 || bottom <= overlaid) return;
        const KLibRect band{whole.left, overlaid, whole.right, std::min(bottom, whole.bottom)};
        destination->Blt(source, 0, 0, static_cast<std::uint8_t>(255 - opacity), nullptr, nullptr, &band, kBltNormal);
        overlaid = band.bottom;
    };
    auto underlay = [&](std::int32_t top, std::int32_t bottom) {
        const KLibRect band{whole.left, std::max(top, whole.top), whole.right, std::min(bottom, whole.bottom)};
        if (band.top < band.bottom && band.left < band.right)
            destination->Blt(source, 0, 0, 255, nullptr, nullptr, &band, kBltNormal);
    };
    for (std::int32_t row = 0; row + 1 < m_rows; ++row) {
        const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns);
        const std::int32_t below = m_grid[first + static_cast<std::size_t>(m_columns)].y;
        if (banded) underlay(m_grid[first].y, below);
        for (std::int32_t column = 0; column + 1 < m_columns; ++column)
            DrawCell(destination, area, source, first + static_cast<std::size_t>(column));
        if (banded) overlayAbove(below);
    }
    overlayAbove(whole.bottom);
}
