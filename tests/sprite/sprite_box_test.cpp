// The box sprite: what it asks the picture's colour fills for, when it
// reports a change, and the pixels it leaves on a real picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "image/klib_bg.h"
#include "sprite/sprite_box.h"
#include "tests/sprite/sprite_test_support.h"

namespace sprite_box_test {

// Every box drawn with this default rectangle fits inside it, so a recorded clip equal to it means
// that Draw passed the dirty rectangle on uncut.
const KLibRect kWholeSurface{0, 0, 1000, 1000};

ref_ptr<KLibSpriteBox> Box(float x, float y, std::int32_t width, std::int32_t height, std::uint32_t colour) {
    auto box = ref_ptr<KLibSpriteBox>::New();
    box->SetPosition(KLibVector3{x, y, 0.0f});
    box->SetSize(width, height);
    box->SetColor(colour);
    return box;
}

// The update has to come first, because Draw is handed the state that it computes. The checks are
// EXPECT because an ASSERT cannot return from a function with a result; the test runs on after a
// failure, so the empty case is caught before fills[0] is read.
FillRecordingPicture::Fill DrawOnce(KLibSpriteBox& box, const KLibSpriteDrawState* parent = nullptr,
                                    const KLibRect& rect = kWholeSurface) {
    box.UpdateDrawState(parent, nullptr);
    auto picture = ref_ptr<FillRecordingPicture>::New();
    EXPECT_EQ(box.Draw(picture.Get(), box.GetDrawState(), &rect), S_OK);
    EXPECT_EQ(picture->fills.size(), 1u);
    return picture->fills.empty() ? FillRecordingPicture::Fill{} : picture->fills[0];
}

TEST(SpriteBox, IsADrawnSpriteOfOpaqueWhite) {
    auto box = ref_ptr<KLibSpriteBox>::New();
    EXPECT_EQ(box->GetKind(), kJobKindSprite | kJobKindDraws);
    std::uint32_t colour = 0;
    box->GetColor(colour);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_EQ(box->GetBlendMode(), 0);
}

TEST(SpriteBox, FillsItsBoxWithTheColourAndTheCombinedOpacity) {
    // The expected left edge of 10 fits 10.9 - 0.5 = 10.4 with the fraction dropped; an offset
    // that was added would give 11.4 and an edge of 11. The far edges come from the whole size, 10
    // + 20 = 30 and 5 + 10 = 15.
    auto box = Box(10.9f, 5.2f, 20, 10, 0x80FF0000u);
    box->SetOffset(KLibVector3{0.5f, 0.0f, 0.0f});
    box->SetBlendMode(1);
    const FillRecordingPicture::Fill fill = DrawOnce(*box);
    EXPECT_FALSE(fill.quad);
    // The alpha byte leaves the colour and arrives as the opacity instead: 0x80 is 128.
    EXPECT_EQ(fill.colour, 0x00FF0000u) << "red stays in bits 16-23";
    EXPECT_EQ(fill.opacity, 128);
    EXPECT_TRUE(SameRect(fill.rect, KLibRect{10, 5, 30, 15})) << Text(fill.rect);
    EXPECT_TRUE(SameRect(fill.clip, kWholeSurface));
    EXPECT_EQ(fill.mode, 1);

    // The reverse case: the box's own alpha is full, so the 128 can come only from the parent.
    // Neither case multiplies two partial opacities.
    KLibSpriteDrawState faded = ParentAt(0.0f, 0.0f);
    faded.opacity = 128;
    const FillRecordingPicture::Fill under = DrawOnce(*Box(0.0f, 0.0f, 4, 4, 0xFF00FF00u), &faded);
    EXPECT_EQ(under.opacity, 128);
    EXPECT_EQ(under.colour, 0x0000FF00u);
}

TEST(SpriteBox, ClipsTheDirtyRectangleAndDrawsNothingOutside) {
    auto box = Box(0.0f, 0.0f, 50, 50, 0xFFFFFFFFu);
    const KLibRect clip{10, 10, 20, 20};
    box->SetClipRect(&clip);
    // The recorded clip is the overlap of both rectangles: left max(10, 15) = 15, top max(10, 0) =
    // 10, right min(20, 40) = 20, bottom min(20, 40) = 20.
    const FillRecordingPicture::Fill fill = DrawOnce(*box, nullptr, KLibRect{15, 0, 40, 40});
    EXPECT_TRUE(SameRect(fill.clip, KLibRect{15, 10, 20, 20})) << Text(fill.clip);

    // DrawOnce expects exactly one fill, so this case makes its calls by hand. The rectangle lies
    // within the box (0 to 50) but misses the clip (10 to 20), so the clip alone leaves nothing to
    // fill, and Draw still succeeds.
    box->UpdateDrawState(nullptr, nullptr);
    auto picture = ref_ptr<FillRecordingPicture>::New();
    const KLibRect elsewhere{30, 30, 40, 40};
    EXPECT_EQ(box->Draw(picture.Get(), box->GetDrawState(), &elsewhere), S_OK);
    EXPECT_TRUE(picture->fills.empty());
}

TEST(SpriteBox, UnderATranslationFillsItsQuadsRectangle) {
    // An enabled transform does not by itself lead to a quad fill. The moved box is still upright,
    // at 5 + 30 = 35 and 6 + 40 = 46, and keeps its size of 20 by 10.
    KLibSpriteDrawState parent = ParentAt(0.0f, 0.0f);
    parent.transformEnabled = 1;
    parent.transform = KLibMatrix4x4::Translation(30.0f, 40.0f, 0.0f);
    const FillRecordingPicture::Fill fill = DrawOnce(*Box(5.0f, 6.0f, 20, 10, 0xFF0000FFu), &parent);
    EXPECT_FALSE(fill.quad);
    EXPECT_TRUE(SameRect(fill.rect, KLibRect{35, 46, 55, 56})) << Text(fill.rect);
}

TEST(SpriteBox, RotatedFillsItsQuadrilateral) {
    auto box = Box(100.0f, 100.0f, 20, 20, 0xFFFFFFFFu);
    KLibSpriteMatrix turn;
    // The angle is in radians: 0.785398 is a quarter of pi, or 45 degrees.
    turn.SetRotation(0.785398f, 0.0f, 0.0f);
    turn.Apply(box.Get());
    const FillRecordingPicture::Fill fill = DrawOnce(*box);
    ASSERT_TRUE(fill.quad);
    // DrawOnce has already updated this box, so its state still holds the corners that the fill
    // was made from. The fill carries them as integers with the fraction cut off, which the casts
    // below repeat.
    const KLibVector3* quad = box->GetDrawState()->quad;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fill.points[i].x, static_cast<std::int32_t>(quad[i].x)) << "corner " << i;
        EXPECT_EQ(fill.points[i].y, static_cast<std::int32_t>(quad[i].y)) << "corner " << i;
    }
    // About the centre (110, 110): the top-left corner turns to the top.
    EXPECT_NEAR(quad[0].x, 110.0f, 1e-3f);
    // The corner starts 10 left of and 10 above the centre, so its distance is 10 * sqrt(2) =
    // 14.142. Turned to the top it lies at y = 95.858, which the fill holds as 95.
    EXPECT_NEAR(quad[0].y, 110.0f - 10.0f * std::sqrt(2.0f), 1e-3f);
}

TEST(SpriteBox, AChangeOfColourOrModeAloneIsAChangeOnce) {
    struct Case {
        const char* name;
        void (*change)(KLibSpriteBox&);
    };
    const Case cases[] = {
        {"colour", [](KLibSpriteBox& b) { b.SetColor(0xFFFFFFFEu); }},
        {"alpha only", [](KLibSpriteBox& b) { b.SetColor(0x00FFFFFFu); }},
        {"mode", [](KLibSpriteBox& b) { b.SetBlendMode(2); }},
    };
    for (const Case& c : cases) {
        auto box = Box(0.0f, 0.0f, 10, 10, 0xFFFFFFFFu);
        // Uses up whatever a new box reports, so the later results depend on the change alone. The
        // last check shows that an update also stores the new values, or it would report the same
        // change again.
        box->UpdateDrawState(nullptr, nullptr);
        EXPECT_FALSE(box->UpdateDrawState(nullptr, nullptr)) << c.name;
        c.change(*box);
        EXPECT_TRUE(box->UpdateDrawState(nullptr, nullptr)) << c.name;
        EXPECT_FALSE(box->UpdateDrawState(nullptr, nullptr)) << c.name;
    }
}

// A transform that collapses the box (scale 0), and one that turns it edge-on
// to the viewer (w = 0) with an offset far out: the sanitizers watch the
// arithmetic; the pixels show that the collapsed box paints nothing and the
// other nothing outside the dirty rectangle.
TEST(SpriteBox, ADegenerateTransformDrawsWithoutUndefinedBehaviour) {
    // Leaves a border of 4 pixels on each side of the 32 by 32 picture, where stray writes would
    // show.
    const KLibRect dirty{4, 4, 28, 28};
    // The pixels are copied out because the surface is released when the lambda returns. Each call
    // paints on a new surface, so the second case cannot see the first one's output.
    const auto paint = [&dirty](KLibSpriteBox& box) {
        auto surface = ref_ptr<KLibBg>::New();
        EXPECT_EQ(surface->Create(32, 32, false, false), S_OK);
        box.UpdateDrawState(nullptr, nullptr);
        EXPECT_EQ(box.Draw(surface.Get(), box.GetDrawState(), &dirty), S_OK);
        return std::vector<std::uint32_t>(surface->GetPixels(), surface->GetPixels() + 32 * 32);
    };

    // At full size the box would begin at 16, inside the dirty rectangle, so it is the zero scale
    // that keeps the picture empty.
    auto box = Box(16.0f, 16.0f, 20, 20, 0xFFFFFFFFu);
    KLibSpriteMatrix nothing;
    nothing.SetScale(0.0f, 0.0f);
    nothing.Apply(box.Get());
    EXPECT_EQ(paint(*box), std::vector<std::uint32_t>(32 * 32, 0u)) << "scaled to nothing";

    KLibSpriteMatrix edgeOn;
    edgeOn.perspective(KLibSpriteMatrix::kProjectionAnchor, 0, 0);
    edgeOn.Apply(box.Get());
    box->GetPositionPtr()->z = -1000.0f;  // w = 0
    box->GetOffsetPtr()->z = 1e30f;
    const std::vector<std::uint32_t> pixels = paint(*box);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Right and bottom are exclusive: columns 4 to 27 count as inside. Inside pixels are
            // left unchecked, since this case promises nothing about them.
            const bool inside = x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom;
            if (!inside) {
                ASSERT_EQ(pixels[std::size_t(y * 32 + x)], 0u) << "edge-on, at " << x << ", " << y;
            }
        }
}

TEST(SpriteBox, PaintsOnlyItsBoxInsideTheDirtyRectangle) {
    auto surface = ref_ptr<KLibBg>::New();
    ASSERT_EQ(surface->Create(32, 32, false, false), S_OK);
    auto box = Box(4.0f, 4.0f, 8, 8, 0xFFFF0000u);
    box->UpdateDrawState(nullptr, nullptr);
    // Cuts the box, which covers 4 to 11 both ways, after column 9. The points below sit on either
    // side of these edges: (9, 11) is the last pixel painted, (10, 4) is in the box but not in the
    // rectangle, and (3, 4) and (4, 12) are just off the box.
    const KLibRect dirty{0, 0, 10, 32};
    ASSERT_EQ(box->Draw(surface.Get(), box->GetDrawState(), &dirty), S_OK);
    const std::uint32_t* pixels = surface->GetPixels();
    // Masks out the top byte, so the checks do not depend on the alpha that a fill leaves.
    auto at = [&](int x, int y) { return pixels[y * 32 + x] & 0x00FFFFFFu; };
    EXPECT_EQ(at(4, 4), 0x00FF0000u);
    EXPECT_EQ(at(9, 11), 0x00FF0000u);
    EXPECT_EQ(at(10, 4), 0u) << "outside the dirty rectangle";
    EXPECT_EQ(at(3, 4), 0u);
    EXPECT_EQ(at(4, 12), 0u);
}

}  // namespace sprite_box_test
