// The player's records: the page state, the snapshot and the script file.
#include <gtest/gtest.h>

#include "tests/scenario/scenario_test_support.h"

namespace {

using klib_scenario::PageState;
using klib_scenario::ScriptFile;
using klib_scenario::Snapshot;

using RecordsTest = ScenarioTest;

// Reset answers S_OK and leaves three separate nodes: a page with starting background values, an
// empty previousPage, and the pageDefaults that PrepareNextPage later copies into page_setting.
TEST_F(RecordsTest, PageStateResetMakesTheInitialPage) {
    PageState state;
    ASSERT_EQ(state.Reset(), S_OK);
    IKCDBNode* page = state.page.Get();
    EXPECT_EQ(page->GetLong("plane/bg/no"), 0);
    EXPECT_EQ(page->GetData("plane/bg/plane_info/pos")->GetType(), CDB_TYPE_LONG_ARRAY);
    EXPECT_EQ(static_cast<IKCDBDataLongArray*>(page->GetData("plane/bg/plane_info/pos"))->GetCount(), 2);
    EXPECT_EQ(page->GetLongAt("plane/bg/plane_info/zoom", 0), 4096);
    EXPECT_EQ(page->GetLongAt("plane/bg/plane_info/zoom", 1), 4096);
    EXPECT_EQ(page->GetData("plane/bg/plane_info/alpha")->GetType(), CDB_TYPE_LONG);
    EXPECT_EQ(page->GetData("music/no")->GetType(), CDB_TYPE_LONG);
    EXPECT_EQ(page->GetData("music/volume")->GetType(), CDB_TYPE_LONG);
    // Child nodes and values are counted separately, so a leftover of either kind makes the sum
    // nonzero.
    EXPECT_EQ(state.previousPage->GetNodeCount() + state.previousPage->GetDataCount(), 0u);
    EXPECT_EQ(state.pageDefaults->GetLong("music_fade/fadeout_time"), 2000);
    EXPECT_EQ(state.pageDefaults->GetData("music_fade/fadein_time")->GetType(), CDB_TYPE_LONG);

    // A second reset gives new nodes.
    ref_ptr<IKCDBNode> old = state.page;
    old->SetLong("music/no", 5);
    ASSERT_EQ(state.Reset(), S_OK);
    // Holding the first page in old keeps it alive, so its address can't be reused and unequal
    // pointers really mean a new node.
    EXPECT_NE(state.page.Get(), old.Get());
    EXPECT_EQ(state.page->GetLong("music/no"), 0);
}

// PrepareNextPage saves the page to previousPage, then strips what belongs to one page only, keeps
// the rest, and sets page_setting afresh. The numbers written here differ, so a value landing
// under the wrong path is noticed.
TEST_F(RecordsTest, PrepareNextPageKeepsWhatCarriesOver) {
    PageState state;
    ASSERT_EQ(state.Reset(), S_OK);
    IKCDBNode* page = state.page.Get();
    page->SetString("text/text", "line");
    page->SetString("sequence/command", "$go");
    page->SetLong("effect/line/0", 1);
    page->SetLong("effect/continual/shake/sys/lifetime", 2);
    page->SetLong("plane/cg/no", 3);
    page->SetLong("plane/stand/0/no", 4);
    page->SetLong("plane/overlap/no", 5);
    page->SetLong("page_setting/old", 1);

    state.PrepareNextPage();

    // The saved copy still has the stand under its old path, so it must be taken before the page
    // is stripped.
    EXPECT_STREQ(state.previousPage->GetString("text/text"), "line");
    EXPECT_EQ(state.previousPage->GetLong("plane/stand/0/no"), 4);
    // Only the line part of effect goes; its continual part must survive, as checked next.
    for (const char* gone : {"text", "sequence", "effect/line", "plane/cg", "plane/stand", "plane/overlap"})
        EXPECT_EQ(page->FindNode(gone), nullptr) << gone;
    EXPECT_EQ(page->GetLong("effect/continual/shake/sys/lifetime"), 2);
    // The stand is moved rather than dropped: the 4 from plane/stand/0/no is now under last_stand.
    EXPECT_EQ(page->GetLong("plane/last_stand/0/no"), 4);
    EXPECT_EQ(page->GetLongAt("plane/bg/plane_info/zoom", 0), 4096);
    // The settings are replaced, not merged: the old entry is gone and the default of 2000 is
    // there.
    EXPECT_EQ(page->GetData("page_setting/old"), nullptr);
    EXPECT_EQ(page->GetLong("page_setting/music_fade/fadeout_time"), 2000);
}

TEST_F(RecordsTest, SnapshotCopiesShareTheirParts) {
    Snapshot first;
    first.page = klib_scenario::NewSettingsNode();
    first.history.push_back(klib_scenario::NewSettingsNode());
    first.local = ref_ptr<KLibMemStream>::New();
    first.historyLimit = 3;

    Snapshot second;
    second = first;
    EXPECT_EQ(second.page.Get(), first.page.Get());
    EXPECT_EQ(second.local.Get(), first.local.Get());
    ASSERT_EQ(second.history.size(), 1u);
    EXPECT_EQ(second.history[0].Get(), first.history[0].Get());
    EXPECT_EQ(second.historyLimit, 3);
    // The nodes are shared but each snapshot has its own history list, so emptying one leaves the
    // other's single entry.
    first.history.clear();
    EXPECT_EQ(second.history.size(), 1u);
}

TEST_F(RecordsTest, ScriptFileCopiesShareTheTable) {
    ScriptFile copy;
    EXPECT_EQ(copy.columns[klib_scenario::kColumnComment], klib_scenario::kNoColumn);
    {
        ScriptFile file;
        file.table = ref_ptr<KLibCsvRead>(ptr_holder<KLibCsvRead>(new KLibCsvRead()));
        ASSERT_TRUE(file.table->Load(TextStream("a,b").Get()));
        file.columns[klib_scenario::kColumnText] = 1;
        copy = file;
    }
    // The inner ScriptFile is gone by now, so the copy's own reference keeps the table alive.
    // Column 1 of row 0 in "a,b" is "b".
    EXPECT_EQ(copy.CellText(klib_scenario::kColumnText, 0), "b");
    // An unmapped column reads as empty text, and row 7 of a one-row table reads as 0.
    EXPECT_EQ(copy.CellText(klib_scenario::kColumnVoice, 0), "");
    EXPECT_EQ(copy.CellInt(klib_scenario::kColumnText, 7), 0);
}

}  // namespace
