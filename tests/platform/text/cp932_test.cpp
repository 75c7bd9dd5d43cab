/*
 * Checks the conversions from CP932 to UTF-8 and UTF-16LE, from UTF-8 back to CP932, and the
 * helpers that measure or decode a single character. Tables of small inputs pin down how broken or
 * unassigned bytes turn into "?" without losing the text around them. A long text and a run on
 * eight threads then test the same converters under load. Narrow literals here are Shift-JIS, so
 * UTF-8 text is written as u8 literals or as raw bytes.
 */
#include "platform/text/cp932.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cp932_test {

// Copies the bytes of a u8 literal unchanged; a plain literal would hold Shift-JIS instead.
std::string Utf8(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// Input and expected text are std::string, not char pointers, so that zero bytes inside them
// count.
struct ConversionCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Bad input becomes one "?" per refused character and the rest still converts.
TEST(Cp932ToUtf8, ReplacesWhatCannotBeConverted) {
    // A blank (0x20) is no trail byte, so 0x81 alone is replaced and the blank kept. 0x85 0x40 is
    // a well-formed pair without a character, so both bytes give a single "?".
    const ConversionCase cases[] = {
        {"empty", "", ""},
        {"ascii with backslash and tilde", "a\\b~c", "a\\b~c"},
        {"trail byte 0x5C", "\x83\x5C\x95\x5C", Utf8(u8"ソ表")},
        {"half-width katakana", "\xB1\xDF", Utf8(u8"ｱﾟ")},
        {"lead byte before a blank", "\x81 a", "? a"},
        {"lead byte cut off at the end", "ab\x81", "ab?"},
        {"unassigned pair", "x\x85\x40y", "x?y"},
        {"bytes that are never characters", "\x80\xA0\xFD\xFE\xFFz", "?????z"},
        {"embedded zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(platform::Cp932ToUtf8(c.input), c.expected) << c.name;
}

TEST(Utf8ToCp932, ReplacesWhatCannotBeConverted) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\x80b"
    // would be read as one number. The cut-off E3 81 counts as one refused character, but after a
    // lone E3 the "b" survives.
    const ConversionCase cases[] = {
        {"empty", "", ""},
        {"japanese and ascii", Utf8(u8"ソ表 abc"), "\x83\x5C\x95\x5C abc"},
        {"character outside CP932", Utf8(u8"a\U0001F600b"), "a?b"},
        {"stray continuation byte", "a\x80" "b", "a?b"},
        {"lead without continuation", "a\xE3" "bc", "a?bc"},
        {"sequence cut off at the end", "ab\xE3\x81", "ab?"},
        {"invalid byte", "\xFFz", "?z"},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(platform::Utf8ToCp932(c.input), c.expected) << c.name;
}

// Two bytes per UTF-16 unit, low byte first; what cannot be converted becomes
// one "?" unit (3F 00) and the rest still converts.
TEST(Cp932ToUtf16Le, ConvertsUnitsLowByteFirst) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, where a plain literal would end at the first one.
    // Hiragana a is U+3042, so its bytes are 42 30.
    const ConversionCase cases[] = {
        {"empty", "", ""},
        {"ascii", "Ab", "A\0b\0"s},
        {"hiragana a", "\x82\xA0", "\x42\x30"s},
        {"trail byte 0x5C", "\x83\x5C", "\xBD\x30"s},
        {"half-width katakana", "\xB1", "\x71\xFF"s},
        {"lead byte cut off at the end", "a\x81", "a\0?\0"s},
        {"unassigned pair between ascii", "x\x85\x40y", "x\0?\0y\0"s},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(platform::Cp932ToUtf16Le(c.input), c.expected) << c.name;
}

// Long enough to fill the converter's chunk several times over, with a
// character split across the chunk edges somewhere.
TEST(Cp932ToUtf8, ConvertsLongText) {
    std::string cp932;
    std::string utf8;
    // Seven rounds add 1 + 6 * 2 = 13 bytes of CP932 and 1 + 6 * 3 = 19 of UTF-8, so the
    // characters keep shifting against any even chunk size.
    for (int i = 0; i < 2000; ++i) {
        cp932 += i % 7 == 0 ? "a" : "表";
        utf8 += i % 7 == 0 ? "a" : Utf8(u8"表");
    }
    EXPECT_EQ(platform::Cp932ToUtf8(cp932), utf8);
    EXPECT_EQ(platform::Utf8ToCp932(utf8), cp932);
}

// Conversions run on many threads at once without sharing conversion state.
TEST(Cp932ToUtf8, ConvertsOnSeveralThreadsAtOnce) {
    const std::string cp932 = "終わり\x81 です";
    // Converted before any thread starts, as the reference for the results made in parallel.
    const std::string expected = platform::Cp932ToUtf8(cp932);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop goes on changing it. Each thread counts
        // in its own element, and the counts are read only after the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (platform::Utf8ToCp932(platform::Cp932ToUtf8(cp932)) != "終わり? です") ++failures[t];
                if (platform::Cp932ToUtf8(cp932) != expected) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(Cp932, CharacterLengthPairsOnlyRealTrailBytes) {
    EXPECT_EQ(platform::CharacterLength("\x83\x5C", 0), 2u);
    // The offset is taken as the start of a character: the call does not look back to see that
    // this 0x5C is a trail byte.
    EXPECT_EQ(platform::CharacterLength("\x83\x5C", 1), 1u);
    EXPECT_EQ(platform::CharacterLength("\x83 ", 0), 1u);
    EXPECT_EQ(platform::CharacterLength("\x83\"", 0), 1u);
    EXPECT_EQ(platform::CharacterLength("\x83", 0), 1u);
    EXPECT_EQ(platform::CharacterLength("\xB1\x5C", 0), 1u);
}

}  // namespace cp932_test

namespace cp932_test {

TEST(Cp932CodeToUnicode, GivesTheOneCharacterOfACode) {
    struct Case {
        std::uint16_t code;
        char32_t expected;
    };
    // Codes up to 0xFF stand for one byte, larger ones for the lead byte in the high half and the
    // trail byte in the low half. Zero means no character, so 0x3F must give a real "?" and not be
    // taken for a failed conversion.
    const Case cases[] = {
        {0x41, U'A'},     {0x3F, U'?'},   {0x5C, U'\\'},  {0xB1, U'\uFF71'}, {0x82A0, U'\u3042'},
        {0x8140, U'\u3000'}, {0x835C, U'\u30BD'},
        {0x9880, 0},  // between the two kanji levels: no character
        {0x9887, 0},  {0x81, 0},  // a lead byte alone
        {0x4142, 0},  // two characters
        {0x3F3F, 0},  {0x00, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::Cp932CodeToUnicode(c.code), c.expected) << std::hex << c.code;
}

}  // namespace cp932_test
