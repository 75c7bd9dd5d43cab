// The world draw state a sprite computes from its requested state and its
// parent's world state, and the comparison that says what changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "sprite/sprite.h"
#include "tests/sprite/sprite_test_support.h"

namespace sprite_world_state_test {

// Only the x and y scale differ from identity, so depth passes through unchanged. The factors the
// tests give it are small numbers that a float holds exactly.
KLibMatrix4x4 ScaleMatrix(float x, float y) {
    KLibMatrix4x4 m = KLibMatrix4x4::Identity();
    m.At(0, 0) = x;
    m.At(1, 1) = y;
    return m;
}

// Compares bits, not values: 0.0 and -0.0 count as different and there is no tolerance. An
// expected matrix therefore has to be built from the same factors, multiplied in the same order
// and grouping as the sprite uses.
bool SameMatrix(const KLibMatrix4x4& a, const KLibMatrix4x4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// The sprite has only its requested state here. A test must call UpdateDrawState before it reads
// the world state through GetDrawState.
ref_ptr<KLibSprite> SpriteAt(float x, float y, float z = 0.0f) {
    auto sprite = ref_ptr<KLibSprite>::New();
    sprite->SetPosition(KLibVector3{x, y, z});
    return sprite;
}

// The parent stands at 100,50,7 and the child at 10,5,3. Where the position is inherited the world
// x is 100 + 10 = 110 and y is 50 + 5 = 55; otherwise the child's own 10,5 stays. The value -1 has
// each inherit bit set.
TEST(SpriteWorldState, PositionCombinesByTheInheritBits) {
    struct Case {
        std::int32_t inherit;
        float x;
        float y;
    };
    const Case cases[] = {
        {-1, 110.0f, 55.0f},
        {0, 10.0f, 5.0f},
        {KLibSprite::kInheritTransform, 10.0f, 5.0f},  // alone, no transform: no position
        {KLibSprite::kInheritPosition, 110.0f, 55.0f},
    };
    const KLibSpriteDrawState parent = ParentAt(100.0f, 50.0f, 7.0f);
    for (const Case& c : cases) {
        // A fresh child for each case, so that no flags or earlier world state carry over from the
        // case before.
        auto child = SpriteAt(10.0f, 5.0f, 3.0f);
        child->SetInheritFlags(c.inherit);
        child->UpdateDrawState(&parent, nullptr);
        const KLibSpriteDrawState* world = child->GetDrawState();
        EXPECT_EQ(world->position.x, c.x) << "inherit " << c.inherit;
        EXPECT_EQ(world->position.y, c.y) << "inherit " << c.inherit;
        // The parent's depth of 7 is there to catch an addition: z must stay 3 and not become 10.
        EXPECT_EQ(world->position.z, 3.0f) << "depth is never added";
        EXPECT_FALSE(world->transformEnabled);
        EXPECT_EQ(world->computed, 1);
    }
}

TEST(SpriteWorldState, OpacityIsTheProductOfTheOpacities) {
    // 255 stands for fully opaque and so leaves the other factor as it is, while 0 wins over
    // anything.
    EXPECT_EQ(MulOpacity(255, 77), 77);
    EXPECT_EQ(MulOpacity(0, 200), 0);
    EXPECT_EQ(MulOpacity(128, 255), 128);
    struct Case {
        std::uint8_t parent;
        std::uint8_t own;
        std::int32_t inherit;
        std::uint8_t world;
    };
    // 128 with 128 gives 128 * 128 / 255, about 64.25, stored as 64. The last row clears the
    // opacity bit alone, so the sprite's own 200 comes through and the parent's 128 is ignored.
    const Case cases[] = {
        {128, 255, -1, 128},
        {128, 128, -1, 64},
        {128, 200, ~KLibSprite::kInheritOpacity, 200},
    };
    for (const Case& c : cases) {
        KLibSpriteDrawState parent = ParentAt(0.0f, 0.0f);
        parent.opacity = c.parent;
        auto child = SpriteAt(0.0f, 0.0f);
        child->SetOpacity(c.own);
        child->SetInheritFlags(c.inherit);
        child->UpdateDrawState(&parent, nullptr);
        EXPECT_EQ(child->GetDrawState()->opacity, c.world) << int(c.parent) << " with " << int(c.own);
    }
}

TEST(SpriteWorldState, ClipsAreMovedToTheParentsOriginAndCutByItsClip) {
    const KLibRect clip{0, 0, 100, 100};
    auto parent = SpriteAt(50.0f, 50.0f);
    parent->SetClipRect(&clip);
    // The parent has to be updated first, because the children below are computed from its world
    // state and not from its requested one.
    parent->UpdateDrawState(nullptr, nullptr);
    const KLibSpriteDrawState* parentWorld = parent->GetDrawState();
    // A sprite's own position does not move its own clip: the parent stands at 50,50 and still its
    // clip stays 0,0 to 100,100.
    EXPECT_TRUE(SameRect(parentWorld->clip, clip)) << Text(parentWorld->clip);

    // The child's clip is taken relative to the parent's position: 0..100 becomes 50..150 on both
    // axes, and cutting that by the parent's 0..100 leaves 50..100.
    auto child = SpriteAt(0.0f, 0.0f);
    child->SetClipRect(&clip);
    child->UpdateDrawState(parentWorld, nullptr);
    EXPECT_TRUE(SameRect(child->GetDrawState()->clip, KLibRect{50, 50, 100, 100}))
        << Text(child->GetDrawState()->clip);

    // Without a clip of its own the child takes the parent's.
    auto plain = SpriteAt(0.0f, 0.0f);
    // An inherited clip is already in world coordinates, so it is passed on without being moved by
    // 50 a second time.
    plain->UpdateDrawState(parentWorld, nullptr);
    EXPECT_TRUE(plain->GetDrawState()->clipEnabled);
    EXPECT_TRUE(SameRect(plain->GetDrawState()->clip, clip));

    // Not clipped by the parent: only moved.
    auto free = SpriteAt(0.0f, 0.0f);
    free->SetClipRect(&clip);
    // Clearing the clip bit drops the cut but not the move, so the whole of 50..150 remains.
    free->SetInheritFlags(~KLibSprite::kInheritClip);
    free->UpdateDrawState(parentWorld, nullptr);
    EXPECT_TRUE(SameRect(free->GetDrawState()->clip, KLibRect{50, 50, 150, 150}));

    // Clips that do not meet leave an empty clip, which nothing hits.
    const KLibRect far{200, 200, 300, 300};
    // The far clip moves to 250..350 and misses the parent's 0..100. The result is normalised to
    // all zeros, and the clip stays enabled; if it were switched off, the sprite would count as
    // unclipped and not as fully hidden.
    auto disjoint = SpriteAt(0.0f, 0.0f);
    disjoint->SetSize(400, 400);
    disjoint->SetClipRect(&far);
    disjoint->UpdateDrawState(parentWorld, nullptr);
    EXPECT_TRUE(SameRect(disjoint->GetDrawState()->clip, KLibRect{0, 0, 0, 0}));
    EXPECT_TRUE(disjoint->GetDrawState()->clipEnabled);
    EXPECT_FALSE(disjoint->HitTest(KLibPoint{0, 0}));
    // This point lies inside the sprite's box, 50..450 after the parent's position is added, and
    // inside its own moved clip, so it tests the cut by the parent's clip. The point 0,0 above
    // tests the corner of the empty rectangle.
    EXPECT_FALSE(disjoint->HitTest(KLibPoint{260, 260}));
}

TEST(SpriteWorldState, AClipUnderATransformedParentStartsAtItsFirstCorner) {
    KLibSpriteDrawState parent = ParentAt(0.0f, 0.0f);
    parent.transformEnabled = 1;
    parent.transform = KLibMatrix4x4::Translation(30.0f, 40.0f, 0.0f);
    // The fractions show how the corner becomes whole pixels: 30.7 turns into 30, not 31, and 40.2
    // into 40. The 10 by 10 clip is then moved by 30,40. The parent's position is 0,0, so it
    // cannot be the source of the move.
    parent.quad[0] = KLibVector3{30.7f, 40.2f, 0.0f};
    const KLibRect clip{0, 0, 10, 10};
    auto child = SpriteAt(0.0f, 0.0f);
    child->SetClipRect(&clip);
    child->UpdateDrawState(&parent, nullptr);
    EXPECT_TRUE(SameRect(child->GetDrawState()->clip, KLibRect{30, 40, 40, 50}));
}

// The order of the factors is own matrix, then the sprite's placement, then the parent. Matrix
// products do not commute, so swapping two factors changes the result. All the factors are exact
// in a float, which is what allows SameMatrix to ask for equal bits.
TEST(SpriteWorldState, TransformsComposeByTheTableOfParentAndOwnTransform) {
    const KLibMatrix4x4 own = ScaleMatrix(2.0f, 3.0f);
    const KLibMatrix4x4 parentTransform = ScaleMatrix(0.5f, 4.0f);
    const KLibMatrix4x4 placed = KLibMatrix4x4::Translation(10.0f, 5.0f, 1.0f);
    struct Case {
        const char* name;
        bool parentTransformed;
        bool ownTransform;
        bool withParent;
        KLibMatrix4x4 expected;
    };
    // An untransformed parent enters as a translation by its full position, its depth of 7
    // included, unlike the plain case where depth is never added. A transformed parent enters
    // through its matrix alone; its position is not multiplied in again.
    const Case cases[] = {
        {"parent transformed, child not", true, false, true, KLibMatrix4x4::Product(placed, parentTransform)},
        {"both transformed", true, true, true,
         KLibMatrix4x4::Product(KLibMatrix4x4::Product(own, placed), parentTransform)},
        {"own transform only", false, true, true,
         KLibMatrix4x4::Product(KLibMatrix4x4::Product(own, placed), KLibMatrix4x4::Translation(100.0f, 50.0f, 7.0f))},
        {"no parent", false, true, false, KLibMatrix4x4::Product(own, placed)},
    };
    for (const Case& c : cases) {
        KLibSpriteDrawState parent = ParentAt(100.0f, 50.0f, 7.0f);
        if (c.parentTransformed) {
            parent.transformEnabled = 1;
            parent.transform = parentTransform;
        }
        auto child = SpriteAt(10.0f, 5.0f, 1.0f);
        if (c.ownTransform) child->SetMatrix(&own);
        // A null parent drops the last factor, leaving the own matrix and the placement.
        child->UpdateDrawState(c.withParent ? &parent : nullptr, nullptr);
        const KLibSpriteDrawState* world = child->GetDrawState();
        EXPECT_TRUE(world->transformEnabled) << c.name;
        EXPECT_TRUE(SameMatrix(world->transform, c.expected)) << c.name;
        // The parent's position is already part of the matrix, so a position of 110 here would
        // count it twice.
        EXPECT_EQ(world->position.x, 10.0f) << c.name << ": the position stays relative";
    }
}

// The offset is the point of the box that sits on the position, so it is subtracted: left is 100 -
// 5 = 95 and top 200 - 10 = 190, then the size of 20 by 30 gives right 115 and bottom 220. The
// corners run top left, top right, bottom left, bottom right, row by row and not around the box.
TEST(SpriteWorldState, ATransformedSpriteGetsItsBoxCornersOnScreen) {
    auto sprite = SpriteAt(100.0f, 200.0f);
    sprite->SetSize(20, 30);
    sprite->SetOffset(KLibVector3{5.0f, 10.0f, 0.0f});
    // Even an identity matrix switches the transform on, and the corners are wanted for a
    // transformed sprite.
    const KLibMatrix4x4 identity = KLibMatrix4x4::Identity();
    sprite->SetMatrix(&identity);
    sprite->UpdateDrawState(nullptr, nullptr);
    const KLibVector3* quad = sprite->GetDrawState()->quad;
    const float expected[4][2] = {{95, 190}, {115, 190}, {95, 220}, {115, 220}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, expected[i][0]) << "corner " << i;
        EXPECT_EQ(quad[i].y, expected[i][1]) << "corner " << i;
    }
}

TEST(SpriteWorldState, AnInvisibleParentHidesTheChildButPassesItsInputFlags) {
    KLibSpriteDrawState parent = ParentAt(100.0f, 50.0f);
    parent.visible = 0;
    parent.inputFlags = 2;
    // The child itself is visible, so the 0 found in its world state can only come from the
    // parent.
    auto child = SpriteAt(10.0f, 5.0f);
    child->UpdateDrawState(&parent, nullptr);
    EXPECT_EQ(child->GetDrawState()->visible, 0);
    EXPECT_EQ(child->GetDrawState()->inputFlags, 2u);

    // An invisible sprite keeps its requested values, with the target set.
    auto hidden = SpriteAt(10.0f, 5.0f);
    hidden->SetVisible(false);
    auto target = ref_ptr<RecordingTarget>::New();
    hidden->UpdateDrawState(&parent, target.Get());
    // The parent's 100 is not added: the position remains the requested 10 and not 110. Code that
    // reads the world state of a hidden sprite must not take its position for a screen position.
    EXPECT_EQ(hidden->GetDrawState()->position.x, 10.0f);
    EXPECT_EQ(hidden->GetDrawState()->target, target.Get());
    EXPECT_EQ(hidden->GetDrawState()->inputFlags, 2u) << "taken whatever the visibility";
}

// UpdateDrawState answers whether the new world state differs from the last.
TEST(SpriteChange, OnlyWhatDrawsDifferentlyCountsAsAChange) {
    auto sprite = SpriteAt(10.0f, 20.0f);
    sprite->SetSize(5, 5);
    EXPECT_TRUE(sprite->UpdateDrawState(nullptr, nullptr)) << "first frame: the size changed from 0";
    EXPECT_FALSE(sprite->UpdateDrawState(nullptr, nullptr)) << "no setter called";

    sprite->Invalidate();
    EXPECT_TRUE(sprite->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(sprite->UpdateDrawState(nullptr, nullptr)) << "the dirty flag is used up";

    // Writing through the pointer bypasses the setters, so a change made this way has to be found
    // by comparing the old and new world states.
    sprite->GetPositionPtr()->z = 9.0f;
    EXPECT_FALSE(sprite->UpdateDrawState(nullptr, nullptr)) << "depth alone without a transform";
    const KLibMatrix4x4 identity = KLibMatrix4x4::Identity();
    sprite->SetMatrix(&identity);
    // This update takes in the change of matrix, so the next answer depends on the depth alone.
    sprite->UpdateDrawState(nullptr, nullptr);
    // With a transform the depth is part of the placement matrix, so the same kind of write that
    // went unnoticed before now changes a compared value.
    sprite->GetPositionPtr()->z = 1.0f;
    EXPECT_TRUE(sprite->UpdateDrawState(nullptr, nullptr)) << "depth moves the world transform";

    auto target = ref_ptr<RecordingTarget>::New();
    EXPECT_TRUE(sprite->UpdateDrawState(nullptr, target.Get())) << "another target";

    // Turning invisible counts because the area drawn before has to be drawn again. After that,
    // the position, the opacity and even the change of target are ignored, since neither the old
    // nor the new state draws.
    sprite->SetVisible(false);
    EXPECT_TRUE(sprite->UpdateDrawState(nullptr, target.Get())) << "turning invisible";
    sprite->SetPositionXYZ(500, 500, 0);
    sprite->SetOpacity(3);
    EXPECT_FALSE(sprite->UpdateDrawState(nullptr, nullptr)) << "both invisible";
}

TEST(SpriteChange, EachFieldThatDrawsIsCompared) {
    struct Case {
        const char* name;
        void (*change)(KLibSprite&);
    };
    const KLibRect clip{0, 0, 10, 10};
    // Lambdas without captures turn into plain function pointers, which is what the table stores.
    // They cannot capture the local clip, so they reach it through a static.
    static KLibRect s_clip = clip;
    const Case cases[] = {
        {"x", [](KLibSprite& s) { s.GetPositionPtr()->x += 0.25f; }},
        {"y", [](KLibSprite& s) { s.GetPositionPtr()->y += 0.25f; }},
        {"offset", [](KLibSprite& s) { s.GetOffsetPtr()->y = 1.0f; }},
        {"opacity", [](KLibSprite& s) { s.SetOpacity(7); }},
        {"width", [](KLibSprite& s) { s.SetSize(6, 5); }},
        {"clip on", [](KLibSprite& s) { s.SetClipRect(&s_clip); }},
        {"NaN position", [](KLibSprite& s) { s.GetPositionPtr()->x = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        auto sprite = SpriteAt(10.0f, 20.0f);
        sprite->SetSize(5, 5);
        sprite->UpdateDrawState(nullptr, nullptr);
        // The first update takes in the initial size; the second leaves two equal states behind,
        // so that a change reported below comes from the case's own edit.
        sprite->UpdateDrawState(nullptr, nullptr);
        c.change(*sprite);
        EXPECT_TRUE(sprite->UpdateDrawState(nullptr, nullptr)) << c.name;
    }
    // A NaN never equals itself: the sprite keeps reporting a change.
    auto nan = SpriteAt(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    // The first answer would be true for an ordinary sprite too. The second follows with nothing
    // touched, so only the NaN comparison can make it true.
    nan->UpdateDrawState(nullptr, nullptr);
    EXPECT_TRUE(nan->UpdateDrawState(nullptr, nullptr));
}

// A target named by a world state stays alive while the state names it,
// whoever else lets go of it: the frame dirties the previous state's area on
// its target, and a sprite leaving the tree its current one.
TEST(SpriteChange, ATargetLivesAsLongAsAWorldStateNamesIt) {
    // The counter is static and shared by all tests of the program, so it is checked against its
    // value at the start and not against zero.
    const int before = RecordingTarget::alive;
    auto sprite = SpriteAt(10.0f, 20.0f);
    {
        // The block drops the test's own reference at its end; from there on the sprite's states
        // alone can keep the target alive.
        auto target = ref_ptr<RecordingTarget>::New();
        sprite->UpdateDrawState(nullptr, target.Get());
    }
    EXPECT_EQ(RecordingTarget::alive, before + 1) << "named by the current state";
    // This moves the state that names the target from current to previous. Each update shifts by
    // one, so a target outlives its last use by one update and goes with the second.
    sprite->UpdateDrawState(nullptr, nullptr);
    EXPECT_EQ(RecordingTarget::alive, before + 1) << "named by the previous state";
    // Uses the target through the previous state, as a frame would; without a reference held by
    // the sprite this pointer would dangle.
    sprite->GetPrevDrawState()->target->GetDirtyRects()->AddDrawState(sprite->GetPrevDrawState());
    sprite->UpdateDrawState(nullptr, nullptr);
    EXPECT_EQ(RecordingTarget::alive, before) << "named by neither";
}

TEST(SpriteSetters, MatrixAndClipAreSwitchedOffByNull) {
    auto sprite = ref_ptr<KLibSprite>::New();
    const KLibMatrix4x4 scale = ScaleMatrix(2.0f, 2.0f);
    sprite->SetMatrix(&scale);
    ASSERT_NE(sprite->GetMatrix(), nullptr);
    sprite->SetMatrix(nullptr);
    EXPECT_EQ(sprite->GetMatrix(), nullptr);
    // The world state follows the requested one only at an update, so the switched-off matrix
    // shows there only after this call.
    sprite->UpdateDrawState(nullptr, nullptr);
    EXPECT_FALSE(sprite->GetDrawState()->transformEnabled);

    const KLibRect clip{1, 2, 3, 4};
    sprite->SetClipRect(&clip);
    ASSERT_NE(sprite->GetClipRect(), nullptr);
    sprite->SetClipRect(nullptr);
    EXPECT_EQ(sprite->GetClipRect(), nullptr);

    // The whole-number getter cuts toward zero: -3.7 gives -3, where rounding down would give -4,
    // and 8.9 gives 8.
    sprite->SetPosition(KLibVector3{-3.7f, 8.9f, 2.5f});
    std::int32_t x = 0, y = 0, z = 0;
    sprite->GetPositionXYZ(x, y, z);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 2);
    sprite->SetOffsetXY(4, -5);
    sprite->GetOffsetXY(x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, -5);
    // The two-value setter leaves the depth of the offset at zero.
    EXPECT_EQ(sprite->GetOffsetPtr()->z, 0.0f);
}

}  // namespace sprite_world_state_test
