// The save screens' small rules: where their pictures lie, the title's fade,
// the sort buttons' codes, the disk-usage text, the items' dates, font
// heights and "new" pulse, and which saves count as the newest.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "save/save_list_item.h"
#include "save/save_list_menu.h"
#include "save/save_load_image_path.h"
#include "save/save_screen_panels.h"
#include "save/save_screens.h"

namespace save_screen_parts_test {

// Tables of inputs and expected results pin down the save screen's small calculations, mostly
// through static functions that need neither a window nor a running application. Times, dates and
// thresholds are passed in as arguments, so no result depends on the clock. The picture-path test
// alone changes shared state, the mode of the global path object, and puts it back at its end. The
// sort-button test also changes the direction of a live button, to show that its code follows at
// once.
TEST(SaveLoadImagePathTest, TheSaveScreenHasFourPicturesOfItsOwn) {
    AVGSaveLoadImagePath& pictures = GetSaveLoadImagePath();
    // The path object is shared by the whole process, so the mode found here is restored after the
    // loop for the tests that follow.
    const std::int32_t before = pictures.GetMode();
    struct Case {
        std::int32_t mode;
        const char* name;
        const char* path;
    };
    // Mode 0 takes only the four listed names from the save folder and all others here from the
    // load folder. Names are compared whole, which is why "screen.png.bak" is not taken for
    // "screen.png". Modes other than 0 and 1 give an empty path.
    const Case cases[] = {
        {0, "screen.png", "parts/save/screen.png"},
        {0, "screen.jpg", "parts/save/screen.jpg"},
        {0, "title_word.png", "parts/save/title_word.png"},
        {0, "btn_inf_exec.png", "parts/save/btn_inf_exec.png"},
        {0, "btn_data.png", "parts/load/btn_data.png"},
        {0, "screen.png.bak", "parts/load/screen.png.bak"},
        {1, "screen.png", "parts/load/screen.png"},
        {1, "btn_star.png", "parts/load/btn_star.png"},
        {2, "screen.png", ""},
        {-1, "btn_data.png", ""},
    };
    for (const Case& c : cases) {
        pictures.SetMode(c.mode);
        EXPECT_EQ(pictures.GetPath(c.name), c.path) << c.mode << " " << c.name;
    }
    pictures.SetMode(before);
}

TEST(SaveScreenPanelsTest, TheTitleWordBrightensFrom80To255WithinOneSecond) {
    struct Case {
        std::int64_t t;
        std::int32_t state;
        int opacity;
    };
    // In state 0 the opacity is 80 + 175 * t / 1000 with the fraction cut off: 500 gives 167.5, so
    // 167, and 999 gives 254.8, so 254. Times outside 0 to 1000 are clamped. State 1 is fully
    // opaque at once, even at 10.
    const Case cases[] = {
        {-5, 0, 80}, {0, 0, 80}, {500, 0, 167}, {999, 0, 254}, {1000, 0, 255}, {3000, 0, 255}, {10, 1, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvgSaveTitleSprite::OpacityAt(c.t, c.state), c.opacity) << c.t << " state " << c.state;
}

TEST(SaveScreenPanelsTest, SortButtonsAnswerTheirCodeAndShowTheirDirectionAtOnce) {
    struct Case {
        const char* part;
        bool normal;
        std::int32_t code;
        const char* shown;
    };
    // A code is the part's even base number, plus 1 for the reversed direction: favorite is 6 or
    // 7, update 2 or 3. "oldest" is the exception, with code 0 in both directions, although its
    // shown picture still changes.
    const Case cases[] = {
        {"favorite", false, 7, "favorite_r"}, {"favorite", true, 6, "favorite"}, {"update", false, 3, "update_r"},
        {"name", true, 4, "name"},           {"default", false, 1, "default_r"}, {"oldest", true, 0, "oldest"},
        {"oldest", false, 0, "oldest_r"},
    };
    for (const Case& c : cases) {
        AvgSaveSortButton button(c.part, std::string(c.part) + "_r", c.normal);
        EXPECT_EQ(button.GetSortType(), c.code) << c.part;
        EXPECT_EQ(button.GetDirection(), c.normal);
        EXPECT_EQ(button.GetShownPart(), c.shown);
    }
    AvgSaveSortButton button("update", "update_r", true);
    // The code is worked out from the present direction, so one button goes from 3 to 2 without
    // being built anew.
    button.SetDirection(false);
    EXPECT_EQ(button.GetSortType(), 3);
    button.SetDirection(true);
    EXPECT_EQ(button.GetSortType(), 2);

    // The same codes by letter: 'd' gives 0 or 1, and an unknown letter gives -1, which is no
    // valid code.
    for (const auto& [letter, normal, code] : {std::tuple{'d', true, 0}, std::tuple{'d', false, 1},
                                              std::tuple{'u', false, 3}, std::tuple{'n', true, 4},
                                              std::tuple{'f', false, 7}, std::tuple{'x', true, -1}})
        EXPECT_EQ(save::SortCodeOf(letter, normal), code) << letter;
}

TEST(SaveScreenPanelsTest, TheDiskUsageTextHasThreeLinesWithBothSizes) {
    // 1536 bytes are 1.5 times 1024 and 12ull << 30 is twelve times 1024 cubed. Both are written
    // with three significant digits, hence 1.50 but 12.0; plain bytes have no decimals.
    EXPECT_EQ(AvgSaveDiskUsage::UsageText(1536, 12ull << 30),
              "セーブデータの\nディスク使用量 1.50 KB\n（空き容量 12.0 GB)");
    EXPECT_EQ(AvgSaveDiskUsage::UsageText(0, 0), "セーブデータの\nディスク使用量 0 B\n（空き容量 0 B)");
}

// Fills the two members that the tests don't use, the one between month and day and the last one,
// with 0.
platform::LocalDateTime At(int year, int month, int day, int hour, int minute, int second) {
    return {year, month, 0, day, hour, minute, second, 0};
}

TEST(SaveListItemTest, DatesShowTheYearOnlyWhenItIsNotThisOneAndTagAutomaticAndAbortSaves) {
    const platform::LocalDateTime now = At(2026, 12, 15, 18, 0, 0);
    const platform::LocalDateTime thisYear = At(2026, 7, 19, 14, 5, 9);
    // Less than twelve months before "now" but in another calendar year: the year number decides,
    // not the age.
    const platform::LocalDateTime lastYear = At(2025, 12, 31, 23, 59, 58);
    struct Case {
        platform::LocalDateTime date;
        const char* file;
        const char* shortForm;
        const char* longForm;
    };
    // The tags come from the file name alone. "AUTO.sav" shows that case matters, and "au" that a
    // name shorter than the prefix is handled and gets no tag.
    const Case cases[] = {
        {thisYear, "save202607191405090.sav", "07/19 14:05", "2026/07/19 14:05:09"},
        {lastYear, "save202512312359580.sav", "2025/12/31 23:59", "2025/12/31 23:59:58"},
        {thisYear, "autosave_menu_01.sav", "07/19 14:05 [AUTO]", "2026/07/19 14:05:09 [AUTO SAVE]"},
        {thisYear, "abort.sav", "07/19 14:05[中断]", "2026/07/19 14:05:09 [前回中断時]"},
        {thisYear, "AUTO.sav", "07/19 14:05", "2026/07/19 14:05:09"},
        {thisYear, "au", "07/19 14:05", "2026/07/19 14:05:09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AvgSaveDataItem2::FormatDate(c.date, now, c.file, false), c.shortForm) << c.file;
        EXPECT_EQ(AvgSaveDataItem2::FormatDate(c.date, now, c.file, true), c.longForm) << c.file;
    }
}

TEST(SaveListItemTest, InfoOptionsGiveFontHeightsBetween8And60) {
    struct Case {
        const char* option;
        std::int32_t height;
    };
    // The number behind the colon is clamped to 8 to 60. A missing colon, an empty number or text
    // that is no number ends at the lower bound too, so each option gives a usable height.
    const Case cases[] = {{"date:14", 14}, {"date:5", 8}, {"name:99", 60}, {"chapter:18", 18},
                          {"chapter", 8},  {"name:", 8},  {"name:x", 8},   {"date:-20", 8}};
    for (const Case& c : cases) EXPECT_EQ(AvgSaveDataItem2::InfoFontHeight(c.option), c.height) << c.option;
}

TEST(SaveListItemTest, TheNewMarkPulsesByNewnessAndStandsStillFromFourOn) {
    struct Case {
        std::int32_t newness;
        std::uint32_t t;
        float scale;
    };
    // The values fit a sine around 1.0. For newness 1 the swing is 0.22 over a period of 700: the
    // peak 1.22 lies at a quarter, 175, and the low 0.78 at three quarters, 525. Newness 2 and 3
    // swing less and peak later.
    const Case cases[] = {
        {1, 175, 1.22f}, {1, 525, 0.78f}, {1, 0, 1.0f}, {2, 200, 1.12f}, {3, 225, 1.08f}, {4, 175, 1.0f},
        {5, 175, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AvgSaveDataItem2::NewMarkScale(c.newness, c.t), c.scale, 1e-4) << c.newness << " at " << c.t;
}

TEST(SaveListMenuTest, TheThreeNewestAreAlwaysMarkedAndMoreUpToSixWhileRecent) {
    constexpr std::uint64_t kThreshold = 1000;
    // Times (file-time keys) of the saves; the paths are their times.
    const auto saves = [](std::initializer_list<std::uint64_t> times) {
        // The map sorts by time, so the order in which a case lists its saves has no effect; two
        // equal times would become one entry.
        std::map<std::uint64_t, std::string> byTime;
        for (const std::uint64_t t : times) byTime[t] = std::to_string(t);
        return byTime;
    };
    const auto picked = [&](std::initializer_list<std::uint64_t> times) {
        std::string keys;
        // The picked saves come out oldest first, which fixes the order in the expected strings.
        for (const auto& [time, path] : AvgSaveDataListMenu::PickNewest(saves(times), kThreshold))
            keys += path + " ";
        return keys;
    };
    EXPECT_EQ(picked({1001, 1002, 1003, 1004, 1005, 1006, 1007, 10, 20}), "1002 1003 1004 1005 1006 1007 ")
        << "six recent ones and more: the six newest";
    EXPECT_EQ(picked({500}), "500 ") << "one save, three days old";
    // From the newest on: 1600 and 1500 are recent, 500 is the first older one and is still
    // entered, then the walk ends before 400.
    EXPECT_EQ(picked({1500, 1600, 500, 400, 300}), "500 1500 1600 ")
        << "two recent ones: the third newest too, although it is older";
    // Here the walk enters 1500 and then 900, the first older save, and ends with two entries; 800
    // is not reached.
    EXPECT_EQ(picked({1500, 900, 800, 700}), "900 1500 ")
        << "the walk stops at the first older save, after entering it";
    EXPECT_EQ(picked({}), "");
    EXPECT_EQ(picked({1000}), "1000 ") << "exactly at the threshold is recent";
}

}  // namespace save_screen_parts_test
