// The gallery's records and the reading of its tables: CG groups, seen
// masks, entry numbers, the character filter and the completion share.
#include <gtest/gtest.h>

#include "data/cdb_node.h"
#include "platform/system/debug_output.h"
#include "screens/gallery/gallery_data.h"
#include "screens/gallery/memory_screen.h"

namespace gallery_data_test {

// Checks the gallery's data functions without any screen: entry numbers are collected from a
// scenario tree, grouped into records and marked as seen from a global tree, and the share seen is
// turned into a percentage. Each test builds the small trees or number lists it needs, so none
// depends on another. The record builders return the records and hand the count of seen entries
// back through their last argument. Range supplies runs of consecutive numbers for filling a whole
// group.
std::vector<std::int32_t> Range(std::int32_t first, std::int32_t count) {
    std::vector<std::int32_t> numbers;
    for (std::int32_t i = 0; i < count; ++i) numbers.push_back(first + i);
    return numbers;
}

TEST(GalleryRecords, ASeenMaskCarriesTheFirst32VariationsOnly) {
    CgData cg;
    // Forty variations go past the 32 bits of the mask, so the loss of the last eight shows.
    for (std::size_t i = 0; i < 40; ++i) {
        cg.ids[i] = 1000 + static_cast<std::int32_t>(i);
        cg.seen.set(i);
    }
    std::vector<std::int32_t> values;
    cg.ToInts(values);
    // The layout is 200 ids followed by one mask value at index 200.
    ASSERT_EQ(values.size(), 201u);
    // Bits 0 to 31 are all set, which a signed 32-bit value reads as -1.
    EXPECT_EQ(values[200], -1);
    EXPECT_EQ(values[39], 1039);

    CgData back;
    // The round trip keeps all ids, but variations 32 to 39 come back unseen.
    ASSERT_TRUE(back.FromInts(values));
    EXPECT_EQ(back.ids, cg.ids);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(back.seen.test(i), i < 32) << i;
}

TEST(GalleryRecords, TooFewValuesLeaveTheRecordAsItWas) {
    CgData cg;
    cg.ids[0] = 7;
    cg.seen.set(0);
    // 200 values are one short of the 201 needed. The refusal must come before anything is stored,
    // or the fives would show in the ids.
    EXPECT_FALSE(cg.FromInts(std::vector<std::int32_t>(200, 5)));
    EXPECT_EQ(cg.ids[0], 7);
    EXPECT_EQ(cg.ids[1], 0);
    EXPECT_TRUE(cg.seen.test(0));
    EXPECT_FALSE(cg.Empty());
}

TEST(GalleryRecords, EntryNamesReadAsCheckedDecimals) {
    // Reading stops at the first character that is not a digit, so "7abc" gives 7. A text with no
    // leading digit, a minus sign included, gives 0, and a number too large stops at the 32-bit
    // maximum.
    const struct {
        const char* name;
        std::int32_t number;
    } cases[] = {{"7", 7}, {"07", 7}, {"7abc", 7}, {"x", 0}, {"", 0}, {"-3", 0}, {"99999999999999", 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(GalleryEntryNumber(c.name), c.number) << c.name;
    EXPECT_EQ(GalleryEntryNumber(nullptr), 0);
}

TEST(GalleryRecords, CgNumbersGroupByTheirQuotientOf200) {
    // 1000 and 1199 both divide to 5 and share a record; 1200 divides to 6 and opens the next one;
    // 1 and 2 divide to 0.
    const struct {
        std::vector<std::int32_t> numbers;
        std::vector<std::vector<std::int32_t>> groups;
    } cases[] = {
        {{1000, 1001, 1199}, {{1000, 1001, 1199}}},
        {{1199, 1200}, {{1199}, {1200}}},
        {{1, 2, 1000}, {{1, 2}, {1000}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // Starts at a value no count can have, so the 0 expected below proves that the builder
        // writes it, even for an empty list and without a global tree.
        std::int32_t seen = -1;
        const std::vector<CgData> records = BuildCgRecords(c.numbers, nullptr, seen);
        // Must stop the test on a mismatch, since the loop below indexes the expected groups by
        // the number of records.
        ASSERT_EQ(records.size(), c.groups.size());
        EXPECT_EQ(seen, 0);
        for (std::size_t g = 0; g < records.size(); ++g) {
            EXPECT_EQ(records[g].Count(), static_cast<std::int32_t>(c.groups[g].size()));
            for (std::size_t i = 0; i < c.groups[g].size(); ++i) EXPECT_EQ(records[g].ids[i], c.groups[g][i]);
        }
    }
}

TEST(GalleryRecords, SeenFlagsComeFromTheGlobalCgValues) {
    ref_ptr<IKCDBNode> global = ref_ptr<KLibCDBNode>::New();
    global->SetLong("cg/1001", 1);
    // A stored 0 counts as unseen, just like the missing value of 1000, which leaves 1001 as the
    // one seen.
    global->SetLong("cg/1002", 0);
    std::int32_t seen = 0;
    const std::vector<CgData> records = BuildCgRecords({1000, 1001, 1002}, global.Get(), seen);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(records[0].seen.test(0));
    EXPECT_TRUE(records[0].seen.test(1));
    EXPECT_FALSE(records[0].seen.test(2));
}

// Our change: a group keeps 200 numbers; what a record cannot hold is left
// out instead of written past its end.
TEST(GalleryRecords, AGroupOfMoreThan200NumbersKeepsTheFirst200) {
    // 1000 to 1199 fill group 5; a 201st number of the group (a repeat
    // here) is left out rather than written past the record's end.
    std::vector<std::int32_t> overfull = Range(1000, 200);
    overfull.push_back(1199);
    // The next group must still get its own record after the overfull one.
    overfull.push_back(1200);
    std::int32_t seen = 0;
    const std::vector<CgData> records = BuildCgRecords(overfull, nullptr, seen);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Count(), 200);
    EXPECT_EQ(records[0].ids[199], 1199);
    EXPECT_EQ(records[1].ids[0], 1200);
}

TEST(GalleryRecords, EntriesOfACharacterAreItsTypeAndTheEmptyOneEachOnce) {
    ref_ptr<IKCDBNode> scenario = ref_ptr<KLibCDBNode>::New();
    scenario->SetString("cg/1000/type", "r");
    scenario->SetString("cg/1001/type", "rs");  // the first byte counts
    scenario->SetString("cg/7/type", "");
    scenario->SetString("cg/07/type", "");
    scenario->SetString("cg/2/type", "s");
    scenario->SetString("cg/x/type", "r");  // not a number: collected as 0
    // Ascending, each number once: 0 comes from "x", 7 from the empty type under both "7" and
    // "07", 1000 from "r" and 1001 from "rs".
    EXPECT_EQ(CollectGalleryEntries(scenario.Get(), "cg", 'r'), (std::vector<std::int32_t>{0, 7, 1000, 1001}));
    EXPECT_EQ(CollectGalleryEntries(scenario.Get(), "cg", 's'), (std::vector<std::int32_t>{2, 7}));
    // No entry has the type "m", so only the entry with the empty type is left.
    EXPECT_EQ(CollectGalleryEntries(scenario.Get(), "cg", 'm'), (std::vector<std::int32_t>{7}));
    EXPECT_TRUE(CollectGalleryEntries(scenario.Get(), "event", 'r').empty());
    EXPECT_NE(scenario->FindNode("event"), nullptr);  // made when absent
}

TEST(GalleryRecords, ScenesAreSeenByTheirLabels) {
    ref_ptr<IKCDBNode> scenario = ref_ptr<KLibCDBNode>::New();
    ref_ptr<IKCDBNode> global = ref_ptr<KLibCDBNode>::New();
    scenario->SetString("event/1/label", "start");
    scenario->SetString("event/2/label", "park_walk");
    scenario->SetString("event/3/label", "");
    // Only scene 2 has its label here: "start" has no value and scene 3 has no label to look up,
    // so both stay unseen.
    global->SetLong("labels/park_walk", 1);
    std::int32_t seen = 0;
    const std::vector<EvData> records = BuildEvRecords({1, 2, 3}, scenario.Get(), global.Get(), seen);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(records[0].seen);
    EXPECT_TRUE(records[1].seen);
    EXPECT_FALSE(records[2].seen);
}

TEST(GalleryRecords, CompletionIsTheSeenShareButAtLeastOneWhenAnyIsSeen) {
    // The share is rounded down, so 299 of 300 (99.67) gives 99 and 100 means everything. 1 of 300
    // (0.33) is raised to 1, and a total of 0 gives 0 instead of a division by zero.
    const struct {
        std::int32_t seen, total, percent;
    } cases[] = {{1, 10, 10}, {1, 300, 1}, {299, 300, 99}, {300, 300, 100}, {0, 300, 0}, {0, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(CompletionPercent(c.seen, c.total), c.percent) << c.seen << "/" << c.total;
}

TEST(GalleryRecords, ScreenEffectScalesEveryTransition) {
    // The word must match exactly: "None" and "highest" fall back to the full time, as do an empty
    // text and null.
    const struct {
        const char* effect;
        double scale;
    } cases[] = {{"none", 0.0}, {"high", 0.2}, {"None", 1.0}, {"highest", 1.0}, {"", 1.0}, {nullptr, 1.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(GalleryFadeScale(c.effect), c.scale);
    // The base times as the screen scales them with "high".
    for (const auto& [base, scaled] : {std::pair{700u, 140u}, {400u, 80u}, {1200u, 240u}, {1000u, 200u}})
        EXPECT_EQ(static_cast<std::uint32_t>(base * GalleryFadeScale("high")), scaled);
}

}  // namespace gallery_data_test
