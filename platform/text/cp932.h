// Shift-JIS (code page 932) text at the edge of the engine.
// Inside the engine all text is CP932 bytes; it becomes UTF-8 only where it
// leaves for the operating system, SDL, FreeType or the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Lead byte of a double-byte character in code page 932. Fixed ranges, never
// taken from the locale.
constexpr bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that can follow a lead byte. The backslash 0x5C is one of them, so a
// 0x5C byte is a separator or an escape only where it does not end a
// double-byte character.
constexpr bool IsTrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Length (1 or 2) of the character starting at text[pos]: a lead byte counts
// as double-byte only when a trail byte really follows it, so a stray lead
// byte never swallows a blank, a quote or the end of the text.
constexpr std::size_t CharacterLength(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[pos])) &&
                   IsTrailByte(static_cast<unsigned char>(text[pos + 1]))
               ? 2
               : 1;
}

// Conversions through iconv "CP932". A sequence that cannot be converted
// becomes "?" (never dropped silently, never an exception).
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
// The same character by character, leaving out each character that CP932
// has no code for (typed and pasted text: nothing stands in for it).
std::string Utf8ToCp932Dropping(std::string_view utf8);
// UTF-16 code units, two bytes each, low byte first, without a byte-order
// mark or closing zero; a refused sequence becomes "?" (3F 00).
std::string Cp932ToUtf16Le(std::string_view cp932);

// Whole-text conversions that refuse instead of replacing: none when any
// byte does not convert (or, for UTF-16, when the text needs more than
// maxUnits code units).
std::optional<std::string> Cp932ToUtf8Exact(std::string_view cp932);
std::optional<std::u16string> Cp932ToUtf16Exact(std::string_view cp932, std::size_t maxUnits);
// UTF-16 to UTF-8; none for an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);

// The Unicode character of one Shift-JIS code (a single byte, or lead × 256 +
// trail); 0 when the code is not exactly one character that converts.
char32_t Cp932CodeToUnicode(std::uint16_t code);

}  // namespace platform
