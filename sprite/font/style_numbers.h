// Numbers in font-set texts and font description files, read the way the C
// library's atoi and "%x" read them, without their undefined corners.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Leading blanks, an optional sign and the digits that follow, clamped to
// the 32-bit range; 0 when no digit follows.
std::int32_t ReadDecimal(std::string_view text);

// Leading blanks, an optional sign, an optional "0x" and the hexadecimal
// digits that follow, kept to their low 32 bits; nothing when no digit
// follows.
std::optional<std::uint32_t> ReadHex(std::string_view text);
