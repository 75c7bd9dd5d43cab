/*
 * Checks free functions that format, trim and split text, print byte sizes and read decimal
 * numbers. Where many inputs matter, a table holds each input with its expected output and one
 * loop runs the rows, so a new rule fits best as a new row. One split table drives three ways of
 * calling the splitter and so keeps them in step. Japanese literals count as Shift-JIS, where the
 * second byte of a character can equal an ASCII backslash.
 */
#include "kernel/string_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

// --- formatting ---------------------------------------------------------------

TEST(FormatString, FormatsLikePrintf) {
    EXPECT_EQ(FormatString("%d-%s-%.2f", 42, "abc", 1.5), "42-abc-1.50");
    EXPECT_EQ(FormatString("%s", ""), "");
    EXPECT_EQ(FormatString("セーブ%02d", 3), "セーブ03");
}

TEST(FormatString, HasNoLengthLimit) {
    // The result must have 5002 characters, so a fixed buffer in the formatter that cut long text
    // would show in the size.
    const std::string longText(5000, 'x');
    const std::string result = FormatString("[%s]", longText.c_str());
    EXPECT_EQ(result.size(), longText.size() + 2);
    EXPECT_EQ(result, "[" + longText + "]");
    EXPECT_EQ(result.c_str()[result.size()], '\0');
}

TEST(FormatString, FormattedStringIsTheSameText) {
    const std::string longText(2000, 'y');
    const FormattedString formatted("%s/%u", longText.c_str(), 7u);
    EXPECT_EQ(formatted, FormatString("%s/%u", longText.c_str(), 7u));
    EXPECT_EQ(formatted.size(), 2002u);
}

// --- trimming -----------------------------------------------------------------

TEST(TrimString, CutsAsciiBlanksFromBothEnds) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Space, tab, CR, LF and form feed are the blanks. Only the ends are cut, so the one inside "a
    // b" stays, and text of blanks alone becomes empty.
    const Case cases[] = {
        {"  a b \t\r\n\f", "a b"},
        {"\f\r\n\ta\t", "a"},
        {"a", "a"},
        {"", ""},
        {" \t\r\n\f", ""},
        {"\va\v", "\va\v"},        // vertical tab is no blank
        {"　a　", "　a　"},          // nor the full-width space, at either end
        {" 　a ", "　a"},
        {" ソ ", "ソ"},             // trail byte 0x5C is kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimString(c.text), c.expected) << '"' << c.text << '"';
    }
}

// --- splitting ----------------------------------------------------------------

struct SplitCase {
    const char* text;
    const char* delimiter;
    bool dropSpaces;
    Tokens expected;
};

// Each delimiter closes a token, and what follows the last one counts only if it is not empty:
// ",," gives two empty tokens, not three. Empty text still gives one empty token.
const SplitCase kSplitCases[] = {
    {"", ",", false, {""}},
    {",a", ",", false, {"", "a"}},
    {"a,,b", ",", false, {"a", "", "b"}},
    {"a,", ",", false, {"a"}},  // a delimiter at the very end adds no token
    {"a,b,", ",", false, {"a", "b"}},
    {",", ",", false, {""}},
    {",,", ",", false, {"", ""}},
    {"abc", ",", false, {"abc"}},
    {" a , b ", ",", false, {" a ", " b "}},
    {" a , b c ", ",", true, {"a", "bc"}},  // every ASCII space goes, inside too
    {"a　b c", ",", true, {"a　bc"}},        // the full-width space stays
    {"\x83\x5C" "a\\b", "\\", false, {"\x83\x5C" "a", "b"}},  // a trail byte never splits
    {"ソ\\表", "\\", false, {"ソ", "表"}},
    {"a::b:c::", "::", false, {"a", "b:c"}},
    {"太郎＠花子", "＠", false, {"太郎", "花子"}},
    {"太郎 ＠ 花子", "＠", true, {"太郎", "花子"}},
    {"1|2|3", "|", false, {"1", "2", "3"}},
    {"abc", "", false, {"abc"}},  // an empty delimiter never splits
};

TEST(SplitString, BothFormsFollowTheTable) {
    for (const SplitCase& c : kSplitCases) {
        EXPECT_EQ(SplitString(std::string(c.text), c.delimiter, c.dropSpaces), c.expected)
            << '"' << c.text << "\" at \"" << c.delimiter << '"';
        EXPECT_EQ(SplitString(c.text, c.delimiter, c.dropSpaces), c.expected)
            << '"' << c.text << "\" at \"" << c.delimiter << '"';
    }
}

TEST(SplitString, NullTextIsEmpty) {
    // The cast picks the C string form, since a bare nullptr could also convert to std::string.
    // Null gives one empty token, not an empty list.
    EXPECT_EQ(SplitString(static_cast<const char*>(nullptr), ",", false), Tokens{""});
}

TEST(SplitString, LongTokensAreWhole) {
    const std::string first(3000, 'a');
    const std::string second(1024, 'b');
    // The parentheses keep the preprocessor from taking the comma inside the braces as the start
    // of another macro argument.
    EXPECT_EQ(SplitString(first + "," + second, ",", false), (Tokens{first, second}));
}

TEST(SplitForEach, CallsOncePerTokenInOrder) {
    for (const SplitCase& c : kSplitCases) {
        Tokens seen;
        const std::size_t count = SplitForEach(c.text, c.delimiter, c.dropSpaces,
                                               [&seen](const std::string& token) { seen.push_back(token); });
        EXPECT_EQ(seen, c.expected) << '"' << c.text << '"';
        EXPECT_EQ(count, c.expected.size()) << '"' << c.text << '"';
    }
}

// --- byte sizes -----------------------------------------------------------------

TEST(FormatByteSize, PicksUnitAndPrecision) {
    constexpr std::uint64_t KiB = 1024;
    constexpr std::uint64_t MiB = KiB * 1024;
    constexpr std::uint64_t GiB = MiB * 1024;
    constexpr std::uint64_t TiB = GiB * 1024;
    struct Case {
        std::uint64_t count;
        const char* expected;
    };
    // The unit is chosen from the exact count before rounding, so 1048575, one byte short of 1 MB,
    // is 1023.999 KB and prints as 1024.0 KB. From KB up, values below 10 get two decimals and
    // larger ones get one. TB is the last unit, so bigger counts just give bigger numbers.
    const Case cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {10239, "10.00 KB"},  // 9.999 is below 10, printf rounds it up
        {10240, "10.0 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.00 MB"},
        {10 * MiB, "10.0 MB"},
        {GiB - 1, "1024.0 MB"},
        {GiB, "1.00 GB"},
        {GiB + GiB / 2, "1.50 GB"},
        {20 * GiB, "20.0 GB"},
        {TiB - 1, "1024.0 GB"},
        {TiB, "1.00 TB"},
        {10 * TiB, "10.0 TB"},
        {1024 * TiB, "1024.0 TB"},
        {UINT64_MAX, "16777216.0 TB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatByteSize(c.count), c.expected) << c.count;
    }
}

}  // namespace

// Numbers out of range clamp to the limits, and text without a leading number gives 0. The
// vertical tab is skipped as a blank here, though TrimString keeps it. The lower limit is written
// as a subtraction because 2147483648 alone does not fit a 32-bit int.
TEST(DecimalValue, ReadsBlanksSignAndDigitsAndClamps) {
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"", 0},           {"12ab", 12},         {"  -5", -5},
        {"+7", 7},         {"\t\r\n\v\f3", 3},   {"x1", 0},
        {"-", 0},          {"2147483647", 2147483647},
        {"99999999999", 2147483647},             {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.expected) << '"' << c.text << '"';
}
