/*
 * Turns a time within a window-hiding fade into an opacity. The caller gets the length from
 * WindowHideFadeMs and passes it with the elapsed time to one of the two curves, which share one
 * cosine easing and keep no state.
 */
#include "director/engine/window_hide_fade.h"

#include <cmath>
#include <cstring>

namespace {

// The share of the way done at t of fadeMs (0 <= t < fadeMs), with the
// engine's single-precision pi.
float FadeShare(std::int32_t t, std::int32_t fadeMs) {
    constexpr float kPi = 3.141592f;
    const float r = static_cast<float>(t) / static_cast<float>(fadeMs);
    const float a = kPi - r * kPi;
    // Halfway, t = 50 of 100, the cosine is about 0 and the share about 0.5; both fades then give
    // 127, since 127.5 is truncated.
    return static_cast<float>((std::cos(static_cast<double>(a)) + 1.0) * 0.5);
}

std::uint8_t ToOpacity(float value) { return static_cast<std::uint8_t>(static_cast<std::int32_t>(value)); }

}  // namespace

std::int32_t WindowHideFadeMs(const char* screenEffect) {
    if (screenEffect && std::strcmp(screenEffect, "none") == 0) return 0;
    if (screenEffect && std::strcmp(screenEffect, "high") == 0) return 20;
    return 100;
}

std::uint8_t WindowHideFadeOut(std::int32_t t, std::int32_t fadeMs) {
    if (t < 0) return 255;
    // Also catches a fadeMs of 0, so FadeShare never divides by zero.
    if (t >= fadeMs) return 0;
    return ToOpacity((1.0f - FadeShare(t, fadeMs)) * 255.0f);
}

std::uint8_t WindowHideFadeIn(std::int32_t t, std::int32_t fadeMs) {
    if (t < 0) return 0;
    if (t >= fadeMs) return 255;
    return ToOpacity(FadeShare(t, fadeMs) * 255.0f);
}
