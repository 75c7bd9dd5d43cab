// The font maker: font sets and their serials, the glyph cache, the
// placement of a glyph in its styled picture, the edge's dilation and the
// font list.
#include "sprite/font/klib_font_maker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "kernel/service_ids.h"
#include "platform/fonts/font_service.h"
#include "platform/message_boxes/message_box.h"
#include "pixel/pixel_library.h"
#include "sprite/font/glyph_styling.h"
#include "tests/fixtures/scoped_feature_word.h"
#include "tests/sprite/font/font_test_support.h"

namespace {

constexpr GUID kSetA = {0x5E700001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kSetB = {0x5E700002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
// Equal to kSetA but for its last byte: the map keys the whole identifier.
constexpr GUID kSetANeighbour = {0x5E700001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 9}};

// Opaque white in both colours, so the text layer copies the glyph's coverage and the colour's
// byte order plays no part.
FontStyle TextStyle() {
    FontStyle style;
    style.flags = kFontText;
    style.textColor = style.textColor2 = 0xFFFFFFFF;
    return style;
}

// Turns a rectangle into a vector, which the test macros can compare and print.
std::vector<std::int32_t> Corners(const KLibRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Returns an empty reference when drawing fails, so callers check the result before reading
// pixels. The rectangle may be null when the placement does not matter.
ref_ptr<IKBg> Drawn(KLibFontMaker& maker, IKBg* glyph, const FontStyle& style, KLibRect* rect) {
    IKBg* picture = nullptr;
    if (FAILED(maker.DrawChar(glyph, &style, &picture, rect))) return {};
    // DrawChar hands out a reference that the caller must release; the smart pointer takes it over
    // without adding another.
    return TakeReference(picture);
}

using FontMakerTest = SyntheticFontTest;

// The picture is the glyph's cell plus a margin on each side, and the rectangle says where the
// cell lies in it. A shadow of −3, 1 needs 3 columns on the left and 1 row below: 10 + 3 by 12 +
// 1, with the glyph starting at x 3.
TEST_F(FontMakerTest, PlacesTheGlyphByTheStylesMargins) {
    struct Case {
        const char* name;
        FontStyle style;
        KLibSize picture;  // for a 10 × 12 glyph
        KLibRect rect;
    };
    // Starts from a default style, so fields a case does not set stay at 0, as the blur of 2 × 0
    // relies on.
    auto style = [](std::uint32_t flags, auto&& set) {
        FontStyle s;
        s.flags = flags;
        set(s);
        return s;
    };
    const Case cases[] = {
        {"no flags", style(0, [](FontStyle&) {}), {10, 12}, {0, 0, 10, 12}},
        {"shadow 2, 2", style(kFontText | kFontShadow, [](FontStyle& s) { s.shadowX = s.shadowY = 2; }), {12, 14},
         {0, 0, 10, 12}},
        {"shadow −3, 1", style(kFontShadow, [](FontStyle& s) { s.shadowX = -3, s.shadowY = 1; }), {13, 13},
         {3, 0, 13, 12}},
        {"edge 1", style(kFontEdge, [](FontStyle& s) { s.edgeSize = 1; }), {12, 14}, {1, 1, 11, 13}},
        {"edge size without its bit", style(kFontText, [](FontStyle& s) { s.edgeSize = 5; }), {10, 12},
         {0, 0, 10, 12}},
        {"blur 3 × 3", style(kFontBlur, [](FontStyle& s) { s.blurX = s.blurY = 3; }), {16, 18}, {3, 3, 13, 15}},
        {"blur 2 × 0", style(kFontBlur, [](FontStyle& s) { s.blurX = 2; }), {14, 12}, {2, 0, 12, 12}},
        {"second shadow −2, 3 with shadow 1, 1 and edge 2",
         style(kFontShadow | kFontShadow2 | kFontEdge,
               [](FontStyle& s) {
                   // The margins are the largest reach per side, not a sum. The first shadow is
                   // cast by the edged glyph and reaches 1 + 2 = 3 to the right and below; the
                   // second is cast by the bare glyph and reaches 2 to the left and 3 below; the
                   // edge needs 2 all round. That gives left 2, top 2, right 3, bottom 3, so 15 ×
                   // 17. A second shadow that included the edge would need 4 on the left.
                   s.shadowX = s.shadowY = 1;
                   s.shadow2X = -2;
                   s.shadow2Y = 3;
                   s.edgeSize = 2;
               }),
         {15, 17}, {2, 2, 12, 14}},
        // Our rules: negative extents count as 0, large ones are cut to 64.
        {"negative edge", style(kFontEdge, [](FontStyle& s) { s.edgeSize = -4; }), {10, 12}, {0, 0, 10, 12}},
        {"negative blur", style(kFontBlur, [](FontStyle& s) { s.blurX = -4; }), {10, 12}, {0, 0, 10, 12}},
        {"edge 1000", style(kFontEdge, [](FontStyle& s) { s.edgeSize = 1000; }), {138, 140}, {64, 64, 74, 76}},
    };
    KLibFontMaker maker;
    // The glyph has alpha 0 throughout: the placement depends on its size and the style alone, not
    // on its ink.
    ref_ptr<IKBg> glyph = SolidPicture(10, 12, 0x00FFFFFF);
    for (const Case& c : cases) {
        KLibRect rect;
        ref_ptr<IKBg> picture = Drawn(maker, glyph.Get(), c.style, &rect);
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->GetExtent()->width, c.picture.width) << c.name;
        EXPECT_EQ(picture->GetExtent()->height, c.picture.height) << c.name;
        EXPECT_TRUE(picture->HasAlpha()) << c.name;
        EXPECT_EQ(Corners(rect), Corners(c.rect)) << c.name;
        const KLibSize size{10, 12};
        KLibRect placed;
        // GetCharRect works from the size without a glyph, and callers that lay out text first
        // need the same answer DrawChar gives later.
        EXPECT_EQ(maker.GetCharRect(&size, &c.style, &placed), S_OK);
        EXPECT_EQ(Corners(placed), Corners(c.rect)) << c.name;
    }
}

TEST_F(FontMakerTest, AStyleWithoutFlagsGivesATransparentPicture) {
    KLibFontMaker maker;
    ref_ptr<IKBg> glyph = SolidPicture(7, 5, 0xFFFFFFFF);
    // The picture still has the glyph's size, 7 × 5 = 35 pixels, but no layer is switched on, so
    // even an opaque glyph leaves nothing in it.
    ref_ptr<IKBg> picture = Drawn(maker, glyph.Get(), FontStyle{}, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(AlphaOf(picture.Get()), std::vector<std::uint8_t>(35, 0));
    FontStyle style;
    // A missing glyph is an error even when the caller asks for neither a picture nor a rectangle.
    EXPECT_EQ(maker.DrawChar(nullptr, &style, nullptr, nullptr), E_FAIL);
}

// Rows come first in GetLines, so y is the first index. Nothing checks the bounds; the caller
// keeps x and y inside the extent.
std::uint32_t Pixel(IKBg* picture, int x, int y) { return picture->GetLines()[y][x]; }

// The layers in their order, each over what lies there already.
TEST_F(FontMakerTest, LaysTheLayersInOrder) {
    KLibFontMaker maker;
    ref_ptr<IKBg> dot = SolidPicture(1, 1, 0xFFFFFFFF);

    // An edge of 1 turns the single dot into a 3 × 3 picture with the dot at (1, 1).
    FontStyle edged = TextStyle();
    edged.flags |= kFontEdge;
    edged.edgeSize = 1;
    edged.edgeColor = edged.edgeColor2 = 0x7F000000;  // black at alpha 127
    ref_ptr<IKBg> picture = Drawn(maker, dot.Get(), edged, nullptr);
    ASSERT_TRUE(picture);
    // The edge reaches one pixel past the glyph on every side; the text lies
    // over it in the middle.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Pixel(picture.Get(), x, y), x == 1 && y == 1 ? 0xFFFFFFFFu : 0x7F000000u) << x << "," << y;

    // The text flag is off, so the shadow stands alone and the place of the dot itself stays
    // empty.
    FontStyle shadowed;
    shadowed.flags = kFontShadow;
    shadowed.shadowX = 2;
    shadowed.shadowY = 1;
    shadowed.shadowColor = shadowed.shadowColor2 = 0xFF0000FF;  // opaque red
    picture = Drawn(maker, dot.Get(), shadowed, nullptr);
    ASSERT_TRUE(picture);
    // The style's colour has red in its lowest byte, 0xFF0000FF, while the picture's pixel has it
    // above green and blue, 0xFFFF0000.
    EXPECT_EQ(Pixel(picture.Get(), 2, 1), 0xFFFF0000u);
    EXPECT_EQ(Pixel(picture.Get(), 0, 0), 0u);

    // The second shadow is the glyph's own silhouette.
    FontStyle second;
    second.flags = kFontShadow2;
    // One column to the left is needed for the shadow, so the dot's cell moves to x 1 and the
    // silhouette falls on x 0. The cell stays clear because the text flag is off.
    second.shadow2X = -1;
    second.shadow2Color = second.shadow2Color2 = 0xFF00FF00;  // opaque green
    picture = Drawn(maker, dot.Get(), second, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetExtent()->width, 2);
    EXPECT_EQ(Pixel(picture.Get(), 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(picture.Get(), 1, 0), 0u);
}

TEST_F(FontMakerTest, GradesTheTextDownItsRows) {
    KLibFontMaker maker;
    ref_ptr<IKBg> bar = SolidPicture(1, 3, 0xFFFFFFFF);
    FontStyle fading;
    fading.flags = kFontText | kFontTextGradient;
    fading.textColor = 0xFFFFFFFF;
    fading.textColor2 = 0x00FFFFFF;  // white at alpha 0
    ref_ptr<IKBg> picture = Drawn(maker, bar.Get(), fading, nullptr);
    ASSERT_TRUE(picture);
    // Row y of n takes the share (n − y) / n of the first colour: 255 × 3/3, 255 × 2/3 and 255 ×
    // 1/3. The second colour would be reached one row below the last, so the bottom row is still
    // at 85 and not at 0.
    EXPECT_EQ(AlphaOf(picture.Get()), (std::vector<std::uint8_t>{255, 170, 85}));
    // Without the gradient bit the first colour holds for every row.
    fading.flags = kFontText;
    picture = Drawn(maker, bar.Get(), fading, nullptr);
    EXPECT_EQ(AlphaOf(picture.Get()), (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST_F(FontMakerTest, DrawsTheGlyphPictureUnderTheText) {
    KLibFontMaker maker;
    ref_ptr<IKBg> gaiji = SolidPicture(2, 1, 0xFF102030);
    FontStyle own;
    // The picture flag copies the glyph's own colours instead of using its alpha as a stencil for
    // a style colour.
    own.flags = kFontPicture;
    ref_ptr<IKBg> picture = Drawn(maker, gaiji.Get(), own, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pixel(picture.Get(), 0, 0), 0xFF102030u);
    // The text is laid over the picture through the glyph's alpha. Both are opaque here, so the
    // white hides the picture's colour completely.
    own.flags |= kFontText;
    own.textColor = own.textColor2 = 0xFFFFFFFF;
    picture = Drawn(maker, gaiji.Get(), own, nullptr);
    EXPECT_EQ(Pixel(picture.Get(), 1, 0), 0xFFFFFFFFu);
}

// The blur of 1 adds a margin of 1 on each side, so the dot sits in the middle of 3 × 3 pixels, at
// index 4.
TEST_F(FontMakerTest, BlursTheWholePicture) {
    KLibFontMaker maker;
    ref_ptr<IKBg> dot = SolidPicture(1, 1, 0xFFFFFFFF);
    FontStyle blurred = TextStyle();
    blurred.flags |= kFontBlur;
    blurred.blurX = blurred.blurY = 1;
    ref_ptr<IKBg> picture = Drawn(maker, dot.Get(), blurred, nullptr);
    ASSERT_TRUE(picture);
    const std::vector<std::uint8_t> alpha = AlphaOf(picture.Get());
    ASSERT_EQ(alpha.size(), 9u);
    // One pass over 3 × 3 windows: the dot spreads to every pixel.
    for (std::uint8_t a : alpha) EXPECT_GT(a, 0);
    // The centre has shared its alpha with its neighbours, so it can no longer be full.
    EXPECT_LT(alpha[4], 255);
}

// Blur 3 × 3 is two passes, (1, 1, 1, 1) then (2, 2, 2, 2); 1 × 1 one pass.
TEST_F(FontMakerTest, BlursInTheSplitPasses) {
    KLibFontMaker maker;
    ref_ptr<IKBg> glyph = SolidPicture(4, 3, 0x80FFFFFF);
    // One pixel stronger than the rest, off the centre, so a shifted or mirrored blur gives a
    // different picture.
    glyph->GetLines()[1][2] = 0xFFFFFFFF;
    struct Case {
        std::int32_t blur;
        std::vector<std::int32_t> passes;
    };
    // From 2 upwards a blur runs as two passes, the first of half the size rounded down and the
    // second of the remainder: 3 is 1 then 2, 4 is 2 then 2. Two passes give a smoother fall-off
    // than one wide one, so a single pass of 3 would not match.
    const Case cases[] = {{1, {1}}, {3, {1, 2}}, {4, {2, 2}}};
    for (const Case& c : cases) {
        FontStyle sharp = TextStyle();
        sharp.flags |= kFontEdge;
        sharp.edgeSize = 1;
        sharp.edgeColor = sharp.edgeColor2 = 0x7F000000;
        FontStyle blurred = sharp;
        blurred.flags |= kFontBlur;
        blurred.blurX = blurred.blurY = c.blur;
        // The 4 × 3 glyph with an edge of 1 gives 6 × 5. This is the picture the blur has to start
        // from, with all layers already laid.
        ref_ptr<IKBg> unblurred = Drawn(maker, glyph.Get(), sharp, nullptr);  // 6 × 5
        ref_ptr<IKBg> got = Drawn(maker, glyph.Get(), blurred, nullptr);
        ASSERT_TRUE(unblurred && got);
        ASSERT_EQ(got->GetExtent()->width, 6 + 2 * c.blur);
        ASSERT_EQ(got->GetExtent()->height, 5 + 2 * c.blur);
        // The unblurred picture framed by the blur's margins, blurred by hand.
        ref_ptr<IKBg> framed = SolidPicture(6 + 2 * c.blur, 5 + 2 * c.blur, 0);
        // Moved in by the blur's margin, which is where the drawing puts the sharp picture before
        // it blurs.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) framed->GetLines()[y + c.blur][x + c.blur] = Pixel(unblurred.Get(), x, y);
        // Each pass works on the result of the one before, so the order of the list counts.
        for (std::int32_t pass : c.passes) framed->BoxBlur(pass, pass, pass, pass, nullptr);
        for (int y = 0; y < 5 + 2 * c.blur; ++y)
            for (int x = 0; x < 6 + 2 * c.blur; ++x)
                ASSERT_EQ(Pixel(got.Get(), x, y), Pixel(framed.Get(), x, y)) << c.blur << ": " << x << "," << y;
    }
}

// The blur passes run over the drawn pixels' box grown by what the passes
// reach, not the whole picture: ink anywhere in a larger glyph (a corner, a
// side, the middle, two far apart), blurs of one and two passes, wider than
// tall and the other way, give what the whole picture's passes give.
TEST_F(FontMakerTest, BlursOnlyNearTheInkAsTheWholePictureBlurs) {
    KLibFontMaker maker;
    struct Ink {
        std::vector<std::pair<int, int>> dots;
    };
    // The glyph is 9 × 7, so (0, 0) is a corner, (8, 3) the right side and (4, 3) the middle; the
    // pairs stretch the drawn box over most of the cell. The last entry has no ink at all, so
    // there is no box to grow and the picture must come out clear.
    const Ink inks[] = {{{{0, 0}}}, {{{8, 3}}}, {{{4, 3}}}, {{{4, 0}, {4, 6}}}, {{{1, 5}, {7, 1}}}, {{}}};
    // 0 in one direction must leave that direction alone, and unequal pairs catch a swap of the
    // two sizes.
    const std::pair<std::int32_t, std::int32_t> blurs[] = {{1, 1}, {2, 2}, {3, 3}, {5, 5}, {3, 1}, {0, 4}, {6, 2}};
    for (const Ink& ink : inks) {
        ref_ptr<IKBg> glyph = SolidPicture(9, 7, 0);
        for (const auto& [x, y] : ink.dots) glyph->GetLines()[y][x] = 0xC0FFFFFF;
        for (const auto& [bx, by] : blurs) {
            FontStyle sharp = TextStyle();
            // The channels all differ and the colour is translucent, so mixed-up channels or
            // rounding that departs from the full blur shows in the comparison.
            sharp.textColor = sharp.textColor2 = 0xE0306090;
            FontStyle blurred = sharp;
            blurred.flags |= kFontBlur;
            blurred.blurX = bx;
            blurred.blurY = by;
            ref_ptr<IKBg> unblurred = Drawn(maker, glyph.Get(), sharp, nullptr);
            ref_ptr<IKBg> got = Drawn(maker, glyph.Get(), blurred, nullptr);
            ASSERT_TRUE(unblurred && got);
            const std::int32_t w = 9 + 2 * bx, h = 7 + 2 * by;
            ASSERT_EQ(got->GetExtent()->width, w);
            ASSERT_EQ(got->GetExtent()->height, h);
            // The reference picture gets its passes over the full extent, which makes it
            // independent of the box the maker works out.
            ref_ptr<IKBg> framed = SolidPicture(w, h, 0);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x) framed->GetLines()[y + by][x + bx] = Pixel(unblurred.Get(), x, y);
            // One pass is used only when both sizes are below 2. Otherwise both directions are
            // split together: 3 × 1 runs as 1 × 0 and then 2 × 1, so the vertical 1 falls wholly
            // into the second pass, and 0 × 4 runs as 0 × 2 twice.
            if (bx < 2 && by < 2) {
                framed->BoxBlur(bx, by, bx, by, nullptr);
            } else {
                framed->BoxBlur(bx / 2, by / 2, bx / 2, by / 2, nullptr);
                framed->BoxBlur(bx - bx / 2, by - by / 2, bx - bx / 2, by - by / 2, nullptr);
            }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(Pixel(got.Get(), x, y), Pixel(framed.Get(), x, y))
                        << ink.dots.size() << " dots, blur " << bx << "x" << by << ": " << x << "," << y;
        }
    }
}

// Builds a glyph from alphas given row by row and returns its dilated mask, which is larger by the
// edge on each side. The height follows from the count, so the count must be a multiple of the
// width.
std::vector<std::uint8_t> Dilated(const std::vector<std::uint32_t>& alphas, int width, int edge) {
    const int height = static_cast<int>(alphas.size()) / width;
    ref_ptr<IKBg> glyph = SolidPicture(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) glyph->GetLines()[y][x] = alphas[y * width + x] << 24 | 0xFFFFFF;
    return DilatedCoverage(glyph.Get(), edge);
}

// A mask pixel folds the glyph pixels its window covers, row by row from the left, with v = a +
// (255 − a) × v / 256. The fold depends on the order: 255 followed by 0 ends at 254, while 0
// followed by 255 ends at 255. A faster version that visits the pixels in another order would fail
// here.
TEST(DilatedCoverage, FoldsTheWindowInRowOrder) {
    EXPECT_EQ(Dilated({255}, 1, 1), std::vector<std::uint8_t>(9, 255));
    // Without an edge the window is the pixel itself and the fold starts from 0, so 128 + 127 × 0
    // / 256 leaves the coverage as it is.
    EXPECT_EQ(Dilated({128}, 1, 0), (std::vector<std::uint8_t>{128}));
    // 255 then 0 in one window: 0 + 255 × 255 / 256 = 254.
    EXPECT_EQ(Dilated({255, 0}, 2, 1), (std::vector<std::uint8_t>{255, 254, 254, 0,  //
                                                                   255, 254, 254, 0,  //
                                                                   255, 254, 254, 0}));
    // 0 then 255: 255.
    EXPECT_EQ(Dilated({0, 255}, 2, 1), (std::vector<std::uint8_t>{0, 255, 255, 255,  //
                                                                   0, 255, 255, 255,  //
                                                                   0, 255, 255, 255}));
    // 100 over 100: 100 + 155 × 100 / 256 = 160.
    EXPECT_EQ(Dilated({100, 100}, 1, 1),
              (std::vector<std::uint8_t>{100, 100, 100, 160, 160, 160, 160, 160, 160, 100, 100, 100}));
}

// The fold written out tap by tap, as the rule states it.
std::vector<std::uint8_t> NaiveDilation(const std::vector<std::uint32_t>& alphas, int w, int h, int e) {
    std::vector<std::uint8_t> mask;
    // The mask is larger than the glyph by e on each side, so mask pixel x lies over glyph column
    // x − e, and its window runs from x − 2e to x.
    for (int y = 0; y < h + 2 * e; ++y)
        for (int x = 0; x < w + 2 * e; ++x) {
            int v = 0;
            for (int gy = y - 2 * e; gy <= y; ++gy)
                for (int gx = x - 2 * e; gx <= x; ++gx) {
                    // Skipping is not the same as folding in a 0. A 0 inside the glyph turns 255
                    // into 255 × 255 / 256 = 254, while a place outside the glyph leaves 255
                    // alone.
                    if (gx < 0 || gy < 0 || gx >= w || gy >= h) continue;
                    const int a = static_cast<int>(alphas[gy * w + gx]);
                    // The division drops the fraction at each tap. The steps cannot be merged into
                    // one product without changing the result.
                    v = a + ((255 - a) * v) / 256;
                }
            mask.push_back(static_cast<std::uint8_t>(std::min(v, 255)));
        }
    return mask;
}

TEST(DilatedCoverage, GivesTheFoldOfEveryTap) {
    // A fixed seed gives the same glyphs in each run, so a failing size can be reproduced.
    std::uint32_t state = 7;
    // The unsigned product wraps by definition. The upper 16 bits are used because the low bits of
    // such a generator repeat after short periods.
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + static_cast<int>(next() % 17);
        const int h = 1 + static_cast<int>(next() % 17);
        // Starts at 0, so the rounds also cover the case where the mask is just the glyph.
        const int e = static_cast<int>(next() % 5);
        std::vector<std::uint32_t> alphas(static_cast<std::size_t>(w * h));
        for (std::uint32_t& a : alphas) {
            // About a quarter of the pixels are 0 and a quarter are 255, since empty and full
            // pixels are common in real glyphs and even shares of all values would seldom give
            // runs of them.
            const std::uint32_t pick = next() % 4;
            a = pick == 0 ? 0 : pick == 1 ? 255 : next() % 256;
        }
        ASSERT_EQ(Dilated(alphas, w, e), NaiveDilation(alphas, w, h, e)) << w << "x" << h << " edge " << e;
    }
    // Glyphs wide enough for two or more groups of inner columns side by
    // side, the last group part full.
    for (int round = 0; round < 30; ++round) {
        // Widths of 18 to 77 and edges of 0 to 4 give many different remainders of columns after
        // the full groups.
        const int w = 18 + static_cast<int>(next() % 60);
        const int h = 1 + static_cast<int>(next() % 9);
        const int e = static_cast<int>(next() % 5);
        std::vector<std::uint32_t> alphas(static_cast<std::size_t>(w * h));
        for (std::uint32_t& a : alphas) {
            const std::uint32_t pick = next() % 4;
            a = pick == 0 ? 0 : pick == 1 ? 255 : next() % 256;
        }
        ASSERT_EQ(Dilated(alphas, w, e), NaiveDilation(alphas, w, h, e)) << w << "x" << h << " edge " << e;
    }
    // Glyph-sized, with edges whose window spans more than a group of lanes.
    for (int round = 0; round < 8; ++round) {
        const int w = 20 + static_cast<int>(next() % 30);
        const int h = 20 + static_cast<int>(next() % 20);
        // Edges of 5 to 12 make windows of 11 to 25 columns. The glyph is at least 20 × 20, so
        // there are mask pixels whose window lies wholly inside it for the smaller edges.
        const int e = 5 + static_cast<int>(next() % 8);
        std::vector<std::uint32_t> alphas(static_cast<std::size_t>(w * h));
        for (std::uint32_t& a : alphas) {
            const std::uint32_t pick = next() % 4;
            a = pick == 0 ? 0 : pick == 1 ? 255 : next() % 256;
        }
        ASSERT_EQ(Dilated(alphas, w, e), NaiveDilation(alphas, w, h, e)) << w << "x" << h << " edge " << e;
    }
}

// The eight- and sixteen-lane folds (AVX2 where the processor runs it, and
// without): glyphs of every width around the vector widths, with ink only in
// part of the cell (empty rows and columns around it, and inside), every
// edge to 6, given as pictures and as coverage bytes, give the fold of every
// tap.
TEST(DilatedCoverage, EveryLaneWidthGivesTheFoldOfEveryTapWithAndWithoutAvx2) {
    // Must come before the loop, which reads the feature word this call sets up.
    InitPixelLibrary();  // the processor's feature word
    std::uint32_t state = 11;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    // The list is built once, so the processor's own word is copied before the first
    // ScopedFeatureWord puts another value in its place. The second round, with 0, runs the code
    // without vector extensions.
    for (const std::uint32_t word : {CpuFeatureFlags, 0u}) {
        const ScopedFeatureWord scoped(word);
        for (int w = 1; w <= 52; ++w) {
            for (int trial = 0; trial < 3; ++trial) {
                const int h = 1 + static_cast<int>(next() % 12);
                const int e = 1 + static_cast<int>(next() % 6);
                // Ink in a box of the cell; the rest 0.
                const int left = static_cast<int>(next() % static_cast<std::uint32_t>(w));
                // The divisor is at least 1 because left is at most w − 1. So right lies between
                // left and w − 1, and the box holds at least one column; the rows below work the
                // same way.
                const int right = left + static_cast<int>(next() % static_cast<std::uint32_t>(w - left));
                const int top = static_cast<int>(next() % static_cast<std::uint32_t>(h));
                const int bottom = top + static_cast<int>(next() % static_cast<std::uint32_t>(h - top));
                std::vector<std::uint32_t> alphas(static_cast<std::size_t>(w * h), 0);
                for (int y = top; y <= bottom; ++y)
                    for (int x = left; x <= right; ++x) {
                        const std::uint32_t pick = next() % 4;
                        alphas[static_cast<std::size_t>(y * w + x)] = pick == 0 ? 0 : pick == 1 ? 255 : next() % 256;
                    }
                // Computed once and compared with both forms of input, so the picture path and the
                // byte path are held to the same result.
                const std::vector<std::uint8_t> naive = NaiveDilation(alphas, w, h, e);
                ASSERT_EQ(Dilated(alphas, w, e), naive)
                    << "word " << word << ", " << w << "x" << h << " edge " << e << ", ink " << left << "-" << right
                    << " x " << top << "-" << bottom;
                // The same glyph given as coverage bytes.
                const std::vector<std::uint8_t> bytes(alphas.begin(), alphas.end());
                GlyphAlpha coverage;
                coverage.width = w;
                coverage.height = h;
                // The coverage is only pointed to, so the bytes must outlive the call.
                coverage.coverage = bytes.data();
                std::vector<std::uint8_t> mask;
                DilateCoverage(coverage, e, mask);
                ASSERT_EQ(mask, naive) << "bytes, word " << word << ", " << w << "x" << h << " edge " << e;
            }
        }
    }
}

TEST(StyleColors, BecomeKernelWords) {
    EXPECT_EQ(KernelColor(0x7F000000), 0x7F000000u);
    EXPECT_EQ(KernelColor(0xFF0000FF), 0xFFFF0000u);  // opaque red
    // Four different bytes show the whole mapping: the alpha 44 stays on top, and the outer colour
    // bytes 33 and 11 change places around 22.
    EXPECT_EQ(KernelColor(0x44332211), 0x44112233u);
}

TEST_F(FontMakerTest, KeepsFontSetsUnderTheirWholeIdentifier) {
    KLibFontMaker maker;
    ref_ptr<IKFont> font = MakeFont(20);
    FontStyle style = TextStyle();
    ASSERT_EQ(maker.SetFontSet(&kSetA, font.Get(), &style), S_OK);
    IKFont* got = nullptr;
    FontStyle read;
    ASSERT_EQ(maker.GetFontSet(&kSetA, &got, &read), S_OK);
    EXPECT_EQ(got, font.Get());
    // A successful lookup hands out a reference as well. The temporary takes it over and releases
    // it at the end of the statement; without it the font would leak.
    TakeReference(got);
    EXPECT_EQ(read, style);
    // A marker that is compared but never followed. It shows that a failed lookup leaves the
    // caller's pointer alone instead of setting it to null.
    got = reinterpret_cast<IKFont*>(0x1);
    EXPECT_EQ(maker.GetFontSet(&kSetANeighbour, &got, &read), E_FAIL);
    EXPECT_EQ(got, reinterpret_cast<IKFont*>(0x1));
    EXPECT_EQ(maker.RemoveFontSet(&kSetA), S_OK);
    // Both outputs may be null; the call then only tells whether the set exists.
    EXPECT_EQ(maker.GetFontSet(&kSetA, nullptr, nullptr), E_FAIL);
    IKBg* picture = nullptr;
    EXPECT_EQ(maker.GetFont(0x41, &kSetA, &picture, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(picture, nullptr);
}

TEST_F(FontMakerTest, CachesTheGlyphsOfFontSets) {
    KLibFontMaker maker;
    ref_ptr<IKFont> font = MakeFont(20);
    const FontStyle style = TextStyle();
    maker.SetFontSet(&kSetA, font.Get(), &style);
    IKBg* first = nullptr;
    KLibRect rect;
    KLibGlyphInfo info;
    ASSERT_EQ(maker.GetFont(0x41, &kSetA, &first, &rect, &info), S_OK);
    // Held to the end of the test. If the first picture were freed, a later one could be given the
    // same address, and the comparison of first and third would mean nothing.
    const ref_ptr<IKBg> held = TakeReference(first);
    EXPECT_EQ(info.advance, 10);
    // The style has neither edge, shadow nor blur, so the rectangle is the bare cell of 10 × 25 at
    // the origin.
    EXPECT_EQ(Corners(rect), Corners((KLibRect{0, 0, 10, 25})));
    IKBg* second = nullptr;
    ASSERT_EQ(maker.GetFont(0x41, &kSetA, &second, nullptr, nullptr), S_OK);
    EXPECT_EQ(second, first);  // the cached object itself
    TakeReference(second);
    // A hit also serves a request without a picture.
    KLibGlyphInfo hitInfo;
    KLibRect hitRect;
    EXPECT_EQ(maker.GetFont(0x41, &kSetA, nullptr, &hitRect, &hitInfo), S_OK);
    EXPECT_EQ(hitInfo, info);
    EXPECT_EQ(Corners(hitRect), Corners(rect));

    // A miss without a picture caches nothing.
    const std::uint32_t keyOfB = 0x42u << 16;  // serial 0
    EXPECT_EQ(maker.GetFont(0x42, &kSetA, nullptr, &hitRect, &hitInfo), S_OK);
    EXPECT_FALSE(maker.CacheForTesting()->Contains(keyOfB));
    // The font has no glyph for this code, and that is reported even when the caller asks for no
    // output.
    EXPECT_EQ(maker.GetFont(0x9880, &kSetA, nullptr, nullptr, nullptr), E_FAIL);

    // The set stored again gets a new serial: a new picture next time.
    maker.SetFontSet(&kSetA, font.Get(), &style);
    IKBg* third = nullptr;
    ASSERT_EQ(maker.GetFont(0x41, &kSetA, &third, nullptr, nullptr), S_OK);
    EXPECT_NE(third, first);
    TakeReference(third);
}

// RenderChar takes the font and style directly, without a set. There is no serial to form a key
// from, so the picture belongs to the caller alone.
TEST_F(FontMakerTest, RendersWithoutCachingAndMeasuresWithoutDrawing) {
    KLibFontMaker maker;
    ref_ptr<IKFont> font = MakeFont(20);
    FontStyle style = TextStyle();
    style.flags |= kFontEdge;
    style.edgeSize = 2;
    IKBg* picture = nullptr;
    KLibRect drawnRect;
    KLibGlyphInfo info;
    ASSERT_EQ(maker.RenderChar(0x41, font.Get(), &style, &picture, &drawnRect, &info), S_OK);
    const ref_ptr<IKBg> drawn = TakeReference(picture);
    // The cell is 10 × 25, and the edge of 2 adds 2 on each side: 14 × 29.
    EXPECT_EQ(drawn->GetExtent()->width, 14);
    EXPECT_EQ(drawn->GetExtent()->height, 29);
    KLibRect measured;
    KLibGlyphInfo measuredInfo;
    // With no picture asked for, the rectangle and the glyph record must still agree with the
    // drawn ones, since a layout may measure first and draw later.
    ASSERT_EQ(maker.RenderChar(0x41, font.Get(), &style, nullptr, &measured, &measuredInfo), S_OK);
    EXPECT_EQ(Corners(measured), Corners(drawnRect));
    EXPECT_EQ(measuredInfo, info);
    // Measuring needs a glyph and a font just as drawing does, so a code the font lacks and a null
    // font both fail.
    EXPECT_EQ(maker.RenderChar(0x9880, font.Get(), &style, nullptr, &measured, nullptr), E_FAIL);
    EXPECT_EQ(maker.RenderChar(0x41, nullptr, &style, nullptr, &measured, nullptr), E_FAIL);
}

TEST_F(FontMakerTest, TheCacheKeepsItsLimitThroughAClear) {
    KLibFontMaker maker;
    EXPECT_EQ(maker.GetCacheLimit(), 1000u);
    ref_ptr<IKFont> font = MakeFont(20);
    const FontStyle style = TextStyle();
    maker.SetFontSet(&kSetA, font.Get(), &style);
    IKBg* picture = nullptr;
    ASSERT_EQ(maker.GetFont(0x41, &kSetA, &picture, nullptr, nullptr), S_OK);
    TakeReference(picture);
    // The key of code 0x41 under serial 0; the check proves there is something for the clear to
    // remove.
    EXPECT_TRUE(maker.CacheForTesting()->Contains(0x41u << 16));
    EXPECT_EQ(maker.ClearCache(), S_OK);
    EXPECT_FALSE(maker.CacheForTesting()->Contains(0x41u << 16));
    // Clearing drops the glyphs but must not reset or lose the limit.
    EXPECT_EQ(maker.GetCacheLimit(), 1000u);
    EXPECT_EQ(maker.SetCacheLimit(3), S_OK);
    EXPECT_EQ(maker.GetCacheLimit(), 3u);
}

// The bytes of a picture, its size first; empty for none.
std::vector<std::uint32_t> BytesOf(IKBg* picture) {
    if (!picture) return {};
    const KLibSize size = *picture->GetExtent();
    std::vector<std::uint32_t> bytes{static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
    for (std::int32_t y = 0; y < size.height; ++y)
        bytes.insert(bytes.end(), picture->GetLines()[y], picture->GetLines()[y] + size.width);
    return bytes;
}

// Two makers get the same sets: one is asked glyph by glyph, the other gets all orders in one
// call. Results, pixels and rectangles must agree, and repeated orders in the batch must share
// their picture.
TEST_F(FontMakerTest, ABatchAnswersAsTheGlyphsAskedOneByOne) {
    ref_ptr<IKFont> font = MakeFont(21);
    FontStyle edged = TextStyle();
    edged.flags |= kFontEdge | kFontShadow | kFontEdgeGradient;
    edged.edgeSize = 2;
    edged.edgeColor = 0xFF000000;
    edged.edgeColor2 = 0x80204080;
    edged.shadowX = edged.shadowY = 1;
    edged.shadowColor = 0x80000000;
    FontStyle blurred = TextStyle();
    blurred.flags |= kFontBlur;
    blurred.blurX = 3;
    blurred.blurY = 1;
    struct Order {
        std::uint16_t code;
        const GUID* set;  // null: drawn anew with the font and `blurred`
        // False marks an order with neither set nor font, which has to fail without disturbing its
        // neighbours.
        bool withFont = true;
    };
    const GUID kUnknown = {0x5E70FFFF, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Repeats of a set and code, the same code in another set and drawn
    // anew, a code the font has no glyph for, an unknown set, no font.
    const Order orders[] = {{0x8E9A, &kSetA},  {0x41, &kSetB},     {0x8E9A, &kSetA}, {0x8E9A, nullptr},
                            {0x41, &kSetA},    {0x9880, &kSetA},   {0x41, &kUnknown}, {0x82B6, nullptr},
                            {0x41, nullptr, false}, {0x8E9A, &kSetB}, {0x8E9A, &kSetA}, {0x9880, nullptr}};
    const std::size_t count = std::size(orders);

    KLibFontMaker alone;
    KLibFontMaker batch;
    // Both makers store the sets in the same order, so the sets have the same serials in both.
    for (KLibFontMaker* maker : {&alone, &batch}) {
        maker->SetFontSet(&kSetA, font.Get(), &edged);
        maker->SetFontSet(&kSetB, font.Get(), &blurred);
    }
    // One glyph already cached: the batch hands out the cached object.
    IKBg* early = nullptr;
    // Placed in the cache before the batch runs, and held so that its address stays its own until
    // the comparison below.
    ASSERT_EQ(batch.GetFont(0x41, &kSetB, &early, nullptr, nullptr), S_OK);
    const ref_ptr<IKBg> cachedBefore = TakeReference(early);

    std::vector<KLibGlyphOrder> batched(count);
    for (std::size_t i = 0; i < count; ++i) {
        batched[i].code = orders[i].code;
        batched[i].set = orders[i].set;
        // The font is filled in only for orders without a set. An order with a set takes the font
        // stored there.
        batched[i].font = orders[i].set || !orders[i].withFont ? nullptr : font.Get();
        // Given to the orders with a set as well, where it must not count: the expected pictures
        // of kSetA have that set's edge and shadow, not this blur.
        batched[i].style = &blurred;
    }
    batch.GetFonts(batched.data(), count);

    std::vector<ref_ptr<IKBg>> held;
    for (std::size_t i = 0; i < count; ++i) {
        const Order& order = orders[i];
        IKBg* picture = nullptr;
        KLibRect rect;
        const HRESULT result =
            order.set ? alone.GetFont(order.code, order.set, &picture, &rect, nullptr)
                      : alone.RenderChar(order.code, order.withFont ? font.Get() : nullptr, &blurred, &picture, &rect,
                                         nullptr);
        const ref_ptr<IKBg> expected = TakeReference(picture);
        const KLibGlyphOrder& got = batched[i];
        // Each order carries a reference of its own, even where several point at one picture, so
        // each must be taken over. Holding them all keeps the pointers compared below valid.
        held.push_back(TakeReference(got.picture));
        EXPECT_EQ(got.result, result) << "order " << i;
        EXPECT_EQ(BytesOf(got.picture), BytesOf(expected.Get())) << "order " << i;
        // The rectangle means something only when the order succeeded.
        if (SUCCEEDED(result)) {
            EXPECT_EQ(Corners(got.rect), Corners(rect)) << "order " << i;
        }
    }
    // Orders of one set and code share one picture, the one the cache keeps.
    EXPECT_EQ(batched[0].picture, batched[2].picture);
    EXPECT_EQ(batched[0].picture, batched[10].picture);
    EXPECT_EQ(batched[1].picture, cachedBefore.Get());
    // The same code drawn without a set has another style and must not be mixed up with the cached
    // picture of the set.
    EXPECT_NE(batched[0].picture, batched[3].picture);
    IKBg* again = nullptr;
    ASSERT_EQ(batch.GetFont(0x8E9A, &kSetA, &again, nullptr, nullptr), S_OK);
    // A later single request finds the picture the batch left in the cache.
    EXPECT_EQ(again, batched[0].picture);
    TakeReference(again);
    // A code without a glyph and an unknown set both leave the picture null, so the caller has
    // nothing to release.
    EXPECT_EQ(batched[5].picture, nullptr);
    EXPECT_EQ(batched[6].picture, nullptr);
}

// After 65,536 serials the cache is emptied and the live sets numbered
// afresh, so a new set never meets an old set's glyphs (our rule).
// On the system faces the batch styles the coverage the face keeps without a
// glyph picture: every layer, gradients from a transparent colour (whose
// rows the text layer skips), the picture layer, blurs, a glyph without ink
// and a missing one give the pictures, placements and glyph records of the
// glyphs asked one by one through their pictures.
TEST(FontMakerOnTheSystem, ABatchOfTheFacesGlyphsIsTheGlyphsDrawnOneByOne) {
    // This test has no fixture, so it prepares the classes the font code needs itself.
    EnsureFontTestClasses();
    const ref_ptr<IKFont> fonts[] = {MakeFont(32, "ＭＳ ゴシック"), MakeFont(15, "ＭＳ 明朝")};
    FontStyle message = TextStyle();
    message.flags |= kFontEdge | kFontShadow | kFontEdgeGradient;
    message.edgeSize = 2;
    message.edgeColor = 0xFF000000;
    message.edgeColor2 = 0x80204080;
    message.shadowX = message.shadowY = 2;
    message.shadowColor = message.shadowColor2 = 0x80000000;
    FontStyle glow;
    glow.flags = kFontText | kFontBlur;
    glow.textColor = glow.textColor2 = 0xFF102040;
    glow.blurX = glow.blurY = 3;
    // The text fades in from alpha 0 at the top while the second shadow fades out towards the
    // bottom, so both layers have rows with little or no colour next to full ones.
    FontStyle fading;
    fading.flags = kFontText | kFontTextGradient | kFontShadow2 | kFontShadow2Gradient | kFontEdge;
    fading.textColor = 0x00FFFFFF;
    fading.textColor2 = 0xFF0080FF;
    fading.shadow2X = -1;
    fading.shadow2Y = 2;
    fading.shadow2Color = 0xC0000000;
    fading.shadow2Color2 = 0x00FFFFFF;
    fading.edgeSize = 1;
    fading.edgeColor = fading.edgeColor2 = 0x60FF0000;
    FontStyle pictured = TextStyle();
    pictured.flags |= kFontPicture | kFontBlur | kFontEdge;
    // Text at about half strength lets the picture layer show through; opaque text would hide an
    // error beneath it.
    pictured.textColor = pictured.textColor2 = 0x80FFFFFF;
    pictured.edgeSize = 1;
    pictured.edgeColor = pictured.edgeColor2 = 0xFF000000;
    pictured.blurX = 2;
    pictured.blurY = 5;
    FontStyle hidden = fading;  // text of alpha 0 over a translucent edge
    // With the gradient bit off the first colour holds for all rows, so the text adds nothing
    // anywhere and only the shadow and the edge remain.
    hidden.flags &= ~kFontTextGradient;
    hidden.textColor = hidden.textColor2 = 0x00FFFFFF;
    const FontStyle styles[] = {message, glow, fading, pictured, hidden};
    // あ, 字, A, g, 。, a full-width space (no ink), a code without a glyph.
    const std::uint16_t codes[] = {0x82A0, 0x8E9A, 0x41, 0x67, 0x8142, 0x8140, 0x9880};

    // Glyphs drawn by earlier tests are dropped, so the batch has to get its coverage from the
    // faces itself.
    platform::ForgetDrawnGlyphs();
    KLibFontMaker alone;
    KLibFontMaker batch;
    std::vector<GUID> sets;
    for (std::size_t f = 0; f < std::size(fonts); ++f)
        for (std::size_t k = 0; k < std::size(styles); ++k) {
            GUID set = kSetA;
            // Font and style numbers are packed into one field. They stay distinct as long as
            // there are at most 16 styles: font 1 with style 4 gives 20.
            set.Data2 = static_cast<std::uint16_t>(f * 16 + k);
            sets.push_back(set);
            for (KLibFontMaker* maker : {&alone, &batch}) maker->SetFontSet(&set, fonts[f].Get(), &styles[k]);
        }
    std::vector<KLibGlyphOrder> orders;
    // Taken by reference because the orders keep the address of the identifier. The vector must
    // not grow once the orders point into it, so it is filled completely beforehand.
    for (const GUID& set : sets)
        for (std::uint16_t code : codes) {
            KLibGlyphOrder& order = orders.emplace_back();
            order.code = code;
            order.set = &set;
        }
    // 2 fonts, 5 styles and 7 codes make 70 orders in a single call.
    batch.GetFonts(orders.data(), orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const ref_ptr<IKBg> got = TakeReference(orders[i].picture);
        IKBg* picture = nullptr;
        KLibRect rect;
        KLibGlyphInfo info;
        const HRESULT result = alone.GetFont(orders[i].code, orders[i].set, &picture, &rect, &info);
        const ref_ptr<IKBg> expected = TakeReference(picture);
        ASSERT_EQ(orders[i].result, result) << "order " << i;
        ASSERT_EQ(BytesOf(got.Get()), BytesOf(expected.Get())) << "order " << i;
        // Failed orders have agreed on the result and the missing picture; they have no placement
        // or record to compare.
        if (FAILED(result)) continue;
        EXPECT_EQ(Corners(orders[i].rect), Corners(rect)) << "order " << i;
        KLibGlyphInfo kept;
        // The glyph record is read back from the batch's maker without asking for a picture. It
        // must equal the record of the glyph drawn alone, since later layout takes its advances
        // from there.
        ASSERT_EQ(batch.GetFont(orders[i].code, orders[i].set, nullptr, nullptr, &kept), S_OK);
        EXPECT_EQ(kept, info) << "order " << i;
    }
    platform::ForgetDrawnGlyphs();
}

TEST_F(FontMakerTest, EmptiesTheCacheWhenTheSerialsWrap) {
    KLibFontMaker maker;
    ref_ptr<IKFont> font = MakeFont(20);
    const FontStyle style = TextStyle();
    maker.SetFontSet(&kSetA, font.Get(), &style);  // serial 0
    IKBg* glyphOfA = nullptr;
    ASSERT_EQ(maker.GetFont(0x41, &kSetA, &glyphOfA, nullptr, nullptr), S_OK);
    const ref_ptr<IKBg> heldA = TakeReference(glyphOfA);
    // Each call gives kSetB the next serial. After 65,535 calls it holds 0xFFFF, the last one 16
    // bits can express, while kSetA keeps 0.
    for (int i = 1; i < 0x10000; ++i) maker.SetFontSet(&kSetB, font.Get(), &style);
    std::uint16_t serial = 0;
    ASSERT_TRUE(maker.SerialOfForTesting(kSetB, serial));
    EXPECT_EQ(serial, 0xFFFF);
    // Still cached: replacing kSetB that often must not touch the glyphs of kSetA.
    EXPECT_TRUE(maker.CacheForTesting()->Contains(0x41u << 16));

    // There is no serial left for this set. Going on from 0 would give it the number of kSetA, and
    // the cached 0x41 of that set would be handed out for it. So the cache is emptied first, the
    // two live sets take 0 and 1, this one 2, and the next will get 3.
    maker.SetFontSet(&kSetANeighbour, font.Get(), &style);
    EXPECT_FALSE(maker.CacheForTesting()->Contains(0x41u << 16));
    std::uint16_t a = 0, b = 0, neighbour = 0;
    ASSERT_TRUE(maker.SerialOfForTesting(kSetA, a));
    ASSERT_TRUE(maker.SerialOfForTesting(kSetB, b));
    ASSERT_TRUE(maker.SerialOfForTesting(kSetANeighbour, neighbour));
    EXPECT_NE(a, b);
    EXPECT_NE(neighbour, a);
    EXPECT_NE(neighbour, b);
    EXPECT_EQ(neighbour, 2);
    EXPECT_EQ(maker.NextSerialForTesting(), 3);
    // Emptying the cache at the wrap keeps the limit, as an explicit clear does.
    EXPECT_EQ(maker.GetCacheLimit(), 1000u);
}

TEST_F(FontMakerTest, ListsTheJapaneseFamiliesThatMakeNodeNames) {
    KLibFontMaker maker;
    IKCDBNode* list = maker.GetFontList();
    ASSERT_NE(list, nullptr);
    IKCDBNode* fonts = list->FindNode("fontlist");
    ASSERT_NE(fonts, nullptr);
    std::vector<std::string> names;
    fonts->ForEachNode([&](IKCDBNode* node) { names.push_back(node->GetName()); });
    // The whole list is compared, so a family that should have been left out fails the test as
    // much as a missing one.
    EXPECT_EQ(names, (std::vector<std::string>{"Synthetic Gothic", "Synthetic P Gothic", "ソフト"}));
    // The path leads through the node of the family name to its value; the slash separates the
    // steps.
    EXPECT_EQ(list->GetLong("fontlist/Synthetic Gothic/isfixed"), 1);
    EXPECT_EQ(list->GetLong("fontlist/Synthetic P Gothic/isfixed"), 0);
    EXPECT_EQ(list->GetLong("fontlist/Synthetic Gothic/height"), 20);
    EXPECT_EQ(list->GetLong("fontlist/Synthetic Gothic/width_ave"), 8);
    EXPECT_EQ(list->GetLong("fontlist/Synthetic Gothic/width_max"), 16);
}

TEST(FontMakerOnTheSystem, ListsTheInstalledIpaFamilies) {
    EnsureFontTestClasses();
    KLibFontMaker maker;
    IKCDBNode* gothic = maker.GetFontList()->FindNode("fontlist/IPAゴシック");
    ASSERT_NE(gothic, nullptr);
    // Only a lower bound, because the exact height comes from the installed font and not from a
    // test face.
    EXPECT_GT(gothic->GetLong("height"), 16);
    EXPECT_NE(maker.GetFontList()->FindNode("fontlist/IPA P明朝"), nullptr);
}

// Without the cache class the font maker says so once and draws every glyph
// anew.
TEST_F(FontMakerTest, WithoutTheCacheClassShowsTheBoxAndRendersUncached) {
    platform::ClearRecordedMessageBoxes();
    // Has to exist before the maker, which builds its cache in the constructor.
    const WithoutClass noCache(CLSID_KLibIfCash2);
    {
        // The inner block ends the maker's life while the class is still withheld, so no part of
        // its clean-up sees the class come back.
        KLibFontMaker maker;
        const auto boxes = platform::RecordedMessageBoxes();
        // Exactly one box: the failure is reported at construction and not again for the glyphs
        // drawn below.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "KLibFontMaker::KLibFontMaker　インターフェイスキャッシュの構築失敗");
        ref_ptr<IKFont> font = MakeFont(20);
        const FontStyle style = TextStyle();
        maker.SetFontSet(&kSetA, font.Get(), &style);
        IKBg* first = nullptr;
        IKBg* second = nullptr;
        ASSERT_EQ(maker.GetFont(0x41, &kSetA, &first, nullptr, nullptr), S_OK);
        ASSERT_EQ(maker.GetFont(0x41, &kSetA, &second, nullptr, nullptr), S_OK);
        // Both pictures are alive at this point, so different addresses prove two separate
        // drawings.
        EXPECT_NE(first, second);
        TakeReference(first);
        TakeReference(second);
        // Without a cache the limit reads 0 and clearing fails, while drawing through a font set
        // still works.
        EXPECT_EQ(maker.GetCacheLimit(), 0u);
        EXPECT_EQ(maker.ClearCache(), E_FAIL);
    }
}

}  // namespace
