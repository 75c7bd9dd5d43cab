// What the display has left to present: nothing, a bounding rectangle, or
// everything.
#pragma once

#include "kernel/rect.h"

class DisplayDirtyArea {
public:
    // Null marks everything; a rectangle widens the stored one to the
    // bounding rectangle of both (empty rectangles included).
    void Invalidate(const KLibRect* rect);
    void Clear();

    bool IsDirty() const { return m_dirty; }
    bool IsAllDirty() const { return m_allDirty; }
    // The bounding rectangle; meaningful while dirty and not all dirty.
    const KLibRect& Union() const { return m_union; }

private:
    bool m_dirty = false;
    bool m_allDirty = false;
    KLibRect m_union;
};
