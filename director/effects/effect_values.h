// Reading the texts of a continual-effect node: decimal values and the
// comma-separated integer triples of the shake, both with the engine's one
// decimal conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct IKCDBNode;

namespace klib_effects {

// The text at path ("" when absent or not a text).
std::string TextAt(IKCDBNode* node, const char* path);
// The value at path as a signed decimal: a text converted as far as it is
// numeric, an integer as it is, 0 when absent or empty.
std::int32_t DecimalAt(IKCDBNode* node, const char* path);
// Reads "a,b,c" the way C scanning reads "%d,%d,%d": each integer after
// optional blanks, each "," matched literally; reading stops at the first
// text that does not fit and the integers not read stay as they were.
// Returns how many integers were read.
int ScanIntegerTriple(std::string_view text, std::array<std::int32_t, 3>& out);

}  // namespace klib_effects
