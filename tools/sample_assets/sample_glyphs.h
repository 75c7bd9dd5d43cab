// The fonts' glyph pictures: the emotion marks and the doubled dash that the
// text and history fonts draw for the message filter's private codes, and
// the default font's heart. A glyph picture carries the shape's coverage in
// its alpha; the marks are white. Each function gives an empty vector when
// the picture cannot be made.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

// An emotion mark `size` pixels square, or the dash (kDashGlyph) twice as
// wide.
std::vector<std::uint8_t> MakeGaijiPng(std::int32_t size, const GaijiGlyph& glyph);

// "parts/font/heart32.png": a heart, kHeartSize square, in kHeartColour.
std::vector<std::uint8_t> MakeHeartPng();

}  // namespace sample_assets
