/*
 * Parses a printf-style key format into prefix, flags, field sizes, conversion letter and suffix,
 * then renders 64-bit hashes from those parts. Parsing walks the format once from the first "%"
 * that is not doubled, and the text on both sides must turn out to be literal. Rendering has no
 * way to report failure, so whatever it could not handle has to be refused during parsing.
 */
#include "data/archive_key_format.h"

#include <algorithm>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at `pos`; nothing when it exceeds the largest field.
std::optional<int> ReadField(std::string_view text, std::size_t& pos) {
    // An empty run gives 0 rather than nothing, so a "." without digits means precision 0, as in
    // printf.
    int value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        // Checked after each digit: value is at most 1024 before the next multiplication, so the
        // largest number computed is 10249 and the int cannot overflow.
        if (value > ArchiveKeyFormat::kLongestField) return std::nullopt;
        ++pos;
    }
    return value;
}

// Literal text with "%%" for "%": its plain form, or nothing when a lone "%"
// occurs.
std::optional<std::string> LiteralText(std::string_view text) {
    std::string plain;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] == '%') {
            if (pos + 1 >= text.size() || text[pos + 1] != '%') return std::nullopt;
            // Steps over the first "%" of the pair, so "50%%" becomes "50%".
            ++pos;
        }
        plain += text[pos];
    }
    return plain;
}

// The position of the first "%" that does not start "%%"; npos when none.
std::size_t FindConversion(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] != '%') continue;
        // Pairs are consumed from the left: in "%%%llx" the first two characters are literal and
        // position 2 is returned.
        if (pos + 1 < text.size() && text[pos + 1] == '%') {
            ++pos;
            continue;
        }
        return pos;
    }
    return std::string_view::npos;
}

std::string Digits(std::uint64_t magnitude, unsigned base, bool upper) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    // The body runs at least once, so 0 gives "0" and not an empty string. Digits come out lowest
    // first, which is why the string is reversed afterwards.
    do {
        digits += symbols[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace

std::string ArchiveKeyFormat::AdjustBase(std::string_view base) {
    std::string adjusted(base);
    // For example "&nmz" becomes "%llx": 1 off "&" and "m", 2 off "n" and "z".
    for (std::size_t i = 0; i < adjusted.size(); ++i)
        adjusted[i] = static_cast<char>(adjusted[i] - (i % 2 == 0 ? 1 : 2));
    return adjusted;
}

std::optional<ArchiveKeyFormat> ArchiveKeyFormat::FromBase(std::string_view base) {
    if (base.empty()) return std::nullopt;
    for (char c : base) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned they fail the second. The smallest accepted byte, 0x20, can be lowered by 2
        // without wrapping.
        if (c < 0x20 || c > 0x7E) return std::nullopt;
    }
    return Parse(AdjustBase(base));
}

std::optional<ArchiveKeyFormat> ArchiveKeyFormat::Parse(std::string_view format) {
    const std::size_t start = FindConversion(format);
    if (start == std::string_view::npos) return std::nullopt;

    ArchiveKeyFormat parsed;
    std::size_t pos = start + 1;
    // Flags may repeat and come in any order. A leading "0" is taken here and never as part of the
    // width: "%016llx" sets zero padding and width 16.
    for (; pos < format.size(); ++pos) {
        const char c = format[pos];
        if (c == '-') {
            parsed.m_leftAlign = true;
        } else if (c == '+') {
            parsed.m_plusSign = true;
        } else if (c == ' ') {
            parsed.m_spaceSign = true;
        } else if (c == '#') {
            parsed.m_alternate = true;
        } else if (c == '0') {
            parsed.m_zeroPad = true;
        } else {
            break;
        }
    }
    if (pos < format.size() && IsDigit(format[pos])) {
        const std::optional<int> width = ReadField(format, pos);
        if (!width) return std::nullopt;
        parsed.m_width = *width;
    }
    if (pos < format.size() && format[pos] == '.') {
        ++pos;
        const std::optional<int> precision = ReadField(format, pos);
        if (!precision) return std::nullopt;
        parsed.m_precision = *precision;
    }
    // pos is at most the size here, so substr cannot throw; an empty rest falls through to the
    // refusal.
    const std::string_view rest = format.substr(pos);
    std::size_t lengthSize = 0;
    if (rest.starts_with("ll")) {
        lengthSize = 2;
    } else if (rest.starts_with("I64")) {
        lengthSize = 3;
    } else if (rest.starts_with("j")) {
        lengthSize = 1;
    } else {
        return std::nullopt;
    }
    pos += lengthSize;
    if (pos >= format.size()) return std::nullopt;
    const char conversion = format[pos];
    if (std::string_view("diuoxX").find(conversion) == std::string_view::npos) return std::nullopt;
    parsed.m_conversion = conversion;

    const std::optional<std::string> prefix = LiteralText(format.substr(0, start));
    // Only the suffix can be refused: the prefix ends at the first undoubled "%", so each "%" in
    // it is paired.
    const std::optional<std::string> suffix = LiteralText(format.substr(pos + 1));
    if (!prefix || !suffix) return std::nullopt;  // a second conversion, or a stray "%"
    parsed.m_prefix = *prefix;
    parsed.m_suffix = *suffix;
    return parsed;
}

std::string ArchiveKeyFormat::Format(std::uint64_t value) const {
    return m_prefix + FormatNumber(value) + m_suffix;
}

std::string ArchiveKeyFormat::FormatNumber(std::uint64_t value) const {
    const bool isSigned = m_conversion == 'd' || m_conversion == 'i';
    const bool negative = isSigned && static_cast<std::int64_t>(value) < 0;
    // Unsigned negation wraps, so the most negative value gives its magnitude 2^63, where negating
    // it as a signed number would overflow.
    const std::uint64_t magnitude = negative ? 0 - value : value;
    const unsigned base = m_conversion == 'o' ? 8 : (m_conversion == 'x' || m_conversion == 'X') ? 16 : 10;

    std::string digits = Digits(magnitude, base, m_conversion == 'X');
    // Precision 0 prints a zero as no digits at all; sign and width still apply.
    if (m_precision == 0 && magnitude == 0) digits.clear();
    // Precision is a minimum digit count: 5 with precision 3 gives "005". The sign test must come
    // before the cast, which would turn -1 into a huge size.
    if (m_precision > 0 && digits.size() < static_cast<std::size_t>(m_precision))
        digits.insert(0, static_cast<std::size_t>(m_precision) - digits.size(), '0');
    // Must follow the precision step, whose zeros count: octal 8 with precision 3 is already "010"
    // and gets no further zero, while digits cleared above become "0".
    if (m_alternate && m_conversion == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');

    std::string_view lead;
    if (isSigned) {
        if (negative) {
            lead = "-";
        } else if (m_plusSign) {
            lead = "+";
        } else if (m_spaceSign) {
            lead = " ";
        }
    } else if (m_alternate && magnitude != 0 && base == 16) {
        lead = m_conversion == 'X' ? "0X" : "0x";
    }

    std::string text;
    const std::size_t length = lead.size() + digits.size();
    const std::size_t width = m_width > 0 ? static_cast<std::size_t>(m_width) : 0;
    // Guards the unsigned subtraction, which would wrap when the text is longer than the width.
    const std::size_t fill = width > length ? width - length : 0;
    // Left alignment wins over zero padding. With width 6, -42 becomes "-42   ", "-00042" or "
    // -42" in the three branches; zeros go between sign and digits, spaces outside both.
    if (m_leftAlign) {
        text.append(lead).append(digits).append(fill, ' ');
    } else if (m_zeroPad && m_precision < 0) {
        // Zeros pad only without a precision, as for every integer conversion.
        text.append(lead).append(fill, '0').append(digits);
    } else {
        text.append(fill, ' ').append(lead).append(digits);
    }
    return text;
}
