// One font face at one pixel size.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/wintypes.h"

struct IKFont : IUnknown {
    // Makes the font for the face (null: "ＭＳ ゴシック") at the pixel size;
    // glyphs are rasterised at the size times the factor (the engine passes 4).
    virtual HRESULT Create(std::int32_t size, const char* face, std::int32_t factor) = 0;
};
