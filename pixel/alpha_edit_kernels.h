// Edits of the alpha byte; the colour bytes are always kept.
#pragma once

#include <cstdint>

// Alpha = the low byte of value.
void SetAlphaLine(std::uint32_t* dst, int count, int value);
// Alpha = floor(a * (255 - amount) / 256), the amount clamped to 0..255.
void FadeAlphaLine(std::uint32_t* dst, int count, int amount);
// Alpha = floor(a * (255 - m) / 256) for an 8-bit coverage byte m.
void EraseMaskLine(std::uint32_t* dst, const std::uint8_t* coverage, int count);
// With o' = o + 1 above 127 (o clamped to 0..255):
// floor(a * (65535 - m * o') / 65536).
void EraseMaskOpaLine(std::uint32_t* dst, const std::uint8_t* coverage, int count, int opacity);
// Alpha = floor(a * (64 - m) / 64) for a 65-level coverage byte (above 64
// counting as 64).
void EraseMask65Line(std::uint32_t* dst, const std::uint8_t* coverage, int count);
