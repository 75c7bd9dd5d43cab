// A parts sprite that shows one cell of a pattern picture chosen from its
// state words: cut straight from the picture (direct mode), or rebuilt at the
// sprite's current size with the picture's "%zoom" stretch region.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "sprite/sprite_parts.h"

class KLibSpriteBg;

class KLibSpritePatternEx : public KLibSpriteParts {
public:
    // The cells, in this order: off, on, off + focus, on + focus, disabled
    // off, disabled on. -1 falls back: off + focus, disabled off and on to
    // off; then on + focus and disabled on to on.
    enum State : std::int32_t { kOff, kOn, kOffFocus, kOnFocus, kDisabledOff, kDisabledOn, kStateCount };
    using CellIndexes = std::array<std::int32_t, kStateCount>;

    // The part of each cell is the "%parts" layer rectangle of that index (or
    // pattern cell 0), moved along the pattern's cells.
    KLibSpritePatternEx(IKBg* pattern, std::int32_t partsIndex, const std::int32_t* cells, bool directMode);
    ~KLibSpritePatternEx() override;

    // Follows the state words: shows the cell of the first matching state of
    // disable, on, off (with focus); none of them leaves the cell.
    void Exec() override;

    // An index outside the cells is clamped into them.
    void ShowCell(std::int32_t cell);

    // For tests and owners.
    KLibSpriteBg* GetCellSprite() const;
    const CellIndexes& GetCellIndexes() const { return m_cellIndexes; }
    const std::vector<KLibRect>& GetCellRects() const { return m_cellRects; }
    std::int32_t GetCurrentCell() const { return m_currentCell; }
    IKBg* GetCurrentPicture() const { return m_currentPicture.Get(); }
    KLibRect GetMargins() const { return KLibRect{m_marginLeft, m_marginTop, m_marginRight, m_marginBottom}; }
    bool GetStretchEdges() const { return m_stretchEdges; }
    bool GetStretchMiddle() const { return m_stretchMiddle; }

private:
    // The cell index of the state words, or -1 when none is recognised.
    std::int32_t CellOfParts();
    void ReadStretchRegion(IKBg* pattern, const KLibRect& part);

    bool m_directMode = false;
    CellIndexes m_cellIndexes{};
    ref_ptr<IKBg> m_source;
    ref_ptr<IKBg> m_currentPicture;
    ref_ptr<KLibSpriteBg> m_child;
    std::vector<KLibRect> m_cellRects;
    bool m_stretchEdges = true;
    bool m_stretchMiddle = true;
    std::int32_t m_marginLeft = 0;
    std::int32_t m_marginTop = 0;
    std::int32_t m_marginRight = 0;
    std::int32_t m_marginBottom = 0;
    std::int32_t m_currentCell = -1;
};
