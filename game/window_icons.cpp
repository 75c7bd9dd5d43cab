/*
 * Draws the program's icons as plain pixel arrays and turns them into platform icon objects. Each
 * pixel is mapped onto a 64-unit design square and coloured by simple shape tests there, so one
 * set of shapes serves every size. WindowIconsAhead runs the same drawing on a worker for the two
 * window sizes, and CreateGameIcon either takes those pixels or draws on the spot. The save kind
 * icons use the same mapping with shapes of their own.
 */
#include "game/window_icons.h"

#include <future>
#include <system_error>
#include <utility>

#include "platform/system/exit_hold.h"
#include "platform/desktop/icon.h"

namespace {

constexpr std::uint32_t kBadge = 0xFF2E7D6Bu;
constexpr std::uint32_t kBadgeRim = 0xFFF2E6C8u;
constexpr std::uint32_t kKettle = 0xFFF7F3EAu;
constexpr std::uint32_t kLid = 0xFFE0A93Bu;

// Coordinates on a design square of 64 units, so every size draws the same
// picture; x and y are pixel centres scaled onto it.
struct Design {
    std::int64_t size;
    // This is (px + 0.5) * 64 / size in whole numbers, rounded down. At size 32, pixel 0 lands on
    // 1 and pixel 31 on 63; at size 256 they run from 0 to 63 as well.
    std::int64_t X(std::int32_t px) const { return (2 * px + 1) * 64 / (2 * size); }
};

bool InDisc(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy, std::int64_t r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The tests go from the outside in: beyond radius 31 the pixel is fully transparent, from there to
// 28 it is rim, and only inside that do the kettle's parts count.
std::uint32_t ColourAt(std::int64_t x, std::int64_t y) {
    if (!InDisc(x, y, 32, 32, 31)) return 0;
    if (!InDisc(x, y, 32, 32, 28)) return kBadgeRim;
    const bool body = InDisc(x, y, 32, 38, 14) && y >= 28;
    const bool lid = InDisc(x, y, 32, 26, 5) && y <= 27;
    // The last condition slants the spout's right edge: at y = 34 it reaches x = 52, at y = 40
    // only x = 46.
    const bool spout = y >= 30 && y <= 40 && x >= 44 && x <= 52 && (x - 44) <= (40 - y) + 2;
    const bool handle = y >= 18 && y <= 22 && x >= 24 && x <= 40;
    if (lid || handle) return kLid;
    if (body || spout) return kKettle;
    return kBadge;
}

}  // namespace

std::vector<std::uint32_t> DrawGameIcon(std::int32_t size) {
    if (size < 1) return {};
    const Design design{size};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (std::int32_t y = 0; y < size; ++y)
        for (std::int32_t x = 0; x < size; ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] =
                ColourAt(design.X(x), design.X(y));
    return pixels;
}

void* CreateGameIcon(std::int32_t size) { return CreateGameIcon(size, nullptr); }

void* CreateGameIcon(std::int32_t size, WindowIconsAhead* ahead) {
    const std::vector<std::uint32_t> pixels = ahead ? ahead->Take(size) : DrawGameIcon(size);
    // A size below 1 gives no pixels by either way, and so a null icon.
    if (pixels.empty()) return nullptr;
    return platform::CreateIconFromPixels(size, size, pixels.data());
}

struct WindowIconsAhead::Drawing {
    using Pixels = std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>;
    std::future<Pixels> worker;
    Pixels drawn;
    // A picture is moved out when taken, which leaves its vector without pixels to give; these
    // flags send a second take to a fresh drawing.
    bool bigTaken = false;
    bool smallTaken = false;
};

WindowIconsAhead::WindowIconsAhead() : m_drawing(std::make_unique<Drawing>()) {
    try {
        // The async policy forces a real thread. A deferred task would not start until the first
        // take, and nothing would be drawn ahead.
        m_drawing->worker = std::async(std::launch::async, platform::HoldExitDuring([] {
                                           return Drawing::Pixels(DrawGameIcon(kBigIconSize),
                                                                  DrawGameIcon(kSmallIconSize));
                                       }));
    } catch (const std::system_error&) {
        // No thread to be had: each take draws its icon.
        m_drawing->bigTaken = m_drawing->smallTaken = true;
    }
}

// The future waits for the worker as it goes.
WindowIconsAhead::~WindowIconsAhead() = default;

// The first take of either size waits for the worker and stores both pictures. That get() empties
// the future, so the take of the other size finds it invalid and goes straight to the stored
// result. Nothing here locks, so takes must not overlap.
std::vector<std::uint32_t> WindowIconsAhead::Take(std::int32_t size) {
    Drawing& drawing = *m_drawing;
    const bool big = size == kBigIconSize;
    bool& taken = big ? drawing.bigTaken : drawing.smallTaken;
    // For a size that is neither of the two, the reference above is bound to the small flag, but
    // this return comes before it is set.
    if ((!big && size != kSmallIconSize) || taken) return DrawGameIcon(size);
    taken = true;
    if (drawing.worker.valid()) drawing.drawn = drawing.worker.get();
    return std::move(big ? drawing.drawn.first : drawing.drawn.second);
}

std::vector<std::uint32_t> DrawSaveKindIcon(SaveKindIcon kind, std::int32_t size) {
    if (size < 1) return {};
    const std::uint32_t band = kind == SaveKindIcon::Normal  ? 0xFF3A6EA5u
                               : kind == SaveKindIcon::Quick ? 0xFFE08A2Eu
                                                             : 0xFF3F9A5Bu;
    const Design design{size};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (std::int32_t y = 0; y < size; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
            const std::int64_t u = design.X(x);
            const std::int64_t v = design.X(y);
            std::uint32_t colour = 0;
            // The sheet covers 8 ... 55 across and 4 ... 59 down, its top 16 units being the band.
            // At size 16 that is columns 2 to 13 and rows 1 to 14, with the band on rows 1 to 4.
            if (u >= 8 && u < 56 && v >= 4 && v < 60) colour = (v < 20) ? band : kKettle;
            // Only the part below the band gets an outline, at its left, right and bottom; at size
            // 16 each edge is one pixel wide.
            if (colour == kKettle && (u < 12 || u >= 52 || v >= 56)) colour = kBadge;
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] = colour;
        }
    }
    return pixels;
}
