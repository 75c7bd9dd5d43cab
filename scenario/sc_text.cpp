/*
 * Compares and inspects Shift-JIS text character by character, because a trail byte can have the
 * value of an ASCII letter or backslash.
 */
#include "scenario/sc_text.h"

#include <limits>

#include "kernel/string_util.h"
#include "platform/text/cp932.h"

namespace klib_scenario {

namespace {

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t length = platform::CharacterLength(a, i);
        // Everything before i has matched in length, so i is a character boundary in both texts.
        if (length == 2) {
            if (a.substr(i, 2) != b.substr(i, 2)) return false;
        } else if (platform::CharacterLength(b, i) != 1 || FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
        i += length;
    }
    return true;
}

bool EndsWithSeparator(std::string_view path) {
    char last = 0;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = platform::CharacterLength(path, i);
        // A character with bytes 0x95 0x5C sets last to 0, not to a backslash; an empty path also
        // gives false.
        last = length == 1 ? path[i] : 0;
        i += length;
    }
    return last == '/' || last == '\\';
}


}  // namespace klib_scenario
