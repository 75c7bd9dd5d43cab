// The LZSS packing of fixed-font glyphs.
#pragma once

#include <cstdint>

#include "data/buffer.h"
#include "kernel/ref_ptr.h"

// The bytes packed into a new buffer exactly as long as the packed data;
// empty when the memory cannot be had.
ref_ptr<IKBuffer> PackGlyph(const void* source, std::uint32_t length);

// The packed bytes unpacked into a new buffer of exactly `length` bytes;
// empty unless they decode, within their own bytes, to exactly that many.
ref_ptr<IKBuffer> UnpackGlyph(const void* packed, std::uint32_t packedLength, std::uint32_t length);
