/*
 * Matches a CP932 name against a pattern in one scan, a whole character at a time, going back only
 * to the latest "*".
 */
#include "platform/text/wildcard.h"

#include <cstddef>

#include "platform/text/cp932.h"

namespace platform {

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameChar(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only single bytes fold case; a trail byte in the range of A to Z must compare exactly.
    if (a.size() == 1) return FoldCase(a[0]) == FoldCase(b[0]);
    return a == b;
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    // Where the last "*" stood, and the name position it now covers up to;
    // a mismatch lets that star take one more character.
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        const std::size_t nameLength = CharacterLength(name, n);
        if (p < pattern.size()) {
            const std::size_t patternLength = CharacterLength(pattern, p);
            const std::string_view patternChar = pattern.substr(p, patternLength);
            if ((patternLength == 1 && pattern[p] == '?') || SameChar(patternChar, name.substr(n, nameLength))) {
                p += patternLength;
                n += nameLength;
                continue;
            }
        }
        if (starPattern == std::string_view::npos) return false;
        // With "*ab" and "aab", the second "a" fails against "b"; the star then covers one "a" and
        // the scan restarts at "ab", which matches.
        starName += CharacterLength(name, starName);
        p = starPattern;
        n = starName;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Only stars may be left over, as they match nothing: "a*" accepts "a", "a?" does not.
    return p == pattern.size();
}

}  // namespace platform
