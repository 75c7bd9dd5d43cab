/*
 * Records which parts of a frame were added as changed and gives them back as a short list of
 * rectangles. The adding calls all end in AddRect, which clips to the frame and grows one bounding
 * rectangle per touched grid cell through AddRowPieces. The reading calls run Rebuild only after a
 * change, turning the cells into m_rects and m_bounds. Cells are relative to the frame's corner,
 * while rectangles going in and out use the coordinates of m_frame. SetupGrid has to run before
 * partial rectangles can be kept, and the all-dirty flag overrides the cells until Clear.
 */
#include "device/display/klib_multi_rects.h"

#include <algorithm>
#include <cstdint>

#include "kernel/numeric.h"

namespace {

bool SameRect(const KLibRect& a, const KLibRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

KLibRect Union(const KLibRect& a, const KLibRect& b) {
    return KLibRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

// The number of cells of `pitch` that cover `extent` (a partial one counts).
std::int32_t CellCount(std::int64_t extent, std::int32_t pitch) {
    // A frame wider than 32 bits measure gets no grid.
    if (extent <= 0 || pitch <= 0 || extent > INT32_MAX) return 0;
    // Rounds up: with a pitch of 16, an extent of 800 gives 815 / 16 = 50 cells and 801 gives 51.
    // The sum is 64-bit, so it cannot overflow near INT32_MAX.
    return static_cast<std::int32_t>((extent - 1 + pitch) / pitch);
}

}  // namespace

// Reads four corners without a null test, so callers check the pointer first. Right and bottom are
// exclusive, hence the added 1: x from 10.2 to 20.7 gives 10 to 21.
KLibRect QuadBounds(const KLibVector3* corners) {
    float minX = corners[0].x;
    float minY = corners[0].y;
    float maxX = corners[0].x;
    float maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxX = std::max(maxX, corners[i].x);
        maxY = std::max(maxY, corners[i].y);
    }
    return KLibRect{TruncToInt32(minX), TruncToInt32(minY), AddClampedInt32(TruncToInt32(maxX), 1),
                    AddClampedInt32(TruncToInt32(maxY), 1)};
}

KLibMultiRects::KLibMultiRects() { m_rects.reserve(kReservedRects); }

KLibMultiRects::~KLibMultiRects() = default;

void KLibMultiRects::SetupGrid(const KLibRect* frame, const KLibSize* cellSize) {
    m_frame = frame ? *frame : KLibRect{};
    m_cellSize = cellSize ? *cellSize : KLibSize{};
    // Widened before subtracting, because the distance between two 32-bit edges may not fit 32
    // bits.
    const std::int64_t width = static_cast<std::int64_t>(m_frame.right) - m_frame.left;
    const std::int64_t height = static_cast<std::int64_t>(m_frame.bottom) - m_frame.top;
    m_columns = CellCount(width, m_cellSize.width);
    m_rows = CellCount(height, m_cellSize.height);
    // If either count is zero both become zero, so AddRect can test m_columns alone and the row
    // loops have nothing to visit.
    if (m_columns == 0 || m_rows == 0) m_columns = m_rows = 0;
    m_cells.assign(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows), kCleanCell);
    m_rowSpans.assign(static_cast<std::size_t>(m_rows), RowSpan{});
    // The list is read from the (now clean) cells again; all dirty stays.
    m_needsRebuild = true;
}

// Resets only the columns inside each row's span, since cells outside it are still clean. The grid
// stays, and this is the one place that lifts the all-dirty flag.
void KLibMultiRects::Clear() {
    for (std::int32_t row = 0; row < m_rows; ++row) {
        RowSpan& span = m_rowSpans[static_cast<std::size_t>(row)];
        if (span.first > span.last) continue;
        Cell* cells = RowCells(row);
        std::fill(cells + span.first, cells + span.last + 1, kCleanCell);
        span = RowSpan{};
    }
    m_needsRebuild = true;
    m_allDirty = false;
}

void KLibMultiRects::MarkAllDirty() {
    m_allDirty = true;
    m_needsRebuild = true;
}

// A null rectangle stands for the whole frame, and one that misses the frame changes nothing. With
// 16 x 32 cells and a frame at 0,0, the rectangle 10,20 to 40,70 touches columns 0 to 2 and rows 0
// to 2, whose pieces run from 20 to 32, 32 to 64 and 64 to 70.
void KLibMultiRects::AddRect(const KLibRect* rect) {
    if (!rect) {
        MarkAllDirty();
        return;
    }
    KLibRect clipped;
    if (!RectIntersect(clipped, *rect, m_frame)) return;
    if (SameRect(clipped, m_frame)) {
        MarkAllDirty();
        return;
    }
    // Without a grid the cell size may be zero, and it is a divisor below.
    if (m_columns == 0) return;
    m_needsRebuild = true;
    // Frame-relative, inside the frame: every value below fits 32 bits.
    const std::int32_t x0 = clipped.left - m_frame.left;
    const std::int32_t x1 = clipped.right - m_frame.left;
    const std::int32_t y0 = clipped.top - m_frame.top;
    const std::int32_t y1 = clipped.bottom - m_frame.top;
    const std::int32_t height = m_frame.bottom - m_frame.top;
    const std::int32_t cellHeight = m_cellSize.height;
    const std::int32_t firstColumn = x0 / m_cellSize.width;
    // The right edge is exclusive, so the last covered pixel decides: an edge at 32 gives 31 / 16
    // = 1 and leaves column 2 alone.
    const std::int32_t lastColumn = (x1 - 1) / m_cellSize.width;
    const std::int32_t firstRow = y0 / cellHeight;
    const std::int32_t lastRow = (y1 - 1) / cellHeight;
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
        const std::int32_t cellTop = row * cellHeight;
        const std::int32_t top = row == firstRow ? y0 : cellTop;
        const std::int32_t bottom = row == lastRow ? y1 : std::min(cellTop + cellHeight, height);
        AddRowPieces(row, firstColumn, lastColumn, x0, x1, top, bottom);
    }
}

void KLibMultiRects::AddRowPieces(std::int32_t row, std::int32_t firstColumn, std::int32_t lastColumn,
                                  std::int32_t x0, std::int32_t x1, std::int32_t top, std::int32_t bottom) {
    // The span has to grow with the cells, because Clear and Rebuild look at no column outside it.
    // For x from 10 to 40 in 16-pixel cells the pieces are 10 to 16, 16 to 32 and 32 to 40.
    RowSpan& span = m_rowSpans[static_cast<std::size_t>(row)];
    span.first = std::min(span.first, firstColumn);
    span.last = std::max(span.last, lastColumn);
    Cell* cells = RowCells(row);
    const std::int32_t cellWidth = m_cellSize.width;
    // A piece is the cell's square cut to the added rectangle: the first
    // starts at x0, the last ends at x1, the ones between span their whole
    // cell (a clean cell holds an inverted rectangle, so taking the bounds
    // also turns it into the piece).
    auto addPiece = [&](std::int32_t column, std::int32_t left, std::int32_t right) {
        CheckInFrame(KLibRect{left, top, right, bottom});
        Cell& cell = cells[column];
        cell.left = std::min(cell.left, left);
        cell.top = std::min(cell.top, top);
        cell.right = std::max(cell.right, right);
        cell.bottom = std::max(cell.bottom, bottom);
    };
    if (firstColumn == lastColumn) {
        addPiece(firstColumn, x0, x1);
        return;
    }
    // Columns before the last end inside the rectangle, so inside the frame.
    addPiece(firstColumn, x0, (firstColumn + 1) * cellWidth);
    // Whatever a cell held lies inside its square, which the pieces between
    // the first and the last cover from side to side.
    const std::int32_t cellTop = row * m_cellSize.height;
    // Over the full cell height the inner cells can be overwritten without reading them.
    // Otherwise, as in a bottom row cut short by the frame, their old top and bottom must be
    // merged in.
    if (top == cellTop && bottom == cellTop + m_cellSize.height) {
        for (std::int32_t column = firstColumn + 1; column < lastColumn; ++column) {
            cells[column] = KLibRect{column * cellWidth, top, (column + 1) * cellWidth, bottom};
        }
    } else {
        for (std::int32_t column = firstColumn + 1; column < lastColumn; ++column) {
            Cell& cell = cells[column];
            cell.left = column * cellWidth;
            cell.right = cell.left + cellWidth;
            cell.top = std::min(cell.top, top);
            cell.bottom = std::max(cell.bottom, bottom);
        }
    }
    addPiece(lastColumn, lastColumn * cellWidth, x1);
}

// Each rectangle is clipped again to this set's frame. An all-dirty set of this class hands over
// its frame as one rectangle, which marks this set all dirty too if it covers this frame.
void KLibMultiRects::AddFrom(IKMultiRects* other) {
    if (!other) return;
    const std::int32_t count = other->Count();
    const KLibRect* rects = count > 0 ? other->GetRects() : nullptr;
    if (!rects) return;
    if (other == this) {
        // Adding a set's own rectangles changes nothing it holds.
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) AddRect(&rects[i]);
}

void KLibMultiRects::AddQuad(const KLibVector3* corners) {
    if (!corners) return;
    const KLibRect bounds = QuadBounds(corners);
    AddRect(&bounds);
}

void KLibMultiRects::AddDrawState(const KLibSpriteDrawState* state) {
    if (!state || !state->visible) return;
    KLibRect area;
    if (state->transformEnabled) {
        area = QuadBounds(state->quad);
    } else {
        // The box the sprites draw: position less offset, truncated once.
        const std::int32_t left = TruncToInt32(state->position.x - state->offset.x);
        const std::int32_t top = TruncToInt32(state->position.y - state->offset.y);
        area = KLibRect{left, top, AddClampedInt32(left, state->size.width), AddClampedInt32(top, state->size.height)};
    }
    // The state's clip cuts the area before AddRect cuts it to the frame; an area wholly clipped
    // away adds nothing.
    if (state->clipEnabled && !RectIntersect(area, area, state->clip)) return;
    AddRect(&area);
}

void KLibMultiRects::RebuildIfNeeded() {
    // While all is dirty the readers use m_frame, so the list is left stale and the rebuild flag
    // stays set.
    if (m_needsRebuild && !m_allDirty) Rebuild();
}

std::int32_t KLibMultiRects::Count() {
    RebuildIfNeeded();
    return m_allDirty ? 1 : static_cast<std::int32_t>(m_rects.size());
}

// The pointer leads into the set's own storage, so its contents hold only until the set is changed
// and read again.
const KLibRect* KLibMultiRects::GetRects() {
    RebuildIfNeeded();
    return m_allDirty ? &m_frame : m_rects.data();
}

const KLibRect* KLibMultiRects::GetBounds() {
    RebuildIfNeeded();
    if (m_allDirty) return &m_frame;
    // A clean set yields null here, so callers must test the result.
    return m_rects.empty() ? nullptr : &m_bounds;
}

// Walks each row from left to right, holding one open rectangle that grows while the neighbours
// fit. Pieces 10 to 16, 16 to 32 and 32 to 40 with equal tops and bottoms become a single 10 to
// 40. Rows are not joined, so a tall rectangle comes back as one per row.
void KLibMultiRects::Rebuild() {
    m_rects.clear();
    m_bounds = KLibRect{};
    for (std::int32_t row = 0; row < m_rows; ++row) {
        const RowSpan& span = m_rowSpans[static_cast<std::size_t>(row)];
        if (span.first > span.last) continue;
        const Cell* cells = RowCells(row);
        bool pending = false;
        KLibRect merged;
        for (std::int32_t column = span.first; column <= span.last; ++column) {
            const Cell& dirty = cells[column];
            if (!IsDirty(dirty)) {
                if (pending) Append(merged);
                pending = false;
                continue;
            }
            CheckInFrame(dirty);
            // The edges must touch exactly: a cell dirty from 2 to 10 is not joined to the next
            // one starting at 16, as that would add clean pixels.
            if (pending && dirty.left == merged.right && dirty.top == merged.top && dirty.bottom == merged.bottom) {
                merged.right = dirty.right;
                continue;
            }
            if (pending) Append(merged);
            merged = dirty;
            pending = true;
        }
        if (pending) Append(merged);
    }
    m_needsRebuild = false;
}

void KLibMultiRects::Append(const KLibRect& rect) {
    const KLibRect placed{rect.left + m_frame.left, rect.top + m_frame.top, rect.right + m_frame.left,
                          rect.bottom + m_frame.top};
    // Has to run before push_back, since the empty list marks the first rectangle, which replaces
    // the bounds instead of being united with the reset value.
    m_bounds = m_rects.empty() ? placed : Union(m_bounds, placed);
    m_rects.push_back(placed);
}
