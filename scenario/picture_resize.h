// The one picture operation the player needs from the image library:
// resizing a picture into another of a given size (the thumbnails of the
// page-state ring). The engine's class table sets it; until then, and in
// tests that set none, thumbnails are drawn with the picture's own scaled
// blit.
#pragma once

#include "image/bg.h"
#include "platform/system/wintypes.h"

namespace klib_scenario {

// Resizes the source into the whole target.
using PictureResize = HRESULT (*)(IKBg* source, IKBg* target);

void SetPictureResize(PictureResize resize);
PictureResize GetPictureResize();

}  // namespace klib_scenario
