// A set of dirty rectangles merged on a fixed grid: what changed this frame
// and has to be redrawn and presented.
#pragma once

#include <cstdint>

#include "kernel/guid.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"
#include "sprite/sprite_draw_state.h"

// Class identifier under which KLibMultiRects is made through the interface
// manager (the root job makes its frame, current and previous sets so).
inline constexpr CLSID CLSID_KLibMultiRects = ParseGuid("{3F576421-F3AC-48B5-80CF-169EE6D36B3C}");

struct IKMultiRects : IUnknown {
    // Every cell clean; the set no longer counts as all dirty.
    virtual void Clear() = 0;
    // Null marks the whole frame dirty; a rectangle is clipped to the frame
    // and cut along the grid.
    virtual void AddRect(const KLibRect* rect) = 0;
    // Every rectangle of the other set (its frame while it is all dirty).
    virtual void AddFrom(IKMultiRects* other) = 0;
    // The bounding rectangle of four corners.
    virtual void AddQuad(const KLibVector3* corners) = 0;
    // The screen area of a sprite's world state; nothing when invisible.
    virtual void AddDrawState(const KLibSpriteDrawState* state) = 0;
    // Number of merged rectangles; 1 while all dirty.
    virtual std::int32_t Count() = 0;
    // The merged rectangles (the frame while all dirty); Count() of them.
    virtual const KLibRect* GetRects() = 0;
    // Bounding rectangle of the set, null when it is empty.
    virtual const KLibRect* GetBounds() = 0;
    // The area covered and the cell size of the merge grid.
    virtual void SetupGrid(const KLibRect* frame, const KLibSize* cellSize) = 0;
};
