// BgInfoBlock: a picture's info entries as one sealed image (default key), as
// PGX files carry them after their header and JPEG files in APP15 segments.
//
// Plain content, little-endian: count (signed 32-bit), then per entry the
// name's length (unsigned 32-bit), the name without a closing zero, the
// data's length (unsigned 32-bit) and the data.
#pragma once

#include "data/stream.h"
#include "image/bg.h"

// Clears the picture's entries, then reads one block from the stream's
// position into them. E_FAIL when the block cannot be unsealed or does not
// hold what it declares (a negative count, a length past its end); the
// picture then has no entries.
HRESULT ReadBgInfoBlock(IKBg* picture, IKStream* stream);

// Writes the picture's entries as one block at the stream's position;
// entries without bytes to hand out are left out. True when the whole
// sealed image was written.
bool WriteBgInfoBlock(IKStream* stream, IKBg* picture);
