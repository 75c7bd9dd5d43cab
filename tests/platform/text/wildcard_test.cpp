#include "platform/text/wildcard.h"

#include <gtest/gtest.h>

namespace {

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(WildcardTest, MatchesAsWindowsFileNamePatterns) {
    const WildcardCase cases[] = {
        {"*.sav", "auto01.sav", true},
        {"*.sav", "auto01.SAV", true},
        {"*.sav", "auto01.sav.tmp$", false},
        {"*.sav", ".sav", true},
        {"*.sav", "save", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"**x", "abx", true},
        {"ABC", "abc", true},
        // A double-byte character is one character for "?".
        {"?.sav", "\x83\x41.sav", true},
        {"??.sav", "\x83\x41.sav", false},
        // Its trail byte is no letter: 0x61 'a' after a lead byte keeps its
        // case, and 0x5C is no separator or wildcard.
        {"\x83\x61", "\x83\x41", false},
        {"\x95\x5C*", "\x95\x5C" "abc", true},
        {"*\x95\x5C", "x\x95\x5C", true},
        // Non-ASCII single bytes compare exactly (no case folding).
        {"\xB1", "\xB1", true},
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(platform::MatchWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

}  // namespace
