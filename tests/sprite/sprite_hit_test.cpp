// Hit tests against the drawn box or the transformed quad, screen points
// turned into the sprite's own coordinates, and the anchor point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sprite/sprite.h"
#include "tests/sprite/sprite_test_support.h"

namespace sprite_hit_test {

// Sprites are placed with known numbers, brought up to date, and then asked for hits, local
// coordinates and anchors, which are compared with values worked out by hand. This helper runs the
// setters first and UpdateDrawState last; a test that changes the sprite afterwards updates it
// again before asking about hits or local points. With a null transform the drawn box is hit, with
// a matrix the transformed quad.
ref_ptr<KLibSprite> UpdatedSprite(float x, float y, std::int32_t width, std::int32_t height,
                                  const KLibMatrix4x4* transform = nullptr, const KLibVector3& offset = {}) {
    auto sprite = ref_ptr<KLibSprite>::New();
    sprite->SetPosition(KLibVector3{x, y, 0.0f});
    sprite->SetSize(width, height);
    sprite->SetOffset(offset);
    sprite->SetMatrix(transform);
    sprite->UpdateDrawState(nullptr, nullptr);
    return sprite;
}

struct HitCase {
    std::int32_t x;
    std::int32_t y;
    bool hit;
};

// EXPECT rather than ASSERT, so one wrong point does not hide the points after it.
void ExpectHits(KLibSprite& sprite, std::initializer_list<HitCase> cases, const char* name) {
    for (const HitCase& c : cases) {
        EXPECT_EQ(sprite.HitTest(KLibPoint{c.x, c.y}), c.hit) << name << " at " << c.x << "," << c.y;
    }
}

TEST(SpriteHitTest, WithoutTransformTheDrawnBoxIsHit) {
    // The fractions are dropped, not rounded: the box starts at (10, 20). Five pixels cover x 10
    // to 14 and y 20 to 24, so the edges at 15 and 25 miss.
    auto plain = UpdatedSprite(10.7f, 20.2f, 5, 5);
    ExpectHits(*plain, {{10, 20, true}, {14, 24, true}, {15, 20, false}, {10, 25, false}, {9, 20, false}},
               "position (10.7, 20.2)");

    // The origin offset moves the box the sprite is drawn at.
    auto offset = UpdatedSprite(10.7f, 20.2f, 5, 5, nullptr, KLibVector3{5.0f, 5.0f, 0.0f});
    // The offset is subtracted: 10.7 - 5 = 5.7 gives 5 and 20.2 - 5 = 15.2 gives 15, so the box
    // covers 5 to 9 by 15 to 19.
    ExpectHits(*offset, {{5, 15, true}, {9, 19, true}, {10, 15, false}, {4, 15, false}, {10, 20, false}},
               "offset (5, 5)");
}

TEST(SpriteHitTest, WithTransformTheQuadIsHitWhicheverItsWinding) {
    const KLibMatrix4x4 moved = KLibMatrix4x4::Translation(50.0f, 60.0f, 0.0f);
    // The quad spans (50, 60) to (60, 70). Unlike the box's, its right edge belongs to it: x = 60
    // hits and 61 misses.
    auto plain = UpdatedSprite(0.0f, 0.0f, 10, 10, &moved);
    ExpectHits(*plain, {{55, 65, true}, {50, 62, true}, {60, 65, true}, {61, 65, false}, {49, 65, false}},
               "moved quad (an edge point hits)");

    KLibMatrix4x4 mirrored = KLibMatrix4x4::Identity();
    mirrored.At(0, 0) = -1.0f;
    // x becomes 50 - x, so the quad spans 40 to 50 and its corners run the other way round; points
    // on its edges at 40 and 50 now miss.
    mirrored.At(3, 0) = 50.0f;
    auto mirror = UpdatedSprite(0.0f, 0.0f, 10, 10, &mirrored);
    ExpectHits(*mirror, {{45, 5, true}, {50, 5, false}, {40, 5, false}, {45, 11, false}},
               "mirrored quad (an edge point misses)");
}

TEST(SpriteHitTest, APointOutsideTheClipMisses) {
    auto sprite = ref_ptr<KLibSprite>::New();
    sprite->SetSize(100, 100);
    const KLibRect clip{0, 0, 50, 50};
    sprite->SetClipRect(&clip);
    sprite->UpdateDrawState(nullptr, nullptr);
    // The sprite is 100 wide and high, so 50 misses only because of the clip, whose right and
    // bottom edges are exclusive.
    ExpectHits(*sprite, {{49, 49, true}, {50, 10, false}, {10, 50, false}}, "clip (0, 0, 50, 50)");
}

TEST(SpriteToLocal, SubtractsThePositionOrInvertsTheWorldTransform) {
    auto plain = UpdatedSprite(10.0f, 20.0f, 5, 5);
    plain->GetPositionPtr()->z = 3.0f;
    // z was changed after the helper's update, so the state is refreshed before ToLocal, which
    // then gives z as 4 - 3 = 1.
    plain->UpdateDrawState(nullptr, nullptr);
    KLibVector3 local;
    plain->ToLocal(local, KLibVector3{15.0f, 25.0f, 4.0f});
    EXPECT_EQ(local.x, 5.0f);
    EXPECT_EQ(local.y, 5.0f);
    EXPECT_EQ(local.z, 1.0f);

    const KLibMatrix4x4 moved = KLibMatrix4x4::Translation(50.0f, 60.0f, 0.0f);
    auto transformed = UpdatedSprite(10.0f, 20.0f, 5, 5, &moved);
    // Position and matrix both count: 61 - 50 - 10 = 1 and 82 - 60 - 20 = 2. The tolerance allows
    // for rounding in the inverse.
    transformed->ToLocal(local, KLibVector3{61.0f, 82.0f, 0.0f});
    EXPECT_NEAR(local.x, 1.0f, 1e-4f);
    EXPECT_NEAR(local.y, 2.0f, 1e-4f);
}

// Scaled to nothing: the quad collapses to one point of finite numbers, and
// the inverse a screen point goes through (singular, so not finite) gives
// the same answer every time (the sanitizers watch the arithmetic).
TEST(SpriteToLocal, ADegenerateTransformGivesNumbersNotUndefinedBehaviour) {
    KLibSpriteMatrix description;
    description.SetScale(0.0f, 0.0f);
    auto sprite = UpdatedSprite(10.0f, 20.0f, 5, 5);
    description.Apply(sprite.Get());
    sprite->UpdateDrawState(nullptr, nullptr);
    const KLibVector3* quad = sprite->GetDrawState()->quad;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(quad[i].x) && std::isfinite(quad[i].y)) << "corner " << i;
        EXPECT_EQ(quad[i].x, quad[0].x) << "corner " << i;
        EXPECT_EQ(quad[i].y, quad[0].y) << "corner " << i;
    }
    KLibVector3 local, again;
    EXPECT_EQ(&sprite->ToLocal(local, KLibVector3{12.0f, 22.0f, 0.0f}), &local);
    sprite->ToLocal(again, KLibVector3{12.0f, 22.0f, 0.0f});
    // Bytes are compared because a NaN is unequal to itself, so EXPECT_EQ on the floats would fail
    // even for identical results.
    EXPECT_EQ(std::memcmp(&local, &again, sizeof local), 0);
    const bool hit = sprite->HitTest(KLibPoint{12, 22});
    sprite->UpdateDrawState(nullptr, nullptr);
    // Whether the point hits is left open; the answer must only stay the same after another
    // update.
    EXPECT_EQ(sprite->HitTest(KLibPoint{12, 22}), hit);
}

TEST(SpriteAnchor, ModeBitsPickEachAxisElseTheExplicitPoint) {
    struct Case {
        std::int32_t mode;
        float x;
        float y;
    };
    // Bits 1, 2 and 4 put x at 0, half or full width; 16, 32 and 64 do the same for y and the
    // height. An axis without a bit takes the explicit point, so 64 keeps x = 7 but moves y to
    // 100. z has no bits and stays 9.
    const Case cases[] = {
        {34, 100.0f, 50.0f},  // the default: centre and middle
        {1 | 16, 0.0f, 0.0f},
        {4 | 64, 200.0f, 100.0f},
        {1 | 2 | 4 | 16 | 32, 0.0f, 0.0f},  // the lowest bit of each group wins
        {0, 7.0f, 8.0f},
        {64, 7.0f, 100.0f},
    };
    for (const Case& c : cases) {
        auto sprite = ref_ptr<KLibSprite>::New();
        sprite->SetSize(200, 100);
        sprite->SetAnchorXYZ(7, 8, 9);
        sprite->SetAnchorMode(c.mode);
        const KLibVector3* anchor = sprite->GetAnchorPoint();
        EXPECT_EQ(anchor->x, c.x) << "mode " << c.mode;
        EXPECT_EQ(anchor->y, c.y) << "mode " << c.mode;
        EXPECT_EQ(anchor->z, 9.0f) << "mode " << c.mode;
    }

    auto sprite = ref_ptr<KLibSprite>::New();
    sprite->SetSize(200, 100);
    EXPECT_EQ(sprite->GetAnchorPoint()->x, 100.0f) << "34 at construction";
    // Setting an explicit point also ends the centring of mode 34, or x would still read 100.
    EXPECT_EQ(sprite->SetAnchorF(1.5f, -2.5f, 3.0f), S_OK);
    EXPECT_EQ(sprite->GetAnchorPoint()->x, 1.5f);
    EXPECT_EQ(sprite->GetAnchorPoint()->y, -2.5f);
    std::int32_t x = 0, y = 0, z = 0;
    sprite->GetAnchorXYZ(x, y, z);
    // The integer getter cuts towards zero: 1.5 gives 1, and -2.5 gives -2 rather than -3.
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, -2);
    EXPECT_EQ(z, 3);
}

}  // namespace sprite_hit_test
