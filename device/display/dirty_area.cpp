/*
 * Gathers invalid rectangles into one bounding rectangle, or a mark for everything that absorbs
 * later rectangles until Clear.
 */
#include "device/display/dirty_area.h"

#include <algorithm>

void DisplayDirtyArea::Invalidate(const KLibRect* rect) {
    if (!m_dirty) {
        m_dirty = true;
        // Copied, not merged, so what m_union held before cannot widen it.
        if (rect)
            m_union = *rect;
        else
            m_allDirty = true;
        return;
    }
    if (m_allDirty) return;
    if (!rect) {
        m_allDirty = true;
        return;
    }
    m_union = {std::min(m_union.left, rect->left), std::min(m_union.top, rect->top),
               std::max(m_union.right, rect->right), std::max(m_union.bottom, rect->bottom)};
}

void DisplayDirtyArea::Clear() {
    m_dirty = false;
    m_allDirty = false;
    m_union = {};
}
