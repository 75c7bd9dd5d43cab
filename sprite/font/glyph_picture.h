// Glyph pictures: white pixels with the coverage in alpha.
#pragma once

#include <cstdint>

#include "data/buffer.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"

// A new picture with alpha, all pixels 0, made through the interface
// manager; empty when it cannot be made.
ref_ptr<IKBg> CreateGlyphPicture(std::int32_t width, std::int32_t height);

// The picture made from width × height coverage bytes (rows of width bytes):
// every pixel coverage × 2^24 + 0xFFFFFF. Empty when it cannot be made.
ref_ptr<IKBg> CoveragePicture(const std::uint8_t* coverage, std::int32_t width, std::int32_t height);

// A new buffer holding the alpha byte of every pixel, rows in order; empty
// for a picture without pixels.
ref_ptr<IKBuffer> AlphaBytesOf(IKBg* picture);
