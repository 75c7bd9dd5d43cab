/*
 * Computes two timings from plain values, with no state kept between calls: the auto-play wait, a
 * base time plus a cost for each character, and the message window's opacity during a fade.
 */
#include "director/engine/page_timing.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/text/cp932.h"

namespace {

struct CharacterCosts {
    std::int64_t ascii;
    std::int64_t sign;
    std::int64_t kana;
    std::int64_t kanji;
    std::int64_t rareKanji;
};

// At speed 0 the costs are 90 ms for a single byte, 50 for a sign, 40 for kana, 70 for kanji and
// 140 for rare kanji.
CharacterCosts CostsAt(std::int32_t speed) {
    const std::int64_t a = 5 * (speed + 8);
    const std::int64_t b = 5 * (speed + 10);
    return {a + b, b, a, 10 * (speed + 7), 10 * (speed + 14)};
}

std::int64_t CostOf(std::uint32_t code, const CharacterCosts& costs) {
    if (code < 0xFF) return costs.ascii;
    if (code < 0x824F) return costs.sign;
    if (code < 0x829E) return costs.kana;
    if (code < 0x939E) return costs.kanji;
    return costs.rareKanji;
}

}  // namespace

std::int32_t AutoWaitTime(const char* text, std::int32_t speed) {
    speed = std::clamp(speed, -5, 5);
    const CharacterCosts costs = CostsAt(speed);
    const std::int64_t base = 1700 + 300 * static_cast<std::int64_t>(speed);
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t total = 0;
    const std::string_view view = text ? std::string_view(text) : std::string_view();
    for (std::size_t pos = 0; pos < view.size();) {
        const std::size_t length = platform::CharacterLength(view, pos);
        const auto lead = static_cast<unsigned char>(view[pos]);
        const std::uint32_t code =
            length == 2 ? lead * 256u + static_cast<unsigned char>(view[pos + 1]) : static_cast<std::uint32_t>(lead);
        // Capping at the maximum less the base leaves room for the base added on return, so the
        // result fits 32 bits. Null or empty text gives the base alone.
        total = std::min(total + CostOf(code, costs), kMax - base);
        pos += length;
    }
    return static_cast<std::int32_t>(total + base);
}

std::uint8_t WindowFadeOpacity(bool hide, std::uint32_t elapsedMs, std::uint32_t totalMs) {
    // A fade of no length jumps to its end state, which also keeps the division below from a zero
    // total.
    if (totalMs == 0) return hide ? 0 : 255;
    const float p = static_cast<float>(std::min(elapsedMs, totalMs)) / static_cast<float>(totalMs);
    // Halfway through, the rest is 0.25: hiding gives 63 and showing 191.
    const float rest = (1.0f - p) * (1.0f - p);
    const float level = hide ? rest : 1.0f - rest;
    return static_cast<std::uint8_t>(255.0f * level);
}
