// Small generated pictures for the transition and filter tests, and the
// scene fader's order of calls driven by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "device/display.h"
#include "image/blend_tables.h"
#include "image/klib_bg.h"
#include "kernel/ref_ptr.h"

namespace transition_test {

// A picture without alpha, every pixel 0.
inline ref_ptr<IKBg> Blank(std::int32_t width, std::int32_t height, bool hasAlpha = false) {
    static const bool tables = (InitBlendTables(), true);
    (void)tables;
    ref_ptr<IKBg> picture = ref_ptr<KLibBg>::New();
    picture->Create(width, height, hasAlpha, false);
    return picture;
}

inline std::uint32_t& At(IKBg& picture, std::int32_t x, std::int32_t y) { return picture.GetLines()[y][x]; }

// Colour ramps that differ from pixel to pixel, with a seed to tell
// pictures apart, and a few marker pixels.
inline ref_ptr<IKBg> Gradient(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    ref_ptr<IKBg> picture = Blank(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t red = (static_cast<std::uint32_t>(x) * 3 + seed * 40) & 0xFF;
            const std::uint32_t green = (static_cast<std::uint32_t>(y) * 5 + seed * 70) & 0xFF;
            const std::uint32_t blue = (static_cast<std::uint32_t>(x + y) * 7 + seed * 13) & 0xFF;
            At(*picture, x, y) = red << 16 | green << 8 | blue;
        }
    At(*picture, 0, 0) = 0xFFFFFF;
    At(*picture, width - 1, height - 1) = 0x00FF00;
    At(*picture, width / 2, height / 2) = 0xFF0000;
    return picture;
}

inline ref_ptr<IKBg> Solid(std::int32_t width, std::int32_t height, std::uint32_t colour) {
    ref_ptr<IKBg> picture = Blank(width, height);
    picture->Fill(colour, nullptr);
    return picture;
}

// The colour bytes of rows top to bottom (exclusive) equal, alpha bytes
// ignored, in pictures of one width; the first differing pixel is named.
inline ::testing::AssertionResult SameColourRows(IKBg& expected, IKBg& actual, std::int32_t top,
                                                 std::int32_t bottom) {
    const std::int32_t width = expected.GetExtent()->width;
    if (actual.GetExtent()->width != width) return ::testing::AssertionFailure() << "widths differ";
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t e = At(expected, x, y) & 0xFFFFFF;
            const std::uint32_t g = At(actual, x, y) & 0xFFFFFF;
            if (e != g)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): expected " << std::hex << e
                                                     << ", got " << g;
        }
    return ::testing::AssertionSuccess();
}

// The colour bytes of every pixel equal (alpha bytes ignored); the first
// differing pixel is named.
inline ::testing::AssertionResult SameColours(IKBg& expected, IKBg& actual) {
    const KLibSize a = *expected.GetExtent();
    const KLibSize b = *actual.GetExtent();
    if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes differ";
    return SameColourRows(expected, actual, 0, a.height);
}

// The host's calls as the scene fader makes them, up to the first drawn
// frame: Begin, Step, Restart and Step.
inline void StartByHand(IKFaderPlugin& plugin, std::uint32_t total, IKBg* old, IKBg* current) {
    plugin.Begin(total, old);
    plugin.Step(total, 16, current);
    plugin.Restart(total, old, current);
    plugin.Step(total, 0, current);
}

// Step to `elapsed`, then Draw the whole target.
inline void DrawAt(IKFaderPlugin& plugin, std::uint32_t total, std::uint32_t elapsed, IKBg& target, IKBg* current) {
    plugin.Step(total, elapsed, current);
    plugin.Draw(&target, target.GetRect(), current);
}

}  // namespace transition_test
