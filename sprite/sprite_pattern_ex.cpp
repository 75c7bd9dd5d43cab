/*
 * Chooses a cell of a pattern picture from the sprite's state words and shows it through a child
 * sprite. The constructor settles the cell for each state, the source rectangle of each cell and,
 * outside direct mode, the stretch margins. Each Exec then maps the words to a cell and passes it
 * to ShowCell. Direct mode moves the child's source rectangle; otherwise a picture is built at the
 * sprite's current size and kept until the cell or the size changes.
 */
#include "sprite/sprite_pattern_ex.h"

#include <algorithm>
#include <limits>

#include "kernel/rect.h"
#include "kernel/saturate.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"

KLibSpritePatternEx::KLibSpritePatternEx(IKBg* pattern, std::int32_t partsIndex, const std::int32_t* cells,
                                         bool directMode)
    : m_directMode(directMode) {
    m_cellIndexes.fill(-1);
    if (cells) std::copy(cells, cells + kStateCount, m_cellIndexes.begin());
    // "On" must be filled in here before the next loop falls back to it. The cells {0, 3, -1, -1,
    // -1, -1} become {0, 3, 0, 3, 0, 0 or 3 by state}: disabled off takes 0 and disabled on takes
    // 3. With null cells all stay -1, which ShowCell clamps to cell 0.
    for (const State state : {kOffFocus, kDisabledOff, kOn})
        if (m_cellIndexes[state] == -1) m_cellIndexes[state] = m_cellIndexes[kOff];
    for (const State state : {kOnFocus, kDisabledOn})
        if (m_cellIndexes[state] == -1) m_cellIndexes[state] = m_cellIndexes[kOn];

    m_source.ResetCom(pattern);
    KLibBgInfo info(pattern);
    KLibRect part;
    if (FAILED(info.GetLayerRect("%parts", partsIndex, &part))) info.GetPatternRect(0, &part);
    if (!m_directMode) ReadStretchRegion(pattern, part);

    const std::int32_t cellCount = info.GetPatternCount();
    m_cellRects.reserve(static_cast<std::size_t>(cellCount));
    for (std::int32_t i = 0; i < cellCount; ++i) {
        KLibRect cell;
        info.GetPatternRect(i, &cell);
        // Shifts the part sideways by the cell's left edge; top and bottom stay the same. A part
        // from 2 to 30 in a cell starting at 64 gives 66 to 94. The sums are made in 64 bits so
        // that they saturate instead of overflowing.
        m_cellRects.push_back(KLibRect{SaturateToInt32(static_cast<std::int64_t>(part.left) + cell.left), part.top,
                                       SaturateToInt32(static_cast<std::int64_t>(part.right) + cell.left), part.bottom});
    }

    if (SUCCEEDED(CreateSpriteBg(m_child))) {
        m_child->SetBg(pattern);
        SetSizeFrom(*m_child->GetSizePtr());
        AddChild(m_child.Get(), 0);
    }
}

KLibSpritePatternEx::~KLibSpritePatternEx() {
    m_child.Reset();
    m_currentPicture.Reset();
    m_source.Reset();
}

KLibSpriteBg* KLibSpritePatternEx::GetCellSprite() const { return m_child.Get(); }

void KLibSpritePatternEx::ReadStretchRegion(IKBg* pattern, const KLibRect& part) {
    KLibBgInfo info(pattern);
    const std::int32_t zooms = info.GetLayerCount("%zoom");
    for (std::int32_t i = 0; i < zooms; ++i) {
        KLibRect zoom;
        // The first "%zoom" rectangle lying inside the part is used; unreadable ones and those of
        // other parts are passed over.
        if (FAILED(info.GetLayerRect("%zoom", i, &zoom)) || !RectInside(zoom, part)) continue;
        const char* text = info.GetLayerOption("%zoom", i);
        const ZoomOption option = ParseZoomOption(text ? text : "");
        m_stretchEdges = option.stretchEdges;
        m_stretchMiddle = option.stretchMiddle;
        m_marginLeft = zoom.left;
        m_marginTop = zoom.top;
        // The distance from the region's right edge to the part's: 64 and 48 give 16.
        m_marginRight = SaturateToInt32(static_cast<std::int64_t>(part.right) - zoom.right);
        m_marginBottom = SaturateToInt32(static_cast<std::int64_t>(part.bottom) - zoom.bottom);
        return;
    }
    m_marginLeft = part.left;
    m_marginTop = part.top;
}

std::int32_t KLibSpritePatternEx::CellOfParts() {
    const bool on = HasPart("on");
    const bool focus = HasPart("focus");
    // "disable" outranks "on" and "off", and focus makes no difference to it.
    if (HasPart("disable")) return m_cellIndexes[on ? kDisabledOn : kDisabledOff];
    if (on) return m_cellIndexes[focus ? kOnFocus : kOn];
    if (HasPart("off")) return m_cellIndexes[focus ? kOffFocus : kOff];
    return -1;
}

void KLibSpritePatternEx::Exec() {
    KLibSpriteParts::Exec();
    // Without this test the -1 of CellOfParts would reach ShowCell, be clamped to 0 and switch to
    // the first cell. "focus" alone therefore changes nothing.
    if (!HasPart("disable") && !HasPart("on") && !HasPart("off")) return;
    ShowCell(CellOfParts());
}

void KLibSpritePatternEx::ShowCell(std::int32_t cell) {
    // Without cells the upper limit below would be -1, and std::clamp requires a range that is not
    // reversed.
    if (!m_child || m_cellRects.empty()) return;
    const std::int32_t last = static_cast<std::int32_t>(m_cellRects.size()) - 1;
    cell = std::clamp(cell, 0, last);
    const KLibRect& rect = m_cellRects[static_cast<std::size_t>(cell)];
    if (m_directMode) {
        m_child->SetSourceRect(&rect);
        m_currentCell = cell;
        return;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetSize(width, height);
    // Exec comes here each time, so the picture is rebuilt only when the cell or the sprite's size
    // differs from what it was made for.
    if (cell == m_currentCell && m_currentPicture && m_currentPicture->GetExtent()->width == width &&
        m_currentPicture->GetExtent()->height == height)
        return;
    CreateFrameBg(m_currentPicture, m_source.Get(), &rect, width, height, m_marginLeft, m_marginTop, m_marginRight,
                  m_marginBottom, m_stretchEdges, m_stretchMiddle);
    m_child->SetBg(m_currentPicture.Get());
    m_currentCell = cell;
}
