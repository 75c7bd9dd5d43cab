// The history page window: the plain cells at cell 0's size, and at any
// other size nine-slice frames of each cell, shared through the process-wide
// cache by the height rounded to whole "%tile" rows.
#include "screens/history_page_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite/picture/frame_image.h"
#include "tests/screens/interface_scope.h"
#include "tests/ui/button_look_probe.h"
#include "tests/ui/button_pictures.h"

namespace history_page_window_test {
namespace {

using WindowProbe = ButtonLookProbe<AVGHistoryPageWindow>;

// Checks resized windows from two sides: the picture a window shows, and what the process-wide
// frame cache holds under a height. A test paints a strip with PagePicture, wraps it with Window,
// calls SetSize and then mostly compares picture pointers, so sharing means the very same object
// and not just equal pixels. The %zoom option test instead compares pixels with frames it builds
// itself through CreateFrameBg. Because the cache outlives a window, the fixture empties it around
// each test, and some tests empty it midway to start a fresh count.
constexpr std::int32_t kCellWidth = 40;
constexpr std::int32_t kCellHeight = 60;
// Edges inside one 40 x 60 cell, not widths: 8 columns lie left of the middle and 40 - 32 = 8
// right of it, 10 rows above and 60 - 50 = 10 below, which leaves a middle of 24 x 40.
constexpr KLibRect kZoom{8, 10, 32, 50};

// `cells` cells of 40 x 60 whose colour changes with every column and row,
// so that a stretched strip and a tiled one differ; a "%zoom" layer with the
// option (none when null) and an optional "%tile" layer.
ref_ptr<IKBg> PagePicture(std::int32_t cells, const char* zoomOption, const KLibRect* tile = nullptr) {
    ref_ptr<IKBg> picture = MakeStrip(kCellWidth, kCellHeight, cells);
    // The cell number keeps the third byte to itself: with six cells x * 5 reaches 1195 and y * 3
    // << 8 reaches 45312, together 46507 and so below 65536.
    for (std::int32_t y = 0; y < kCellHeight; ++y)
        for (std::int32_t x = 0; x < kCellWidth * cells; ++x)
            picture->GetLines()[y][x] = 0xFF000000u | static_cast<std::uint32_t>(x * 5 + (y * 3 << 8) + (x / kCellWidth << 16));
    const char* states[] = {"off", "on", "off focus", "on focus", "off disable", "on disable"};
    // A shorter strip gets only the first names; three cells make off, on and off focus.
    for (std::int32_t n = 0; n < cells && n < 6; ++n)
        AddLayer(*picture, states[n], 0, KLibRect{n * kCellWidth, 0, (n + 1) * kCellWidth, kCellHeight});
    if (zoomOption) AddLayer(*picture, "%zoom", 0, kZoom, zoomOption);
    if (tile) AddLayer(*picture, "%tile", 0, *tile);
    return picture;
}

bool SamePixels(IKBg* a, IKBg* b) {
    // Two nulls count as equal and a null against a picture as different; the reads below need
    // both.
    if (!a || !b) return a == b;
    const KLibSize sa = *a->GetExtent();
    const KLibSize sb = *b->GetExtent();
    if (sa.width != sb.width || sa.height != sb.height) return false;
    for (std::int32_t y = 0; y < sa.height; ++y)
        for (std::int32_t x = 0; x < sa.width; ++x)
            if (a->GetLines()[y][x] != b->GetLines()[y][x]) return false;
    return true;
}

// A null gives a default KLibSize, so a size check on it fails as an expectation instead of
// reading through null.
KLibSize SizeOf(IKBg* picture) { return picture ? *picture->GetExtent() : KLibSize{}; }

class HistoryPageWindowTest : private InterfaceScope, public ::testing::Test {
protected:
    void SetUp() override { AvgHistoryPageFrameCache::Instance().Clear(); }
    // TearDown runs before the base classes are destroyed, so the cache lets its pictures go while
    // InterfaceScope still exists.
    void TearDown() override { AvgHistoryPageFrameCache::Instance().Clear(); }

    static ref_ptr<WindowProbe> Window(IKBg* picture) { return ref_ptr<WindowProbe>::New(picture, 0, true); }
    // The picture the window shows for the state of pattern cell 1.
    static IKBg* ShownOn(WindowProbe& window) {
        window.ShowFlags(0x11);
        return Shown(*window.Main()).picture;
    }
    static const AvgHistoryPageFrameCache::Pictures* Cached(std::int32_t height) {
        return AvgHistoryPageFrameCache::Instance().Find(height);
    }
    // The cached picture of the height the window shows for that state.
    static IKBg* CachedShown(std::int32_t height, WindowProbe& window) {
        window.ShowFlags(0x11);
        const auto k = static_cast<std::size_t>(window.GetShownCell().primary);
        // A negative cell number becomes a huge size_t and fails the same bounds check, so it
        // yields null as well.
        return Cached(height) && k < Cached(height)->size() ? (*Cached(height))[k].Get() : nullptr;
    }
};

TEST_F(HistoryPageWindowTest, TheCellsOwnSizeShowsThePlainCellsAndBuildsNothing) {
    ref_ptr<IKBg> picture = PagePicture(6, "true");
    ref_ptr<WindowProbe> window = Window(picture.Get());
    // The detour through 130 matters: going back to 60 must undo the resized look, while the
    // pictures for 130 stay cached and account for the count of 1.
    window->SetSize(kCellWidth, 130);
    window->SetSize(kCellWidth, kCellHeight);
    EXPECT_FALSE(window->IsResized());
    EXPECT_EQ(ShownOn(*window), picture.Get());
    EXPECT_EQ(AvgHistoryPageFrameCache::Instance().Size(), 1u) << "only the other size built pictures";

    AvgHistoryPageFrameCache::Instance().Clear();
    ref_ptr<WindowProbe> plain = Window(picture.Get());
    plain->SetSize(kCellWidth, kCellHeight);
    EXPECT_FALSE(plain->IsResized());
    EXPECT_EQ(AvgHistoryPageFrameCache::Instance().Size(), 0u);
}

TEST_F(HistoryPageWindowTest, WindowsOfOneHeightShareTheVeryPictures) {
    ref_ptr<IKBg> picture = PagePicture(6, "true");
    ref_ptr<WindowProbe> first = Window(picture.Get());
    first->SetSize(kCellWidth, 130);
    ASSERT_NE(Cached(130), nullptr);
    ASSERT_EQ(Cached(130)->size(), 6u);
    IKBg* built = CachedShown(130, *first);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(SizeOf(built).width, kCellWidth);
    EXPECT_EQ(SizeOf(built).height, 130);
    EXPECT_TRUE(first->IsResized());
    EXPECT_EQ(ShownOn(*first), built);

    ref_ptr<WindowProbe> second = Window(picture.Get());
    second->SetSize(kCellWidth, 130);
    EXPECT_EQ(ShownOn(*second), built);
    EXPECT_EQ(AvgHistoryPageFrameCache::Instance().Size(), 1u);

    // Emptied (as the page list does when it goes), the height builds anew;
    // the windows keep what they show.
    AvgHistoryPageFrameCache::Instance().Clear();
    ref_ptr<WindowProbe> third = Window(picture.Get());
    third->SetSize(kCellWidth, 130);
    // The first window still shows the old picture, so its address cannot have been reused and a
    // different pointer really means a new build.
    EXPECT_NE(ShownOn(*third), built);
    EXPECT_EQ(ShownOn(*first), built);
}

TEST_F(HistoryPageWindowTest, TilesRoundTheFrameHeightAndTheWindowKeepsItsOwn) {
    const KLibRect tile{0, 0, 8, 8};
    ref_ptr<IKBg> picture = PagePicture(6, "true", &tile);
    ref_ptr<WindowProbe> window = Window(picture.Get());
    window->SetSize(kCellWidth, 130);
    // 130 / 8 is 16.25, so 17 tile rows are needed: 17 * 8 = 136 is the cache key and the frame
    // height, while the window goes on reporting 130.
    ASSERT_NE(Cached(136), nullptr);
    EXPECT_EQ(SizeOf((*Cached(136))[0].Get()).height, 136);
    EXPECT_EQ(window->GetSizePtr()->height, 130);
    IKBg* built = CachedShown(136, *window);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(ShownOn(*window), built);

    ref_ptr<WindowProbe> shorter = Window(picture.Get());
    // 129 / 8 also rounds up to 17 rows, so this window finds the entry for 136 and adds none.
    shorter->SetSize(kCellWidth, 129);
    EXPECT_EQ(shorter->GetSizePtr()->height, 129);
    EXPECT_EQ(ShownOn(*shorter), built);
    EXPECT_EQ(AvgHistoryPageFrameCache::Instance().Size(), 1u);
}

TEST_F(HistoryPageWindowTest, TheZoomOptionSaysWhatIsStretchedAndWhatTiled) {
    struct Case {
        const char* option;  // null: no "%zoom" layer at all
        bool edges;
        bool centre;
        KLibRect borders;
    };
    const KLibRect zoomBorders{kZoom.left, kZoom.top, kCellWidth - kZoom.right, kCellHeight - kZoom.bottom};
    // Two comma-separated fields, edges first and centre second: "true,x" turns off only the
    // centre and "x" only the edges, since a second field left out counts as on. "truex" still
    // passes as true. Without the layer both are on and the borders are 0.
    const Case cases[] = {
        {"true", true, true, zoomBorders},        {"true,x", true, false, zoomBorders},
        {"x", false, true, zoomBorders},          {"", true, true, zoomBorders},
        {"truex,true", true, true, zoomBorders},  {nullptr, true, true, KLibRect{0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "no %zoom");
        AvgHistoryPageFrameCache::Instance().Clear();
        ref_ptr<IKBg> picture = PagePicture(2, c.option);
        ref_ptr<WindowProbe> window = Window(picture.Get());
        // The 24 x 40 middle has to fill 54 x 130, that is 2.25 by 3.25 copies, so tiling and
        // stretching leave different pixels. With no %tile layer the height is not rounded and the
        // key is 150.
        window->SetSize(70, 150);
        ASSERT_NE(Cached(150), nullptr);
        ASSERT_EQ(Cached(150)->size(), 2u);
        for (std::int32_t k = 0; k < 2; ++k) {
            const KLibRect cell{k * kCellWidth, 0, (k + 1) * kCellWidth, kCellHeight};
            ref_ptr<IKBg> expected;
            CreateFrameBg(expected, picture.Get(), &cell, 70, 150, c.borders.left, c.borders.top, c.borders.right,
                          c.borders.bottom, c.edges, c.centre);
            EXPECT_TRUE(SamePixels((*Cached(150))[static_cast<std::size_t>(k)].Get(), expected.Get())) << k;
        }
    }
}

TEST_F(HistoryPageWindowTest, APictureOfThreeCellsGivesThreeLooksAndLeavesTheOthers) {
    ref_ptr<IKBg> picture = PagePicture(3, "true");
    ref_ptr<WindowProbe> window = Window(picture.Get());
    window->SetSize(kCellWidth, 90);
    ASSERT_NE(Cached(90), nullptr);
    EXPECT_EQ(Cached(90)->size(), 3u);
    for (const ref_ptr<IKBg>& built : *Cached(90)) EXPECT_EQ(SizeOf(built.Get()).height, 90);
}

TEST(HistoryPageWindowTiles, RoundUpInDoublePrecisionWithinTheIntegerRange) {
    struct Case {
        std::int32_t length;
        std::int32_t tile;
        std::int32_t rounded;
    };
    // A tile of 0 or less leaves the length alone, and -5 rounds up to 0. The last two would pass
    // the 32-bit limit (2147483647 up to 2147483648, 2147483600 up to 2147484000) and stop at
    // 2147483647 instead of wrapping.
    const Case cases[] = {{130, 8, 136},         {129, 8, 136},       {136, 8, 136},           {130, 0, 130},
                          {130, -4, 130},        {1, 7, 7},           {-5, 8, 0},              {2147483647, 8, 2147483647},
                          {2147483600, 1000, 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(AVGHistoryPageWindow::RoundToTiles(c.length, c.tile), c.rounded) << c.length << " / " << c.tile;
}

}  // namespace
}  // namespace history_page_window_test
