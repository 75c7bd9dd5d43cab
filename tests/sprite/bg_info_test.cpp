// The layered description of a picture: pattern cells and named layers read
// from its info tree, directly or through the free functions.
#include <gtest/gtest.h>

#include <string>

#include "sprite/picture/bg_info.h"
#include "tests/sprite/layered_picture_support.h"

namespace {

// The expected rectangle is written as left, top, right, bottom, with right and bottom exclusive:
// the second cell, 64 wide, is {64, 0, 128, 32}.
struct PatternCase {
    const char* name;
    std::int32_t cell;
    KLibRect expected;
};

TEST(BgInfoTest, PatternCellsSideBySideClampedAtTheUpperEnd) {
    ref_ptr<IKBg> picture = NewPicture(192, 32, true);
    // Cell n spans 64n to 64n + 64. Index 7 becomes the last cell, 2, and gives 128 to 192, while
    // -1 goes through the same arithmetic unclamped and gives -64 to 0.
    SetPattern(*picture, 64, 32, 3);
    KLibBgInfo info(picture.Get());
    EXPECT_EQ(info.GetPatternCount(), 3);
    const PatternCase cases[] = {
        {"first", 0, {0, 0, 64, 32}},
        {"second", 1, {64, 0, 128, 32}},
        {"past the end", 7, {128, 0, 192, 32}},
        // Only the upper end is clamped: a negative cell lies left of the picture.
        {"negative", -1, {-64, 0, 0, 32}},
    };
    for (const PatternCase& c : cases) {
        // The trace adds the case's name to a failure, including one raised inside EXPECT_RECT.
        SCOPED_TRACE(c.name);
        KLibRect out;
        EXPECT_EQ(info.GetPatternRect(c.cell, &out), S_OK);
        EXPECT_RECT(out, c.expected);
    }
}

TEST(BgInfoTest, WithoutCellsEveryCellIsThePictureAndMissingValuesAreAdded) {
    // Without a tree the count is 1, and index 5 still answers with the whole 50 x 40 picture.
    ref_ptr<IKBg> bare = NewPicture(50, 40, false);
    KLibRect out;
    KLibBgInfo noTree(bare.Get());
    EXPECT_EQ(noTree.GetPatternCount(), 1);
    EXPECT_EQ(noTree.GetPatternRect(5, &out), S_OK);
    EXPECT_RECT(out, (KLibRect{0, 0, 50, 40}));
    // Reading must not give the picture a tree it did not have. Values are added only where a tree
    // already exists, as the second half of the test shows.
    EXPECT_EQ(bare->GetInfoNode(), nullptr);

    ref_ptr<IKBg> emptyTree = NewPicture(50, 40, false);
    // The call is made for its effect alone: it gives the picture an empty info tree, and the
    // returned node is not needed.
    InfoOf(*emptyTree);
    KLibBgInfo info(emptyTree.Get());
    EXPECT_EQ(info.GetPatternCount(), 1);
    EXPECT_EQ(info.GetPatternRect(2, &out), S_OK);
    EXPECT_RECT(out, (KLibRect{0, 0, 50, 40}));
    // The reads added the absent values with 0.
    IKCDBData* num = emptyTree->GetInfoNode()->GetData("PgxInfo/num");
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(num->GetType(), CDB_TYPE_LONG);
    EXPECT_NE(emptyTree->GetInfoNode()->GetData("PgxInfo/width"), nullptr);

    // Widths from the file never overflow the rectangle arithmetic.
    ref_ptr<IKBg> huge = NewPicture(4, 4, false);
    // The count is as large as the width so that index 3 is not clamped. Three times 0x7FFFFFFF
    // does not fit in 32 bits, so both the left and the right edge are held at 0x7FFFFFFF and the
    // rectangle comes out with no width.
    SetPattern(*huge, 0x7FFFFFFF, 4, 0x7FFFFFFF);
    KLibBgInfo hugeInfo(huge.Get());
    EXPECT_EQ(hugeInfo.GetPatternRect(3, &out), S_OK);
    EXPECT_RECT(out, (KLibRect{0x7FFFFFFF, 0, 0x7FFFFFFF, 4}));
}

TEST(BgInfoTest, LayerCountStopsAtTheFirstMissingIndex) {
    ref_ptr<IKBg> picture = NewPicture(100, 100, true);
    SetLayerRect(*picture, "LayerInfo/%parts/0", {0, 0, 10, 10});
    SetLayerRect(*picture, "LayerInfo/%parts/1", {10, 0, 20, 10});
    // Index 2 is left out on purpose. The count walks up from 0 and stops at the gap, so it is 2
    // and not 3, and the layer at index 3 is not counted.
    SetLayerRect(*picture, "LayerInfo/%parts/3", {30, 0, 40, 10});
    SetLayerRect(*picture, "LayerInfo/on/0", {0, 0, 1, 1});
    EXPECT_EQ(KLibBgInfo(picture.Get()).GetLayerCount("%parts"), 2);
    EXPECT_EQ(GetBgLayerCount(picture.Get(), "%parts"), 2);
    EXPECT_EQ(GetBgLayerCount(picture.Get(), "on"), 1);
    EXPECT_EQ(GetBgLayerCount(picture.Get(), "off"), 0);
    ref_ptr<IKBg> bare = NewPicture(10, 10, true);
    EXPECT_EQ(GetBgLayerCount(bare.Get(), "%parts"), 0);
    // The free function accepts a null picture and reports no layers.
    EXPECT_EQ(GetBgLayerCount(nullptr, "%parts"), 0);
}

TEST(BgInfoTest, LayerRectNeedsALongArray) {
    ref_ptr<IKBg> picture = NewPicture(100, 100, true);
    SetLayerRect(*picture, "LayerInfo/%text/0", {5, 6, 70, 80});
    // The string holds the same four numbers as the array at index 0, which shows that the type of
    // the value decides and that text is not parsed.
    InfoOf(*picture).SetString("LayerInfo/%text/1/rect", "5,6,70,80");
    InfoOf(*picture).GetOrCreateNode("LayerInfo/%text/2");
    struct Case {
        const char* name;
        const char* layer;
        std::int32_t index;
        HRESULT result;
        KLibRect expected;
    };
    // Four different values that no stored rectangle uses: a failing call that wrote even one edge
    // would be noticed. The output is set back to them before each case.
    const KLibRect untouched{-1, -2, -3, -4};
    const Case cases[] = {
        {"long array", "%text", 0, S_OK, {5, 6, 70, 80}},
        {"string", "%text", 1, E_FAIL, untouched},
        {"no rect value", "%text", 2, E_FAIL, untouched},
        {"missing index", "%text", 3, E_FAIL, untouched},
        {"missing layer", "%name", 0, E_FAIL, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KLibRect out = untouched;
        EXPECT_EQ(GetBgLayerRect(picture.Get(), c.layer, c.index, &out), c.result);
        EXPECT_RECT(out, c.expected);
    }
    KLibRect out = untouched;
    ref_ptr<IKBg> bare = NewPicture(10, 10, true);
    EXPECT_EQ(GetBgLayerRect(bare.Get(), "%text", 0, &out), E_FAIL);
    EXPECT_RECT(out, untouched);
}

TEST(BgInfoTest, LayerOptionIsCreatedEmptyWhenAbsent) {
    ref_ptr<IKBg> picture = NewPicture(10, 10, true);
    InfoOf(*picture).SetString("LayerInfo/%zoom/0/option", "true;false");
    // The layer's node exists but has no option, which is a different case from a layer that is
    // absent. Here the answer is an empty string, and the value is added to the tree, while index
    // 2 has no node and gives a null pointer.
    InfoOf(*picture).GetOrCreateNode("LayerInfo/%zoom/1");
    KLibBgInfo info(picture.Get());
    // The option comes back as one string with its separator; splitting it is left to the caller.
    EXPECT_STREQ(info.GetLayerOption("%zoom", 0), "true;false");
    EXPECT_STREQ(info.GetLayerOption("%zoom", 1), "");
    EXPECT_NE(picture->GetInfoNode()->GetData("LayerInfo/%zoom/1/option"), nullptr);
    EXPECT_EQ(info.GetLayerOption("%zoom", 2), nullptr);
    ref_ptr<IKBg> bare = NewPicture(10, 10, true);
    EXPECT_EQ(KLibBgInfo(bare.Get()).GetLayerOption("%zoom", 0), nullptr);
}

TEST(BgInfoTest, FindLayerByOptionTakesTheLastMatchAndReadsNamesSafely) {
    ref_ptr<IKBg> picture = NewPicture(10, 10, true);
    IKCDBNode& info = InfoOf(*picture);
    // Layers 0 and 2 share the option, and the search answers 2, the later one.
    info.SetString("LayerInfo/state/0/option", "on");
    info.SetString("LayerInfo/state/1/option", "off");
    info.SetString("LayerInfo/state/2/option", "on");
    // The result is the node's name read as a number. Leading digits count, so 12abc gives 12; a
    // name without digits gives 0; one too large for 32 bits stops at 2147483647; and a sign is
    // kept.
    info.SetString("LayerInfo/odd/12abc/option", "x");
    info.SetString("LayerInfo/odd/abc/option", "y");
    info.SetString("LayerInfo/odd/99999999999/option", "z");
    info.SetString("LayerInfo/odd/-7/option", "w");
    KLibBgInfo view(picture.Get());
    struct Case {
        const char* layer;
        const char* option;
        std::int32_t expected;
    };
    // The comparison is case-sensitive, and -1 means that nothing matched. As odd/w shows, another
    // negative result can be a real match, so a caller should compare with -1 and not test for a
    // value below 0.
    const Case cases[] = {
        {"state", "on", 2},  {"state", "off", 1}, {"state", "ON", -1},        {"state", "", -1},
        {"none", "on", -1},  {"odd", "x", 12},    {"odd", "y", 0},            {"odd", "z", 2147483647},
        {"odd", "w", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + "/" + c.option);
        EXPECT_EQ(view.FindLayerByOption(c.layer, c.option), c.expected);
    }
    ref_ptr<IKBg> bare = NewPicture(10, 10, true);
    EXPECT_EQ(KLibBgInfo(bare.Get()).FindLayerByOption("state", "on"), -1);
}

TEST(BgInfoTest, ANullPictureIsAViewWithoutTree) {
    KLibBgInfo info(nullptr);
    // The output starts with ones so that the zero rectangle is known to have been written by the
    // call, which succeeds even without a picture.
    KLibRect out{1, 1, 1, 1};
    EXPECT_EQ(info.GetPatternCount(), 1);
    EXPECT_EQ(info.GetPatternRect(0, &out), S_OK);
    EXPECT_RECT(out, (KLibRect{0, 0, 0, 0}));
    EXPECT_EQ(info.GetLayerCount("x"), 0);
}

}  // namespace
