/*
 * Formats, trims, splits and converts byte strings. The variadic formatters hand their arguments
 * to FormatStringV, which does the work for both. The splitting functions share SplitInto and
 * differ only in the sink that receives each finished token: one collects them in a vector, the
 * other passes them to a callback. The two number functions are independent of the rest, except
 * that FormatByteSize prints through FormatString.
 */
#include "kernel/string_util.h"

#include <limits>

#include <cstdio>
#include <iterator>

#include "kernel/text_scanner.h"

std::string FormatStringV(const char* format, va_list args) {
    // Formatting runs twice, first to measure and then to write. The first pass uses up its
    // argument list, so it works on a copy and leaves args for the second. An empty result and a
    // formatting error (negative length) both give an empty string.
    va_list measureArgs;
    va_copy(measureArgs, args);
    const int length = std::vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    // The terminating zero lands on text[length], which std::string provides.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

FormattedString::FormattedString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    assign(FormatStringV(format, args));
    va_end(args);
}

std::string TrimString(const std::string& text) {
    // None of these bytes can be a trail byte, so cutting bytewise never splits
    // a double-byte character (the full-width space stays).
    static constexpr char kBlanks[] = " \t\r\n\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    // A non-blank byte is known to exist here, so last is valid and not before first: " a b\t" has
    // first 1 and last 3, giving the three bytes "a b".
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

namespace {

// Walks the text character by character, so a double-byte character whose
// trail byte equals the delimiter never splits. An empty delimiter would match
// everywhere without moving; it never splits instead.
template <class Sink>
std::size_t SplitInto(const char* text, const std::string& delimiter, bool dropSpaces, Sink&& sink) {
    KLibTextScanner scanner(text != nullptr ? text : "");
    std::string token;
    std::size_t count = 0;
    for (;;) {
        // The delimiter is tested before any space is dropped, so a space as delimiter still
        // splits when dropSpaces is set.
        const bool atDelimiter = !delimiter.empty() && scanner.Match(delimiter, true);
        if (atDelimiter || scanner.IsEnd()) {
            sink(std::move(token));
            ++count;
            // Tested again after a delimiter was consumed: "a," ends here with one token, while
            // "a,,b" goes on and gives "a", "" and "b".
            if (scanner.IsEnd()) {
                return count;
            }
            // Needed although the token was passed as an rvalue: the sink of SplitForEach only
            // reads it and leaves the text in place.
            token.clear();
            continue;
        }
        const std::string character = scanner.GetChar();
        if (!(dropSpaces && character == " ")) {
            token += character;
        }
        scanner.Next();
    }
}

}  // namespace

std::vector<std::string> SplitString(const char* text, const std::string& delimiter, bool dropSpaces) {
    std::vector<std::string> tokens;
    SplitInto(text, delimiter, dropSpaces, [&tokens](std::string&& token) { tokens.push_back(std::move(token)); });
    return tokens;
}

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter, bool dropSpaces) {
    // Only the pointer is passed on, so text behind an embedded zero byte is not seen.
    return SplitString(text.c_str(), delimiter, dropSpaces);
}

std::size_t SplitForEach(const std::string& text, const std::string& delimiter, bool dropSpaces,
                         const std::function<void(const std::string&)>& function) {
    return SplitInto(text.c_str(), delimiter, dropSpaces, [&function](std::string&& token) { function(token); });
}

std::string FormatByteSize(std::uint64_t count) {
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    if (count < 1024) {
        return FormatString("%d B", static_cast<int>(count));
    }
    double value = static_cast<double>(count) / 1024.0;
    // The byte count at which the next unit starts. Comparing whole bytes keeps the choice
    // independent of rounding: 1048576 becomes "1.00 MB", but 1048575 stays "1024.0 KB". From TB
    // on the value just grows.
    std::uint64_t limit = std::uint64_t{1024} * 1024;
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && count >= limit) {
        value /= 1024.0;
        limit *= 1024;
        ++unit;
    }
    // The unrounded value picks the format, so 10239 bytes (9.999 KB) print as "10.00 KB".
    return FormatString(value < 10.0 ? "%.2f %s" : "%.1f %s", value, kUnits[unit]);
}

std::int32_t DecimalValue(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // One more than the largest positive result, because the negative range reaches one further.
    constexpr std::int64_t kMagnitudeLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        // Capping after each digit keeps the next multiplication far inside 64 bits, however long
        // the digit run is.
        if (magnitude > kMagnitudeLimit) magnitude = kMagnitudeLimit;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Only the positive side can still be out of range: "2147483648" gives 2147483647, while
    // "-2147483648" fits exactly.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}
