// The game shell's small pure parts: a new game's identifier, the title
// voice pick, the title's ease-out and the window icons.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/new_game_ids.h"
#include "game/title_sprites.h"
#include "game/title_voice.h"
#include "game/window_icons.h"

namespace {

TEST(GameUidTest, TheLowHalfOfTheFileTimeComesFirstInSixteenUpperCaseDigits) {
    struct Case {
        std::uint64_t fileTime;
        const char* uid;
    };
    for (const Case& c : {Case{0x01D29C3A12345678ull, "1234567801D29C3A"}, Case{0, "0000000000000000"},
                          Case{0xFFFFFFFFFFFFFFFFull, "FFFFFFFFFFFFFFFF"}, Case{0xABCDEFull, "00ABCDEF00000000"}})
        EXPECT_EQ(FormatGameUid(c.fileTime), c.uid) << c.uid;
}

const std::vector<std::string> kVoices = {"sys_s2", "sys_k2", "sys_t2", "sys_a2"};

TEST(TitleVoicePickTest, AFixedSeedPicksTheSameEntryAndEverySeedPicksFromTheList) {
    EXPECT_EQ(PickTitleVoiceEntry(kVoices, 12345), PickTitleVoiceEntry(kVoices, 12345));
    EXPECT_EQ(PickTitleVoiceEntry({"only"}, 7), "only");
    EXPECT_EQ(PickTitleVoiceEntry({}, 7), "");
}

// The shuffle from the front is uniform: over 4000 seeds each of the four
// entries comes first about a quarter of the time.
TEST(TitleVoicePickTest, EachEntryIsPickedAboutAQuarterOfTheTime) {
    std::map<std::string, int> picks;
    for (std::uint32_t seed = 1; seed <= 4000; ++seed) ++picks[PickTitleVoiceEntry(kVoices, seed)];
    ASSERT_EQ(picks.size(), 4u);
    for (const auto& [name, count] : picks) {
        EXPECT_GT(count, 850) << name;
        EXPECT_LT(count, 1150) << name;
    }
}

TEST(TitleVoicePickTest, AnEntryOfSeveralNamesPlaysThemTogetherMoreQuietly) {
    EXPECT_EQ(SplitTitleVoiceEntry("a"), std::vector<std::string>{"a"});
    EXPECT_EQ(SplitTitleVoiceEntry("a,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(TitleVoiceVolume(1), 0);
    EXPECT_EQ(TitleVoiceVolume(2), -300);
    EXPECT_EQ(TitleVoiceVolume(3), -600);
}

TEST(TitleEaseOutTest, RisesFromZeroToOneAndIsClampedOutsideTheDuration) {
    struct Case {
        std::int32_t time;
        std::int32_t duration;
        float q;
    };
    for (const Case& c : {Case{-50, 400, 0.0f}, Case{0, 400, 0.0f}, Case{100, 400, 0.4375f}, Case{200, 400, 0.75f},
                          Case{400, 400, 1.0f}, Case{900, 400, 1.0f}, Case{0, 0, 1.0f}})
        EXPECT_FLOAT_EQ(TitleEaseOut(c.time, c.duration), c.q) << c.time << "/" << c.duration;
}

TEST(WindowIconsTest, BothSizesAreDrawnOnATransparentCornerAroundAnOpaqueMiddle) {
    for (std::int32_t size : {kBigIconSize, kSmallIconSize}) {
        const std::vector<std::uint32_t> pixels = DrawGameIcon(size);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size * size));
        EXPECT_EQ(pixels.front() >> 24, 0u) << size;
        const std::size_t middle = static_cast<std::size_t>(size / 2 * size + size / 2);
        EXPECT_EQ(pixels[middle] >> 24, 0xFFu) << size;
    }
    EXPECT_TRUE(DrawGameIcon(0).empty());
    EXPECT_EQ(CreateGameIcon(0), nullptr);
}

TEST(WindowIconsTest, IconsDrawnAheadAreTheIconsDrawnInPlaceAndEachIsTakenOnce) {
    {
        WindowIconsAhead ahead;
        // Takes in either order, repeated takes and other sizes all give the
        // picture drawn in place.
        for (std::int32_t size : {kSmallIconSize, kBigIconSize, kBigIconSize, 48, kSmallIconSize})
            EXPECT_EQ(ahead.Take(size), DrawGameIcon(size)) << size;
    }
    {
        // An owner that goes before taking anything waits for its worker
        // (the sanitizers see a worker left behind).
        WindowIconsAhead untaken;
    }
}

}  // namespace
