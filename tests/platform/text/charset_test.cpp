// The build turns narrow literals into Shift-JIS, and the converters agree
// with that charset in both directions.
#include "platform/text/cp932.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

std::string Utf8(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

TEST(Charset, NarrowLiteralsAreShiftJis) {
    constexpr std::string_view end = "終";
    ASSERT_EQ(end.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(end[0]), 0x8F);
    EXPECT_EQ(static_cast<unsigned char>(end[1]), 0x49);
}

TEST(Charset, MixedTextRoundTripsThroughUtf8) {
    const std::string cp932 = "第1章 ソフト表示\\テスト ｶﾅ ok";
    const std::string utf8 = platform::Cp932ToUtf8(cp932);
    EXPECT_EQ(utf8, Utf8(u8"第1章 ソフト表示\\テスト ｶﾅ ok"));
    EXPECT_EQ(platform::Utf8ToCp932(utf8), cp932);
}

// The fixed table, value by value.
TEST(Charset, LeadByteTableOverAllBytes) {
    for (int value = 0; value < 256; ++value) {
        const bool lead = (value >= 0x81 && value <= 0x9F) || (value >= 0xE0 && value <= 0xFC);
        EXPECT_EQ(platform::IsLeadByte(static_cast<unsigned char>(value)), lead) << "byte " << value;
    }
}

// The table agrees with the system's CP932: a lead byte followed by "@"
// (a trail byte) is read as one character, any other byte leaves the "@" alone.
TEST(Charset, LeadByteTableAgreesWithConverter) {
    for (int value = 0; value < 256; ++value) {
        const std::string pair{static_cast<char>(value), '@'};
        const bool readAsPair = !platform::Cp932ToUtf8(pair).ends_with('@');
        EXPECT_EQ(platform::IsLeadByte(static_cast<unsigned char>(value)), readAsPair) << "byte " << value;
    }
}

}  // namespace
