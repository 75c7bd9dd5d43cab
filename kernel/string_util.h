// String and formatting utilities over Shift-JIS byte strings.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// printf-style formatting into a new string of exactly the needed length.
// The format is always the caller's own literal: outside text goes in as an
// argument of "%s", never as the format.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);

class FormattedString : public std::string {
public:
    explicit FormattedString(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Cuts spaces, tabs, CR, LF and form feeds off both ends; the full-width space
// and the vertical tab stay.
std::string TrimString(const std::string& text);

// Splits at every occurrence of the delimiter word, walking whole characters,
// so a double-byte character whose trail byte equals the delimiter never
// splits. An empty text gives one empty token, a delimiter at the very end adds
// no empty token, an empty delimiter never splits. With dropSpaces every ASCII
// space is left out of the tokens, also inside them. A null text is empty.
std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter, bool dropSpaces);
std::vector<std::string> SplitString(const char* text, const std::string& delimiter, bool dropSpaces);
// Splits as SplitString and calls `function` with each token in order; the
// number of tokens.
std::size_t SplitForEach(const std::string& text, const std::string& delimiter, bool dropSpaces,
                         const std::function<void(const std::string&)>& function);

// "1023 B", "1.00 KB", "10.0 KB", ... up to TB: two decimals below 10.0 of the
// unit, one from there on.
std::string FormatByteSize(std::uint64_t count);

// The engine's decimal conversion (settings-tree texts, table cells, script
// values): leading blanks (space, tab to CR), an optional sign, digits up to
// the first other character; 0 without digits; clamped to the signed 32-bit
// range.
std::int32_t DecimalValue(std::string_view text);
