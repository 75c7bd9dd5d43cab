// Icons: platform objects holding 32-bit pixels (0xAARRGGBB, rows top to
// bottom), what WM_SETICON hands the window.
#pragma once

#include <cstdint>

#include "platform/window/native_window.h"

namespace platform {

// Copies the pixels. Null for an empty size or no pixels.
HICON CreateIconFromPixels(std::int32_t width, std::int32_t height, const std::uint32_t* pixels);
// False for an icon that does not exist (or was destroyed).
bool DestroyIcon(HICON icon);

// The system's generic application icon (LoadIconA with IDI_APPLICATION):
// a plain window picture of ours, made once and shared; never destroy it.
HICON LoadGenericApplicationIcon();

}  // namespace platform
