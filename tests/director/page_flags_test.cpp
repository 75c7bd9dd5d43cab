// The page flags: the split of a pageflag text, the mode table, and the
// director's reading with the read mark, Shift and auto-play; the effective
// skip level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/input.h"
#include "director/engine/page_flags.h"
#include "tests/director/director_test_support.h"
#include "tests/fixtures/null_devices.h"

namespace {

struct SplitCase {
    // Becomes the end of the test's name through the lambda below, so it must be unique within the
    // table and made of letters and digits.
    const char* name;
    std::string text;
    std::vector<std::string> fields;
};

class PageFlagSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PageFlagSplit, GivesTheFieldsTheScanWouldConvert) {
    EXPECT_EQ(SplitPageFlagFields(GetParam().text), GetParam().fields);
}

// Longer than the 127 bytes a field can keep.
const std::string k200(200, 'x');
// 126 single bytes and a double-byte character straddling byte 127.
const std::string kStraddling = std::string(126, 'a') + "\x82\xA0" + "b";

// An overlong field is cut but the scan goes on at its comma: k200 gives 127 x and then "1". In
// kStraddling the double-byte character would take bytes 127 and 128, so the field stops at 126
// and keeps no half character; the "b" behind it is dropped too.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageFlagSplit,
    ::testing::Values(SplitCase{"Word", "page", {"page"}}, SplitCase{"WordAndTime", "page,1500", {"page", "1500"}},
                      SplitCase{"Empty", "", {}}, SplitCase{"LeadingComma", ",page", {}},
                      // An empty field ends the conversion: "x" does not count.
                      SplitCase{"EmptyMiddleField", "p,,auto", {"p"}},
                      SplitCase{"TrailingComma", "w,", {"w"}},
                      SplitCase{"BlanksKeptInFields", " page , 1", {" page ", " 1"}},
                      // The eleventh field skips blanks and ends at the next one.
                      SplitCase{"EleventhField",
                                "0,1,2,3,4,5,6,7,8,9,  ten eleven,12",
                                {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}},
                      SplitCase{"EleventhOnlyBlanks", "0,1,2,3,4,5,6,7,8,9,   ", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
                      SplitCase{"LongFieldCut", k200 + ",1", {std::string(127, 'x'), "1"}},
                      SplitCase{"CutAtCharacterBoundary", kStraddling, {std::string(126, 'a')}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

struct ModeCase {
    const char* name;
    const char* text;
    PageFlags expected;
    // The expected return value of ApplyPageFlagFields: true in the rows for w, wait, a and auto,
    // whose pages also take no input.
    bool waitsByItself;
};

PageFlags Flags(bool flush, std::int32_t cap, bool autoWait, std::int32_t wait, bool close, bool input) {
    PageFlags flags;
    flags.flushAllowed = flush;
    flags.skipCap = cap;
    flags.useAutoWait = autoWait;
    flags.waitTime = wait;
    flags.closeTextAtEnd = close;
    flags.acceptInput = input;
    return flags;
}

class PageFlagModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PageFlagModes, SetTheFlagsOfTheirRow) {
    // Starts from the defaults, so a row with an unknown or empty word passes only if nothing in
    // the flags was touched.
    PageFlags flags;
    EXPECT_EQ(ApplyPageFlagFields(SplitPageFlagFields(GetParam().text), flags), GetParam().waitsByItself);
    EXPECT_EQ(flags, GetParam().expected);
}

// What the second field means depends on the word. After page, s and w it is a time or "auto":
// "page,1500" waits 1500, and a bare "w" falls back to 700. After p and a it is the flush switch,
// which also moves the skip cap: "pause,false" lowers it from 6 to 1, "auto,true" raises it from 0
// to 6. For p the time or "auto" comes third, as in "p,x,900".
INSTANTIATE_TEST_SUITE_P(
    Words, PageFlagModes,
    ::testing::Values(ModeCase{"Page", "page", Flags(true, 6, false, 0, true, true), false},
                      ModeCase{"PageTime", "page,1500", Flags(true, 6, false, 1500, true, true), false},
                      ModeCase{"PageAuto", "page,auto", Flags(true, 6, true, 0, true, true), false},
                      ModeCase{"S", "s", Flags(true, 1, false, 0, true, true), false},
                      ModeCase{"Stop", "stop,300", Flags(true, 1, false, 300, true, true), false},
                      ModeCase{"P", "p", Flags(true, 6, false, 0, false, true), false},
                      ModeCase{"PauseNoFlush", "pause,false", Flags(false, 1, false, 0, false, true), false},
                      ModeCase{"PauseAuto", "p,x,auto", Flags(true, 6, true, 0, false, true), false},
                      ModeCase{"PauseTime", "p,x,900", Flags(true, 6, false, 900, false, true), false},
                      ModeCase{"W", "w", Flags(false, 0, false, 700, true, false), true},
                      ModeCase{"WaitTime", "wait,1500", Flags(false, 0, false, 1500, true, false), true},
                      ModeCase{"WaitAuto", "w,auto", Flags(false, 0, true, 0, true, false), true},
                      ModeCase{"A", "a", Flags(false, 0, true, 0, true, false), true},
                      ModeCase{"AutoFlush", "auto,true", Flags(true, 6, true, 0, true, false), true},
                      ModeCase{"UnknownWord", "xyz,1500", PageFlags{}, false},
                      ModeCase{"CaseCounts", "Page,1500", PageFlags{}, false},
                      ModeCase{"Empty", "", PageFlags{}, false}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(PageFlagModes, LowerACapAlreadyInForceButNeverRaiseIt) {
    PageFlags flags;
    // "page" on its own would give 6, so the 2 stays; "s" gives 1, which is lower and is taken.
    flags.skipCap = 2;
    ApplyPageFlagFields({"page"}, flags);
    EXPECT_EQ(flags.skipCap, 2);
    ApplyPageFlagFields({"s"}, flags);
    EXPECT_EQ(flags.skipCap, 1);
}

class HeldKeys final : public NullInput {
public:
    // Answers for the one action 0x10, and only while `shift` is set; other actions read as idle.
    std::uint32_t GetAction(std::uint32_t action) override { return action == 0x10 && shift ? 0x100 : 0; }
    bool shift = false;
};

class DirectorPageFlags : public DirectorFixture {
protected:
    DirectorPageFlags() {
        GetInterfaceMng()->RegisterInstance(IID_IKInput, keys.Get());
        director->Attach(player.Get());
    }
    // The interface manager outlives the fixture, so the entry is cleared before `keys` goes away.
    ~DirectorPageFlags() override { GetInterfaceMng()->RegisterInstance(IID_IKInput, nullptr); }

    // Returns a reference to the director's own flags, so the next Read changes what an earlier
    // result shows. Check one result before reading again. A null pageflag leaves the page's value
    // as it is, while readflag is written on each call and is 1, a read page, unless given.
    const PageFlags& Read(const char* pageflag, std::int32_t readflag = 1) {
        player->page->SetLong("page_setting/page_skip/readflag", readflag);
        if (pageflag) player->page->SetString("page_setting/page_skip/pageflag", pageflag);
        director->ReadPageFlags(player->page.Get());
        return director->GetPageFlags();
    }

    ref_ptr<HeldKeys> keys = ref_ptr<HeldKeys>::New();
};

TEST_F(DirectorPageFlags, WithoutAStringValueTheDefaultsHold) {
    // A number in place of a text: it is not converted to "5" but treated as if no flags were
    // given.
    player->page->SetLong("page_setting/page_skip/pageflag", 5);
    EXPECT_EQ(Read(nullptr), PageFlags{});
}

TEST_F(DirectorPageFlags, ReadonlySkipCapsUnreadPagesAndStopsASkipToTheChoice) {
    player->config->SetString("control/message_skip", "readonly");
    // A skip to the next choice is under way. A read page lets it go on with no request; the
    // unread page below caps the level at 2 and asks the player to stop it.
    player->system->SetLong("avg/skip_to_menu/state", 1);
    EXPECT_EQ(Read("page", 1).skipCap, 6);
    EXPECT_TRUE(player->requests.empty());

    EXPECT_EQ(Read("page", 0).skipCap, 2);
    ASSERT_EQ(player->requests.size(), 1u);
    EXPECT_EQ(player->requests[0], std::make_pair(std::string("skip_to_menu"), std::string("stop")));
}

TEST_F(DirectorPageFlags, ShiftWithoutFocusSkipsEveryPageUpToFive) {
    player->config->SetString("control/message_skip", "readonly");
    keys->shift = true;
    // The page is unread and the setting is readonly, which alone would give 2; Shift lifts that
    // to 5, still below the 6 of "page".
    EXPECT_EQ(Read("page", 0).skipCap, 5);
    EXPECT_TRUE(player->requests.empty());

    // A sprite with the focus keeps Shift for itself.
    ref_ptr<KLibUISprite> focused = ref_ptr<KLibUISprite>::New();
    root->AddChild(focused.Get(), 0);
    // The sprite gets a frame in the tree before it is given the focus. The ASSERT matters: if the
    // focus were refused, the last check would not be testing a focused sprite.
    root->RunFrame();
    ASSERT_EQ(root->SetFocus(focused.Get(), false), S_OK);
    EXPECT_EQ(Read("page", 0).skipCap, 2);
}

TEST_F(DirectorPageFlags, AutoPlayTimesOnlyPagesWithoutTimeOrOwnWait) {
    player->system->SetLong("avg/auto_play/state", 1);
    EXPECT_TRUE(Read("page").useAutoWait);
    // `timed` and `wait` refer to the same flags inside the director, so `timed` has to be checked
    // before the next Read.
    const PageFlags& timed = Read("page,1500");
    EXPECT_FALSE(timed.useAutoWait);
    EXPECT_EQ(timed.waitTime, 1500);
    const PageFlags& wait = Read("w");
    EXPECT_FALSE(wait.useAutoWait);
    EXPECT_EQ(wait.waitTime, 700);
}

TEST_F(DirectorPageFlags, SkipLevelIsTheSmallerOfCapAndSkipMode) {
    struct Row {
        const char* pageflag;
        std::int32_t mode;
        std::int32_t level;
    };
    // Level = min(cap, mode): "page" has cap 6, so mode 3 gives 3; "s" has cap 1 and gives 1; "w"
    // has cap 0 and gives 0 even in mode 5.
    for (const Row& row : {Row{"page", 3, 3}, Row{"s", 3, 1}, Row{"w", 5, 0}, Row{"page", 0, 0}}) {
        Read(row.pageflag);
        player->runMode = row.mode;
        EXPECT_EQ(director->GetSkipLevel(), row.level) << row.pageflag << " " << row.mode;
    }
    // Set after the loop so that the rows above run without the readonly cap. An unread page now
    // has cap 2, and min(2, 3) is 2.
    player->config->SetString("control/message_skip", "readonly");
    Read("page", 0);
    player->runMode = 3;
    EXPECT_EQ(director->GetSkipLevel(), 2);
}

TEST_F(DirectorPageFlags, RefreshReadsTheCurrentPageAgain) {
    // Written straight into the page and not through Read, so the 1500 can only arrive by way of
    // the refresh, which takes the page from the attached player.
    player->page->SetString("page_setting/page_skip/pageflag", "w,1500");
    director->RefreshPageFlags();
    EXPECT_EQ(director->GetPageFlags().waitTime, 1500);
}

TEST_F(DirectorPageFlags, ReportFormatsTheMessageForThePlayer) {
    // Holds conversion signs on purpose: passed as an argument for %s they must come out unchanged
    // and not be expanded a second time.
    const std::string text = "100% %s %n";
    director->Report("未定義のＣＧが使用されている:%d", 12);
    director->Report("テキストがはみ出している:%s", text.c_str());
    ASSERT_EQ(player->reports.size(), 2u);
    EXPECT_EQ(player->reports[0], "未定義のＣＧが使用されている:12");
    EXPECT_EQ(player->reports[1], "テキストがはみ出している:" + text);
}

}  // namespace
