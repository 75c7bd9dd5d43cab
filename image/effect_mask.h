// The coverage mask under the image effector's outline and shadow: the
// source's silhouette widened by e pixels on every side.
#pragma once

#include <cstdint>

// Fills mask, (width + 2e) x (height + 2e) bytes with rows one after another,
// from the alpha bytes of the width x height source pixels (rows one after
// another): mask(x, y) = min(255, sum of the source alpha over the source
// pixels (u, v) with x - 2e <= u <= x and y - 2e <= v <= y), the
// (2e + 1) x (2e + 1) box centred on the mask pixel, the source sitting at
// (e, e). Running sums make the cost per byte independent of e; e = 0 copies
// the alpha bytes.
void BuildOutlineMask(const std::uint32_t* source, std::int32_t width, std::int32_t height, std::int32_t e,
                      std::uint8_t* mask);
