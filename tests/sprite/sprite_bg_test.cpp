// The picture sprite: selecting whole pictures, cells, layers and
// rectangles; what its draw-state update reports; which blit draws it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kernel/root_job.h"
#include "sprite/picture/sprite_bg.h"
#include "tests/sprite/sprite_test_support.h"
#include "tests/sprite/layered_picture_support.h"
#include "tests/sprite/recording_picture.h"

namespace {

// Exercises the picture sprite from selection to pixels. A test chooses a picture and a part of it
// through the setters, runs UpdateDrawState so that the choice becomes what is drawn, then calls
// Draw with a hand-built world state and reads the blits or pixels from a RecordingPicture. That
// order matters: Draw uses what the last update took over, not what a setter has changed since.
// Later tests run sprites under a root job, to see when the frame is cleared, and drop them, to
// see their memory reused.
ref_ptr<KLibSpriteBg> NewSprite() {
    ref_ptr<KLibSpriteBg> sprite;
    EXPECT_EQ(CreateSpriteBg(sprite), S_OK);
    return sprite;
}

KLibRect SourceOf(KLibSpriteBg& sprite) {
    // The starting value is one no test expects, so a call that fails without writing shows up in
    // the comparison.
    KLibRect out{-9, -9, -9, -9};
    sprite.GetSourceRect(&out);
    return out;
}

KLibSize SizeOf(KLibSpriteBg& sprite) {
    KLibSize size;
    sprite.GetSize(size.width, size.height);
    return size;
}

// Two updates with nothing changed leave the sprite settled.
void Settle(KLibSpriteBg& sprite) {
    // Needed between a setter and Draw, which would otherwise still show the earlier choice. The
    // results are ignored here; the test of reported changes checks them.
    sprite.UpdateDrawState(nullptr, nullptr);
    sprite.UpdateDrawState(nullptr, nullptr);
}

// A world state at the position with the size, no transform.
KLibSpriteDrawState StateAt(float x, float y, std::int32_t width, std::int32_t height, std::uint8_t opacity = 255) {
    KLibSpriteDrawState state;
    state.position = KLibVector3{x, y, 0.0f};
    state.size = KLibSize{width, height};
    state.opacity = opacity;
    return state;
}

ref_ptr<RecordingPicture> Surface(std::int32_t width = 200, std::int32_t height = 150) {
    // The surface has no alpha, and its default 200 by 150 is the size that the pixel comparisons
    // below build their expected pictures with.
    return ref_ptr<RecordingPicture>::New(NewPicture(width, height, false));
}

TEST(SpriteBgTest, MadeThroughTheClassTableAsADrawingSprite) {
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->GetKind(), kJobKindSprite | kJobKindDraws);
    IKBg* out = nullptr;
    // With no picture chosen, every selection inside a picture and every question about it fails,
    // while the blit mode and the hit flag work without one.
    EXPECT_EQ(sprite->GetBg(&out, nullptr), E_FAIL);
    EXPECT_EQ(sprite->SetSourceRect(nullptr), E_FAIL);
    EXPECT_EQ(sprite->SetPattern(0), E_FAIL);
    EXPECT_EQ(sprite->SetLayer("x", 0), E_FAIL);
    KLibRect rect;
    EXPECT_EQ(sprite->GetSourceRect(&rect), E_FAIL);
    EXPECT_EQ(sprite->GetBltMode(), 0);
    EXPECT_FALSE(sprite->GetHitFlag());
    sprite->SetHitFlag(true);
    EXPECT_TRUE(sprite->GetHitFlag());
}

TEST(SpriteBgTest, PatternCellsAreClampedAtTheUpperEnd) {
    ref_ptr<IKBg> strip = NewPicture(400, 80, true);
    SetPattern(*strip, 100, 80, 4);
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    struct Case {
        std::int32_t cell;
        KLibRect expected;
    };
    // Cell n starts at n * 100, so cell 2 is 200 to 300. Cell 9 is past the last one and becomes
    // cell 3, at 300. Asking for cell 0 afterwards shows that the clamped number does not stick.
    const Case cases[] = {{2, {200, 0, 300, 80}}, {9, {300, 0, 400, 80}}, {0, {0, 0, 100, 80}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(sprite->SetBgPattern(strip.Get(), c.cell), S_OK);
        EXPECT_RECT(SourceOf(*sprite), c.expected);
        EXPECT_EQ(SizeOf(*sprite).width, 100);
        EXPECT_EQ(SizeOf(*sprite).height, 80);
    }
    // For a picture with cells, a plain SetBg means cell 0 and not the whole strip.
    EXPECT_EQ(sprite->SetBg(strip.Get()), S_OK);
    EXPECT_RECT(SourceOf(*sprite), (KLibRect{0, 0, 100, 80}));
}

TEST(SpriteBgTest, PicturesWithoutCellsShowWhole) {
    ref_ptr<IKBg> one = NewPicture(60, 30, true);
    // A count of 1 does not make cells: the sprite shows all 60 columns although the cell width
    // says 20.
    SetPattern(*one, 20, 30, 1);
    ref_ptr<IKBg> empty = NewPicture(60, 30, true);
    // Called only for its side effect of giving the picture an empty info node. The bare picture
    // below gets none at all, which is a separate case.
    InfoOf(*empty);
    ref_ptr<IKBg> bare = NewPicture(60, 30, true);
    for (IKBg* picture : {one.Get(), empty.Get(), bare.Get()}) {
        ref_ptr<KLibSpriteBg> sprite = NewSprite();
        EXPECT_EQ(sprite->SetBgPattern(picture, 3), S_OK);
        EXPECT_RECT(SourceOf(*sprite), (KLibRect{0, 0, 60, 30}));
    }
    // The missing values were added with 0.
    IKCDBData* num = empty->GetInfoNode()->GetData("PgxInfo/num");
    // Asserted because the next line dereferences it.
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(static_cast<IKCDBDataLong*>(num)->Get(), 0);
    // Asking for a cell must not give an info node to a picture that had none.
    EXPECT_EQ(bare->GetInfoNode(), nullptr);
}

TEST(SpriteBgTest, LayersSelectTheirRectangleOrNothing) {
    ref_ptr<IKBg> layered = NewPicture(100, 100, true);
    // The sprite finds a layer under LayerInfo, then the layer name, then the index, so this is
    // index 1 of %text and index 0 stays undefined.
    SetLayerRect(*layered, "LayerInfo/%text/1", {10, 20, 90, 60});
    InfoOf(*layered).GetOrCreateNode("LayerInfo/%name/0");
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    struct Case {
        const char* layer;
        std::int32_t index;
        KLibRect expected;
    };
    // The size follows from the rectangle: 10 to 90 by 20 to 60 is 80 by 40. A missing layer gives
    // an empty rectangle, and so size 0 by 0.
    const Case cases[] = {
        {"%text", 1, {10, 20, 90, 60}},
        {"%text", 0, {0, 0, 0, 0}},
        {"%unknown", 0, {0, 0, 0, 0}},
        {"%name", 0, {0, 0, 0, 0}},  // a node without "rect" reads zeros
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + "/" + std::to_string(c.index));
        // An unknown layer still counts as success. A caller can tell only from the empty
        // rectangle or size.
        EXPECT_EQ(sprite->SetBgLayer(layered.Get(), c.layer, c.index), S_OK);
        EXPECT_RECT(SourceOf(*sprite), c.expected);
        const KLibSize size = SizeOf(*sprite);
        EXPECT_EQ(size.width, c.expected.right - c.expected.left);
        EXPECT_EQ(size.height, c.expected.bottom - c.expected.top);
    }
    // An unknown layer draws nothing.
    sprite->SetBgLayer(layered.Get(), "%unknown", 0);
    Settle(*sprite);
    ref_ptr<RecordingPicture> surface = Surface();
    KLibSpriteDrawState state = StateAt(0, 0, 0, 0);
    sprite->Draw(surface.Get(), &state, surface->GetRect());
    EXPECT_TRUE(surface->blits.empty());
}

TEST(SpriteBgTest, TheSamePictureAgainKeepsItsInfoCache) {
    ref_ptr<IKBg> inner = NewPicture(400, 80, true);
    SetPattern(*inner, 100, 80, 4);
    // The recorder stands in as the sprite's picture here, not as its surface, so that its count
    // of info requests can be read.
    auto picture = ref_ptr<RecordingPicture>::New(inner);
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    sprite->SetBgPattern(picture.Get(), 3);
    EXPECT_EQ(picture->infoNodeRequests, 1);
    // Choosing the same picture again goes back to cell 0 but keeps the pattern values already
    // read, so neither this call nor the SetPattern after it asks for the node again.
    EXPECT_EQ(sprite->SetBg(picture.Get()), S_OK);
    EXPECT_RECT(SourceOf(*sprite), (KLibRect{0, 0, 100, 80}));
    sprite->SetPattern(2);
    EXPECT_EQ(picture->infoNodeRequests, 1);
    // Another picture empties the cache.
    ref_ptr<IKBg> other = NewPicture(10, 10, true);
    sprite->SetBg(other.Get());
    sprite->SetBgPattern(picture.Get(), 1);
    // Coming back to the first picture reads its node anew, which makes the second request. The
    // plain picture in between has no counter.
    EXPECT_EQ(picture->infoNodeRequests, 2);
    IKBg* out = nullptr;
    KLibRect source;
    ASSERT_EQ(sprite->GetBg(&out, &source), S_OK);
    EXPECT_EQ(out, picture.Get());
    // GetBg hands out a reference that the caller must release.
    out->Release();
    EXPECT_RECT(source, (KLibRect{100, 0, 200, 80}));
}

TEST(SpriteBgTest, ChangesOfPictureRectangleOrModeAreReported) {
    ref_ptr<IKBg> first = PictureOf(40, 40, true, 0xFF102030u);
    ref_ptr<IKBg> second = PictureOf(40, 40, true, 0xFF405060u);
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    sprite->SetBg(first.Get());
    // A newly chosen picture is reported as a change. One more update follows before the sprite is
    // expected to report nothing.
    EXPECT_TRUE(sprite->UpdateDrawState(nullptr, nullptr));
    sprite->UpdateDrawState(nullptr, nullptr);
    EXPECT_FALSE(sprite->UpdateDrawState(nullptr, nullptr));

    // The steps run in order on one sprite, each starting from what the one before left, so moving
    // one changes what the others test.
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"blit mode", [&] { sprite->SetBltMode(kBltAdditive); }},
        {"source rectangle, same size", [&] {
             const KLibRect r{1, 0, 40, 39};
             sprite->SetSourceRect(&r);
         }},
        {"picture", [&] { sprite->SetBgRect(second.Get(), nullptr); }},
        {"the same picture reselected", [&] { sprite->SetBg(second.Get()); }},
        {"null picture", [&] { sprite->SetBg(nullptr); }},
    };
    // Matches steps by position. The fourth is false because the step before it already chose the
    // whole of the second picture, so SetBg leads to the same picture and rectangle.
    const bool expected[] = {true, true, true, false, true};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        steps[i].change();
        EXPECT_EQ(sprite->UpdateDrawState(nullptr, nullptr), expected[i]);
        // A change is reported by one update only; the next finds nothing new.
        EXPECT_FALSE(sprite->UpdateDrawState(nullptr, nullptr));
    }
    IKBg* out = nullptr;
    EXPECT_EQ(sprite->GetBg(&out, nullptr), E_FAIL);
    // Nothing is drawn without a picture.
    ref_ptr<RecordingPicture> surface = Surface();
    // The state is visible and has a size, so the missing picture is the only reason for drawing
    // nothing.
    KLibSpriteDrawState state = StateAt(0, 0, 40, 40);
    sprite->Draw(surface.Get(), &state, surface->GetRect());
    EXPECT_TRUE(surface->blits.empty());
}

// A source that swaps the sprite's picture when asked.
class SwappingImage final : public KLibCounted<IKImage> {
public:
    // Called from inside the sprite's own update, so the sprite must cope with SetBg at that
    // point. The next picture stays set and is handed over on each later call too, which changes
    // nothing once the sprite has it.
    void Update(KLibSpriteBg* sprite) override {
        ++calls;
        if (next) sprite->SetBg(next.Get());
    }
    int calls = 0;
    ref_ptr<IKBg> next;
};

TEST(SpriteBgTest, AnImageIsAskedOnceAnUpdateAndItsChangeShowsAFrameLater) {
    ref_ptr<IKBg> first = PictureOf(10, 10, false, 0xFF0000FFu);
    ref_ptr<IKBg> second = PictureOf(10, 10, false, 0xFF00FF00u);
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    sprite->SetBg(first.Get());
    auto image = ref_ptr<SwappingImage>::New();
    sprite->SetImage(image.Get());
    EXPECT_EQ(sprite->GetImage(), image.Get());
    Settle(*sprite);
    // One call for each of the two updates in Settle; the two updates further down bring the count
    // to 4.
    EXPECT_EQ(image->calls, 2);

    image->next = second;
    sprite->UpdateDrawState(nullptr, nullptr);  // copies first, then swaps
    ref_ptr<RecordingPicture> surface = Surface(10, 10);
    KLibSpriteDrawState state = StateAt(0, 0, 10, 10);
    sprite->Draw(surface.Get(), &state, surface->GetRect());
    // Still the first picture, blue: the update had taken over the old choice before it asked the
    // image. Only the following update reports the swap and lets green through.
    EXPECT_EQ(HexPixel(PixelAt(surface->Inner(), 5, 5)), "FF0000FF");
    EXPECT_TRUE(sprite->UpdateDrawState(nullptr, nullptr));
    sprite->Draw(surface.Get(), &state, surface->GetRect());
    EXPECT_EQ(HexPixel(PixelAt(surface->Inner(), 5, 5)), "FF00FF00");
    EXPECT_EQ(image->calls, 4);
    // A null picture lets the image go too.
    sprite->SetBg(nullptr);
    EXPECT_EQ(sprite->GetImage(), nullptr);
}

TEST(SpriteBgTest, DrawsScaledAtTheWorldPositionInsideTheClip) {
    ref_ptr<IKBg> picture = NewPicture(40, 20, true);
    Paint(*picture, Gradient);
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    sprite->SetBg(picture.Get());
    sprite->SetBltMode(kBltNormal);
    Settle(*sprite);

    ref_ptr<RecordingPicture> surface = Surface();
    // The size is twice that of the picture, so the blit must scale, and the fractions show how
    // positions are rounded.
    KLibSpriteDrawState state = StateAt(10.9f, 5.2f, 80, 40, 200);
    state.offset = KLibVector3{0.5f, 0.0f, 0.0f};
    // The sprite covers columns 10 to 90, so this rectangle cuts it at 60 and the clip takes part
    // in the pixel comparison.
    const KLibRect dirty{0, 0, 60, 100};
    sprite->Draw(surface.Get(), &state, &dirty);
    ASSERT_EQ(surface->blits.size(), 1u);
    const RecordedBlit& b = surface->blits[0];
    EXPECT_EQ(b.kind, "Blt");
    EXPECT_EQ(b.at.x, 10);  // 10.9 - 0.5, truncated
    EXPECT_EQ(b.at.y, 5);
    EXPECT_EQ(b.opacity, 200);
    EXPECT_RECT(b.sourceRect, (KLibRect{0, 0, 40, 20}));
    EXPECT_EQ(b.size.width, 80);
    EXPECT_EQ(b.size.height, 40);
    EXPECT_RECT(b.clip, dirty);
    ref_ptr<IKBg> expected = NewPicture(200, 150, false);
    const KLibSize size{80, 40};
    // The same blit made directly on a plain surface, with null standing for the whole picture.
    // Comparing pixels confirms that the recorded arguments also give the right image.
    expected->Blt(picture.Get(), 10, 5, 200, nullptr, &size, &dirty, 0);
    EXPECT_EQ(FirstDifference(surface->Inner(), PixelsOf(*expected)), "");

    // The world clip cuts the dirty rectangle; one that misses draws nothing.
    state.clipEnabled = 1;
    // Columns 20 to 200 and rows 0 to 30, cut with the dirty rectangle of 60 by 100, leave 20 to
    // 60 by 0 to 30. The clip below begins at column 100, past the dirty edge at 60, so nothing is
    // left.
    state.clip = KLibRect{20, 0, 200, 30};
    surface->blits.clear();
    sprite->Draw(surface.Get(), &state, &dirty);
    ASSERT_EQ(surface->blits.size(), 1u);
    EXPECT_RECT(surface->blits[0].clip, (KLibRect{20, 0, 60, 30}));
    state.clip = KLibRect{100, 0, 200, 30};
    surface->blits.clear();
    sprite->Draw(surface.Get(), &state, &dirty);
    EXPECT_TRUE(surface->blits.empty());

    // Opacity 0 draws nothing.
    ref_ptr<RecordingPicture> clean = Surface();
    // Compared with zeros, the content of the untouched surface, so drawing by any route would
    // show and not only a recorded blit.
    KLibSpriteDrawState faded = StateAt(0, 0, 40, 20, 0);
    sprite->Draw(clean.Get(), &faded, clean->GetRect());
    EXPECT_EQ(FirstDifference(clean->Inner(), std::vector<std::uint32_t>(200 * 150, 0u)), "");
}

TEST(SpriteBgTest, RectanglesOutsideThePictureDrawOnlyTheirInsideInPlace) {
    ref_ptr<IKBg> picture = NewPicture(40, 40, true);
    Paint(*picture, Gradient);
    // The layer sticks out 10 columns to the left and 10 columns and rows past the right and
    // bottom of the 40 by 40 picture. The sprite still reports the full 60 by 50 size; only
    // drawing cuts it.
    SetLayerRect(*picture, "LayerInfo/wide/0", {-10, 0, 50, 50});
    SetPattern(*picture, 20, 40, 2);
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    ASSERT_EQ(sprite->SetBgLayer(picture.Get(), "wide", 0), S_OK);
    EXPECT_EQ(SizeOf(*sprite).width, 60);
    EXPECT_EQ(SizeOf(*sprite).height, 50);
    Settle(*sprite);
    ref_ptr<RecordingPicture> surface = Surface();
    KLibSpriteDrawState state = StateAt(100, 100, 60, 50);
    sprite->Draw(surface.Get(), &state, surface->GetRect());
    ASSERT_EQ(surface->blits.size(), 1u);
    // The inside begins 10 columns into the layer, so it lands at 100 + 10. Without that shift the
    // visible part would slide to the layer's left edge.
    EXPECT_EQ(surface->blits[0].at.x, 110);
    EXPECT_EQ(surface->blits[0].at.y, 100);
    EXPECT_RECT(surface->blits[0].sourceRect, (KLibRect{0, 0, 40, 40}));
    EXPECT_EQ(surface->blits[0].size.width, 40);
    EXPECT_EQ(surface->blits[0].size.height, 40);

    // Scaled twice: the inside lands scaled in the same place.
    surface->blits.clear();
    // Here 120 by 100 is twice the layer size, so the 10 columns cut off become 20 on the surface
    // and the 40 inside become 80.
    KLibSpriteDrawState twice = StateAt(0, 0, 120, 100);
    sprite->Draw(surface.Get(), &twice, surface->GetRect());
    ASSERT_EQ(surface->blits.size(), 1u);
    EXPECT_EQ(surface->blits[0].at.x, 20);
    EXPECT_EQ(surface->blits[0].size.width, 80);
    EXPECT_EQ(surface->blits[0].size.height, 80);

    // Cell -1 lies wholly left of the picture: nothing.
    sprite->SetPattern(-1);
    // Unlike a number past the last cell, a negative one is not clamped: -1 * 20 gives a left edge
    // of -20.
    EXPECT_RECT(SourceOf(*sprite), (KLibRect{-20, 0, 0, 40}));
    Settle(*sprite);
    surface->blits.clear();
    KLibSpriteDrawState cell = StateAt(0, 0, 20, 40);
    sprite->Draw(surface.Get(), &cell, surface->GetRect());
    EXPECT_TRUE(surface->blits.empty());
}

// A world state with a transform whose quad has the given corners.
KLibSpriteDrawState Transformed(const KLibVector3 (&quad)[4], std::int32_t width, std::int32_t height) {
    KLibSpriteDrawState state = StateAt(0, 0, width, height);
    // The corners are already surface coordinates, in the order top left, top right, bottom left,
    // bottom right. The position stays 0 and serves no purpose in these tests.
    state.transformEnabled = 1;
    for (int i = 0; i < 4; ++i) state.quad[i] = quad[i];
    return state;
}

TEST(SpriteBgTest, TransformsChooseTheBlitByTheQuadsShape) {
    ref_ptr<IKBg> picture = NewPicture(40, 20, true);
    Paint(*picture, Gradient);
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    sprite->SetBg(picture.Get());
    sprite->SetBltMode(kBltAdditive);
    Settle(*sprite);
    const KLibRect dirty{0, 0, 200, 150};

    // Scaled and moved: still an axis-aligned box.
    {
        ref_ptr<RecordingPicture> surface = Surface();
        // The left corners share one x and the upper corners one y, so a plain scaled blit will
        // do. Corners are truncated before they are subtracted: 90 - 10 gives width 80, where
        // truncating 90.2 - 10.5 would give 79.
        const KLibVector3 quad[4] = {{10.5f, 20.7f, 0}, {90.2f, 20.7f, 0}, {10.5f, 60.9f, 0}, {90.2f, 60.9f, 0}};
        KLibSpriteDrawState state = Transformed(quad, 40, 20);
        sprite->Draw(surface.Get(), &state, &dirty);
        ASSERT_EQ(surface->blits.size(), 1u);
        const RecordedBlit& b = surface->blits[0];
        EXPECT_EQ(b.kind, "Blt");
        EXPECT_EQ(b.at.x, 10);
        EXPECT_EQ(b.at.y, 20);
        EXPECT_EQ(b.size.width, 80);
        EXPECT_EQ(b.size.height, 40);
        EXPECT_EQ(b.mode, kBltAdditive);
    }
    // Rotated: a parallelogram from its first three corners.
    {
        ref_ptr<RecordingPicture> surface = Surface();
        // The fourth corner completes the parallelogram: 70.5 + 30.1 - 50.9 = 49.7 across and 30.5
        // + 30.6 - 10.2 = 50.9 down. Three corners therefore describe it fully, and the blit takes
        // only those.
        const KLibVector3 quad[4] = {{50.9f, 10.2f, 0}, {70.5f, 30.5f, 0}, {30.1f, 30.6f, 0}, {49.7f, 50.9f, 0}};
        KLibSpriteDrawState state = Transformed(quad, 40, 20);
        sprite->Draw(surface.Get(), &state, &dirty);
        ASSERT_EQ(surface->blits.size(), 1u);
        const RecordedBlit& b = surface->blits[0];
        EXPECT_EQ(b.kind, "ParallelogramBlt");
        EXPECT_RECT(b.sourceRect, (KLibRect{0, 0, 40, 20}));
        EXPECT_EQ(b.points[0].x, 50);
        EXPECT_EQ(b.points[0].y, 10);
        EXPECT_EQ(b.points[1].x, 70);
        EXPECT_EQ(b.points[1].y, 30);
        EXPECT_EQ(b.points[2].x, 30);
        EXPECT_EQ(b.points[2].y, 30);
        EXPECT_RECT(b.clip, dirty);
        EXPECT_EQ(b.mode, kBltAdditive);
    }
    // Perspective: a general quad.
    {
        ref_ptr<RecordingPicture> surface = Surface();
        // A parallelogram would need its fourth corner at (70, 70), but it is at (95.5, 50), so
        // all four corners have to be passed on.
        const KLibVector3 quad[4] = {{20, 10, 0}, {80, 20, 0}, {10, 60, 0}, {95.5f, 50, 0}};
        KLibSpriteDrawState state = Transformed(quad, 40, 20);
        sprite->Draw(surface.Get(), &state, &dirty);
        ASSERT_EQ(surface->blits.size(), 1u);
        const RecordedBlit& b = surface->blits[0];
        EXPECT_EQ(b.kind, "QuadBlt");
        // Source corners come in the same order as the quad and use the exclusive right and bottom
        // edges, 40 and 20 and not 39 and 19.
        const KLibPoint sources[4] = {{0, 0}, {40, 0}, {0, 20}, {40, 20}};
        const KLibPoint dests[4] = {{20, 10}, {80, 20}, {10, 60}, {95, 50}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(b.sourcePoints[i].x, sources[i].x) << i;
            EXPECT_EQ(b.sourcePoints[i].y, sources[i].y) << i;
            EXPECT_EQ(b.points[i].x, dests[i].x) << i;
            EXPECT_EQ(b.points[i].y, dests[i].y) << i;
        }
    }
}

// Whether a sprite paints a rectangle over whatever was there, and that a
// yes is true: drawn onto two different grounds, the rectangle comes out
// the same. Only an opaque picture at full opacity, copied 1:1 and covering
// the rectangle inside the clip, says yes.
TEST(SpriteBgTest, PaintsOverOnlyWhereItsDrawingCoversTheRectangleWhatever) {
    struct Case {
        const char* name;
        bool alpha;
        std::uint8_t opacity;
        std::int32_t mode;
        float x, y;
        KLibSize size;
        bool clipped;
        KLibRect clip;
        KLibRect rect;
        bool paintsOver;
    };
    // At (10, 5) with size 40 by 20 the box is 10 to 50 by 5 to 25. The whole box says yes, and
    // one column or row beyond it says no. Parts of the asked rectangle off the surface do not
    // count: at (-5, -5) the box covers 0 to 30 by 0 to 15, all that is on it.
    const Case cases[] = {
        {"covering", false, 255, kBltNormal, 10, 5, {40, 20}, false, {}, {12, 6, 48, 24}, true},
        {"the whole box", false, 255, kBltNormal, 10, 5, {40, 20}, false, {}, {10, 5, 50, 25}, true},
        {"past the box's right", false, 255, kBltNormal, 10, 5, {40, 20}, false, {}, {10, 5, 51, 25}, false},
        {"past the box's top", false, 255, kBltNormal, 10, 5, {40, 20}, false, {}, {10, 4, 50, 25}, false},
        {"truncated position", false, 255, kBltNormal, 10.9f, 5.7f, {40, 20}, false, {}, {10, 5, 50, 25}, true},
        {"past the surface only", false, 255, kBltNormal, -5, -5, {40, 20}, false, {}, {-20, -20, 30, 15}, true},
        {"with alpha", true, 255, kBltNormal, 10, 5, {40, 20}, false, {}, {12, 6, 48, 24}, false},
        {"opacity 254", false, 254, kBltNormal, 10, 5, {40, 20}, false, {}, {12, 6, 48, 24}, false},
        {"additive", false, 255, kBltAdditive, 10, 5, {40, 20}, false, {}, {12, 6, 48, 24}, false},
        {"filtered", false, 255, kBltFiltered, 10, 5, {40, 20}, false, {}, {12, 6, 48, 24}, false},
        {"scaled", false, 255, kBltNormal, 10, 5, {80, 40}, false, {}, {12, 6, 48, 24}, false},
        {"clip holding the rectangle", false, 255, kBltNormal, 10, 5, {40, 20}, true, {0, 0, 50, 50}, {12, 6, 48, 24},
         true},
        {"clip cutting the rectangle", false, 255, kBltNormal, 10, 5, {40, 20}, true, {20, 0, 50, 50},
         {12, 6, 48, 24}, false},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> picture = NewPicture(40, 20, c.alpha);
        Paint(*picture, Gradient);
        ref_ptr<KLibSpriteBg> sprite = NewSprite();
        sprite->SetBg(picture.Get());
        sprite->SetBltMode(c.mode);
        Settle(*sprite);
        KLibSpriteDrawState state = StateAt(c.x, c.y, c.size.width, c.size.height, c.opacity);
        state.clipEnabled = c.clipped ? 1 : 0;
        state.clip = c.clip;
        ref_ptr<IKBg> dark = NewPicture(200, 150, false);
        ref_ptr<IKBg> light = NewPicture(200, 150, false);
        // This ground differs from the dark one in its top byte at every pixel, so any pixel the
        // sprite leaves or blends with would differ between the two.
        Paint(*light, [](std::int32_t x, std::int32_t y) { return 0x5A000000u | static_cast<std::uint32_t>(x * y); });
        EXPECT_EQ(sprite->PaintsOver(dark.Get(), &state, c.rect), c.paintsOver) << c.name;
        sprite->Draw(dark.Get(), &state, &c.rect);
        sprite->Draw(light.Get(), &state, &c.rect);
        // Only a yes is a promise about pixels. A no may be given even where the drawing happens
        // to cover everything, so it is not checked further.
        if (!c.paintsOver) continue;
        KLibRect area;
        // Pixels are read straight from the lines below, so the rectangle must first be cut to the
        // surface.
        ASSERT_TRUE(RectIntersect(area, c.rect, *dark->GetRect())) << c.name;
        for (std::int32_t y = area.top; y < area.bottom; ++y)
            for (std::int32_t x = area.left; x < area.right; ++x)
                ASSERT_EQ(dark->GetLines()[y][x], light->GetLines()[y][x]) << c.name << " at " << x << ", " << y;
    }
    // Invisible, transformed, or drawn onto no picture: no.
    ref_ptr<IKBg> picture = NewPicture(40, 20, false);
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    sprite->SetBg(picture.Get());
    Settle(*sprite);
    ref_ptr<IKBg> surface = NewPicture(200, 150, false);
    const KLibRect rect{0, 0, 10, 10};
    KLibSpriteDrawState state = StateAt(0, 0, 40, 20);
    // The yes comes first so that each no after it can be put down to the one thing changed.
    EXPECT_TRUE(sprite->PaintsOver(surface.Get(), &state, rect));
    EXPECT_FALSE(sprite->PaintsOver(nullptr, &state, rect));
    state.visible = 0;
    EXPECT_FALSE(sprite->PaintsOver(surface.Get(), &state, rect));
    // The quad is exactly the untransformed box, yet the answer is no: having a transform is
    // enough, whatever its shape.
    KLibSpriteDrawState turned = Transformed({{0, 0, 0}, {40, 0, 0}, {0, 20, 0}, {40, 20, 0}}, 40, 20);
    EXPECT_FALSE(sprite->PaintsOver(surface.Get(), &turned, rect));
}

// The frame is cleared under the first sprite only where that sprite does
// not paint over the dirty rectangle.
TEST(SpriteBgTest, TheFrameIsNotClearedUnderAnOpaqueBackgroundCoveringIt) {
    auto root = ref_ptr<KLibRootJob>::New();
    // The same size as the picture, so a background at (0, 0) covers the frame exactly.
    const KLibSize frame{200, 150};
    root->SetFrameSize(&frame);
    // The cast relies on the root job's draw target being a RecordingTarget, whose list of clears
    // and dirty region the test uses.
    auto* target = static_cast<RecordingTarget*>(root->GetDrawTarget());
    ASSERT_NE(target, nullptr);
    ref_ptr<IKBg> picture = NewPicture(200, 150, false);
    ref_ptr<KLibSpriteBg> background = NewSprite();
    background->SetBg(picture.Get());
    root->AddChild(background.Get(), 0);
    // Brings the newly added sprite into the frame before any clears are counted.
    root->RunFrame();
    // Forgets the earlier clears, marks the frame dirty so that it is redrawn though nothing
    // changed, and returns how many clears that one frame made.
    auto redraw = [&] {
        target->cleared.clear();
        target->dirty->AddRect(nullptr);
        root->RunFrame();
        return target->cleared.size();
    };
    EXPECT_EQ(redraw(), 0u);
    background->SetPositionXYZ(30, 0, 0);
    // Takes in the move first, so that the counted frame holds only the redraw asked for. The same
    // is done after the opacity change.
    root->RunFrame();
    EXPECT_EQ(redraw(), 1u) << "the frame's left strip shows the clear";
    // Back in place, so that the opacity is the only thing left that can call for a clear.
    background->SetPositionXYZ(0, 0, 0);
    background->SetOpacity(128);
    root->RunFrame();
    EXPECT_EQ(redraw(), 1u) << "half faded";
}

TEST(SpriteBgTest, AQuadOfARectanglePastThePictureIsCutInProportion) {
    ref_ptr<IKBg> picture = NewPicture(40, 40, true);
    const KLibRect wide{0, 0, 80, 40};  // the right half lies outside
    ref_ptr<KLibSpriteBg> sprite = NewSprite();
    sprite->SetBgRect(picture.Get(), &wide);
    Settle(*sprite);
    ref_ptr<RecordingPicture> surface = Surface();
    // A parallelogram sheared to the right: x grows by 10 per 40 rows.
    const KLibVector3 quad[4] = {{0, 0, 0}, {80, 0, 0}, {10, 40, 0}, {90, 40, 0}};
    // The fourth corner (90, 40) is (80, 0) + (10, 40), so this stays a parallelogram after the
    // cut.
    KLibSpriteDrawState state = Transformed(quad, 80, 40);
    sprite->Draw(surface.Get(), &state, surface->GetRect());
    ASSERT_EQ(surface->blits.size(), 1u);
    const RecordedBlit& b = surface->blits[0];
    EXPECT_EQ(b.kind, "ParallelogramBlt");
    EXPECT_RECT(b.sourceRect, (KLibRect{0, 0, 40, 40}));
    // Half of the source width remains, so the upper right corner moves to half of the upper edge,
    // from 80 to 40. The left edge is not cut, so its lower corner stays at x 10.
    EXPECT_EQ(b.points[1].x, 40);
    EXPECT_EQ(b.points[2].x, 10);
}

namespace sprite_bg_kept_blocks_test {

// What a picture sprite shows of its settings, to compare a sprite with a
// fresh one.
struct SpriteBgSettings {
    bool visible = false;
    std::uint8_t opacity = 0;
    std::int32_t x = 0, y = 0, z = 0;
    std::int32_t offsetX = 0, offsetY = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t mode = 0;
    bool hit = false;
    bool hasPicture = false;
    bool hasParent = false;

    // Fills every field through the public getters. A field added to the struct must be read here
    // too, or both sides of a comparison would hold its default.
    static SpriteBgSettings Of(KLibSpriteBg& sprite) {
        SpriteBgSettings out;
        out.visible = sprite.IsVisible();
        out.opacity = sprite.GetOpacity();
        sprite.GetPositionXYZ(out.x, out.y, out.z);
        sprite.GetOffsetXY(out.offsetX, out.offsetY);
        sprite.GetSize(out.width, out.height);
        out.mode = sprite.GetBltMode();
        out.hit = sprite.GetHitFlag();
        IKBg* picture = nullptr;
        out.hasPicture = SUCCEEDED(sprite.GetBg(&picture, nullptr));
        // Without a picture GetBg fails and the pointer stays null; otherwise the reference it
        // gave must be returned, or the picture would outlive the sprite.
        if (picture) picture->Release();
        out.hasParent = sprite.GetParent() != nullptr;
        return out;
    }
    bool operator==(const SpriteBgSettings&) const = default;
};

// A text page makes and drops picture sprites by the hundred: the memory of
// a dropped one serves the next, which is still a sprite made afresh, and a
// thread keeps a bounded amount of it, each thread its own.
TEST(SpriteBgTest, ADroppedSpritesMemoryServesTheNextAsAFreshSprite) {
    // The temporary sprite lives until the end of this statement, so its settings are read while
    // it still exists.
    const SpriteBgSettings fresh = SpriteBgSettings::Of(*NewSprite());
    const ref_ptr<KLibSpriteBg> room = NewSprite();  // the thread's list has room for one more
    ref_ptr<KLibRootJob> root = ref_ptr<KLibRootJob>::New();
    ref_ptr<KLibSpriteBg> used = NewSprite();
    used->SetBg(NewPicture(30, 20, true).Get());
    // Every setting is moved away from its fresh value, this one by negation so that it differs
    // whatever the default is.
    used->SetVisible(!fresh.visible);
    used->SetOpacity(17);
    used->SetPositionXYZ(5, 6, 7);
    used->SetOffsetXY(-3, -4);
    used->SetBltMode(2);
    used->SetHitFlag(true);
    root->AddChild(used.Get(), 9);
    root->RunFrame();
    // Guards the test itself: if the used sprite looked fresh already, the comparison at the end
    // would prove nothing.
    ASSERT_FALSE(SpriteBgSettings::Of(*used) == fresh);
    used->Detach();
    // Lets the root job finish with the detached sprite, so that the reset below drops the last
    // reference and the block goes to the list at once.
    root->RunFrame();
    // Kept only to compare addresses; it must not be dereferenced after the reset.
    const void* block = used.Get();
    const std::size_t keptBefore = KLibSpriteBg::KeptBlocksForTesting();
    used.Reset();
    EXPECT_EQ(KLibSpriteBg::KeptBlocksForTesting(), keptBefore + 1);

    ref_ptr<KLibSpriteBg> next = NewSprite();
    // The block dropped last is the first to be reused, even if the list holds others from earlier
    // tests.
    EXPECT_EQ(static_cast<const void*>(next.Get()), block);
    EXPECT_EQ(KLibSpriteBg::KeptBlocksForTesting(), keptBefore);
    EXPECT_TRUE(SpriteBgSettings::Of(*next) == fresh);
    EXPECT_EQ(next->GetKind(), kJobKindSprite | kJobKindDraws);

    std::vector<ref_ptr<KLibSpriteBg>> many;
    // All of these are alive together, so dropping them offers the list 50 blocks more than its
    // limit, and it must stop at the limit.
    for (std::size_t i = 0; i < KLibSpriteBg::kMostKeptBlocks + 50; ++i) many.push_back(NewSprite());
    many.clear();
    EXPECT_EQ(KLibSpriteBg::KeptBlocksForTesting(), KLibSpriteBg::kMostKeptBlocks);

    std::size_t keptOnTheThread = 0;
    std::thread worker([&keptOnTheThread] {
        std::vector<ref_ptr<KLibSpriteBg>> sprites;
        for (int i = 0; i < 40; ++i) sprites.push_back(ref_ptr<KLibSpriteBg>::New());
        sprites.clear();
        // Read on the worker itself, because the count is that of the calling thread. A new thread
        // starts with an empty list, so its 40 dropped sprites give exactly 40.
        keptOnTheThread = KLibSpriteBg::KeptBlocksForTesting();
    });
    // The join must come before the count is read, since the worker writes it.
    worker.join();
    EXPECT_EQ(keptOnTheThread, 40u);
    EXPECT_EQ(KLibSpriteBg::KeptBlocksForTesting(), KLibSpriteBg::kMostKeptBlocks) << "each thread keeps its own";
}

}  // namespace sprite_bg_kept_blocks_test

}  // namespace
