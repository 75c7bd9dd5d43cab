// The program's window icons, drawn by the game itself: a kettle on a round
// badge, at the size asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr std::int32_t kBigIconSize = 256;
inline constexpr std::int32_t kSmallIconSize = 32;

// The icon's pixels, size x size, 0xAARRGGBB, rows top to bottom.
std::vector<std::uint32_t> DrawGameIcon(std::int32_t size);
// A platform icon object of those pixels (the caller destroys it); null for
// a size below 1.
void* CreateGameIcon(std::int32_t size);

// The window's two icons (kBigIconSize, kSmallIconSize) drawn on a worker
// from its making on, while the program sets its window and game up; the
// exit and the owner's end wait for the worker.
class WindowIconsAhead {
public:
    WindowIconsAhead();
    ~WindowIconsAhead();
    WindowIconsAhead(const WindowIconsAhead&) = delete;
    WindowIconsAhead& operator=(const WindowIconsAhead&) = delete;

    // DrawGameIcon(size): the worker's pixels for either size, each taken
    // once; drawn now for any other size, a second take or a worker that
    // could not run.
    std::vector<std::uint32_t> Take(std::int32_t size);

private:
    struct Drawing;
    std::unique_ptr<Drawing> m_drawing;
};
// CreateGameIcon with the pixels taken from what was drawn ahead (null: drawn
// now).
void* CreateGameIcon(std::int32_t size, WindowIconsAhead* ahead);

// The jump list's icons of the three save kinds (normal, quick, automatic):
// a sheet with a coloured band, size x size, as DrawGameIcon.
enum class SaveKindIcon { Normal, Quick, Auto };
inline constexpr std::int32_t kSaveKindIconSize = 16;
std::vector<std::uint32_t> DrawSaveKindIcon(SaveKindIcon kind, std::int32_t size);
