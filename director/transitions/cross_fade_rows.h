// The cross-fade's per-pixel blend. For every byte of a pixel (blue, green,
// red, alpha) with the old picture's weight W (0 .. 32640):
//   d = old - new, t = floor(d * W / 65536), out = new + 2t clamped to 0..255.
// The SSE2 rows compute exactly what the portable rows compute.
#pragma once

#include <cstdint>

namespace cross_fade {

// Every pixel with the one weight.
void BlendRowPortable(const std::uint32_t* old, const std::uint32_t* now, std::uint32_t* out, std::int32_t count,
                      std::uint16_t weight);
// Each pixel with the weight table[rule byte].
void BlendRuleRowPortable(const std::uint32_t* old, const std::uint32_t* now, const std::uint8_t* rule,
                          const std::uint16_t* table, std::uint32_t* out, std::int32_t count);

// The same, four pixels at a time; false when this build has no SSE2
// (the rows are then not written).
bool BlendRowSse2(const std::uint32_t* old, const std::uint32_t* now, std::uint32_t* out, std::int32_t count,
                  std::uint16_t weight);
bool BlendRuleRowSse2(const std::uint32_t* old, const std::uint32_t* now, const std::uint8_t* rule,
                      const std::uint16_t* table, std::uint32_t* out, std::int32_t count);

// The fastest rows the processor and the engine's options allow.
void BlendRow(const std::uint32_t* old, const std::uint32_t* now, std::uint32_t* out, std::int32_t count,
              std::uint16_t weight);
void BlendRuleRow(const std::uint32_t* old, const std::uint32_t* now, const std::uint8_t* rule,
                  const std::uint16_t* table, std::uint32_t* out, std::int32_t count);

}  // namespace cross_fade
