// The common windows' pictures as PNG files carrying their info trees; each
// function gives an empty vector when the picture cannot be made.
#pragma once

#include <cstdint>
#include <vector>

namespace sample_assets {

std::vector<std::uint8_t> MakeCommonWindowPng();
std::vector<std::uint8_t> MakeYesNoWindowPng();
std::vector<std::uint8_t> MakeCommonSelectPng();
std::vector<std::uint8_t> MakeCommonButtonsPng();

}  // namespace sample_assets
