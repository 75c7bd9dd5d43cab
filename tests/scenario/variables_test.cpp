// Variables in the local, initial-local and global nodes, numbers read from
// cell texts, and define references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenario/scenario_test_support.h"

namespace {

// Exercises the player's named variables on a player the base fixture supplies: each variable is
// created, then set, read or reset, and the trees are inspected directly to see where the value
// landed. Values live under "flags/" in the local, initial-local and global nodes, so a direct
// lookup tells two variables of one name apart. Error reports are read back through BoxTexts. The
// last tests turn cell texts into numbers and expand "<!name>" references, whose values come from
// "define/" in the local and scenario nodes.
class VariablesTest : public InitializedPlayerTest {};

TEST_F(VariablesTest, CreateFlagKeepsAnExistingLocalButSetsItsInitialValue) {
    ASSERT_TRUE(player->CreateFlag("met", true, 1, true));
    player->SetFlag("met", 4);
    // The last argument asks for overwriting: with false the live value stays 4, while the initial
    // value still moves from 1 to 9.
    ASSERT_TRUE(player->CreateFlag("met", true, 9, false));
    EXPECT_EQ(player->GetFlag("met"), 4);
    EXPECT_EQ(player->GetInitialLocalNode()->GetLong("flags/met"), 9);

    // The reset takes live values from the initial ones, so the 4 gives way to 9.
    EXPECT_EQ(player->ResetLocalVariables(), S_OK);
    EXPECT_EQ(player->GetFlag("met"), 9);
}

TEST_F(VariablesTest, CreateFlagOverwritesOnlyWhenAsked) {
    ASSERT_TRUE(player->CreateFlag("$seen", false, 2, true));
    ASSERT_TRUE(player->CreateFlag("$seen", false, 5, false));
    EXPECT_EQ(player->GetFlag("$seen"), 2);
    ASSERT_TRUE(player->CreateFlag("$seen", false, 5, true));
    EXPECT_EQ(player->GetFlag("$seen"), 5);
    // A global definition has no initial value.
    EXPECT_EQ(player->GetInitialLocalNode()->GetData("flags/$seen"), nullptr);
}

TEST_F(VariablesTest, CreateFlagReplacesAValueOfAnotherKind) {
    // A text at the variable's path does not count as a variable, so the create below stores 3
    // although it does not ask for overwriting.
    player->GetLocalNode()->SetString("flags/word", "text");
    EXPECT_FALSE(player->HasFlag("word"));
    ASSERT_TRUE(player->CreateFlag("word", true, 3, false));
    EXPECT_EQ(player->GetFlag("word"), 3);
}

TEST_F(VariablesTest, LookupOrderFollowsTheFirstByte) {
    // Both names exist in both trees, with 1 in the global and 2 in the local one, so the value
    // read shows which tree was searched first.
    for (const char* name : {"$g", "g"}) {
        ASSERT_TRUE(player->CreateFlag(name, false, 1, true));
        ASSERT_TRUE(player->CreateFlag(name, true, 2, true));
    }
    EXPECT_EQ(player->GetFlag("$g"), 1);  // global first
    EXPECT_EQ(player->GetFlag("g"), 2);   // local first
    // Writes follow the same order as reads: 10 lands in the global tree and leaves the local "$g"
    // at 2, while 20 lands in the local tree and leaves the global "g" at 1.
    player->SetFlag("$g", 10);
    player->SetFlag("g", 20);
    EXPECT_EQ(player->GetGlobalNode()->GetLong("flags/$g"), 10);
    EXPECT_EQ(player->GetLocalNode()->GetLong("flags/$g"), 2);
    EXPECT_EQ(player->GetLocalNode()->GetLong("flags/g"), 20);
    EXPECT_EQ(player->GetGlobalNode()->GetLong("flags/g"), 1);

    // A plain name reaches a global variable when no local one exists.
    ASSERT_TRUE(player->CreateFlag("onlyGlobal", false, 7, true));
    EXPECT_TRUE(player->HasFlag("onlyGlobal"));
    EXPECT_EQ(player->GetFlag("onlyGlobal"), 7);
}

TEST_F(VariablesTest, ReadingAnUndefinedVariableReportsItWithThePosition) {
    // One row under the label "main"; its line cell 12 comes back in the reported position
    // "main(1):12".
    ASSERT_EQ(Append(*player, {"%line%,%seq%", "12,@main"}, "main"), S_OK);
    player->m_stack.emplace_back();
    ASSERT_EQ(player->SetExecPos(player->m_labels.at("main")), S_OK);

    // Asking whether a variable exists reports nothing, so the single box expected below belongs
    // to GetFlag.
    EXPECT_FALSE(player->HasFlag("nothing"));
    EXPECT_EQ(player->GetFlag("nothing"), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"file[main(1):12] 定義されていない変数が参照されました(nothing)"});
}

TEST_F(VariablesTest, WritingAnUndefinedVariableStoresNothingAndAlwaysShowsTheBox) {
    player->m_stack.emplace_back();
    // The box appears even with no script log set, and without a position in its text, as none was
    // set here.
    player->SetScriptLog(nullptr, false);
    player->SetFlag("nothing", 3);
    EXPECT_FALSE(player->HasFlag("nothing"));
    EXPECT_EQ(player->GetLocalNode()->GetData("flags/nothing"), nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"定義されていない変数が参照されました(nothing)"});
}

TEST_F(VariablesTest, WithoutTreesNothingIsStoredOrRead) {
    // A second player that was never given its trees, unlike the fixture's own.
    ref_ptr<TestPlayer> fresh = ref_ptr<TestPlayer>::New();
    EXPECT_FALSE(fresh->CreateFlag("a", true, 1, true));
    EXPECT_FALSE(fresh->CreateFlag("a", false, 1, true));
    EXPECT_FALSE(fresh->HasFlag("a"));
    EXPECT_EQ(fresh->GetFlag("a"), 0);
    fresh->SetFlag("a", 1);
    EXPECT_EQ(fresh->ResetLocalVariables(), E_FAIL);
    // One report each for GetFlag and SetFlag; the failed creates and the reset tell of it by
    // their return values.
    EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(VariablesTest, NumbersAndVariablesFromCellTexts) {
    ASSERT_TRUE(player->CreateFlag("x", true, 42, true));
    EXPECT_EQ(player->GetFlagOrNumber("12"), 12);
    EXPECT_EQ(player->GetFlagOrNumber("  -7 apples"), -7);
    EXPECT_EQ(player->GetFlagOrNumber("x"), 42);
    // Numbers beyond 32 bits stop at the nearest limit instead of wrapping round.
    EXPECT_EQ(player->GetFlagOrNumber("99999999999"), 2147483647);
    EXPECT_EQ(player->GetFlagOrNumber("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(player->ValueOf("12"), 12);
    EXPECT_EQ(player->ValueOf("+3"), 3);
    EXPECT_EQ(player->ValueOf("-3"), -3);
    EXPECT_EQ(player->ValueOf("x"), 42);
    EXPECT_TRUE(BoxTexts().empty());

    // A variable named like a number wins over the number, except in ValueOf.
    ASSERT_TRUE(player->CreateFlag("12", true, 5, true));
    EXPECT_EQ(player->GetFlagOrNumber("12"), 5);
    EXPECT_EQ(player->ValueOf("12"), 12);
}

TEST_F(VariablesTest, ReplaceDefinesExpandsReferences) {
    player->GetLocalNode()->SetString("define/name", "Alice");
    player->GetLocalNode()->SetString("define/nested", "<!name>");
    // Defined in both nodes to show that the local text wins over the scenario's.
    player->GetLocalNode()->SetString("define/both", "local");
    player->GetScenarioNode()->SetString("define/both", "project");
    player->GetScenarioNode()->SetString("define/place", "town");
    player->GetScenarioNode()->SetLong("define/number", 3);

    struct Case {
        const char* text;
        const char* expanded;
    };
    // An unset argument name gives an empty text, while an unknown name or a value that is not a
    // string gives the error mark. Expanded text is not expanded again, and a reference without
    // its ">" runs to the end of the text.
    for (const Case c : {
             Case{"  a<! name >b  ", "aAliceb"},
             Case{"<!both>/<!place>", "local/town"},
             Case{"<!nested>", "<!name>"},
             Case{"<!arg2>", ""},
             Case{"<!foo>", "[置き換えエラー]"},
             Case{"<!number>", "[置き換えエラー]"},
             Case{"<x> < !name>", "<x> < !name>"},
             Case{"text <!foo", "text [置き換えエラー]"},
             Case{"text <!arg1", "text "},
             Case{"<!", "[置き換えエラー]"},
             Case{"名前は<!name>です", "名前はAliceです"},
             Case{"", ""},
         }) {
        EXPECT_EQ(player->ReplaceDefines(c.text), c.expanded) << c.text;
    }
}

}  // namespace
