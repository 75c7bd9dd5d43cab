// The stand records: what a page comparison reports in each mode, the words
// that set the mode, and the clears that leave no list naming a stand
// without a record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/director/stand_test_support.h"

namespace {

// Checks the records kept for the stands on screen. SetStand creates or updates a record by name,
// a comparison between BeginCompare and EndCompare tells whether a page differs from the records,
// and the mode decides which differences count. Arrivals, leavers and moves refer to stands by
// name, so whatever removes a record has to clear those lists too.
struct CompareCase {
    const char* label;
    const char* mode;
    std::vector<SlotSpec> page;
    bool changed;
};

class StandCompareTest : public StandFixture, public ::testing::WithParamInterface<CompareCase> {};

// Held: "a" (uniform, face 1, at 0, 0) on slot 0 and "b" on slot 1.
TEST_P(StandCompareTest, ReportsWhatThePageChanges) {
    ref_ptr<IKCDBNode> held = Page({{"a"}, {"b"}});
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 0, 0, Slot(held.Get(), 0));
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 1, 0, Slot(held.Get(), 1));
    stands->SetMode(GetParam().mode);
    ref_ptr<IKCDBNode> page = Page(GetParam().page);
    stands->BeginCompare();
    // Ten slots are compared although the pages fill three at most, so the empty ones take part as
    // well.
    for (std::int32_t n = 0; n < 10; ++n) stands->CompareStand(n, Slot(page.Get(), n));
    EXPECT_EQ(stands->EndCompare(), GetParam().changed);
}

// While moving, a change to a stand that stays counts, but an arrival or a departure alone does
// not. History mode counts those two as well, and scene mode reports a change even for an
// identical page.
INSTANTIATE_TEST_SUITE_P(
    Pages, StandCompareTest,
    ::testing::Values(CompareCase{"same", "stmove", {{"a"}, {"b"}}, false},
                      CompareCase{"face", "stmove", {{"a", "uniform", 2}, {"b"}}, true},
                      CompareCase{"cloth", "stmove", {{"a", "casual"}, {"b"}}, true},
                      CompareCase{"placement", "stmove", {{"a", "uniform", 1, 10, 0}, {"b"}}, true},
                      CompareCase{"arrivalAlone", "stmove", {{"a"}, {"b"}, {"c"}}, false},
                      CompareCase{"departureAlone", "stmove", {{"a"}}, false},
                      CompareCase{"sceneAlways", "scene", {{"a"}, {"b"}}, true},
                      CompareCase{"historyArrival", "history", {{"a"}, {"b"}, {"c"}}, true},
                      CompareCase{"historyDeparture", "history", {{"a"}}, true},
                      CompareCase{"historySame", "history", {{"a"}, {"b"}}, false}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.label); });

using StandRecordTest = StandFixture;

TEST_F(StandRecordTest, ModeWordsAndTheSceneCheck) {
    // "scene" is accepted with a capital too, but not with a trailing space; the empty word and
    // that one fall back to moving.
    const std::vector<std::pair<const char*, std::int32_t>> words{
        {"scene", kStandModeScene}, {"Scene", kStandModeScene}, {"history", kStandModeHistory},
        {"stmove", kStandModeMove}, {"", kStandModeMove},       {"scene ", kStandModeMove}};
    for (const auto& [word, mode] : words) {
        stands->SetMode(word);
        EXPECT_EQ(stands->GetMode(), mode) << word;
    }
    ref_ptr<IKCDBNode> none = Page({{""}});
    // The first slot has no name, so the check has to look past it to find "a".
    ref_ptr<IKCDBNode> some = Page({{""}, {"a"}});
    // Scene mode results when one page has stands and the other has none. A null page counts as
    // one without stands.
    const std::vector<std::pair<std::pair<IKCDBNode*, IKCDBNode*>, std::int32_t>> checks{
        {{nullptr, some.Get()}, kStandModeScene}, {{some.Get(), none.Get()}, kStandModeScene},
        {{some.Get(), some.Get()}, kStandModeMove}, {{none.Get(), nullptr}, kStandModeMove}};
    for (const auto& [pages, mode] : checks) {
        // The reset keeps the scene mode of the previous pair from carrying over into a pair that
        // expects moving.
        stands->ResetMode();
        stands->CheckSceneMode(pages.first, pages.second);
        EXPECT_EQ(stands->GetMode(), mode);
    }
}

TEST_F(StandRecordTest, SetStandHangsAHiddenLayerAndKeepsTheSlotOrder) {
    ref_ptr<IKCDBNode> page = Page({{"a"}, {"b"}, {""}});
    // The slots are filled out of order, 5 before 2, to show that the list is sorted by slot and
    // not by time of arrival.
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 5, 0, Slot(page.Get(), 0));
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 2, 0, Slot(page.Get(), 1));
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 3, 0, Slot(page.Get(), 2));  // no name: nothing
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 3, 0, nullptr);
    ASSERT_EQ(stands->GetStands().size(), 2u);
    EXPECT_EQ(stands->GetStands().front().name, "b");
    EXPECT_EQ(stands->GetStandLayer(5), LayerOf("a"));
    EXPECT_EQ(stands->GetStandLayer(3), nullptr);
    EXPECT_EQ(LayerOf("a")->GetParent(), scene.Get());
    EXPECT_FALSE(LayerOf("a")->IsVisible());
    EXPECT_TRUE(stands->IsArriving("a"));
    // The order is the place in the sorted list, the index is the slot: "a" is second in the list
    // but stands in slot 5.
    EXPECT_EQ(stands->GetStandOrder("a"), 1);
    EXPECT_EQ(stands->GetStandIndex("a"), 5);

    // A new slot re-sorts; the picture the layer shows follows the page.
    ref_ptr<KLibSprite> picture = ref_ptr<KLibSprite>::New();
    // The name is already known, so the record moves from slot 5 to slot 0 instead of being added
    // again; the listing below still has two entries.
    stands->SetStand(picture.Get(), 0, 0, Slot(page.Get(), 0));
    EXPECT_EQ(stands->GetStands().front().name, "a");
    EXPECT_EQ(LayerOf("a")->GetPicture(), picture.Get());

    std::vector<std::string> seen;
    stands->ForEachStand([&](const char* name, const char* cloth, std::int32_t face, std::int32_t, std::int32_t) {
        seen.push_back(std::string(name) + "/" + cloth + "/" + std::to_string(face));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a/uniform/1", "b/uniform/1"}));
    // An empty callback must be accepted without being called.
    stands->ForEachStand({});
}

// Each way of clearing starts from two stands that are arriving, leaving and, for "a", moving, so
// that the lists have something to lose.
TEST_F(StandRecordTest, ClearsLeaveNoListNamingAStandWithoutARecord) {
    const std::vector<std::pair<const char*, std::function<void()>>> clears{
        {"reset", [this] { stands->ResetAll(); }},
        {"clear", [this] { stands->ClearAll(); }},
        {"clear(false)", [this] { stands->Clear(false); }},
        {"remove", [this] {
             stands->RemoveStand("a");
             stands->RemoveStand("b");
         }}};
    for (const auto& [label, clear] : clears) {
        SCOPED_TRACE(label);
        ref_ptr<IKCDBNode> page = Page({{"a"}, {"b"}});
        stands->SetMode("scene");
        stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 0, 0, Slot(page.Get(), 0));
        stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 1, 0, Slot(page.Get(), 1));
        stands->ClearTouched();
        // Nothing has been marked since ClearTouched, so both stands become leavers.
        stands->RetireUntouched();
        stands->SetMove("a", "0,0|1,1", "100", 1.0, 1, 2, "spline");
        clear();
        EXPECT_TRUE(stands->GetStands().empty());
        EXPECT_FALSE(stands->IsArriving("b"));
        EXPECT_FALSE(stands->IsLeaving("a"));
        EXPECT_FALSE(stands->IsMoving());
        // ResetAll also returns the mode to moving; the other clears leave the scene mode that was
        // set above.
        EXPECT_EQ(stands->GetMode(), std::string(label) == "reset" ? kStandModeMove : kStandModeScene);
        // The next page places its stands without a stale name in the way.
        ref_ptr<IKCDBNode> next = Page({{"c"}});
        ShowPage(next.Get());
        // A lone stand belongs at 0; in a row of two the places would be -408 and 408.
        EXPECT_EQ(MovePoint("c", 0)[0], 0);
        stands->ResetAll();
    }
    ref_ptr<IKCDBNode> page = Page({{"a"}});
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 0, 0, Slot(page.Get(), 0));
    // With true the record is kept, while false in the table above removes it.
    stands->Clear(true);
    EXPECT_EQ(stands->GetStands().size(), 1u);
}

}  // namespace
