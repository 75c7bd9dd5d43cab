// The dirty-rectangle set: rectangles added during a frame are clipped to the
// frame, cut along a grid of cells and merged per cell; reading the set
// rebuilds a short list (at most one rectangle per cell, neighbours in a row
// merged when their tops and bottoms match).
#pragma once

#include <cassert>
#include <climits>
#include <cassert>
#include <climits>
#include <cstdint>
#include <vector>

#include "device/multi_rects.h"

class KLibMultiRects final : public KLibCounted<IKMultiRects> {
public:
    // Room for this many rectangles is reserved, so rebuilding does not
    // allocate in ordinary frames.
    static constexpr std::size_t kReservedRects = 10000;

    KLibMultiRects();
    ~KLibMultiRects() override;

    void Clear() override;
    void AddRect(const KLibRect* rect) override;
    void AddFrom(IKMultiRects* other) override;
    void AddQuad(const KLibVector3* corners) override;
    // The drawn box of the state (position less offset, with its size), or
    // its quad's bounding rectangle, cut by its clip.
    void AddDrawState(const KLibSpriteDrawState* state) override;
    std::int32_t Count() override;
    const KLibRect* GetRects() override;
    const KLibRect* GetBounds() override;
    // Resets every cell; the set stays all dirty if it was.
    void SetupGrid(const KLibRect* frame, const KLibSize* cellSize) override;

    // For tests.
    std::int32_t GetColumns() const { return m_columns; }
    std::int32_t GetRows() const { return m_rows; }
    bool IsAllDirty() const { return m_allDirty; }

private:
    // A cell's dirty rectangle: the bounding rectangle of everything added
    // to the cell, relative to the frame's top-left. A clean cell holds an
    // inverted rectangle, which the first piece replaces.
    using Cell = KLibRect;
    static constexpr Cell kCleanCell{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    static bool IsDirty(const Cell& cell) { return cell.left < cell.right; }

    // The columns of a row that may be dirty, first to last; first > last
    // while the row is clean.
    struct RowSpan {
        std::int32_t first = INT32_MAX;
        std::int32_t last = INT32_MIN;
    };

    void MarkAllDirty();
    // Adds the pieces of one grid row: columns first to last, the first
    // starting at x0, the last ending at x1, all from top to bottom.
    void AddRowPieces(std::int32_t row, std::int32_t firstColumn, std::int32_t lastColumn, std::int32_t x0,
                      std::int32_t x1, std::int32_t top, std::int32_t bottom);
    Cell* RowCells(std::int32_t row) {
        return &m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns)];
    }
    void RebuildIfNeeded();
    void Rebuild();
    void Append(const KLibRect& rect);
    // The rectangle lies inside the frame (frame-relative); a debug check.
    void CheckInFrame([[maybe_unused]] const KLibRect& rect) const {
        assert(rect.left >= 0 && rect.top >= 0);
        assert(rect.right <= m_frame.right - m_frame.left && rect.bottom <= m_frame.bottom - m_frame.top);
    }

    bool m_needsRebuild = true;
    bool m_allDirty = false;
    KLibRect m_frame;
    KLibSize m_cellSize;
    std::int32_t m_columns = 0;
    std::int32_t m_rows = 0;
    std::vector<Cell> m_cells;
    // Clearing and rebuilding touch only these columns of each row.
    std::vector<RowSpan> m_rowSpans;
    std::vector<KLibRect> m_rects;
    KLibRect m_bounds;
};

// The bounding rectangle of four corners: left and top truncated, right and
// bottom truncated plus 1.
KLibRect QuadBounds(const KLibVector3* corners);
