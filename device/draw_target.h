// A draw target: the surface the frame draws sprites into, with the set of
// its rectangles that have to be redrawn.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"
#include "sprite/sprite_draw_state.h"

struct IKBg;
struct IKMultiRects;

struct IKDrawTarget : IUnknown {
    // 1 for the 2D target. The root job draws only into targets of type 1;
    // type 2 gets the change and input passes without drawing.
    virtual std::int32_t GetType() = 0;
    // Stores the size, makes a new surface of that size and sets up the
    // dirty set's grid over it.
    virtual HRESULT SetSize(const KLibSize* size) = 0;
    virtual const KLibSize* GetSize() = 0;
    // 0xAARRGGBB; a clear colour whose alpha is 0 clears nothing.
    virtual HRESULT SetClearColor(std::uint32_t argb) = 0;
    // Fills the rectangle (null: the whole surface) with the clear colour.
    virtual HRESULT Clear(const KLibRect* rect) = 0;
    // The target's dirty set, borrowed; lives as long as the target.
    virtual IKMultiRects* GetDirtyRects() = 0;
    // The surface, borrowed; null before SetSize.
    virtual IKBg* GetSurface() = 0;
};
