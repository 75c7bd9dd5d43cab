/*
 * Turns values of a node into text or integers without failing: a missing node, a missing value or
 * an unsuitable type gives an empty string or 0. The scanner finds where each integer begins and
 * ends and leaves the conversion itself to DecimalValue.
 */
#include "director/effects/effect_values.h"

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "kernel/string_util.h"

namespace klib_effects {

namespace {

// The range from tab to carriage return covers the control characters that C counts as white
// space.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One "%d" at pos: the integer's text (blanks, sign, digits), or nothing
// when no digit follows. pos moves past what was read.
bool ScanInteger(std::string_view text, std::size_t& pos, std::int32_t& value) {
    // Works on a copy, so a failed read leaves both pos and value untouched.
    std::size_t at = pos;
    while (at < text.size() && IsBlank(text[at])) ++at;
    const std::size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t digits = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    if (at == digits) return false;
    value = DecimalValue(text.substr(start, at - start));
    pos = at;
    return true;
}

}  // namespace

std::string TextAt(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    const char* text = static_cast<IKCDBDataString*>(value)->Get();
    return text ? text : "";
}

std::int32_t DecimalAt(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value) return 0;
    if (value->GetType() == CDB_TYPE_LONG) return static_cast<IKCDBDataLong*>(value)->Get();
    if (value->GetType() != CDB_TYPE_STRING) return 0;
    const char* text = static_cast<IKCDBDataString*>(value)->Get();
    return text ? DecimalValue(text) : 0;
}

int ScanIntegerTriple(std::string_view text, std::array<std::int32_t, 3>& out) {
    std::size_t pos = 0;
    int read = 0;
    for (std::int32_t& value : out) {
        if (read > 0) {
            // The comma must follow the digits directly: "10, 200" gives two integers, but "10
            // ,200" stops after the first.
            if (pos >= text.size() || text[pos] != ',') break;
            ++pos;
        }
        if (!ScanInteger(text, pos, value)) break;
        ++read;
    }
    return read;
}

}  // namespace klib_effects
