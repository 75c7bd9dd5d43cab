/*
 * Creates, checks and destroys icons kept as 32-bit ARGB pixels, and hands them to SDL as window
 * icons. A handle is the address of a heap object recorded in a mutex-guarded set; destroying and
 * showing look it up there before they touch the object.
 */
#include "platform/desktop/icon.h"

#include <SDL.h>

#include <mutex>
#include <set>
#include <vector>

#include "platform/window/window_internal.h"

namespace platform {

struct IconObject {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

namespace {

// Live icons, so that a stale handle is refused rather than read.
struct Icons {
    std::mutex mutex;
    std::set<IconObject*> live;
};

// Built on first use, so it is ready even for a call made during static initialisation.
Icons& TheIcons() {
    static Icons icons;
    return icons;
}

constexpr std::int32_t kLargestIconSide = 1024;

}  // namespace

HICON CreateIconFromPixels(std::int32_t width, std::int32_t height, const std::uint32_t* pixels) {
    // Checking the sides first bounds the copy below to 1024 * 1024 pixels.
    if (!pixels || width <= 0 || height <= 0 || width > kLargestIconSide || height > kLargestIconSide)
        return nullptr;
    auto* icon = new IconObject;
    icon->width = width;
    icon->height = height;
    icon->pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Icons& icons = TheIcons();
    std::lock_guard lock(icons.mutex);
    icons.live.insert(icon);
    return icon;
}

bool DestroyIcon(HICON icon) {
    {
        Icons& icons = TheIcons();
        std::lock_guard lock(icons.mutex);
        // The erase decides who deletes: of two threads destroying the same icon, only one gets
        // past it.
        if (icons.live.erase(icon) == 0) return false;
    }
    delete icon;
    return true;
}

HICON LoadGenericApplicationIcon() {
    // A grey window with a blue title bar on a transparent ground.
    static HICON const icon = [] {
        constexpr std::int32_t kSide = 32;
        std::vector<std::uint32_t> pixels(kSide * kSide, 0);
        for (std::int32_t y = 3; y < 29; ++y)
            for (std::int32_t x = 2; x < 30; ++x) {
                const bool edge = x == 2 || x == 29 || y == 3 || y == 28;
                // The frame is tested first, so the title bar fills rows 4 to 8 and the body rows
                // 9 to 27.
                pixels[static_cast<std::size_t>(y * kSide + x)] = edge ? 0xFF404040u : y < 9 ? 0xFF2F5FA8u : 0xFFE8E8E8u;
            }
        return CreateIconFromPixels(kSide, kSide, pixels.data());
    }();
    return icon;
}

namespace detail {

void ShowIconOn(SDL_Window* window, HICON icon) {
    Icons& icons = TheIcons();
    std::lock_guard lock(icons.mutex);
    if (!window || !icons.live.contains(icon)) return;
    // The surface borrows the icon's pixels, so the lock is held until it is freed; DestroyIcon
    // cannot delete them meanwhile. The pitch is in bytes: 32 pixels make 128.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->width, icon->height, 32,
                                                              icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace detail
}  // namespace platform
