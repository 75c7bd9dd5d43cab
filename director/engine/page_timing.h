// The timing rules of a presented page that need no director: the auto-play
// wait of a page text and the opacity of the message window while it fades.
#pragma once

#include <cstdint>

// Milliseconds that auto-play lets a page text stand, at the auto-play speed
// (-5 slow .. 5 fast; values outside are clamped). Each character adds by
// its class (single bytes, full-width signs, kana, common and rare kanji);
// the sum saturates rather than wrapping.
std::int32_t AutoWaitTime(const char* text, std::int32_t speed);

// The message window's opacity at `elapsedMs` of a fade over `totalMs`
// (elapsed clamped to 0..total): easing out while hiding, in while showing.
// The fraction is single precision; the opacity is cut toward zero.
std::uint8_t WindowFadeOpacity(bool hide, std::uint32_t elapsedMs, std::uint32_t totalMs);
