/*
 * Converts between table text and numbers without consulting the locale. Reading a real first
 * measures the longest valid prefix by hand, then passes just that span, without its sign, to
 * std::from_chars. A range error there does not say in which direction the value went, so the
 * decimal magnitude of the span decides between infinity and zero. The sign is applied last, to
 * whichever value came out.
 */
#include "data/csv_read_number.h"

#include <charconv>
#include <limits>
#include <string>

#include "kernel/numeric.h"

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the index of the first non-blank, or the text's size when there is none.
std::size_t SkipBlanks(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    return pos;
}

std::size_t SkipDigits(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    return pos;
}

// The power of ten of the first significant digit of a real's span (digits,
// optional point, optional exponent), for telling an overflow from an
// underflow.
long long DecimalMagnitude(std::string_view digits, std::string_view exponent) {
    long long magnitude = 0;
    bool seenPoint = false;
    long long integerDigits = 0;
    long long leadingFractionZeros = 0;
    bool significant = false;
    for (char c : digits) {
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        if (!seenPoint) {
            // Zeros before the first significant digit do not count: "007" has one integer digit.
            if (significant || c != '0') {
                significant = true;
                ++integerDigits;
            }
        } else if (!significant) {
            if (c != '0') significant = true; else ++leadingFractionZeros;
        }
    }
    // "12.5" gives 2, "0.5" gives 0 and "0.005" gives -2; the exponent is then added.
    magnitude = integerDigits > 0 ? integerDigits : -leadingFractionZeros;
    long long exponentValue = 0;
    bool negative = false;
    std::size_t pos = 0;
    if (pos < exponent.size() && (exponent[pos] == '+' || exponent[pos] == '-')) negative = exponent[pos++] == '-';
    for (; pos < exponent.size(); ++pos) {
        exponentValue = exponentValue * 10 + (exponent[pos] - '0');
        // Stopping here also keeps the product from overflowing: the value is at most 10000000009
        // when the loop ends.
        if (exponentValue > 1000000000) break;  // far past any double already
    }
    return magnitude + (negative ? -exponentValue : exponentValue);
}

}  // namespace


double TableRealValue(std::string_view text) {
    std::size_t pos = SkipBlanks(text);
    bool negative = false;
    // The sign is consumed here because from_chars does not accept a leading plus.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t mantissaStart = pos;
    const std::size_t integerEnd = SkipDigits(text, pos);
    std::size_t mantissaEnd = integerEnd;
    bool anyDigit = integerEnd > mantissaStart;
    if (mantissaEnd < text.size() && text[mantissaEnd] == '.') {
        const std::size_t fractionEnd = SkipDigits(text, mantissaEnd + 1);
        // A digit on either side of the point is enough: "5." and ".5" convert, "." alone does
        // not.
        anyDigit = anyDigit || fractionEnd > mantissaEnd + 1;
        mantissaEnd = fractionEnd;
    }
    if (!anyDigit) return 0.0;
    std::size_t end = mantissaEnd;
    std::string_view exponent;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponentPos = end + 1;
        if (exponentPos < text.size() && (text[exponentPos] == '+' || text[exponentPos] == '-')) ++exponentPos;
        const std::size_t exponentEnd = SkipDigits(text, exponentPos);
        // An "e" with no digits after it stays outside the number, so "2em" reads as 2.
        if (exponentEnd > exponentPos) {
            exponent = text.substr(end + 1, exponentEnd - end - 1);
            end = exponentEnd;
        }
    }

    const std::string_view span = text.substr(mantissaStart, end - mantissaStart);
    double value = 0.0;
    const auto [stop, error] = std::from_chars(span.data(), span.data() + span.size(), value,
                                               std::chars_format::general);
    (void)stop;
    // from_chars leaves `value` unchanged on this error. "1e400" has magnitude 1 + 400 = 401 and
    // becomes infinity; "1e-400" has 1 - 400 = -399 and becomes 0.
    if (error == std::errc::result_out_of_range) {
        const std::string_view digits = text.substr(mantissaStart, mantissaEnd - mantissaStart);
        value = DecimalMagnitude(digits, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::string TableIntegerText(std::int32_t value) { return std::to_string(value); }

std::string TableRealText(float value) {
    char text[400];  // enough for the largest float with six decimals
    const auto [end, error] =
        std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, 6);
    if (error != std::errc()) return std::string();
    return std::string(text, end);
}

std::int32_t TableRealToInteger(float value) { return TruncToInt32(value); }
