/*
 * Lists a display's modes from SDL with each pixel format turned into a colour depth, unless a
 * test has injected a list, which then answers for any display.
 */
#include "platform/window/display_modes.h"

#include <SDL.h>

#include "platform/window/sdl_setup.h"

namespace platform {
namespace {

std::vector<DisplayModeInfo> g_testModes;

std::int32_t DepthOf(Uint32 format) {
    switch (format) {
        case SDL_PIXELFORMAT_RGB555:
        case SDL_PIXELFORMAT_BGR555:
        // SDL counts the alpha bit and gives this format 16 bits, so it is named here to come out
        // as 15.
        case SDL_PIXELFORMAT_ARGB1555:
            return 15;
        case SDL_PIXELFORMAT_RGB565:
        case SDL_PIXELFORMAT_BGR565:
            return 16;
        default:
            break;
    }
    // SDL counts 24 bits for XRGB8888 and 32 for ARGB8888; both become 32.
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(format));
    if (bits == 24 || bits == 32) return 32;
    return bits;
}

}  // namespace

std::vector<DisplayModeInfo> DisplayModes(int display) {
    if (!g_testModes.empty()) return g_testModes;
    std::vector<DisplayModeInfo> modes;
    if (!StartSdl() || !SDL_WasInit(SDL_INIT_VIDEO)) return modes;
    const int count = SDL_GetNumDisplayModes(display);
    // A failed query gives a negative count, so the loop is skipped and the list stays empty.
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        modes.push_back({mode.w, mode.h, DepthOf(mode.format), mode.refresh_rate});
    }
    return modes;
}

void SetDisplayModesForTesting(std::vector<DisplayModeInfo> modes) { g_testModes = std::move(modes); }

namespace detail {

bool AreDisplayModesInjected() { return !g_testModes.empty(); }

}  // namespace detail

}  // namespace platform
