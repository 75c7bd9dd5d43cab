// Measuring and cutting the Shift-JIS texts of the name dialogs without ever
// splitting a double-byte character.
#pragma once

#include <cstddef>
#include <string>

// The save name's width limit: 12 full-width or 24 half-width characters.
inline constexpr std::size_t kSaveNameWidth = 24;

// The longest prefix of at most `bytes` bytes that ends on a character
// boundary.
std::string CutAtCharacter(const std::string& text, std::size_t bytes);

// The text without single bytes outside 0x20-0x7E and 0xA1-0xDF, cut to the
// longest prefix whose width (1 for a single byte, 2 for a double-byte
// character) is at most 24.
std::string LimitSaveNameWidth(const std::string& text);
