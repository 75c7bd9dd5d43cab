// The continual-effect registry: add, remove and keep, ageing, and the scope
// check run by jumps, calls, returns and the end of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/scenario/scenario_test_support.h"

namespace {

// Runs the scope check on continual effects by moving a started player between labels and
// comparing which registry entries survive. SetUp loads a table with major labels A, B and C,
// local label x under A and sub-label S, then starts at A, so tests begin one frame deep. Add
// writes entries straight under effect/continual with a chosen label, stack level and exec count.
// The tests then tick, jump, call, return or exit, and read the result through Registered and
// Entry.
class ContinualEffectTest : public InitializedPlayerTest {
protected:
    void SetUp() override {
        InitializedPlayerTest::SetUp();
        ASSERT_EQ(Append(*player,
                         {kRowHeader, Row("1", "@A"), Row("2", "", "a"), Row("3", "*x"), Row("4", "", "ax"),
                          Row("5", "@B"), Row("6", "", "b"), Row("7", "@C"), Row("8", "", "c"), Row("9", "&S"),
                          Row("10", "", "s"), Row("11", "$return")},
                         "main"),
                  S_OK);
        ASSERT_EQ(player->StartNewGame("A"), S_OK);
    }

    // An entry as the director adds it from an effect line of that scope.
    void Add(const char* name, const char* label, std::int32_t level, std::int32_t count, bool kept = false) {
        ref_ptr<IKCDBNode> line = klib_scenario::NewSettingsNode();
        line->SetString("command", "shake");
        line->SetString("sys/label", label);
        line->SetLong("sys/stack_level", level);
        line->SetLong("sys/exec_count", count);
        line->SetLong("sys/lifetime", 0);
        ASSERT_EQ(player->AddContinualEffect(name, line.Get()), S_OK);
        // Keeping must follow adding, because an add replaces the whole entry and would drop the
        // keep mark with it.
        if (kept) {
            ASSERT_EQ(player->KeepContinualEffect(name), S_OK);
        }
    }
    // Gives null when no such entry exists, so callers that dereference it must first know the
    // name is registered. A slash in the name descends into the entry.
    IKCDBNode* Entry(const char* name) {
        return player->GetPageNode()->FindNode((std::string("effect/continual/") + name).c_str());
    }
    // Sorted, so comparisons don't depend on registry order. A missing registry also reads as
    // empty, which is why the tick test looks up the node itself.
    std::vector<std::string> Registered() {
        std::vector<std::string> names;
        if (IKCDBNode* registry = player->GetPageNode()->FindNode("effect/continual"))
            registry->ForEachNode([&](IKCDBNode* entry) { names.emplace_back(entry->GetName()); });
        std::sort(names.begin(), names.end());
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(ContinualEffectTest, AddReplacesTheWholeEntry) {
    Add("e", "A", 1, 0, true);
    // Ageing a kept entry gives the old one sys values that the new line lacks; a merge instead of
    // a replacement would leave them behind.
    player->TickContinualEffects();
    ref_ptr<IKCDBNode> line = klib_scenario::NewSettingsNode();
    line->SetString("command", "rain");
    ASSERT_EQ(player->AddContinualEffect("e", line.Get()), S_OK);
    EXPECT_EQ(std::string(Entry("e")->GetString("command")), "rain");
    EXPECT_EQ(Entry("e")->GetData("sys/lifetime"), nullptr);
    EXPECT_EQ(Entry("e")->GetData("sys/continual"), nullptr);
}

TEST_F(ContinualEffectTest, MissingNamesAndPathsChangeNothing) {
    EXPECT_EQ(player->KeepContinualEffect("none"), S_OK);
    EXPECT_EQ(player->RemoveContinualEffect("none"), S_OK);
    Add("e", "A", 1, 0);
    // The path reaches a real child of the entry, yet it must neither be removed here nor be
    // overwritten by the add below.
    EXPECT_EQ(player->RemoveContinualEffect("e/sys"), S_OK);
    EXPECT_EQ(player->KeepContinualEffect(nullptr), S_OK);
    ref_ptr<IKCDBNode> line = klib_scenario::NewSettingsNode();
    EXPECT_EQ(player->AddContinualEffect("e/sys", line.Get()), S_OK);
    EXPECT_EQ(Registered(), (Names{"e"}));
    EXPECT_NE(Entry("e")->FindNode("sys"), nullptr);
}

TEST_F(ContinualEffectTest, TickAgesEveryEntryAndMakesTheRegistry) {
    // Takes the registry's parent away, so the tick has to build the whole path again.
    player->GetPageNode()->RemoveNode("effect");
    player->TickContinualEffects();
    EXPECT_TRUE(Registered().empty());
    EXPECT_NE(player->GetPageNode()->FindNode("effect/continual"), nullptr);
    Add("e", "A", 1, 0);
    player->TickContinualEffects();
    player->TickContinualEffects();
    EXPECT_EQ(Entry("e")->GetLong("sys/lifetime"), 2);
}

TEST_F(ContinualEffectTest, JumpsToAnotherMajorLabelEndItsEffects) {
    Add("plain", "A", 1, 0);
    Add("kept", "A", 1, 0, true);
    // Differs from the other two only in its exec count, 7 against 0, and that alone carries it
    // through both jumps.
    Add("outer", "A", 1, 7);
    ASSERT_EQ(player->Go("x", false), S_OK);  // a minor label of A
    EXPECT_EQ(Registered(), (Names{"kept", "outer", "plain"}));

    ASSERT_EQ(player->Go("B", false), S_OK);
    EXPECT_EQ(Registered(), (Names{"kept", "outer"}));
    EXPECT_EQ(std::string(Entry("kept")->GetString("sys/label")), "B");
    EXPECT_EQ(Entry("kept")->GetLong("sys/continual"), 0);
    EXPECT_EQ(Entry("kept")->GetLong("sys/stack_level"), 1);

    // The first jump moved the kept entry to B and cleared its mark, so keeping lasts for one
    // change of major label and this jump ends it.
    ASSERT_EQ(player->Go("C", false), S_OK);
    EXPECT_EQ(Registered(), (Names{"outer"}));
}

TEST_F(ContinualEffectTest, ReturnEndsTheCalleesEffects) {
    Add("caller", "A", 1, 0);
    ASSERT_EQ(player->Gosub("S", "x", false), S_OK);
    EXPECT_EQ(Registered(), (Names{"caller"}));
    // The call pushed a second frame, so effects of the callee carry level 2 while the caller's
    // stay at 1.
    Add("callee", "S", 2, 0);
    Add("callee kept", "S", 2, 0, true);
    ASSERT_EQ(player->EnterLabel(false), S_OK);
    EXPECT_EQ(Registered(), (Names{"callee kept", "caller"}));
    // A kept effect passes to the caller: level 2 becomes 1, and its label becomes the major label
    // A although the return lands on local label x.
    EXPECT_EQ(Entry("callee kept")->GetLong("sys/stack_level"), 1);
    EXPECT_EQ(std::string(Entry("callee kept")->GetString("sys/label")), "A");
}

TEST_F(ContinualEffectTest, EndOfTheRunEndsTheRunsEffects) {
    Add("plain", "A", 1, 0);
    Add("kept", "A", 1, 0, true);
    Add("outer", "A", 1, 3);
    // A level above 2^31 counts as deeper than any stack.
    Add("huge", "A", -1, 0);
    // Exit leaves no frame to own the kept entry, so it ends with an empty label and level 0. The
    // entry with exec count 3 belongs to another run and stays.
    ASSERT_EQ(player->Exit("", false), S_OK);
    EXPECT_EQ(Registered(), (Names{"kept", "outer"}));
    EXPECT_EQ(std::string(Entry("kept")->GetString("sys/label")), "");
    EXPECT_EQ(Entry("kept")->GetLong("sys/stack_level"), 0);
}

}  // namespace
