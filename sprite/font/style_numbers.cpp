/*
 * Reads a decimal or hexadecimal number from the start of a text and ignores what follows it. Both
 * readers first skip blanks and a sign, then take digits while keeping the running value bounded,
 * so digit strings of any length are read without overflow.
 */
#include "sprite/font/style_numbers.h"

#include <cstdint>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips blanks and a sign; true for a minus.
bool SkipBlanksAndSign(std::string_view text, std::size_t& position) {
    while (position < text.size() && IsBlank(text[position])) ++position;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) return text[position++] == '-';
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::int32_t ReadDecimal(std::string_view text) {
    std::size_t position = 0;
    const bool negative = SkipBlanksAndSign(text, position);
    std::int64_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        value = value * 10 + (text[position] - '0');
        // Clamped at each digit so the 64-bit value cannot overflow. The bound is one above
        // INT32_MAX because its negative, -2147483648, still fits; a positive value is lowered to
        // 2147483647 below.
        if (value > INT64_C(0x80000000)) value = INT64_C(0x80000000);
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<std::int32_t>(value);
}

std::optional<std::uint32_t> ReadHex(std::string_view text) {
    std::size_t position = 0;
    const bool negative = SkipBlanksAndSign(text, position);
    const std::string_view prefix = text.substr(position, 2);
    // The prefix counts only when a hex digit follows. "0xg" is thus read as the digit 0, ending
    // at the "x", and not as missing.
    if ((prefix == "0x" || prefix == "0X") && position + 2 < text.size() && HexDigit(text[position + 2]) >= 0)
        position += 2;
    std::uint64_t value = 0;
    bool any = false;
    for (; position < text.size() && HexDigit(text[position]) >= 0; ++position) {
        any = true;
        value = (value << 4) | static_cast<std::uint64_t>(HexDigit(text[position]));
        value &= 0xFFFFFFFFu;
    }
    if (!any) return std::nullopt;
    // Negated within 32 bits: "-1" gives 0xFFFFFFFF.
    if (negative) value = (~value + 1) & 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}
