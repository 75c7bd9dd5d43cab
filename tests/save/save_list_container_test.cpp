// The save lists' orders and their store: the new-save slot always first,
// invalid saves where each order puts them, ties broken by the path in the
// order's own direction, and the store's slots, removal and numbering.
#include "save/save_list_container.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/counter.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "save/save_list_item.h"

namespace save_list_container_test {

SaveSortKey Slot() {
    SaveSortKey key;
    key.isNewSlot = true;
    return key;
}

SaveSortKey Valid(const std::string& path, std::uint64_t time, const std::string& name, std::int32_t star) {
    return {false, true, path, time, name, star};
}

SaveSortKey Invalid(const std::string& path) { return {false, false, path, 0, "", 0}; }

// The keys sorted under the code, as their paths.
std::vector<std::string> Sorted(std::int32_t code, std::vector<SaveSortKey> keys) {
    std::sort(keys.begin(), keys.end(),
              [code](const SaveSortKey& a, const SaveSortKey& b) { return SaveSortsBefore(code, a, b); });
    std::vector<std::string> paths;
    for (const SaveSortKey& key : keys) paths.push_back(key.isNewSlot ? "NEW" : key.path);
    return paths;
}

TEST(SaveSortOrderTest, EachCodeOrdersByItsKeyWithTheNewSlotFirstAndTiesByPath) {
    const SaveSortKey a = Valid("save_a.sav", 300, "beta", 2);
    const SaveSortKey b = Valid("SAVE_B.sav", 100, "Alpha", 5);
    const SaveSortKey c = Valid("save_c.sav", 200, "alpha", 2);
    const SaveSortKey bad = Invalid("save_0bad.sav");
    struct Case {
        std::int32_t code;
        std::vector<SaveSortKey> keys;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Default: paths with letter case folded; an invalid save among them.
        {0, {c, bad, Slot(), b, a}, {"NEW", "save_0bad.sav", "save_a.sav", "SAVE_B.sav", "save_c.sav"}},
        {1, {a, Slot(), bad, c, b}, {"NEW", "save_c.sav", "SAVE_B.sav", "save_a.sav", "save_0bad.sav"}},
        // Update: oldest first, newest first; invalid saves after every valid one.
        {2, {bad, a, b, Slot(), c}, {"NEW", "SAVE_B.sav", "save_c.sav", "save_a.sav", "save_0bad.sav"}},
        {3, {b, bad, c, a, Slot()}, {"NEW", "save_a.sav", "save_c.sav", "SAVE_B.sav", "save_0bad.sav"}},
        // Name: "Alpha" and "alpha" tie and go by path ascending, then
        // descending for the reversed order.
        {4, {a, c, bad, b, Slot()}, {"NEW", "SAVE_B.sav", "save_c.sav", "save_a.sav", "save_0bad.sav"}},
        {5, {Slot(), b, c, a, bad}, {"NEW", "save_a.sav", "save_c.sav", "SAVE_B.sav", "save_0bad.sav"}},
        // Favorite: most stars first, equal ratings by path ascending; fewest
        // first, equal ratings by path descending.
        {6, {c, bad, a, b, Slot()}, {"NEW", "SAVE_B.sav", "save_a.sav", "save_c.sav", "save_0bad.sav"}},
        {7, {a, b, Slot(), c, bad}, {"NEW", "save_c.sav", "save_a.sav", "SAVE_B.sav", "save_0bad.sav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Sorted(c.code, c.keys), c.expected);
    }
}

TEST(SaveSortOrderTest, InvalidSavesAndEqualTimesFollowTheCodesTieRules) {
    const SaveSortKey first = Invalid("save_1.sav");
    const SaveSortKey second = Invalid("save_2.sav");
    const SaveSortKey sameTimeA = Valid("save_3.sav", 500, "x", 0);
    const SaveSortKey sameTimeB = Valid("save_4.sav", 500, "y", 0);
    struct Case {
        std::int32_t code;
        SaveSortKey a;
        SaveSortKey b;
        bool aFirst;
    };
    const Case cases[] = {
        {3, first, second, false},  // both invalid under code 3: path descending
        {2, first, second, true},   // under code 2: ascending
        {3, sameTimeA, sameTimeB, true},  // equal times: path ascending in both directions
        {2, sameTimeA, sameTimeB, true},
        {7, first, second, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SaveSortsBefore(c.code, c.a, c.b), c.aFirst);
        EXPECT_EQ(SaveSortsBefore(c.code, c.b, c.a), !c.aFirst);
    }
    EXPECT_FALSE(SaveSortsBefore(0, Valid("Same.sav", 1, "", 0), Valid("same.sav", 2, "", 0)))
        << "paths equal but for letter case are equal under the default order";
}

TEST(SaveSortOrderTest, SaveNamesFoldOnlySingleByteLetters) {
    struct Case {
        std::string a;
        std::string b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        // Full-width Ａ (0x8260) and ａ (0x8281) are not folded.
        {"\x82\x60", "\x82\x81", -1},
        // A double-byte character sorts after every single byte.
        {"\x82\x60", "z", 1},
        // A lone lead byte at the end is one single byte.
        {"a\x82", "a\x82", 0},
    };
    for (const Case& c : cases) {
        const int got = CompareSaveNames(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " / " << c.b;
    }
}

// New-save slots stand in for items: they need no file. Items keep time,
// so the frame clock is published as the engine publishes it.
class SaveListContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceMng(), S_OK);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
    }
    void TearDown() override {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
        ReleaseInterfaceMng();
    }
    static ref_ptr<AvgSaveDataItem2> SlotItem(std::int32_t dataIndex) {
        return ref_ptr<AvgSaveDataItem2>::New(dataIndex, AvgUICallback{});
    }

    ref_ptr<KLibCounter> clock = ref_ptr<KLibCounter>::New();
};

TEST_F(SaveListContainerTest, SetItemGrowsWithEmptySlotsThatEveryVisitSees) {
    AvgSaveListDataItemContainer store;
    for (std::int32_t i = 0; i < 3; ++i) store.SetItem(i, SlotItem(i).Get());
    store.SetItem(5, SlotItem(5).Get());
    store.SetItem(-1, SlotItem(9).Get());
    ASSERT_EQ(store.GetCount(), 6);
    EXPECT_EQ(store.GetSaveItem(3), nullptr);
    EXPECT_EQ(store.GetSaveItem(4), nullptr);
    EXPECT_EQ(store.GetSaveItem(6), nullptr);
    EXPECT_EQ(store.GetItem(-1), nullptr);
    std::vector<bool> present;
    store.ForEach([&](std::int32_t i, AvgListParts* item) {
        EXPECT_EQ(static_cast<std::int32_t>(present.size()), i);
        present.push_back(item != nullptr);
    });
    EXPECT_EQ(present, (std::vector<bool>{true, true, true, false, false, true}));

    // Sorting with empty slots (the store filled with gaps) puts them last.
    store.Sort(2);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_NE(store.GetSaveItem(i), nullptr) << i;
    EXPECT_NE(store.GetSaveItem(3), nullptr);
    EXPECT_EQ(store.GetSaveItem(4), nullptr);
    EXPECT_EQ(store.GetSaveItem(5), nullptr);
    EXPECT_EQ(store.GetSaveItem(3)->GetIndex(), 3) << "the sort renumbers";
}

TEST_F(SaveListContainerTest, RemovalRenumbersTheListIndicesAndKeepsTheDataIndices) {
    AvgSaveListDataItemContainer store;
    for (std::int32_t i = 0; i < 3; ++i) store.SetItem(i, SlotItem(10 + i).Get());
    store.Renumber();
    EXPECT_FALSE(store.RemoveAt(3));
    EXPECT_FALSE(store.RemoveAt(-1));
    ASSERT_TRUE(store.RemoveAt(0));
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetSaveItem(0)->GetIndex(), 0);
    EXPECT_EQ(store.GetSaveItem(1)->GetIndex(), 1);
    EXPECT_EQ(store.GetSaveItem(0)->GetDataIndex(), 11);
    EXPECT_EQ(store.GetSaveItem(1)->GetDataIndex(), 12);
}

TEST_F(SaveListContainerTest, CodesOutsideTheEightChangeNothingAndReserveHasALimit) {
    AvgSaveListDataItemContainer store;
    const ref_ptr<AvgSaveDataItem2> first = SlotItem(0);
    const ref_ptr<AvgSaveDataItem2> second = SlotItem(1);
    store.SetItem(0, first.Get());
    store.SetItem(1, second.Get());
    for (const std::int32_t code : {8, -1}) {
        store.Sort(code);
        EXPECT_EQ(store.GetSaveItem(0), first.Get());
        EXPECT_EQ(first->GetIndex(), -1) << "not renumbered either";
    }
    EXPECT_EQ(store.Reserve(AvgSaveListDataItemContainer::kMaxEntries - 268435000), 2);
    try {
        store.Reserve(AvgSaveListDataItemContainer::kMaxEntries + 1);
        ADD_FAILURE() << "no length error";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "vector<T> too long");
    }
    EXPECT_EQ(store.GetCount(), 2);
}

}  // namespace save_list_container_test
