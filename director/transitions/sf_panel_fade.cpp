/*
 * Cuts the old screen into square panels once, then moves each one by its own clock. Begin sets
 * the timing, pastes the old picture into a canvas of whole panels and lists the panels with their
 * start times. Step turns the elapsed time into an opacity and four target corners per panel, and
 * Draw lays the new scene down and puts the panels still visible over it. Draw only reads what
 * Step stored, so a Step must come between Begin and the first Draw.
 */
#include "director/transitions/sf_panel_fade.h"

#include <algorithm>

#include "director/transitions/fade_math.h"
#include "image/bg_helpers.h"

namespace {

using OrderTable = std::int8_t[SfPanelFade::kRows][SfPanelFade::kColumns];

// The order number of every grid cell, row 0 at the top; smaller numbers
// start earlier.
constexpr OrderTable kOrders[SfPanelFade::kPatterns] = {
    // Reading order.
    {{1, 2, 3, 4, 5, 6, 7, 8},
     {9, 10, 11, 12, 13, 14, 15, 16},
     {17, 18, 19, 20, 21, 22, 23, 24},
     {25, 26, 27, 28, 29, 30, 31, 32},
     {33, 34, 35, 36, 37, 38, 39, 40},
     {41, 42, 43, 44, 45, 46, 47, 48}},
    // A diagonal from the top-left.
    {{7, 1, 7, 13, 18, 22, 25, 27},
     {13, 8, 2, 8, 14, 19, 23, 26},
     {18, 14, 9, 3, 9, 15, 20, 24},
     {22, 19, 15, 10, 4, 10, 16, 21},
     {25, 23, 20, 16, 11, 5, 11, 17},
     {27, 26, 24, 21, 17, 12, 6, 12}},
    // A spiral outward from the centre.
    {{47, 46, 45, 44, 43, 42, 41, 40},
     {24, 23, 22, 21, 20, 19, 18, 39},
     {25, 8, 7, 6, 5, 4, 17, 38},
     {26, 9, 0, 1, 2, 3, 16, 37},
     {27, 10, 11, 12, 13, 14, 15, 36},
     {28, 29, 30, 31, 32, 33, 34, 35}},
    // A spiral inward from the top-left corner.
    {{0, 1, 2, 3, 4, 5, 6, 7},
     {23, 24, 25, 26, 27, 28, 29, 8},
     {22, 39, 40, 41, 42, 43, 30, 9},
     {21, 38, 47, 46, 45, 44, 31, 10},
     {20, 37, 36, 35, 34, 33, 32, 11},
     {19, 18, 17, 16, 15, 14, 13, 12}},
    // Column by column from the left, each from the top.
    {{1, 7, 13, 19, 25, 31, 37, 43},
     {2, 8, 14, 20, 26, 32, 38, 44},
     {3, 9, 15, 21, 27, 33, 39, 45},
     {4, 10, 16, 22, 28, 34, 40, 46},
     {5, 11, 17, 23, 29, 35, 41, 47},
     {6, 12, 18, 24, 30, 36, 42, 48}},
    // Column by column from the left, each from the bottom.
    {{6, 12, 18, 24, 30, 36, 42, 48},
     {5, 11, 17, 23, 29, 35, 41, 47},
     {4, 10, 16, 22, 28, 34, 40, 46},
     {3, 9, 15, 21, 27, 33, 39, 45},
     {2, 8, 14, 20, 26, 32, 38, 44},
     {1, 7, 13, 19, 25, 31, 37, 43}},
    // From the bottom-right corner backwards, four cells out of sequence.
    {{48, 47, 46, 45, 44, 43, 42, 41},
     {40, 39, 38, 37, 20, 19, 34, 33},
     {32, 31, 30, 29, 28, 27, 26, 25},
     {24, 23, 22, 21, 20, 19, 18, 17},
     {16, 15, 14, 13, 13, 14, 10, 9},
     {8, 7, 6, 5, 4, 3, 2, 1}},
    // A diagonal from the bottom-left.
    {{16, 22, 16, 11, 7, 4, 2, 1},
     {11, 17, 23, 17, 12, 8, 5, 3},
     {7, 12, 18, 24, 18, 13, 9, 6},
     {4, 8, 13, 19, 25, 19, 14, 10},
     {2, 5, 9, 14, 20, 26, 20, 15},
     {1, 3, 6, 10, 15, 21, 27, 21}},
};

constexpr float kLargestAngle = 0.5235987f;  // 30 degrees
constexpr float kLargestScale = 1.2f;

}  // namespace

SfPanelFade::SfPanelFade(std::int32_t pattern) : m_pattern(pattern) {}

SfPanelFade::~SfPanelFade() = default;

// Only the pattern is checked here. Row and column must already lie inside the 6 x 8 table, which
// the panel size chosen in Begin ensures for BuildPanels.
std::int32_t SfPanelFade::OrderOf(std::int32_t pattern, std::int32_t row, std::int32_t column) {
    const std::int32_t table = pattern >= 0 && pattern < kPatterns ? pattern : 0;
    return kOrders[table][row][column];
}

void SfPanelFade::Begin(std::uint32_t total, IKBg* oldPicture) {
    // Half the time is one panel's life and the rest is the span over which the starts are spread.
    // A total of 1001 gives 500 and 501, so the odd millisecond goes to the spread.
    m_panelTime = static_cast<std::int32_t>(static_cast<std::uint32_t>(total * 0.5));
    m_spread = static_cast<std::int32_t>(
        std::min<std::uint32_t>(total - static_cast<std::uint32_t>(m_panelTime), 0x7FFFFFFF));
    // Clearing first keeps a second Begin from adding to the old list, and leaves no panels behind
    // when one of the exits below is taken.
    m_panels.clear();
    m_canvas.Reset();
    m_panelSize = 0;
    const KLibSize extent = oldPicture ? *oldPicture->GetExtent() : KLibSize{};
    // An empty old picture has nothing to cut: the new scene alone is drawn.
    if (extent.width <= 0 || extent.height <= 0) return;
    // Both divisions round up and the larger result wins, so the panels stay square and never need
    // more than 8 columns or 6 rows. A 1280 x 720 picture gives max(160, 120) = 160, hence 8
    // columns and 5 rows.
    m_panelSize = std::max((extent.width + 7) / kColumns, (extent.height + 5) / kRows);
    const std::int32_t columns = (extent.width - 1 + m_panelSize) / m_panelSize;
    const std::int32_t rows = (extent.height - 1 + m_panelSize) / m_panelSize;
    BuildCanvas(oldPicture, extent, columns, rows);
    if (m_canvas) BuildPanels(extent, columns, rows);
}

void SfPanelFade::BuildCanvas(IKBg* oldPicture, const KLibSize& extent, std::int32_t columns, std::int32_t rows) {
    const std::int32_t width = columns * m_panelSize;
    const std::int32_t height = rows * m_panelSize;
    if (CreateBg(m_canvas, width, height, false, false) < 0) return;
    // The picture is centred, so the spare space is shared between opposite edges: 1280 x 720 on a
    // 1280 x 800 canvas goes to y = 40. BuildPanels computes the same offsets, and the two must
    // agree or the panels would appear displaced.
    m_canvas->Blt(oldPicture, (width - extent.width) / 2, (height - extent.height) / 2, 255, nullptr, nullptr,
                  nullptr, kBltNormal);
}

void SfPanelFade::BuildPanels(const KLibSize& extent, std::int32_t columns, std::int32_t rows) {
    const std::int32_t size = m_panelSize;
    const std::int32_t offsetX = (columns * size - extent.width) / 2;
    const std::int32_t offsetY = (rows * size - extent.height) / 2;
    // Only cells the grid really has count, so a grid with fewer rows still uses nearly the whole
    // spread.
    std::int32_t largest = 0;
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c) largest = std::max(largest, OrderOf(m_pattern, r, c));
    m_panels.reserve(static_cast<std::size_t>(rows * columns));
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            Panel panel;
            // Dividing by largest + 1 keeps the last start below the spread, so that panel's life
            // ends before the total. With a total of 1000 and largest 48, order 48 starts at 48 *
            // 500 / 49 = 489 and is gone at 989. The 64-bit product cannot overflow for a long
            // spread.
            panel.start = static_cast<std::int32_t>(static_cast<std::int64_t>(OrderOf(m_pattern, r, c)) * m_spread /
                                                    (largest + 1));
            // The centre is moved from canvas to screen coordinates, while the source corners
            // below stay in canvas coordinates.
            panel.centreX = c * size + size / 2 - offsetX;
            panel.centreY = r * size + size / 2 - offsetY;
            panel.source[0] = {c * size, r * size};
            panel.source[1] = {(c + 1) * size, r * size};
            panel.source[2] = {c * size, (r + 1) * size};
            panel.source[3] = {(c + 1) * size, (r + 1) * size};
            m_panels.push_back(panel);
        }
    }
    // Latest start first, so the panels that leave first are drawn on top.
    std::stable_sort(m_panels.begin(), m_panels.end(),
                     [](const Panel& a, const Panel& b) { return a.start > b.start; });
}

void SfPanelFade::StepPanel(Panel& panel, std::uint32_t elapsed) const {
    const float d = static_cast<float>(m_panelTime);
    const std::int64_t since = static_cast<std::int64_t>(elapsed) - panel.start;
    // Before its start a panel is held at 0, which gives angle 0, scale 1 and full opacity, so it
    // stays in place as part of the old screen.
    const float u = static_cast<float>(std::clamp<std::int64_t>(since, 0, std::max(m_panelTime, 0)));
    float angle = kLargestAngle;
    float scale = kLargestScale;
    panel.alpha = 0;
    // This test also keeps a panel time of 0 away from the divisions by d. From the end of its
    // life on, a panel keeps alpha 0 and the largest pose.
    if (u < d) {
        // q runs from -1 to 0, so turn and fade are fast at first and slow towards the end.
        // Halfway, q * q is 0.25: the angle is 22.5 degrees, the scale about 1.14 and the opacity
        // about a quarter.
        const float q = (u - d) / d;
        angle = (1.0f - q * q) * kLargestAngle;
        const float s = fade::Sin(u / d * fade::kPi * 0.5f);
        scale = (1.0f - s) + s * kLargestScale;
        panel.alpha = fade::TruncToOpacity(q * q * 255.0f);
    }
    const std::int32_t h = m_panelSize / 2;
    // The bottom corners lie one pixel further out than the top ones.
    const std::int32_t offsets[4][2] = {{-h, -h}, {h, -h}, {1 - h, h}, {h, h + 1}};
    const float cosine = fade::Cos(angle);
    const float sine = fade::Sin(angle);
    const float cx = static_cast<float>(panel.centreX);
    const float cy = static_cast<float>(panel.centreY);
    for (int i = 0; i < 4; ++i) {
        const float px = static_cast<float>(offsets[i][0]);
        const float py = static_cast<float>(offsets[i][1]);
        // Each corner is turned and scaled about the panel's centre before the centre is added. As
        // y grows downwards, a positive angle turns clockwise.
        panel.drawn[i] = {TruncToInt32((px * cosine - py * sine) * scale + cx),
                          TruncToInt32((px * sine + py * cosine) * scale + cy)};
    }
}

void SfPanelFade::Step(std::uint32_t, std::uint32_t elapsed, IKBg*) {
    for (Panel& panel : m_panels) StepPanel(panel, elapsed);
}

void SfPanelFade::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    if (surface) target->Blt(surface, 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
    if (!m_canvas) return;
    // The list order is the painting order, so sorting it differently would change which panels
    // overlap the others.
    for (const Panel& panel : m_panels) {
        if (panel.alpha == 0) continue;
        target->QuadBlt(m_canvas.Get(), panel.source, panel.drawn, panel.alpha, rect, false, kBltNormal);
    }
}
