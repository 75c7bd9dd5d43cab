// The dirty-rectangle set: rectangles added during a frame are clipped to the
// frame, cut along a grid of cells and merged per cell; reading the set
// rebuilds a short list (at most one rectangle per cell, neighbours in a row
// merged when their tops and bottoms match).
#pragma once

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
    struct Cell {
        std::uint16_t state = 0;  // 0 clean, 1 dirty
        // Bounding rectangle of everything added to the cell, relative to
        // the frame's top-left; all 0 while clean.
        KLibRect dirty;
    };

    void MarkAllDirty();
    void AddPiece(std::int32_t row, std::int32_t column, const KLibRect& piece);
    void RebuildIfNeeded();
    void Rebuild();
    void Append(const KLibRect& rect);
    // The rectangle lies inside the frame (frame-relative); a debug check.
    void CheckInFrame(const KLibRect& rect) const;

    bool m_needsRebuild = true;
    bool m_allDirty = false;
    KLibRect m_frame;
    KLibSize m_cellSize;
    std::int32_t m_columns = 0;
    std::int32_t m_rows = 0;
    std::vector<Cell> m_cells;
    // The dirty cells (indices), and how many each row has: clearing and
    // rebuilding touch only those.
    std::vector<std::int32_t> m_dirtyCells;
    std::vector<std::int32_t> m_dirtyPerRow;
    std::vector<KLibRect> m_rects;
    KLibRect m_bounds;
};

// The bounding rectangle of four corners: left and top truncated, right and
// bottom truncated plus 1.
KLibRect QuadBounds(const KLibVector3* corners);
