// The dirty-rectangle set: clipping to the frame, cutting along the 16 x 32
// grid, merging within rows, all-dirty, and the areas of sprite states.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "device/display/klib_multi_rects.h"
#include "kernel/ref_ptr.h"

namespace multi_rects_test {

using Rects = std::vector<std::array<std::int32_t, 4>>;

// Drives KLibMultiRects through its public calls and compares the results as plain lists of left,
// top, right, bottom. SetOver gives each set a frame and the grid, rectangles go in by AddRect,
// AddFrom, AddQuad or AddDrawState, and Read and Bounds turn the answers into lists. Expected
// lists are in row order and then from left to right, whatever the order of adding. The grid has
// to be set up before rectangles are added, since without one they are clipped away.
constexpr KLibSize kCell{16, 32};

ref_ptr<KLibMultiRects> SetOver(std::int32_t width, std::int32_t height) {
    auto set = ref_ptr<KLibMultiRects>::New();
    const KLibRect frame{0, 0, width, height};
    set->SetupGrid(&frame, &kCell);
    return set;
}

// GetRects is called only when Count is above 0, so an empty set yields an empty list without its
// pointer being touched.
Rects Read(IKMultiRects& set) {
    Rects out;
    const std::int32_t count = set.Count();
    const KLibRect* rects = count > 0 ? set.GetRects() : nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        out.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    }
    return out;
}

// A null GetBounds becomes an empty list, so a table row can expect "no bounds" with {} and needs
// no separate null check.
Rects Bounds(IKMultiRects& set) {
    const KLibRect* bounds = set.GetBounds();
    if (!bounds) return {};
    return {{bounds->left, bounds->top, bounds->right, bounds->bottom}};
}

TEST(MultiRects, CutsAlongTheGridAndMergesWithinRows) {
    struct Case {
        const char* name;
        Rects added;
        Rects expected;
        Rects bounds;
    };
    // Columns change every 16, rows every 32. {0,0,16,40} crosses y = 32 and splits there, while
    // {0,0,40,10} spans three columns and merges back into one. In "different tops" the rectangle
    // added second comes out first because it lies in column 0. In "clipped to the frame" the
    // bounds equal the whole frame although only two small corners are dirty.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"inside one cell", {{10, 10, 12, 12}}, {{10, 10, 12, 12}}, {{10, 10, 12, 12}}},
        {"three cells of a row", {{0, 0, 40, 10}}, {{0, 0, 40, 10}}, {{0, 0, 40, 10}}},
        {"two rows never merge", {{0, 0, 16, 40}}, {{0, 0, 16, 32}, {0, 32, 16, 40}}, {{0, 0, 16, 40}}},
        {"one cell keeps the bounding rectangle", {{0, 0, 4, 4}, {8, 8, 12, 12}}, {{0, 0, 12, 12}}, {{0, 0, 12, 12}}},
        {"different tops stay apart",
         {{20, 0, 40, 10}, {0, 20, 10, 30}},
         {{0, 20, 10, 30}, {20, 0, 40, 10}},
         {{0, 0, 40, 30}}},
        {"a full-width band: one per row", {{0, 40, 1920, 60}}, {{0, 40, 1920, 60}}, {{0, 40, 1920, 60}}},
        {"clipped to the frame", {{-5, -5, 3, 3}, {1910, 1070, 2000, 2000}}, {{0, 0, 3, 3}, {1910, 1070, 1920, 1080}},
         {{0, 0, 1920, 1080}}},
        {"empty and outside add nothing", {{5, 5, 5, 9}, {9, 5, 3, 9}, {2000, 0, 2100, 10}}, {}, {}},
        {"a gap flushes the row", {{0, 0, 10, 10}, {40, 0, 50, 10}}, {{0, 0, 10, 10}, {40, 0, 50, 10}}, {{0, 0, 50, 10}}},
    };
    for (const Case& c : cases) {
        auto set = SetOver(1920, 1080);
        for (const auto& r : c.added) {
            const KLibRect rect{r[0], r[1], r[2], r[3]};
            set->AddRect(&rect);
        }
        EXPECT_EQ(Read(*set), c.expected) << c.name;
        EXPECT_EQ(Bounds(*set), c.bounds) << c.name;
        set->Clear();
        EXPECT_EQ(set->Count(), 0) << c.name;
        EXPECT_EQ(set->GetBounds(), nullptr) << c.name;
    }
}

TEST(MultiRects, TheWholeFrameMakesTheSetAllDirtyUntilCleared) {
    const KLibRect frameRect{0, 0, 1920, 1080};
    const KLibRect larger{-10, -10, 5000, 5000};
    // Null stands for the whole frame, and a rectangle that covers the frame once clipped counts
    // the same.
    const KLibRect* ways[] = {nullptr, &frameRect, &larger};
    for (const KLibRect* way : ways) {
        auto set = SetOver(1920, 1080);
        const KLibRect small{1, 1, 2, 2};
        // A small rectangle goes in first, to show that all-dirty replaces the cells already
        // marked: one rectangle comes back, not two.
        set->AddRect(&small);
        set->AddRect(way);
        EXPECT_TRUE(set->IsAllDirty());
        EXPECT_EQ(Read(*set), (Rects{{0, 0, 1920, 1080}}));
        EXPECT_EQ(Bounds(*set), (Rects{{0, 0, 1920, 1080}}));
        set->Clear();
        EXPECT_EQ(set->Count(), 0);
    }
}

// Counts round up: 1080 / 32 = 33.75 gives 34 rows, and 1000 / 16 = 62.5 gives 63 columns.
TEST(MultiRects, TheGridCountsPartialColumnsAndRows) {
    auto hd = SetOver(1920, 1080);
    EXPECT_EQ(hd->GetColumns(), 120);
    EXPECT_EQ(hd->GetRows(), 34);
    auto square = SetOver(1000, 1000);
    EXPECT_EQ(square->GetColumns(), 63);
    EXPECT_EQ(square->GetRows(), 32);
    // Column 62 and row 31 both start at 992, so this rectangle lies in the cell that the frame's
    // edge cuts to 8 x 8.
    const KLibRect corner{993, 993, 1000, 1000};
    square->AddRect(&corner);
    EXPECT_EQ(Read(*square), (Rects{{993, 993, 1000, 1000}})) << "the last, partial cell";
}

TEST(MultiRects, ASetWithoutAGridClipsEverythingAway) {
    auto set = ref_ptr<KLibMultiRects>::New();
    const KLibRect rect{0, 0, 10, 10};
    set->AddRect(&rect);
    EXPECT_EQ(set->Count(), 0);
    EXPECT_EQ(set->GetBounds(), nullptr);
    // Null needs no grid: the set becomes all dirty and reports its frame, which is still empty.
    set->AddRect(nullptr);
    EXPECT_EQ(Read(*set), (Rects{{0, 0, 0, 0}}));

    const KLibSize noCell{0, 0};
    const KLibRect frame{0, 0, 64, 64};
    set->SetupGrid(&frame, &noCell);
    // Clear is needed here because SetupGrid keeps the all-dirty state left by the null rectangle
    // above.
    set->Clear();
    set->AddRect(&rect);
    EXPECT_EQ(set->Count(), 0) << "a cell size of 0 gives no grid";
}

TEST(MultiRects, SettingUpTheGridAgainDropsTheCellsButNotAllDirty) {
    auto set = SetOver(64, 64);
    const KLibRect rect{0, 0, 10, 10};
    set->AddRect(&rect);
    EXPECT_EQ(set->Count(), 1);
    const KLibRect frame{0, 0, 32, 32};
    set->SetupGrid(&frame, &kCell);
    EXPECT_EQ(set->Count(), 0);
    // All-dirty survives the second SetupGrid, whereas the single rectangle above did not survive
    // the first.
    set->AddRect(nullptr);
    set->SetupGrid(&frame, &kCell);
    EXPECT_EQ(Read(*set), (Rects{{0, 0, 32, 32}}));
}

TEST(MultiRects, AddFromCopiesAnotherSetsRectangles) {
    auto source = SetOver(640, 480);
    const KLibRect a{0, 0, 40, 10};
    // Crosses the row lines at 128, 160 and 192, so it is stored as four pieces and the copy has
    // to reproduce five rectangles in total.
    const KLibRect b{100, 100, 110, 200};
    source->AddRect(&a);
    source->AddRect(&b);
    auto copy = SetOver(640, 480);
    copy->AddFrom(source.Get());
    EXPECT_EQ(Read(*copy), Read(*source));
    copy->AddFrom(copy.Get());
    EXPECT_EQ(Read(*copy), Read(*source)) << "from itself: nothing new";
    copy->AddFrom(nullptr);

    source->AddRect(nullptr);
    copy->AddFrom(source.Get());
    EXPECT_TRUE(copy->IsAllDirty()) << "the same frame, all dirty";
}

TEST(MultiRects, AQuadAddsItsBoundingRectangle) {
    auto set = SetOver(640, 480);
    // The smallest coordinates are cut down (8.9 to 8, 5.5 to 5); the largest are cut and raised
    // by one, so 30.2 gives 31 and a whole 40.0 still gives 41.
    const KLibVector3 corners[4] = {{10.5f, 20.9f, 0}, {30.2f, 5.5f, 0}, {8.9f, 40.0f, 0}, {29.0f, 33.3f, 0}};
    set->AddQuad(corners);
    EXPECT_EQ(Bounds(*set), (Rects{{8, 5, 31, 41}}));
}

TEST(MultiRects, ASpriteStateAddsTheAreaItIsDrawnAt) {
    struct Case {
        const char* name;
        KLibSpriteDrawState state;
        Rects expected;
    };
    // Has a size, so only the visible flag can be the reason that nothing is added.
    KLibSpriteDrawState hidden;
    hidden.size = KLibSize{10, 10};
    hidden.visible = 0;
    KLibSpriteDrawState fractional;
    fractional.position = KLibVector3{10.9f, 5.2f, 0.0f};
    fractional.offset = KLibVector3{0.5f, 0.0f, 0.0f};
    fractional.size = KLibSize{4, 4};
    KLibSpriteDrawState quad;
    quad.transformEnabled = 1;
    quad.quad[0] = {50.5f, 50.5f, 0};
    quad.quad[1] = {60.5f, 40.0f, 0};
    quad.quad[2] = {45.0f, 60.2f, 0};
    quad.quad[3] = {55.0f, 70.9f, 0};
    KLibSpriteDrawState clipped = fractional;
    clipped.clipEnabled = 1;
    // Cuts the box {10, 5, 14, 9} on its left side only, leaving {12, 5, 14, 9}.
    clipped.clip = KLibRect{12, 0, 100, 100};
    KLibSpriteDrawState clippedAway = fractional;
    clippedAway.clipEnabled = 1;
    clippedAway.clip = KLibRect{100, 100, 200, 200};
    KLibSpriteDrawState huge;
    // 3e9 does not fit a 32-bit integer, NaN has no integer value, and adding the largest width to
    // a position could overflow. Such a state has to add nothing.
    huge.position = KLibVector3{3e9f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
    huge.size = KLibSize{std::numeric_limits<std::int32_t>::max(), 10};
    const Case cases[] = {
        {"invisible", hidden, {}},
        // The box the sprites draw at: trunc(10.9 - 0.5) = 10.
        {"fractional position and offset", fractional, {{10, 5, 14, 9}}},
        {"transformed: the quad's bounds, cut by rows", quad, {{45, 40, 61, 64}, {45, 64, 61, 71}}},
        {"cut by its clip", clipped, {{12, 5, 14, 9}}},
        {"a clip that misses", clippedAway, {}},
        {"out of range", huge, {}},
    };
    for (const Case& c : cases) {
        auto set = SetOver(640, 480);
        set->AddDrawState(&c.state);
        EXPECT_EQ(Read(*set), c.expected) << c.name;
    }
}

}  // namespace multi_rects_test
