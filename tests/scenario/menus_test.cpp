// Choice menus and jump tables run by the sequence loop through the test
// director, and their check mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/scenario/run_test_support.h"

namespace {

using Texts = std::vector<std::string>;

// After "@start": the given block rows on line 2, then "after" on line 3 and
// the three targets, each showing its name and ending the run.
std::vector<std::string> MenuScript(const std::vector<std::string>& block) {
    std::vector<std::string> rows = {Row("1", "@start")};
    rows.insert(rows.end(), block.begin(), block.end());
    const std::vector<std::string> tail = {Row("3", "", "after"), Row("4", "$exit"),  Row("5", "*L1"),
                                           Row("6", "", "one"),   Row("7", "$exit"),  Row("8", "*L2"),
                                           Row("9", "", "two"),   Row("10", "$exit"), Row("11", "*L3"),
                                           Row("12", "", "three"), Row("13", "$exit")};
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

// Items 1, 2 and 3 to L1, L2 and L3 under the mode.
std::vector<std::string> ThreeItems(const std::string& mode) {
    // The mode is the second argument of "$menu_begin". With an empty mode the row ends in a comma
    // and the argument is present but empty.
    return {Row("2", "$menu_begin title," + mode), Row("↓", "$menu_item 1,One,L1"), Row("↓", "$menu_item 2,Two,L2"),
            Row("↓", "$menu_item 3,Three,L3"), Row("↓", "$menu_end")};
}

// Runs a small script against the test director, which answers menus from menuChoices and
// menuResults and keeps the pages and menus it was given. Tests queue the answers first, call
// RunScript, then inspect the director, the player's records and the message boxes.
class MenuTest : public ScenarioRunTest {
protected:
    // Runs from "start" as a game, or as a memory replay (memory 1 or 2).
    Texts RunScript(const std::vector<std::string>& rows, std::int32_t memory = 0,
                    const std::function<void()>& prepare = {}) {
        Load(rows);
        EXPECT_EQ(player->StartNewGame(memory == 0 ? "start" : nullptr), S_OK);
        // Runs after StartNewGame and before the first row, so a test can place flags and node
        // values in the started player.
        if (prepare) prepare();
        // Only 0 is an ordinary run. For a replay, 1 passes true and any other value false as the
        // last argument of RunMemory.
        if (memory == 0)
            EXPECT_EQ(player->Run(director.Get()), S_OK);
        else
            EXPECT_EQ(player->RunMemory(director.Get(), "start", memory == 1), S_OK);
        return PresentedTexts();
    }
    // Looks for the message as a part of any box text, so what surrounds it in the box does not
    // matter.
    bool Reported(const std::string& message) {
        for (const std::string& text : BoxTexts())
            if (text.find(message) != std::string::npos) return true;
        return false;
    }
    std::int32_t MenuValue(std::size_t menu, const std::string& path) {
        return director->menus.at(menu)->GetLong(path);
    }
    std::size_t SaveCalls(const char* what) { return player->SaveCallsOf(what).size(); }
};

TEST_F(MenuTest, ChoiceJumpsAndRecordsTheOfferedItems) {
    // The answer is the number written in "$menu_item", not a position in the list.
    director->menuChoices = {3};
    const Texts texts = RunScript(MenuScript({Row("2", "$menu_begin title"), Row("↓", "$menu_item 1,One,L1"),
                                              Row("↓", "$menu_item 3,Three,L3"), Row("↓", "$menu_item 5,Five,L2,0"),
                                              Row("↓", "$menu_end")}));
    // The first page of the run: the scene alone, before the menu.
    EXPECT_EQ(texts, (Texts{"", "three"}));
    ASSERT_EQ(director->pages.size(), 2u);
    EXPECT_EQ(director->pages[0].page->GetLong("page_setting/window/hide"), 1);
    EXPECT_EQ(director->pages[0].page->GetData("text/text"), nullptr);
    ASSERT_EQ(director->menus.size(), 1u);
    EXPECT_EQ(std::string(director->menus[0]->GetString("menu_info/title")), "title");
    EXPECT_EQ(director->menus[0]->GetData("menu_info/param"), nullptr);
    // The order lists all three items by number, 1, 3, 5, the hidden one included.
    EXPECT_EQ(director->menus[0]->GetLongAt("menu_info/order", 0), 1);
    EXPECT_EQ(director->menus[0]->GetLongAt("menu_info/order", 2), 5);
    // The fourth argument 0 hides item 5: it is still in the menu data, but with show 0.
    EXPECT_EQ(MenuValue(0, "menu_item/5/show"), 0);
    EXPECT_EQ(std::string(director->menus[0]->GetString("menu_item/3/jump")), "L3");
    ASSERT_EQ(player->menuRecords.size(), 1u);
    EXPECT_EQ(player->menuRecords[0].items, (Texts{"One", "Three"}));
    // The record counts positions from 0 among the offered items only. Item 3 is second in {"One",
    // "Three"}, hence 1.
    EXPECT_EQ(player->menuRecords[0].selected, 1);
    EXPECT_EQ(SaveCalls("snapshot:autosave"), 1u);
    EXPECT_EQ(SaveCalls("autosave point"), 1u);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MenuTest, ModesDecideWhatIsShownAndSaved) {
    struct Case {
        const char* mode;
        std::int32_t memory;
        Texts texts;
        std::size_t menus;
        std::size_t autosaves;
    };
    // Columns: mode, memory, texts, menus shown, autosave points. A "mem_only" menu is passed over
    // in a game, while in a replay it is shown but does not jump: item 2 is chosen and "after"
    // still follows. "NOSAVE" drops the autosave point but not the snapshot.
    const Case cases[] = {
        {"NOSAVE", 0, {"", "two"}, 1, 0},
        {"mem_only", 0, {"after"}, 0, 1},
        {"mem_only", 1, {"", "after"}, 1, 1},
        {"mem_only2", 0, {"after"}, 0, 1},
        {"mem_no", 0, {"", "two"}, 1, 1},
    };
    for (const Case& c : cases) {
        // Rebuilds the whole fixture between cases, so that pages, menus, save calls and boxes are
        // counted from zero. The framework's own TearDown then serves the last case.
        TearDown();
        SetUp();
        director->menuChoices = {2};
        EXPECT_EQ(RunScript(MenuScript(ThreeItems(c.mode)), c.memory), c.texts) << c.mode << c.memory;
        EXPECT_EQ(director->menus.size(), c.menus) << c.mode << c.memory;
        EXPECT_EQ(SaveCalls("snapshot:autosave"), 1u) << c.mode << c.memory;
        EXPECT_EQ(SaveCalls("autosave point"), c.autosaves) << c.mode << c.memory;
        if (c.memory == 1 && c.menus == 1) {
            // The choice made in the replay is kept under pre_select, by item number.
            EXPECT_EQ(player->GetLocalNode()->GetLong("system/menu/memory/pre_select"), 2);
        }
    }
}

TEST_F(MenuTest, MemNoDuringAReplayTakesThePreselectedItem) {
    const Texts texts = RunScript(MenuScript(ThreeItems("mem_no")), 1, [this] {
        // Stands in for a choice made earlier in the replay. The run goes straight to L2, and even
        // the empty first page of a shown menu does not appear.
        player->GetLocalNode()->SetLong("system/menu/memory/pre_select", 2);
    });
    EXPECT_EQ(texts, (Texts{"two"}));
    EXPECT_TRUE(director->menus.empty());
}

TEST_F(MenuTest, MenusThatCannotBeAnsweredEndTheRun) {
    // Three ways to have nothing to choose: each item hidden (by a literal 0 or by a flag that is
    // 0), the only item disabled, and no item at all. The run ends there, so not even "after" is
    // shown.
    const std::vector<std::vector<std::string>> blocks = {
        {Row("2", "$menu_begin"), Row("↓", "$menu_item 1,One,L1,0"), Row("↓", "$menu_item 2,Two,L2,zero"),
         Row("↓", "$menu_end")},
        {Row("2", "$menu_begin"), Row("↓", "$menu_item 1,One,L1"), Row("↓", "$menu_disable 1"), Row("↓", "$menu_end")},
        {Row("2", "$menu_begin"), Row("↓", "$menu_end")},
    };
    for (const auto& block : blocks) {
        TearDown();
        SetUp();
        // Needed again in every pass, because SetUp has just replaced the player.
        player->CreateFlag("zero", true, 0, true);
        EXPECT_EQ(RunScript(MenuScript(block)), Texts{});
        EXPECT_TRUE(director->menus.empty());
        EXPECT_TRUE(player->IsCallStackEmpty());
    }
    // Under "%memory%" = 2 items whose target was never reached are left out.
    TearDown();
    SetUp();
    // None of the three labels has been reached in this new player, so all items drop out and the
    // run ends as in the blocks above.
    EXPECT_EQ(RunScript(MenuScript(ThreeItems("")), 2), Texts{});
    EXPECT_TRUE(director->menus.empty());
}

TEST_F(MenuTest, DisableDefaultAndJumpFlagMarkTheItems) {
    director->menuChoices = {1};
    // The order of rows is the point here. "$menu_disable 2" comes before item 2 exists and leaves
    // it shown, while "$menu_disable 3" follows its item and takes effect. The "$menu_default"
    // without a number marks nothing and leaves item 2's mark alone.
    RunScript(MenuScript({Row("2", "$menu_begin"), Row("↓", "$menu_disable 2"), Row("↓", "$menu_item 1,One,L1"),
                          Row("↓", "$menu_item 2,Two,L2"), Row("↓", "$menu_item 3,Three,L3"),
                          Row("↓", "$menu_disable 3"), Row("↓", "$menu_default 2"), Row("↓", "$menu_default"),
                          Row("↓", "$menu_end")}),
              0, [this] { player->GetGlobalNode()->SetLong("labels/start.L3", 12); });
    ASSERT_EQ(director->menus.size(), 1u);
    EXPECT_EQ(MenuValue(0, "menu_item/2/show"), 1);
    // A disabled item gets show 2, unlike an item hidden by its fourth argument, which gets 0.
    EXPECT_EQ(MenuValue(0, "menu_item/3/show"), 2);
    EXPECT_EQ(MenuValue(0, "menu_item/2/default"), 1);
    EXPECT_EQ(director->menus[0]->GetData("menu_item/1/default"), nullptr);
    // The flag is 1 because the global node holds a non-zero value, 12, for label L3 of "start";
    // L2 has none and gets 0.
    EXPECT_EQ(MenuValue(0, "menu_item/3/jumpflag"), 1);
    EXPECT_EQ(MenuValue(0, "menu_item/2/jumpflag"), 0);
}

TEST_F(MenuTest, DirectorAnswersAndFaults) {
    struct Case {
        std::int32_t choice;
        KLIB_SC_SEQ_RESULT result;
        Texts texts;
        const char* message;
    };
    // No choice and a number that no item has (9) are both reported, with a different code in
    // brackets, and the run goes on at "after". Result 2 ends the run after the first page without
    // a message, although its choice is valid.
    const Case cases[] = {
        {TestDirector::kNoMenuChoice, 1, {"", "after"}, "$menu_end:メニューからの戻り値が異常です(1)"},
        {9, 1, {"", "after"}, "$menu_end:メニューからの戻り値が異常です(0)"},
        {1, 2, {""}, ""},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        director->menuChoices = {c.choice};
        director->menuResults = {c.result};
        EXPECT_EQ(RunScript(MenuScript(ThreeItems(""))), c.texts) << c.choice;
        if (*c.message) {
            EXPECT_TRUE(Reported(c.message)) << c.choice;
        }
        // A menu enters the records only when a valid choice was carried out, so none of these
        // leaves one.
        EXPECT_TRUE(player->menuRecords.empty());
    }
}

TEST_F(MenuTest, BlockFaultsAreReported) {
    // A block that reaches the next line shows nothing; that line runs.
    EXPECT_EQ(RunScript(MenuScript({Row("2", "$menu_begin"), Row("↓", "$menu_item 1,One,L1")})), (Texts{"after"}));
    EXPECT_TRUE(Reported("$menu_begin:同一の行番号である必要があります"));
    EXPECT_TRUE(director->menus.empty());

    TearDown();
    SetUp();
    director->menuChoices = {1};
    // The menu follows a text on the same line. That is reported, yet the menu still works and
    // choice 1 leads to L1. "page" takes the place of the empty first page.
    EXPECT_EQ(RunScript(MenuScript({Row("2", "", "page"), Row("↓", "$menu_begin"), Row("↓", "$menu_item 1,One,L1"),
                                    Row("↓", "$menu_end")})),
              (Texts{"page", "one"}));
    EXPECT_TRUE(Reported("$menu_begin:このコマンドはライントップである必要があります"));
}

TEST_F(MenuTest, JumpTablesJumpByTheJumpVariable) {
    const std::vector<std::string> table = {Row("2", "$jump_begin"), Row("↓", "$jump_item 1,x,L1"),
                                            Row("↓", "$jump_item 3,x,L3"), Row("↓", "$jump_end")};
    struct Case {
        std::int32_t jump;
        bool debug;
        Texts texts;
    };
    // With 3 the table jumps to L3. No item has the number 2, so the run falls through to "after",
    // and so it does with 3 when "%debug%" is 1.
    const Case cases[] = {{3, false, {"three"}}, {2, false, {"after"}}, {3, true, {"after"}}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        if (c.debug) player->CreateFlag("%debug%", true, 1, true);
        EXPECT_EQ(RunScript(MenuScript(table), 0, [&] { player->SetFlag("%jump%", c.jump); }), c.texts) << c.jump;
        // The save point of the table comes first (pages add their own), and
        // no automatic save is written.
        ASSERT_FALSE(player->SaveCallsOf("snapshot:").empty());
        // Compares the full name, so a "snapshot:autosave" in first place would fail.
        EXPECT_EQ(player->SaveCallsOf("snapshot:")[0].what, "snapshot:");
        EXPECT_EQ(SaveCalls("autosave point"), 0u);
        EXPECT_TRUE(BoxTexts().empty());
    }
}

TEST_F(MenuTest, CheckModeValidatesTheBlocks) {
    struct Case {
        std::vector<std::string> rows;
        Texts messages;
    };
    // Only L1 exists as a target, and "nowhere" never does. An empty message list means that the
    // block must pass without any box. A menu block cut short gives two messages, one for the
    // changed line number and one for the forgotten "$menu_end".
    const Case cases[] = {
        {{Row("2", "$menu_begin"), Row("↓", "$menu_item 1,One,L1"), Row("↓", "$menu_item 2,Two,nowhere"),
          Row("↓", "$menu_end")},
         {"$menu_item:飛び先ラベルに問題あり"}},
        {{Row("2", "$menu_begin"), Row("↓", "$menu_item 1,One,L1")},
         {"$menu_begin:同一の行番号である必要があります", "$menu_endの設定忘れの可能性があります"}},
        // The item marks are part of the block.
        {{Row("2", "$menu_begin"), Row("↓", "$menu_item 1,One,L1"), Row("↓", "$menu_disable 1"),
          Row("↓", "$menu_default 1"), Row("↓", "$menu_end")},
         {}},
        // Without "$jump_end" the scan ends at the end of the table.
        {{Row("2", "$jump_begin"), Row("↓", "$jump_item 1,x,nowhere")}, {"$jump_item:飛び先ラベルに問題あり"}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        std::vector<std::string> rows = {Row("1", "@start")};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        rows.push_back(Row("5", "*L1"));
        Load(rows);
        ASSERT_EQ(player->StartNewGame("start"), S_OK);
        player->ReadRowMarks();
        // Steps from the "@start" row onto the first row of the block, the row that the command
        // call below works on.
        ASSERT_EQ(player->ReadRowSequence(), 2);
        const std::int32_t row = player->m_stack.back().row;
        EXPECT_EQ(player->ExecSequenceCommand(true), 1);
        // Checking scans the block but leaves the position on its first row, so the caller decides
        // how to move on.
        EXPECT_EQ(player->m_stack.back().row, row);
        for (const std::string& message : c.messages) EXPECT_TRUE(Reported(message)) << message;
        if (c.messages.empty()) {
            EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
        }
    }
}

// The script check visits every row: an item row met alone validates its own
// target and moves nothing.
TEST_F(MenuTest, CheckModeItemRowsValidateTheirLabels) {
    struct Case {
        const char* item;
        const char* message;  // "" for none
    };
    const Case cases[] = {
        {"$menu_item 1,One,L1", ""},
        {"$menu_item 2,Two,nowhere", "go:指定ラベルが見つからない:(nowhere);"},
        {"$menu_item 2,Two,nowhere,0", "go:指定ラベルが見つからない:(nowhere);"},
        {"$jump_item 1,x,L1", ""},
        {"$jump_item 3,x,nowhere", "go:指定ラベルが見つからない:(nowhere);"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // The item row follows "@start" directly, with no "$menu_begin" or "$jump_begin" around
        // it.
        Load({Row("1", "@start"), Row("↓", c.item), Row("5", "*L1")});
        ASSERT_EQ(player->StartNewGame("start"), S_OK);
        player->ReadRowMarks();
        ASSERT_EQ(player->ReadRowSequence(), 2);
        // Copied before the call, to show that looking up the target changed neither the row nor
        // the label of the current position.
        const ScExecPtr before = player->m_stack.back();
        EXPECT_EQ(player->ExecSequenceCommand(true), 1) << c.item;
        // Still one entry, so a valid target is not entered as a call either.
        ASSERT_EQ(player->m_stack.size(), 1u);
        EXPECT_EQ(player->m_stack.back().row, before.row) << c.item;
        EXPECT_EQ(player->m_stack.back().pos.labelKey, before.pos.labelKey) << c.item;
        if (*c.message) {
            // Exactly one box: the bad label is reported once and nothing complains about the
            // absent block.
            EXPECT_EQ(BoxTexts().size(), 1u) << c.item;
            EXPECT_TRUE(Reported(c.message)) << c.item;
        } else {
            EXPECT_TRUE(BoxTexts().empty()) << c.item;
        }
    }
}

}  // namespace
